// studtest-results: reads the reports of a whole class, checks every record and sums them up.
// With --export or --summary it writes CSV tables or prints a summary itself, without loading
// any library of the window; otherwise it starts the window program installed beside it.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "results/CommandLine.h"
#include "results/SystemText.h"

namespace {

using namespace studtest::results;

// Whether a window can be shown: the window's toolkit would otherwise abort with a message of
// its own. Windows always has a desktop.
bool haveDisplay()
{
#ifdef _WIN32
    return true;
#endif
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

#ifdef _WIN32
// Windows replaces no process: the window program, beside this one, gets the same command
// line, and this one waits for it and ends with its code, as the shell would see on Linux.
int startWindow(char*[])
{
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) == self.size())
        self.resize(self.size() * 2);
    self.resize(length);
    const std::filesystem::path window = std::filesystem::path(self).parent_path() / STUDTEST_WINDOW_PROGRAM;
    // The command line with this program's name in the window's.
    std::wstring line = GetCommandLineW();
    std::size_t rest = 0;
    if (!line.empty() && line[0] == L'"')
        rest = line.find(L'"', 1) == std::wstring::npos ? line.size() : line.find(L'"', 1) + 1;
    else
        rest = std::min(line.find_first_of(L" \t"), line.size());
    std::wstring command = L"\"" + window.wstring() + L"\"" + line.substr(rest);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(window.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        const std::error_code error(static_cast<int>(GetLastError()), std::system_category());
        printError("окно не открыть: " + window.lexically_normal().string() + ": " + reasonText(error));
        return 1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
#else
// Replaces this process with the window program, which reads the same command line.
int startWindow(char* argv[])
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path window = self.parent_path() / STUDTEST_WINDOW_PROGRAM;
    if (!error)
        ::execv(window.c_str(), argv);
    const int cause = error ? error.value() : errno;
    printError("окно не открыть: " + window.lexically_normal().string() + ": " + reasonText(cause));
    return 1;
}
#endif

}  // namespace

int main(int argc, char* argv[])
{
    if (const auto done = windowOrDone(argc, argv, STUDTEST_VERSION); std::holds_alternative<int>(done))
        return std::get<int>(done);
    if (!haveDisplay()) {
        printError("нет экрана для окна; без окна: --export ПАПКА или --summary с папками");
        return 1;
    }
    return startWindow(argv);
}
