// window_bench's parent side: the figures, a timed press, a start-up and the names typed.
#include "Harness.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace studtest::bench::window {

// Only the variable's presence counts, so an empty value or 0 turns the log on too. It is looked
// up once, at the first call.
bool logging()
{
    static const bool on = std::getenv("WINDOW_BENCH_LOG") != nullptr;
    return on;
}

// Appended, not "q" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict)
// wherever it inlines it.
std::string questionPlace(int n)
{
    return std::string("q").append(std::to_string(n));
}

// std::exit does not unwind the stack, so the destructor of a Child still in use does not run. A
// child that reads its commands through CommandReader then ends by itself, at the end of file on
// its pipe.
[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
    std::exit(1);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Ranks count from 1: five values at p 0.9 give 4.5, rounded up to rank 5, index 4. At p 0 the
    // rank would be 0, so it is raised to 1 below.
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

double peakMiBOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The kernel gives the figure in kB after the six characters of the label; atof skips the
    // blanks and stops at the unit, so 51200 kB becomes 50 MiB.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void printSlowest(std::vector<std::pair<double, std::string>> slowest)
{
    // Sorting through reverse iterators puts the largest time first; equal times fall back on the
    // text.
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("slowest question presses:");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, slowest.size()); ++i)
        std::printf(" %.1f ms (%s)%s", slowest[i].first, slowest[i].second.c_str(), i + 1 < 5 ? "," : "");
    std::printf("\n");
}

double timedPress(Screen& screen, std::pair<int, int> place, const Timing& timing)
{
    // The pointer arrives and its hover repaint dies down before the click, so that drawing is not
    // counted as the press's.
    screen.moveTo(place.first, place.second);
    screen.settle(timing.moveQuietMs);
    const Clock::time_point press = screen.click();
    const Screen::Frames frames = screen.settle(timing.pressQuietMs, 20000, Screen::ReadBack::WhenQuiet);
    if (!frames.lastReport)
        fail("a press at " + std::to_string(place.first) + "," + std::to_string(place.second) +
             " drew nothing");
    // The quiet wait is not in the figure: with reports 3 and 9 ms after the press, the result is
    // 9, though settle returned some 40 ms later.
    const double ms = std::chrono::duration<double, std::milli>(*frames.lastReport - press).count();
    if (logging())
        std::fprintf(stderr, "press %d,%d: %.2f ms, %zu reports changed pixels, %d did not\n", place.first,
                     place.second, ms, frames.changed.size(), frames.idle);
    return ms;
}

Startup measureStartup(Screen& screen, Child& child, const Timing& timing)
{
    // This sets the screen's window, which focus and settle work on, so it has to come first.
    screen.awaitMap(30000);
    // As a desktop's window manager does, the new window is given the focus and is active
    // while it settles.
    screen.focus();
    // The server fills the newly mapped window with its background before the program draws:
    // that is not the program's frame.
    Startup result;
    Screen::Frames frames;
    auto first = frames.changed.end();
    const Clock::time_point mapped = Clock::now();
    // settle also returns when nothing at all was drawn, so one quiet spell proves nothing: the
    // wait goes on until some frame has more than one colour.
    while (first == frames.changed.end()) {
        if (millisSince(mapped) > 60000)
            fail("the window drew nothing");
        const Screen::Frames part = screen.settle(timing.startQuietMs, 60000);
        frames.idle += part.idle;
        frames.idleArea += part.idleArea;
        // A part without reports must not wipe out the time of an earlier one.
        if (part.lastReport)
            frames.lastReport = part.lastReport;
        frames.changed.insert(frames.changed.end(), part.changed.begin(), part.changed.end());
        // Searched afresh each round, since the insert may have moved the elements and left the
        // old iterator invalid.
        first = std::find_if(frames.changed.begin(), frames.changed.end(),
                             [](const Screen::Frame& f) { return !f.uniform; });
    }
    if (logging())
        for (const Screen::Frame& f : frames.changed)
            std::fprintf(stderr, "  %.2f ms %dx%d+%d+%d%s\n",
                         std::chrono::duration<double, std::milli>(f.at - child.started).count(),
                         f.area.width, f.area.height, f.area.x, f.area.y, f.uniform ? " uniform" : "");
    if (logging())
        std::fprintf(stderr, "  %d reports changed nothing, %ld pixels\n", frames.idle, frames.idleArea);
    result.idle = frames.idle;
    result.idleArea = frames.idleArea;
    // All times count from just before the fork, so they include the process's loading. The loop
    // ends only with a frame found, so first, back() and lastReport are all valid here.
    result.firstMs = std::chrono::duration<double, std::milli>(first->at - child.started).count();
    result.lastMs =
        std::chrono::duration<double, std::milli>(frames.changed.back().at - child.started).count();
    result.lastReportMs =
        std::chrono::duration<double, std::milli>(*frames.lastReport - child.started).count();
    result.peakMiB = child.peakMiB();

    return result;
}

Child::Where typeNames(Screen& screen, Child& child, const Timing& timing)
{
    screen.focus();
    screen.settle(timing.startQuietMs);
    for (int field = 0; field < 3; ++field) {
        screen.key(XK_a);
        screen.key(XK_Return);
        screen.settle(timing.moveQuietMs);
    }
    // The child reports a place only for a visible widget, so both conditions together mean it can
    // be pressed. With the default 400 ms of quiet, twenty tries last at least 8 s.
    for (int tries = 0; tries < 20; ++tries) {
        Child::Where where = child.where();
        if (where.state.daleeEnabled && where.has("Dalee"))
            return where;
        screen.settle(timing.startQuietMs);
    }
    fail("Далее is not enabled after the names");
}

}  // namespace studtest::bench::window
