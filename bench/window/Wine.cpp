// window_bench wine FOLDER [rounds [children [presses]]] -- LAUNCHER...: the Windows program
// under wine against a blank Qt window and a bare window of Windows' own controls built the
// same way, as tools/wine-bench.sh lays them out and starts this.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "content/QuestionBank.h"
#include "ui/Application.h"

// Last: Xlib's macros (None, Bool) would break the names of the headers above.
#include "Harness.h"

namespace studtest::bench::window {

namespace fs = std::filesystem;

namespace {

// The folder of `window_bench wine` (tools/wine-bench.sh lays it out): the student's program
// and, built the same way and beside it so that they load the same DLLs, a blank Qt window
// and a bare window of Windows' own controls, for the part that is wine's.
const char* const wineProgram = "/usr/lib/wine/wine64";
const char* const wineServer = "/usr/lib/wine/wineserver64";

struct WineKind {
    const char* program;
};
const WineKind wineStudtest{"studtest.exe"}, wineBlank{"blank-window.exe"}, wineBare{"bare-window.exe"};
// Both blank windows' button, where bench/wine puts it.
constexpr std::pair<int, int> wineBlankButton{56, 84};

// `launcher` is the words before wine's: the user and wine's settings.
pid_t startUnder(const std::vector<std::string>& launcher, const std::vector<std::string>& words,
                 const std::string& folder)
{
    std::vector<std::string> args = launcher;
    args.insert(args.end(), words.begin(), words.end());
    const pid_t pid = ::fork();
    if (pid < 0)
        fail(std::strerror(errno));
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if ((!folder.empty() && ::chdir(folder.c_str()) != 0) || null < 0 || ::dup2(null, 1) < 0)
            std::_Exit(126);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A Windows program under wine. It has no line to the benchmark: where to press comes from
// the form itself, and what a press did from the screen.
class WineChild {
public:
    WineChild(Screen& screen, const std::vector<std::string>& launcher, const std::string& folder,
              const WineKind& kind, const std::string& runIn)
        : screen_(screen), kind_(kind)
    {
        started = Clock::now();
        pid_ = startUnder(launcher, {wineProgram, folder + "/" + kind.program}, runIn);
    }

    ~WineChild()
    {
        screen_.close();
        screen_.forget();
        const Clock::time_point asked = Clock::now();
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (millisSince(asked) > 20000) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                fail(std::string(kind_.program) + " did not close when asked");
            }
            ::usleep(2000);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(std::string(kind_.program) + " ended with status " + std::to_string(status));
    }
    WineChild(const WineChild&) = delete;
    WineChild& operator=(const WineChild&) = delete;

    Clock::time_point started;

    // Wine's process is the program's: its peak is the program's, wine's own pages and all.
    double peakMiB() const { return peakMiBOf(pid_); }

private:
    Screen& screen_;
    const WineKind& kind_;
    pid_t pid_ = -1;
};

// From the fork of wine: the first frame the program drew (the server's fill of a new window
// is not the program's), and the window ready: a letter typed into its focused field at that
// first frame, shown. The letter's frame is the last before the window goes quiet.
struct WineStartup {
    double firstMs = 0, readyMs = 0, peakMiB = 0;
    bool letterShown = false;
};

WineStartup measureWineStartup(Screen& screen, WineChild& child, const Timing& timing)
{
    screen.awaitMap(60000);
    screen.focus();
    const auto since = [&](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - child.started).count();
    };
    WineStartup result;
    std::optional<Clock::time_point> first;
    while (!first) {
        if (millisSince(child.started) > 60000)
            fail("the window drew nothing");
        screen.pump(1);
        for (const Screen::Frame& frame : screen.takeFrames().changed)
            if (!frame.uniform && !first)
                first = frame.at;
    }
    screen.key(XK_a);
    const Clock::time_point typed = Clock::now();
    const Screen::Frames rest = screen.settle(timing.startQuietMs, 60000);
    result.firstMs = since(*first);
    result.letterShown = !rest.changed.empty() && rest.changed.back().at > typed;
    result.readyMs = since(result.letterShown ? rest.changed.back().at : *first);
    result.peakMiB = child.peakMiB();
    if (logging()) {
        std::fprintf(stderr, "  first frame %.2f ms, the letter typed at %.2f ms\n", result.firstMs,
                     since(typed));
        for (const Screen::Frame& f : rest.changed)
            std::fprintf(stderr, "  %.2f ms %dx%d+%d+%d%s\n", since(f.at), f.area.width, f.area.height,
                         f.area.x, f.area.y, f.uniform ? " uniform" : "");
    }
    return result;
}

struct WineSamples {
    std::map<std::string, std::vector<double>> ms;
    std::vector<WineStartup> starts;
    std::vector<std::pair<double, std::string>> slowest;  // press, what it was
};

struct WineRun {
    std::string folder, runIn;
    std::vector<std::string> launcher;
    Timing timing;
    std::pair<int, int> dalee;
    std::vector<std::pair<int, int>> questions;  // button n at [n - 1]
    std::pair<int, int> studtestSize, blankSize{240, 110};
    // What each question looks like, once pressed to: a later visit must look the same.
    std::map<int, std::size_t> looks;
};

void checkSize(Screen& screen, std::pair<int, int> expected, const char* what)
{
    if (screen.size() != expected)
        fail(std::string(what) + "'s window is " + std::to_string(screen.size().first) + "x" +
             std::to_string(screen.size().second) + ", not " + std::to_string(expected.first) + "x" +
             std::to_string(expected.second));
}

// Registers (a letter for each name, Enter after it) and presses "Далее"; then `presses`
// question buttons in turn, each checked to show its own question, the same at every visit.
void wineStudtestChild(Screen& screen, WineRun& run, WineSamples& samples, int presses)
{
    WineChild child(screen, run.launcher, run.folder, wineStudtest, run.runIn);
    samples.starts.push_back(measureWineStartup(screen, child, run.timing));
    checkSize(screen, run.studtestSize, "studtest.exe");
    // The first name has its letter already.
    screen.key(XK_Return);
    screen.settle(run.timing.moveQuietMs);
    for (int field = 1; field < 3; ++field) {
        screen.key(XK_a);
        screen.key(XK_Return);
        screen.settle(run.timing.moveQuietMs);
    }
    screen.settle(run.timing.startQuietMs);
    const std::size_t registration = screen.digest();
    samples.ms["start"].push_back(timedPress(screen, run.dalee, run.timing));
    if (screen.digest() == registration)
        fail("Далее did not leave the registration");
    constexpr int count = studtest::content::QuestionBank::questionCount;
    int current = 1;
    for (int i = 0; i < presses; ++i) {
        const int next = current % count + 1;
        const double ms = timedPress(screen, run.questions[static_cast<std::size_t>(next - 1)], run.timing);
        samples.ms["question"].push_back(ms);
        samples.slowest.push_back(
            {ms, "question " + std::to_string(current) + " to " + std::to_string(next)});
        const std::size_t look = screen.digest();
        if (const auto known = run.looks.find(next); known == run.looks.end()) {
            for (const auto& [other, otherLook] : run.looks)
                if (otherLook == look)
                    fail("questions " + std::to_string(other) + " and " + std::to_string(next) +
                         " look the same");
            run.looks[next] = look;
        } else if (known->second != look) {
            fail("question " + std::to_string(next) + " looks different at another visit");
        }
        current = next;
    }
}

void wineBlankChild(Screen& screen, WineRun& run, const WineKind& kind, WineSamples& samples, int presses)
{
    WineChild child(screen, run.launcher, run.folder, kind, run.runIn);
    samples.starts.push_back(measureWineStartup(screen, child, run.timing));
    checkSize(screen, run.blankSize, kind.program);
    for (int i = 0; i < presses; ++i)
        samples.ms["click"].push_back(timedPress(screen, wineBlankButton, run.timing));
}

void wineServerCommand(const WineRun& run, const char* option)
{
    waitFor(startUnder(run.launcher, {wineServer, option}, run.runIn));
}

std::vector<double> wineStartups(const WineSamples& samples, double WineStartup::*field)
{
    std::vector<double> values;
    for (const WineStartup& start : samples.starts)
        values.push_back(start.*field);
    return values;
}

void printWineRound(int round, const WineSamples& ours, const WineSamples& blank, const WineSamples& bare)
{
    const std::vector<double>& clicks = blank.ms.at("click");
    std::printf(
        "\nround %d: %zu studtest.exe, %zu blank-window.exe and %zu bare-window.exe started, in turns\n",
        round, ours.starts.size(), blank.starts.size(), bare.starts.size());
    std::printf("%-34s %6s %8s %8s %8s   %s\n", "press", "count", "p50 ms", "p90 ms", "max ms",
                "p50 / p90 against the blank button");
    const auto row = [&](const char* name, const std::vector<double>& values) {
        std::printf("%-34s %6zu %8.2f %8.2f %8.2f   %.2f / %.2f\n", name, values.size(),
                    percentile(values, 0.5), percentile(values, 0.9), percentile(values, 1.0),
                    percentile(values, 0.5) / percentile(clicks, 0.5),
                    percentile(values, 0.9) / percentile(clicks, 0.9));
    };
    row("bare window's button (no Qt)", bare.ms.at("click"));
    row("blank Qt window's button", clicks);
    row("question button", ours.ms.at("question"));
    row("Далее to question 1", ours.ms.at("start"));

    std::printf("%-34s %19s %19s %19s %15s\n", "start-up from fork, p50 / p90", "studtest", "blank Qt",
                "bare (no Qt)", "ratio p50 / p90");
    const auto startRow = [&](const char* name, double WineStartup::*field, const char* unit) {
        const std::vector<double> a = wineStartups(ours, field), b = wineStartups(blank, field),
                                  c = wineStartups(bare, field);
        std::printf("%-34s %8.1f / %6.1f %-3s%6.1f / %6.1f %-3s%6.1f / %6.1f %-3s %6.3f / %.3f\n", name,
                    percentile(a, 0.5), percentile(a, 0.9), unit, percentile(b, 0.5), percentile(b, 0.9),
                    unit, percentile(c, 0.5), percentile(c, 0.9), unit,
                    percentile(a, 0.5) / percentile(b, 0.5), percentile(a, 0.9) / percentile(b, 0.9));
    };
    startRow("first frame the program drew", &WineStartup::firstMs, "ms");
    startRow("ready: a letter typed then, shown", &WineStartup::readyMs, "ms");
    startRow("peak memory then (VmHWM)", &WineStartup::peakMiB, "MiB");
    const auto lost = [](const WineSamples& samples) {
        return std::count_if(samples.starts.begin(), samples.starts.end(),
                             [](const WineStartup& s) { return !s.letterShown; });
    };
    std::printf("starts whose letter drew nothing: studtest %td, blank %td, bare %td\n", lost(ours),
                lost(blank), lost(bare));
    printSlowest(ours.slowest);
    std::fflush(stdout);
}

}  // namespace

// A press is over once nothing is drawn for 100 ms, not the Linux benchmark's 40: a margin for
// wine's own handling of the drawing, though a press's frames came within 20 ms in every run seen.
int runWine(const std::string& folder, int rounds, int children, int presses,
            const std::vector<std::string>& launcher)
{
    ::signal(SIGPIPE, SIG_IGN);
    const ScratchFolder scratch("window_bench");
    WineRun run;
    run.folder = fs::absolute(folder).string();
    run.launcher = launcher;
    // Wine may run as another user: the scratch folder is passed through, its folder open.
    run.runIn = (fs::current_path() / "run").string();
    if (::chmod(".", 0711) != 0 || ::mkdir(run.runIn.c_str(), 0777) != 0 ||
        ::chmod(run.runIn.c_str(), 0777) != 0)
        fail("cannot make the folder the programs run in");
    run.timing.moveQuietMs = 40;
    run.timing.pressQuietMs = 100;
    for (const WineKind* kind : {&wineStudtest, &wineBlank, &wineBare})
        if (!fs::exists(run.folder + "/" + kind->program))
            fail(run.folder + " has no " + kind->program + "; tools/wine-bench.sh lays it out");
    {
        // Where the controls are, from the form the program makes: the view puts each at its bounds.
        studtest::ui::Application application;
        const studtest::app::TForm1 form{application};
        const auto centre = [](const studtest::ui::Rect& r) {
            return std::pair<int, int>{r.left + r.width / 2, r.top + r.height / 2};
        };
        run.dalee = centre(form.Dalee.bounds());
        for (int n = 1; n <= studtest::content::QuestionBank::questionCount; ++n)
            run.questions.push_back(centre(form.questionButton(n).bounds()));
        run.studtestSize = {form.clientWidth(), form.clientHeight()};
    }
    Screen screen;
    std::printf("%d rounds of %d children of each kind in turns under wine: studtest.exe registers,\n"
                "presses Далее and %d question buttons in turn; the blank Qt window and the bare one press\n"
                "their button as often. After each three, %d of each kind only start (studtest.exe up to\n"
                "question 1). Times from the press (or the fork of wine) to the last frame before %d ms\n"
                "(a start: %d ms) without one.\n",
                rounds, children, presses, startingChildren, run.timing.pressQuietMs,
                run.timing.startQuietMs);

    // Wine's own start, once a machine and once a server: kept out of the rounds.
    std::printf(
        "\nwith wine's server stopped before each (wineserver -k), so that the start also starts it and\n"
        "its services; first frame / ready (a letter typed at the first frame, shown):\n");
    for (int i = 0; i < 2; ++i) {
        for (const WineKind* kind : {&wineStudtest, &wineBlank, &wineBare}) {
            wineServerCommand(run, "-k");
            wineServerCommand(run, "-w");
            WineStartup start;
            {
                WineChild child(screen, run.launcher, run.folder, *kind, run.runIn);
                start = measureWineStartup(screen, child, run.timing);
            }
            std::printf("  %-18s %8.1f ms %8.1f ms%s\n", kind->program, start.firstMs, start.readyMs,
                        start.letterShown ? "" : " (the letter drew nothing)");
        }
    }
    std::fflush(stdout);
    // One server for the rest, which stays, and its services with it.
    wineServerCommand(run, "-k");
    wineServerCommand(run, "-w");
    wineServerCommand(run, "-p");
    {
        // Unmeasured: the server's services started, the file cache warm.
        WineSamples warm;
        wineStudtestChild(screen, run, warm, 5);
        wineBlankChild(screen, run, wineBlank, warm, 5);
        wineBlankChild(screen, run, wineBare, warm, 5);
    }
    for (int round = 1; round <= rounds; ++round) {
        WineSamples ours, blank, bare;
        for (int i = 0; i < children; ++i) {
            wineStudtestChild(screen, run, ours, presses);
            wineBlankChild(screen, run, wineBlank, blank, presses);
            wineBlankChild(screen, run, wineBare, bare, presses);
            // More starts, and more presses of Далее: each is one sample a child.
            for (int extra = 0; extra < startingChildren; ++extra) {
                wineStudtestChild(screen, run, ours, 0);
                wineBlankChild(screen, run, wineBlank, blank, 0);
                wineBlankChild(screen, run, wineBare, bare, 0);
            }
        }
        printWineRound(round, ours, blank, bare);
    }
    wineServerCommand(run, "-k");
    return 0;
}

}  // namespace studtest::bench::window
