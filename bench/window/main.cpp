// The studtest window against a blank Qt window (one label, one field, one button), both
// watched from outside, as the X server sees them: every frame is a DAMAGE report on the
// window, read back so that only reports that change pixels count as frames. Presses go
// through the server's test extension. The two kinds of child run in turns in the same run,
// and every figure is also given as a ratio to the blank window's.
//   window_bench [rounds [children [presses]]]   (3, 10, 100: 1 000 question presses a round)
//   window_bench count                           one child under callgrind: instructions per action
//   window_bench slow [ms]                       "Результат" while the report's folder stalls (3 000 ms)
//   window_bench wine FOLDER [rounds [children [presses]]] -- LAUNCHER...
//                                                the Windows program under wine (tools/wine-bench.sh)
// Run under xvfb-run -a -s "-screen 0 1024x768x24". Each kind of measurement is a file of its
// own (Presses, Stall, Instructions, Wine); the parent's side they share is Harness, what the
// children run is ChildPrograms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bench.h"

using namespace studtest::bench::window;

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "child") == 0) {
        if (std::strcmp(argv[2], "blank") == 0)
            return runBlank(argc, argv);
        if (std::strcmp(argv[2], "studtest") == 0)
            return runStudtest(argc, argv);
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "count") == 0)
        return runCount();
    if (argc >= 2 && std::strcmp(argv[1], "slow") == 0)
        return runSlow(argc > 2 ? std::atoi(argv[2]) : 3000);
    if (argc >= 3 && std::strcmp(argv[1], "wine") == 0) {
        // window_bench wine FOLDER [rounds [children [presses]]] -- LAUNCHER...
        int i = 3;
        std::vector<int> numbers;
        for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
            numbers.push_back(std::atoi(argv[i]));
        const std::vector<std::string> launcher(argv + std::min(i + 1, argc), argv + argc);
        const auto at = [&](std::size_t n, int fallback) {
            return numbers.size() > n ? numbers[n] : fallback;
        };
        const int rounds = at(0, 3), children = at(1, 5), presses = at(2, 100);
        if (numbers.size() > 3 || rounds < 1 || children < 1 || presses < 1) {
            std::fprintf(stderr,
                         "usage: window_bench wine FOLDER [rounds [children [presses]]] [-- LAUNCHER...]\n");
            return 2;
        }
        return runWine(argv[2], rounds, children, presses, launcher);
    }
    const auto number = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    const int rounds = number(1, 3), children = number(2, 10), presses = number(3, 100);
    if (rounds < 1 || children < 1 || presses < 1) {
        std::fprintf(stderr, "usage: window_bench [rounds [children [presses]]]\n");
        return 2;
    }
    return runRounds(rounds, children, presses);
}
