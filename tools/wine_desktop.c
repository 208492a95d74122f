// Runs a Windows program under wine on a desktop of its own: wine shows it as a screen of the
// size and density given (a virtual desktop, and the dots per inch Windows' display settings
// keep), and what is active there is that program's alone, whatever else runs in the same wine.
// Ends with the program's status.
//   wine-desktop.exe WIDTHxHEIGHT DPI PROGRAM [ARGUMENT...]
// The density, as on Windows, is one for the user's every program, and wine keeps every
// screen's size in one place: programs on screens of other sizes or densities must not run
// in the same prefix at the same time.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// Appends `arg` to `line` quoted as the C runtime splits a command line again.
static void append_argument(wchar_t* line, const wchar_t* arg)
{
    wchar_t* out = line + wcslen(line);
    if (*line)
        *out++ = L' ';
    if (*arg && !wcspbrk(arg, L" \t\"")) {
        wcscpy(out, arg);
        return;
    }
    *out++ = L'"';
    for (const wchar_t* p = arg;; ++p) {
        size_t slashes = 0;
        while (*p == L'\\') {
            ++p;
            ++slashes;
        }
        // Backslashes are doubled only before a quote, the closing one included.
        const size_t copies = *p == L'"' || !*p ? 2 * slashes : slashes;
        for (size_t i = 0; i < copies; ++i)
            *out++ = L'\\';
        if (!*p)
            break;
        if (*p == L'"')
            *out++ = L'\\';
        *out++ = *p;
    }
    *out++ = L'"';
    *out = 0;
}

struct screen {
    HDESK desktop;
    DWORD width, height;
    BOOL ready;
    DWORD seen_width, seen_height;
};

// Wine starts the desktop's explorer for the first thread on it that asks for its window, and
// the explorer sets the screen's size a moment later: a program started before then may see
// the last desktop's size.
static DWORD WINAPI await_screen(void* argument)
{
    struct screen* screen = argument;
    if (!SetThreadDesktop(screen->desktop))
        return 0;
    GetDesktopWindow();
    for (int i = 0; i < 500 && !screen->ready; ++i) {
        DEVMODEW mode;
        ZeroMemory(&mode, sizeof mode);
        mode.dmSize = sizeof mode;
        if (EnumDisplaySettingsW(NULL, ENUM_CURRENT_SETTINGS, &mode)) {
            screen->seen_width = mode.dmPelsWidth;
            screen->seen_height = mode.dmPelsHeight;
        }
        if (screen->seen_width == screen->width && screen->seen_height == screen->height)
            screen->ready = TRUE;
        else
            Sleep(20);
    }
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fwprintf(stderr, L"usage: wine-desktop.exe WIDTHxHEIGHT DPI PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    size_t length = 1;
    for (int i = 3; i < argc; ++i)
        length += 3 * wcslen(argv[i]) + 3;
    wchar_t* line = calloc(length, sizeof(wchar_t));
    if (!line)
        return 2;
    for (int i = 3; i < argc; ++i)
        append_argument(line, argv[i]);

    // Read by each program as it starts.
    const DWORD dpi = wcstoul(argv[2], NULL, 10);
    if (dpi < 96 || RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                                    sizeof dpi) != ERROR_SUCCESS) {
        fwprintf(stderr, L"wine-desktop: cannot set the density %ls\n", argv[2]);
        return 2;
    }

    struct screen screen;
    ZeroMemory(&screen, sizeof screen);
    if (swscanf(argv[1], L"%lux%lu", &screen.width, &screen.height) != 2) {
        fwprintf(stderr, L"wine-desktop: %ls is no WIDTHxHEIGHT\n", argv[1]);
        return 2;
    }
    // Wine's explorer, started for the desktop by its first window, takes its size from here.
    HKEY sizes;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, NULL, 0, KEY_SET_VALUE, NULL,
                        &sizes, NULL) != ERROR_SUCCESS) {
        fwprintf(stderr, L"wine-desktop: cannot give the desktop its size\n");
        return 2;
    }
    // Now and then, on a busy machine, a desktop's explorer never comes up: then another desktop.
    wchar_t name[64];
    for (int attempt = 1; attempt <= 3 && !screen.ready; ++attempt) {
        swprintf(name, 64, L"studtest-%lu-%d", GetCurrentProcessId(), attempt);
        if (RegSetValueExW(sizes, name, 0, REG_SZ, (const BYTE*)argv[1],
                           (DWORD)((wcslen(argv[1]) + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
            fwprintf(stderr, L"wine-desktop: cannot give the desktop its size\n");
            return 2;
        }
        screen.desktop = CreateDesktopW(name, NULL, NULL, 0, GENERIC_ALL, NULL);
        if (!screen.desktop) {
            fwprintf(stderr, L"wine-desktop: no desktop (error %lu)\n", GetLastError());
            return 2;
        }
        HANDLE waiter = CreateThread(NULL, 0, await_screen, &screen, 0, NULL);
        if (waiter) {
            WaitForSingleObject(waiter, INFINITE);
            CloseHandle(waiter);
        }
        if (!screen.ready) {
            fwprintf(stderr, L"wine-desktop: the desktop is %lux%lu, not %ls (try %d)\n", screen.seen_width,
                     screen.seen_height, argv[1], attempt);
            CloseDesktop(screen.desktop);
            RegDeleteValueW(sizes, name);
        }
    }
    if (!screen.ready)
        return 2;

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.lpDesktop = name;
    PROCESS_INFORMATION process;
    DWORD status = 2;
    // Wine's start of a process fails now and then on a busy machine (error 1359); it has not run.
    BOOL started = FALSE;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
        started = CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process);
        if (!started) {
            fwprintf(stderr, L"wine-desktop: cannot start %ls (error %lu, try %d)\n", argv[3], GetLastError(),
                     attempt);
            Sleep(500);
        }
    }
    if (started) {
        CloseHandle(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
    }
    CloseDesktop(screen.desktop);
    RegDeleteValueW(sizes, name);
    RegCloseKey(sizes);
    free(line);
    return (int)status;
}
