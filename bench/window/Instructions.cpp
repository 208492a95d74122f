// window_bench count: one child under callgrind, the instructions it takes per action.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "content/QuestionBank.h"

// Last: Xlib's macros (None, Bool) would break the names of the headers above.
#include "Harness.h"

namespace studtest::bench::window {

namespace fs = std::filesystem;

namespace {

// Instructions per action, from callgrind's counts dumped by the child between the presses.
// The counts are those of the child's own threads, from the end of one action to the end of
// the next, so they also hold the little the event loop does while it waits.
long dumpedInstructions(const std::string& file)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atol(line.c_str() + line.find(':') + 1);
    return -1;
}

}  // namespace

int runCount()
{
    ::signal(SIGPIPE, SIG_IGN);
    // The dumps stay for callgrind_annotate, one file per action in this order.
    const fs::path kept = fs::current_path() / "window_bench-callgrind";
    fs::remove_all(kept);
    fs::create_directories(kept);
    const ScratchFolder scratch("window_bench");
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        fail("valgrind is missing: tools/setup.sh valgrind");
    Screen screen;
    Timing timing;
    // Below the half second of a field's blinking caret, which would never let it go quiet.
    timing.moveQuietMs = 300;
    timing.pressQuietMs = 450;
    timing.startQuietMs = 450;
    const std::string out = (kept / "callgrind.out").string();
    std::vector<std::pair<std::string, std::string>> actions;  // name, dump file
    int dumps = 0;
    const auto count = [&](Child& child, const std::string& name) {
        child.ask("count " + name, "counted");
        ++dumps;
        actions.push_back({name, out + "." + std::to_string(child.pid()) + "." + std::to_string(dumps)});
    };
    {
        Child child(screen, "studtest",
                    {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out + ".%p"});
        measureStartup(screen, child, timing);
        count(child, "start-up, settled");
        Child::Where where = typeNames(screen, child, timing);
        count(child, "(names typed)");
        timedPress(screen, where.places.at("Dalee"), timing);
        count(child, "Далее to question 1");
        where = child.where();
        constexpr int questions = studtest::content::QuestionBank::questionCount;
        for (int n = 2; n <= questions; ++n) {
            timedPress(screen, where.places.at(questionPlace(n)), timing);
            count(child, "question " + std::to_string(n - 1) + " to " + std::to_string(n));
        }
        for (int q : {1, 19}) {
            timedPress(screen, where.places.at(questionPlace(q)), timing);
            count(child, "(question " + std::to_string(q) + ")");
            const Child::Where here = child.where();
            const std::string target = here.has("opt1") ? "opt1" : "st1";
            timedPress(screen, here.places.at(target), timing);
            count(child, target == "opt1" ? "answer option" : "statement");
            // The first choice takes the focus from the options' frame; the next, from an option.
            if (target == "opt1") {
                timedPress(screen, here.places.at("opt2"), timing);
                count(child, "answer option, the next");
            }
        }
    }
    std::printf(
        "instructions of the studtest child per action (callgrind; the child's threads together)\n\n");
    for (const auto& [name, file] : actions) {
        const long n = dumpedInstructions(file);
        std::printf("%12.3f M  %s  (%s)\n", static_cast<double>(n) / 1e6, name.c_str(),
                    fs::path(file).filename().c_str());
    }
    return 0;
}

}  // namespace studtest::bench::window
