// Benchmark children: each run is a fresh process of the benchmark itself (/proc/self/exe
// child KIND), which reports its lines on a pipe; the parent notes when each line arrived.
// Also the figures the benchmarks print. No Qt here; the children bring their own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace studtest::bench {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start);

// In a child: one line to the parent. A child that cannot write ends at once.
void writeLine(const std::string& line);

struct Line {
    std::string text;
    double ms = 0;  // from fork to the line's arrival
};

struct ChildRun {
    std::vector<Line> lines;
    double peakMiB = 0;  // the child's peak resident memory
};

// Runs one child of `kind`, named `kind` so that its application name is that, and returns
// its lines once it has exited with status 0; anything else ends the benchmark with a message.
ChildRun runChild(const char* bench, const char* kind);

// The children run in a scratch folder, so that nothing they write lands here, with a private
// runtime folder for Qt. Warns when there is no display.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* bench);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::string path_;
    std::string home_;
};

// The run count of "BENCH [runs]", 20 when none is given; 0 after printing the usage.
int runsArgument(const char* bench, int argc, char** argv);

struct Spread {
    double median = 0, p90 = 0, min = 0, max = 0;
};

// p90 is the nearest-rank 90th percentile: at least 90% of the values are at most it.
Spread spread(std::vector<double> values);

}  // namespace studtest::bench
