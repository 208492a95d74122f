// Start-up of the studtest window against a minimal Qt window (one label, one line edit,
// one button):
// the time from fork to the window's first expose and to its first painted frame, and the
// peak resident memory of the process. Each run is a fresh process: /proc/self/exe child KIND.
//   startup_bench [runs]     (20 of each kind by default; run under xvfb-run -a, or offscreen)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Startup.h"

namespace fs = std::filesystem;

namespace {

// The child writes its lines on this descriptor; the parent puts the pipe there.
constexpr int reportFd = 3;

void writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(reportFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::_Exit(3);
}

// Notes the first expose of a top-level window that finds it exposed, then, once that
// expose is handled (Qt Widgets paint and flush the backing store inside it), the frame.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || done)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr || window->parent() != nullptr || !window->isExposed())
            return false;
        done = true;
        writeLine("expose " + QGuiApplication::platformName().toStdString());
        QTimer::singleShot(0, [] {
            writeLine("painted");
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool done = false;
};

int runMinimal(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    FirstFrame watch;
    qtApp.installEventFilter(&watch);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Name"), &window));
    layout->addWidget(new QLineEdit(&window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    window.show();
    return qtApp.exec();
}

// The program's own start, as app/main.cpp runs it, with only the watch added.
int runStudtest(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    FirstFrame watch;
    qtApp.installEventFilter(&watch);
    studtest::app::ProgramWindow window;
    window.show();
    return qtApp.exec();
}

using Clock = std::chrono::steady_clock;

struct Run {
    double exposeMs = 0;
    double paintedMs = 0;
    double peakMiB = 0;
    std::string platform;
};

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const char* kind, const std::string& why)
{
    std::fprintf(stderr, "startup_bench: %s child: %s\n", kind, why.c_str());
    std::exit(1);
}

// One child process of `kind`, named `kind` so that its application name is the real one.
Run runChild(const char* kind)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail(kind, std::strerror(errno));
    char* childArgv[] = {const_cast<char*>(kind), const_cast<char*>("child"), const_cast<char*>(kind),
                         nullptr};

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        fail(kind, std::strerror(errno));
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so only the write end reaches the child.
        if (::dup2(fds[1], reportFd) < 0)
            std::_Exit(126);
        ::execv("/proc/self/exe", childArgv);
        std::_Exit(127);
    }
    ::close(fds[1]);

    Run run;
    std::string pending;
    int lines = 0;
    while (lines < 2) {
        pollfd waiting{fds[0], POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 30000);
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            fail(kind, "no window within 30 s");
        }
        char buffer[256];
        const ssize_t got = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : -1;
        if (got <= 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            fail(kind, "ended before its first frame, status " + std::to_string(status));
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.rfind("expose ", 0) == 0) {
                run.exposeMs = millisSince(start);
                run.platform = line.substr(7);
            } else if (line == "painted") {
                run.paintedMs = millisSince(start);
            }
            ++lines;
        }
    }
    ::close(fds[0]);

    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        fail(kind, std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(kind, "exited with status " + std::to_string(status));
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return run;
}

struct Spread {
    double median, min, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

int runParent(int runs)
{
    const std::vector<const char*> kinds{"studtest", "minimal"};

    // The children run in a scratch folder, so that nothing they write lands here.
    std::string scratch = (fs::temp_directory_path() / "studtest-startup-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = fs::current_path();
    fs::current_path(scratch);
    // Qt wants a private runtime folder; without one each child warns on every run.
    const std::string runtime = scratch + "/runtime";
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdir(runtime.c_str(), 0700) == 0)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        std::fprintf(stderr, "startup_bench: no DISPLAY; run it under xvfb-run -a, or with "
                             "QT_QPA_PLATFORM=offscreen\n");

    // One unmeasured run of each warms the file cache; then the kinds alternate, so that
    // any drift of the machine falls on both alike.
    std::vector<std::vector<Run>> results(kinds.size());
    for (const char* kind : kinds)
        runChild(kind);
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < kinds.size(); ++k)
            results[k].push_back(runChild(kinds[k]));

    const char* asked = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform the children used: %s (QT_QPA_PLATFORM %s)\n", results[0][0].platform.c_str(),
                asked ? asked : "not set");
    std::printf("%d runs of each after one warm-up; times from fork to the line the child writes\n", runs);
    std::printf("expose: the first QEvent::Expose of the top-level QWindow, found exposed\n");
    std::printf("painted: that expose handled, the widgets painted and the backing store flushed\n\n");
    std::printf("%-10s %-8s %10s %10s %10s\n", "window", "", "median", "min", "max");
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        std::vector<double> expose, painted, peak;
        for (const Run& run : results[k]) {
            expose.push_back(run.exposeMs);
            painted.push_back(run.paintedMs);
            peak.push_back(run.peakMiB);
        }
        const Spread e = spread(expose), p = spread(painted), m = spread(peak);
        std::printf("%-10s %-8s %7.1f ms %7.1f ms %7.1f ms\n", kinds[k], "expose", e.median, e.min, e.max);
        std::printf("%-10s %-8s %7.1f ms %7.1f ms %7.1f ms\n", "", "painted", p.median, p.min, p.max);
        std::printf("%-10s %-8s %6.1f MiB %6.1f MiB %6.1f MiB\n", "", "peak RSS", m.median, m.min, m.max);
    }

    fs::current_path(home);
    fs::remove_all(scratch);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "child") == 0) {
        if (std::strcmp(argv[2], "minimal") == 0)
            return runMinimal(argc, argv);
        if (std::strcmp(argv[2], "studtest") == 0)
            return runStudtest(argc, argv);
        std::fprintf(stderr, "startup_bench: no such window: %s\n", argv[2]);
        return 2;
    }
    int runs = 20;
    if (argc == 2)
        runs = std::atoi(argv[1]);
    if (argc > 2 || runs < 1) {
        std::fprintf(stderr, "usage: startup_bench [runs]\n");
        return 2;
    }
    return runParent(runs);
}
