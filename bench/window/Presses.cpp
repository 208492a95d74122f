// window_bench [rounds [children [presses]]]: the program's start-up and its presses (Далее,
// the question buttons, the answers, Результат) against the blank window's start-up and its
// button, children of both kinds in turns in the same run.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "content/QuestionBank.h"

// Last: Xlib's macros (None, Bool) would break the names of the headers above.
#include "Harness.h"

namespace studtest::bench::window {

namespace {

// What the children of one kind gave during one round. The functions below only append to it, so
// one object gathers several children, and printRound reads it once they are done.
struct Samples {
    // Keyed by the kind of press: start, question, option, statement and result from studtest
    // children, click from blank ones. printRound looks the samples up by these same words.
    std::map<std::string, std::vector<double>> ms;
    std::vector<Startup> starts;
    std::vector<std::pair<double, std::string>> slowest;  // press, what it was
    std::vector<double> endPeakMiB;                       // VmHWM once a child's presses are done
};

// Starts a studtest child, types the names and presses "Далее"; gives where question 1 is.
Child::Where startTest(Screen& screen, Child& child, Samples& samples, const Timing& timing)
{
    // The start-up is measured before anything is typed, so no frame caused by the names counts as
    // part of it.
    samples.starts.push_back(measureStartup(screen, child, timing));
    Child::Where where = typeNames(screen, child, timing);
    samples.ms["start"].push_back(timedPress(screen, where.places.at("Dalee"), timing));
    where = child.where();
    // Checked after the timed press, so a press that led nowhere ends the run instead of passing
    // as a fast sample.
    if (where.state.question != 1)
        fail("Далее did not show question 1");
    return where;
}

// A child that only starts the test: "Далее" comes once an attempt, and one sample a child
// would leave its percentiles to a handful.
void startingChild(Screen& screen, Samples& samples, const Timing& timing)
{
    Child child(screen, "studtest");
    startTest(screen, child, samples, timing);
}

// One full attempt: start-up, names, `presses` moves between questions, every question answered,
// then the result. Each step needs the screen the one before it left, and the checks between them
// stop the run if the window is elsewhere.
void studtestChild(Screen& screen, Samples& samples, int presses, const Timing& timing)
{
    Child child(screen, "studtest");
    Child::Where where = startTest(screen, child, samples, timing);

    constexpr int count = studtest::content::QuestionBank::questionCount;
    int current = 1;
    for (int i = 0; i < presses; ++i) {
        // Goes round the questions: from question 1 to 2, and from the last one, where the
        // remainder is 0, back to 1.
        const int next = current % count + 1;
        // The places come from the one reading taken at question 1, so this loop relies on the
        // question buttons staying where they were.
        const double ms = timedPress(screen, where.places.at(questionPlace(next)), timing);
        samples.ms["question"].push_back(ms);
        // Labelled before `current` moves on, so the first press reads "question 1 to 2".
        samples.slowest.push_back(
            {ms, "question " + std::to_string(current) + " to " + std::to_string(next)});
        current = next;
    }
    // Asked once after the loop, which keeps the child's answering out of the series of presses.
    // With no presses it still holds, as startTest left question 1 on screen.
    if (child.where().state.question != current)
        fail("the question buttons did not show their questions");

    // Every question answered in order: options chosen twice, statements checked three times.
    for (int q = 1; q <= count; ++q) {
        // No press when the question is already shown, as question 1 is when `presses` is a
        // multiple of the count. The moves made here are not sampled.
        if (current != q) {
            timedPress(screen, where.places.at(questionPlace(q)), timing);
            current = q;
        }
        // Read again for each question: the kind of answers differs between questions, and having
        // opt0 is what tells options from statements.
        const Child::Where here = child.where();
        const bool single = here.has("opt0");
        // Presses opt0 and opt1, or st0, st1 and st2. A question with fewer answers than that ends
        // the run.
        for (int k = 0; k < (single ? 2 : 3); ++k) {
            const std::string target = (single ? "opt" : "st") + std::to_string(k);
            if (!here.has(target))
                fail("no " + target + " on question " + std::to_string(q));
            const double ms = timedPress(screen, here.places.at(target), timing);
            samples.ms[single ? "option" : "statement"].push_back(ms);
        }
    }
    where = child.where();
    if (where.state.answered != count || !where.state.daleeVisible)
        fail("Результат is not shown after every question was answered");
    // Результат is pressed at the place named Dalee, the same one that started the test.
    samples.ms["result"].push_back(timedPress(screen, where.places.at("Dalee"), timing));
    where = child.where();
    // A failed record ends the run too, since the row printed for this sample says the record was
    // written.
    if (!where.state.resultShown || where.state.recordFailed)
        fail("the result was not shown with its record written");
    // VmHWM is a high-water mark that never falls, so reading it last covers the whole attempt.
    samples.endPeakMiB.push_back(child.peakMiB());
}

void blankChild(Screen& screen, Samples& samples, int presses, const Timing& timing)
{
    Child child(screen, "blank");
    samples.starts.push_back(measureStartup(screen, child, timing));
    screen.focus();
    // Lets the frames that the focus brings end before the first timed click.
    screen.settle(timing.startQuietMs);
    const auto button = child.where().places.at("button");
    for (int i = 0; i < presses; ++i)
        samples.ms["click"].push_back(timedPress(screen, button, timing));
    samples.endPeakMiB.push_back(child.peakMiB());
}

// The blank window's start-up beside each starting studtest child's.
void startedBlankChild(Screen& screen, Samples& samples, const Timing& timing)
{
    Child child(screen, "blank");
    samples.starts.push_back(measureStartup(screen, child, timing));
}

// The pointer to member picks the figure, so one function serves the times and the memory alike,
// with one value per started child.
std::vector<double> startupValues(const Samples& s, double Startup::*field)
{
    std::vector<double> values;
    for (const Startup& start : s.starts)
        values.push_back(start.*field);
    return values;
}

// Needs at least one click in `blank`: `at` throws without the key, and the clicks are the divisor
// of every ratio in the press table.
void printRound(int round, const Samples& ours, const Samples& blank)
{
    const std::vector<double>& clicks = blank.ms.at("click");
    std::printf("\nround %d: %zu studtest children, %zu blank ones, in turns\n", round, ours.starts.size(),
                blank.starts.size());
    std::printf("%-34s %6s %8s %8s %8s %8s   %s\n", "press", "count", "p50 ms", "p90 ms", "p99 ms", "max ms",
                "p50 / p90 / p99 against the blank button");
    // Each percentile is divided by the same percentile of the clicks: a p50 of 6 ms against 4 ms
    // prints 1.50.
    const auto row = [&](const char* name, const std::vector<double>& values) {
        std::printf("%-34s %6zu %8.2f %8.2f %8.2f %8.2f   %.2f / %.2f / %.2f\n", name, values.size(),
                    percentile(values, 0.5), percentile(values, 0.9), percentile(values, 0.99),
                    percentile(values, 1.0), percentile(values, 0.5) / percentile(clicks, 0.5),
                    percentile(values, 0.9) / percentile(clicks, 0.9),
                    percentile(values, 0.99) / percentile(clicks, 0.99));
    };
    row("blank window's button", clicks);
    // Listed by hand to print in the order of an attempt; the map would give them alphabetically.
    const std::pair<const char*, const char*> rows[]{{"start", "Далее to question 1"},
                                                     {"question", "question button"},
                                                     {"option", "answer option"},
                                                     {"statement", "statement"},
                                                     {"result", "Результат, record written"}};
    for (const auto& [key, name] : rows)
        if (ours.ms.count(key))
            row(name, ours.ms.at(key));

    std::printf("%-34s %10s %10s %10s   %s\n", "start-up, from fork", "studtest", "blank", "ratio",
                "(medians)");
    // The ratio is that of the two medians, not a median of ratios between paired children.
    const auto startRow = [&](const char* name, double Startup::*field, const char* unit) {
        const double a = percentile(startupValues(ours, field), 0.5),
                     b = percentile(startupValues(blank, field), 0.5);
        std::printf("%-34s %7.2f %-3s %6.2f %-3s %8.3f\n", name, a, unit, b, unit, a / b);
    };
    startRow("first frame the program drew", &Startup::firstMs, "ms");
    startRow("last frame before quiet", &Startup::lastMs, "ms");
    startRow("last damage report, changed or not", &Startup::lastReportMs, "ms");
    startRow("peak memory (VmHWM)", &Startup::peakMiB, "MiB");
    // The whole run's peak: studtest's with every question shown and the record written.
    const double ourEnd = percentile(ours.endPeakMiB, 0.5), blankEnd = percentile(blank.endPeakMiB, 0.5);
    std::printf("%-34s %7.2f %-3s %6.2f %-3s %8.3f\n", "peak memory at the end of the run", ourEnd, "MiB",
                blankEnd, "MiB", ourEnd / blankEnd);
    // Means here, not medians: 7 such reports over 2 children print as 3.5.
    long ourIdle = 0, blankIdle = 0;
    for (const Startup& s : ours.starts)
        ourIdle += s.idle;
    for (const Startup& s : blank.starts)
        blankIdle += s.idle;
    std::printf("start-up damage reports that changed no pixel, per child: studtest %.1f, blank %.1f\n",
                static_cast<double>(ourIdle) / static_cast<double>(ours.starts.size()),
                static_cast<double>(blankIdle) / static_cast<double>(blank.starts.size()));
    printSlowest(ours.slowest);
    // Output sent to a file or pipe is fully buffered, so without this a finished round would not
    // show until later.
    std::fflush(stdout);
}

}  // namespace

int runRounds(int rounds, int children, int presses)
{
    ::signal(SIGPIPE, SIG_IGN);  // a child that died is told by its status
    const ScratchFolder scratch("window_bench");
    Screen screen;
    const Timing timing;
    std::printf(
        "%d rounds of %d studtest and %d blank children in turns; %d question presses each, then every\n"
        "question answered and Результат; the blank window's button pressed as often. Times from the\n"
        "press (or the fork) to the last frame that changed pixels, read back from the X server.\n"
        "After each pair, %d of each kind only start (studtest up to question 1), for more starts.\n",
        rounds, children, children, presses, startingChildren);
    {
        // Unmeasured: warms the file cache for both.
        Samples warm;
        studtestChild(screen, warm, 5, timing);
        blankChild(screen, warm, 5, timing);
    }
    for (int round = 1; round <= rounds; ++round) {
        // Fresh for each round, so the rounds can be compared with each other.
        Samples ours, blank;
        for (int i = 0; i < children; ++i) {
            // Taking turns spreads a slow spell of the machine over both kinds.
            studtestChild(screen, ours, presses, timing);
            // With 100 presses the blank button gets 160 clicks; the studtest child adds its
            // answers and Результат to its own 100.
            blankChild(screen, blank, presses + 60, timing);
            // Each kind ends a round with children * (1 + startingChildren) start-ups, while the
            // end-of-run peaks stay at one per full child.
            for (int extra = 0; extra < startingChildren; ++extra) {
                startingChild(screen, ours, timing);
                startedBlankChild(screen, blank, timing);
            }
        }
        printRound(round, ours, blank);
    }
    return 0;
}

}  // namespace studtest::bench::window
