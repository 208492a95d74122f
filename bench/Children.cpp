#include "Children.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace studtest::bench {

namespace {

// The child writes its lines on this descriptor; the parent puts the pipe there.
constexpr int reportFd = 3;

[[noreturn]] void fail(const char* bench, const char* kind, const std::string& why)
{
    std::fprintf(stderr, "%s: %s child: %s\n", bench, kind, why.c_str());
    std::exit(1);
}

}  // namespace

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(reportFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::_Exit(3);
}

ChildRun runChild(const char* bench, const char* kind)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail(bench, kind, std::strerror(errno));
    char* childArgv[] = {const_cast<char*>(kind), const_cast<char*>("child"), const_cast<char*>(kind),
                         nullptr};

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        fail(bench, kind, std::strerror(errno));
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so only the write end reaches the child.
        if (::dup2(fds[1], reportFd) < 0)
            std::_Exit(126);
        ::execv("/proc/self/exe", childArgv);
        std::_Exit(127);
    }
    ::close(fds[1]);

    ChildRun run;
    std::string pending;
    for (;;) {
        pollfd waiting{fds[0], POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 30000);
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            fail(bench, kind, "no line within 30 s");
        }
        char buffer[512];
        const ssize_t got = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : -1;
        if (got <= 0)
            break;
        const double ms = millisSince(start);
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            run.lines.push_back({pending.substr(0, end), ms});
    }
    ::close(fds[0]);

    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        fail(bench, kind, std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(bench, kind, "exited with status " + std::to_string(status));
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return run;
}

ScratchFolder::ScratchFolder(const char* bench)
    : path_((fs::temp_directory_path() / "studtest-bench-XXXXXX").string()), home_(fs::current_path())
{
    if (!::mkdtemp(path_.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    fs::current_path(path_);
    // Qt wants a private runtime folder; without one each child warns on every run.
    const std::string runtime = path_ + "/runtime";
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdir(runtime.c_str(), 0700) == 0)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        std::fprintf(stderr, "%s: no DISPLAY; run it under xvfb-run -a\n", bench);
}

ScratchFolder::~ScratchFolder()
{
    fs::current_path(home_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

int runsArgument(const char* bench, int argc, char** argv)
{
    const int runs = argc == 2 ? std::atoi(argv[1]) : 20;
    if (argc > 2 || runs < 1) {
        std::fprintf(stderr, "usage: %s [runs]\n", bench);
        return 0;
    }
    return runs;
}

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(n)));
    return {median, values[std::max<std::size_t>(rank, 1) - 1], values.front(), values.back()};
}

}  // namespace studtest::bench
