// Holds Reports\Report.rtf open for reading without sharing writes, as some editors do, until
// its standard input closes; makes the file "held" beside it once it does (its output may be
// kept back until it ends). For the tests under wine: the program must then meet error 32 and
// be able to write once it is let go.
#include <stdio.h>
#include <windows.h>

int main(void)
{
    CreateDirectoryW(L"Reports", NULL);
    HANDLE file = CreateFileW(L"Reports\\Report.rtf", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold_report: error %lu\n", GetLastError());
        return 1;
    }
    HANDLE held = CreateFileW(L"held", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(held);
    while (getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
