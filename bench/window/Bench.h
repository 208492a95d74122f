// What every part of window_bench shares that needs neither X nor Qt: the line from the
// parent to a child, the figures, and the measurements, each in a file of its own.
#pragma once

#include <string>
#include <vector>

#include "Children.h"

namespace studtest::bench::window {

constexpr int commandFd = 4;  // the child reads the parent's commands here; it answers on 3

// Children of each kind that only start, after each whole attempt and blank child.
constexpr int startingChildren = 2;

// WINDOW_BENCH_LOG=1 lists every damage report of the start-ups and presses on standard error.
bool logging();

[[noreturn]] void fail(const std::string& why);

// The name the child gives question n's button in its places: "q7".
std::string questionPlace(int n);

// The nearest-rank percentile, p from 0 to 1; 0 for no values.
double percentile(std::vector<double> values, double p);

// What a child runs (ChildPrograms.cpp): the program's own window, or the blank one.
int runStudtest(int argc, char** argv);
int runBlank(int argc, char** argv);

// Presses and start-ups against the blank window, in rounds (Presses.cpp).
int runRounds(int rounds, int children, int presses);
// "Результат" while the report's folder stalls (Stall.cpp).
int runSlow(int stallMs);
// Instructions per action under callgrind (Instructions.cpp).
int runCount();
// The Windows program under wine (Wine.cpp).
int runWine(const std::string& folder, int rounds, int children, int presses,
            const std::vector<std::string>& launcher);

}  // namespace studtest::bench::window
