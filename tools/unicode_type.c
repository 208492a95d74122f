// Types its argument into the window that has the keyboard, one Unicode character at a time,
// for the tests under wine: there xdotool's Cyrillic letters all arrive as one and the same.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    for (const wchar_t* c = argv[1]; *c != L'\0'; ++c) {
        INPUT keys[2] = {0};
        keys[0].type = INPUT_KEYBOARD;
        keys[0].ki.wScan = *c;
        keys[0].ki.dwFlags = KEYEVENTF_UNICODE;
        keys[1] = keys[0];
        keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        if (SendInput(2, keys, sizeof(INPUT)) != 2)
            return 1;
        // A program busy with the last letter still gets them in order, but a test's pace
        // is a person's.
        Sleep(40);
    }
    return 0;
}
