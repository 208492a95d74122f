// window_bench slow [ms]: "Результат" while the report's folder does not answer.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/QuestionBank.h"

// Last: Xlib's macros (None, Bool) would break the names of the headers above.
#include "Harness.h"

namespace studtest::bench::window {

namespace fs = std::filesystem;

namespace {

// Every question answered, each with its first option or statement, untimed; then
// "Результат" is there.
Child::Where answerAll(Screen& screen, Child& child, const Timing& timing)
{
    Child::Where where = typeNames(screen, child, timing);
    timedPress(screen, where.places.at("Dalee"), timing);
    where = child.where();
    constexpr int count = studtest::content::QuestionBank::questionCount;
    for (int q = 1; q <= count; ++q) {
        if (q > 1)
            timedPress(screen, where.places.at(questionPlace(q)), timing);
        const Child::Where here = child.where();
        timedPress(screen, here.places.at(here.has("opt0") ? "opt0" : "st0"), timing);
    }
    where = child.where();
    if (where.state.answered != count || !where.state.daleeVisible)
        fail("Результат is not shown after every question was answered");
    return where;
}

}  // namespace

// "Результат" while the report's folder does not answer: a FUSE mount (bindfs) over a folder
// of the scratch folder, its process stopped for `stallMs` from just before the press. Meanwhile
// the window's event loop is asked for its state, and part of the window is covered and
// uncovered to see it drawn again; the blank window is asked the same way.
int runSlow(int stallMs)
{
    ::signal(SIGPIPE, SIG_IGN);
    const ScratchFolder scratch("window_bench");
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0)
        fail("bindfs is missing: tools/setup.sh bindfs");
    const fs::path under = fs::current_path() / "disk", mount = fs::current_path() / "slow";
    fs::create_directories(under);
    fs::create_directories(mount);
    const pid_t fuse = ::fork();
    if (fuse == 0) {
        ::execlp("bindfs", "bindfs", "-f", under.c_str(), mount.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    struct stat a {
    }, b{};
    for (int i = 0; i < 100 && (::stat(under.c_str(), &a) != 0 || ::stat(mount.c_str(), &b) != 0 ||
                                a.st_dev == b.st_dev);
         ++i)
        ::usleep(50000);
    if (a.st_dev == b.st_dev)
        fail("bindfs did not mount (FUSE needs /dev/fuse and root, or fuse's group)");

    Screen screen;
    const Timing timing;
    struct Answers {
        std::vector<double> pings, exposes;
        int unanswered = 0;
    };
    const auto probe = [&](Child& child, Answers& answers, int forMs, XRectangle area) {
        const Clock::time_point start = Clock::now();
        while (millisSince(start) < forMs) {
            // A window that does not draw is not asked anything more: it would not answer.
            const std::optional<double> drawn = screen.exposeProbe(area, forMs);
            if (!drawn) {
                ++answers.unanswered;
                break;
            }
            answers.exposes.push_back(*drawn);
            const Clock::time_point asked = Clock::now();
            child.where();
            answers.pings.push_back(millisSince(asked));
            screen.settle(100);
        }
    };
    Answers ours, blank;
    double pressMs = 0, outcomeMs = 0;
    {
        Child child(screen, "studtest", {}, mount.string());
        measureStartup(screen, child, timing);
        const Child::Where where = answerAll(screen, child, timing);
        ::kill(fuse, SIGSTOP);
        const auto dalee = where.places.at("Dalee");
        screen.moveTo(dalee.first, dalee.second);
        screen.settle(timing.moveQuietMs);
        const Clock::time_point press = screen.click();
        const Screen::Frames frames = screen.settle(timing.pressQuietMs);
        pressMs = frames.changed.empty() ? -1 : millisSince(press) - timing.pressQuietMs;
        probe(child, ours, stallMs, XRectangle{24, 24, 200, 40});
        const Clock::time_point resumed = Clock::now();
        ::kill(fuse, SIGCONT);
        for (;;) {
            const Child::State state = child.where().state;
            if (state.resultShown && !state.recordFailed)
                break;
            if (millisSince(resumed) > 10000)
                fail("the record was not written once the folder answered again");
            screen.settle(5);
        }
        outcomeMs = millisSince(resumed);
    }
    {
        Child child(screen, "blank");
        measureStartup(screen, child, timing);
        probe(child, blank, stallMs, XRectangle{10, 10, 60, 20});
    }
    ::kill(fuse, SIGTERM);
    ::waitpid(fuse, nullptr, 0);
    ::umount2(mount.c_str(), MNT_DETACH);

    std::error_code error;
    const bool written = fs::file_size(under / "Reports" / "Report.rtf", error) > 0 && !error;
    std::printf("\"Результат\" with the report's folder stopped for %d ms (bindfs, its process stopped)\n\n",
                stallMs);
    if (pressMs < 0)
        std::printf("the press drew nothing while the folder stalled; ");
    else
        std::printf("press to its last frame: %.2f ms; ", pressMs);
    std::printf("the outcome on screen %.1f ms after the folder answered again; the record %s\n", outcomeMs,
                written ? "written" : "MISSING");
    std::printf("%-44s %6s %9s %9s %10s\n", "while the folder stalls", "count", "p50 ms", "max ms",
                "unanswered");
    const auto row = [](const char* name, const std::vector<double>& values, int unanswered) {
        std::printf("%-44s %6zu %9.2f %9.2f %10d\n", name, values.size(), percentile(values, 0.5),
                    percentile(values, 1.0), unanswered);
    };
    row("studtest: its event loop answers the bench", ours.pings, 0);
    row("  covered part drawn again", ours.exposes, ours.unanswered);
    row("blank window: its event loop answers", blank.pings, 0);
    row("  covered part drawn again", blank.exposes, blank.unanswered);
    return written ? 0 : 1;
}

}  // namespace studtest::bench::window
