// Times the teacher's command, `studtest-results --summary`, reading, checking and summing up
// a class's reports: 1 000, 10 000 and 100 000 records, in one file and spread over 300
// folders, and 100 000 in groups of 25, of 10 000 and in one, each run a fresh process whose
// peak memory is taken. The floor is iconv converting the same bytes, started the same way and
// timed in turns with it; `--version` is timed against `iconv --version`. Then a 2 GiB file
// (sparse: one line of zero bytes) read to its end, against cat. Last, 10 000 and 100 000
// records written out by `--export` against iconv, and opened in the window (on the offscreen
// platform, as results_window_child starts it) against `--summary`: the time to a filled sheet,
// how long a key waited meanwhile, and the window's peak memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "content/QuestionBank.h"
#include "report/ReportFormat.h"
#include "report/Windows1251.h"
#include "results/ClassResults.h"

namespace fs = std::filesystem;
namespace format = studtest::report::format;
using namespace studtest::results;

namespace {

std::string bytes(std::string_view utf8)
{
    return studtest::report::toWindows1251(utf8).value();
}

std::string field(std::string_view text, std::size_t width)
{
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + std::string(text);
}

// One record as the test writes it, for a student of random ability.
std::string record(std::mt19937& random, int student, int groupSize)
{
    Record r;
    r.caption = std::string(studtest::content::QuestionBank::caption);
    r.name = "Ученик" + std::to_string(student) + " Имя Отчество";
    r.group = std::to_string(student / groupSize);
    const double ability = std::uniform_real_distribution<double>(0.2, 0.95)(random);
    for (int q = 1; q <= 30; ++q) {
        const auto* entry = studtest::content::QuestionBank::lookup(q);
        const bool right = std::uniform_real_distribution<double>(0, 1)(random) < ability;
        std::string answer;
        if (entry->Kind == studtest::content::QuestionKind::SingleChoice) {
            answer = std::string(
                1, static_cast<char>('a' + (right ? entry->Key.option : static_cast<int>(random() % 4))));
        } else {
            for (int p = 1; p <= static_cast<int>(entry->Options.size()); ++p)
                if (right ? entry->Key.holdsPosition(p) : random() % 3 == 0)
                    answer += std::to_string(p) + "  ";
        }
        r.answers.set(static_cast<std::size_t>(q - 1), answer);
    }
    r.count = scoreOf(r);
    std::string out = bytes(r.caption) + "\r\n" + bytes(format::namePrefix) + bytes(r.name) + "\r\n" +
                      bytes(format::groupPrefix) + r.group + "\r\n" + bytes(format::headingNumber) +
                      bytes(format::headingAnswer) + "\r\n";
    for (int q = 1; q <= 30; ++q)
        out += field(std::to_string(q), format::numberWidth) + std::string(format::columnGap) +
               field(r.answers[static_cast<std::size_t>(q - 1)], format::answerWidth) + "\r\n";
    return out + bytes(format::countPrefix) + std::to_string(r.count) + "\r\n\r\n" +
           bytes(format::gradeText(format::gradeFor(r.count))) + "\r\n\r\n\r\n";
}

// The class in `folder`: `records` records over `files` report files; their paths.
std::vector<fs::path> makeClass(const fs::path& folder, int records, int files, int groupSize = 25)
{
    fs::remove_all(folder);
    std::mt19937 random(1);
    std::vector<fs::path> paths;
    for (int f = 0; f < files; ++f) {
        const fs::path path = folder / ("PC" + std::to_string(f)) / "Reports" / "Report.rtf";
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        for (int s = f; s < records; s += files)
            out << record(random, s, groupSize);
        paths.push_back(path);
    }
    return paths;
}

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
};

// Starts `argv` as a fresh process with `environment` added to ours, its output into `output`
// (its errors thrown away with it when `quiet`), and waits for it: its time from the start to
// its exit and its peak resident memory; `started`, if asked, is when it began.
Measured spawnedInto(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const char* output, bool quiet, long long* started)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> variables(environment);
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    if (started)
        *started = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    pid_t child = 0;
    if (::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
        std::fprintf(stderr, "results_bench: %s does not start\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "results_bench: %s failed\n", args[0]);
        std::exit(1);
    }
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Starts `argv` as a fresh process, its output thrown away, and waits for it. Both the floor
// and our reading run this way, so each pays for one start of a program and its libraries.
Measured spawned(const std::vector<std::string>& argv)
{
    return spawnedInto(argv, {}, "/dev/null", false, nullptr);
}

// The same for a child whose output is kept, with `environment` added to ours.
Measured spawnedWithOutput(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const fs::path& output, long long& started)
{
    return spawnedInto(argv, environment, output.c_str(), true, &started);
}

struct Pair {
    Measured floor, ours;
};

// The floor and ours in turns, so that a change in the machine's load falls on both: the
// fastest of each, and the highest peak.
Pair alternately(int runs, const std::vector<std::string>& floor, const std::vector<std::string>& ours)
{
    (void)spawned(floor);  // both read from the page cache from here on
    (void)spawned(ours);
    Pair best{{1e9, 0}, {1e9, 0}};
    for (int i = 0; i < runs; ++i) {
        for (auto [argv, result] : {std::pair{&floor, &best.floor}, std::pair{&ours, &best.ours}}) {
            const Measured next = spawned(*argv);
            result->seconds = std::min(result->seconds, next.seconds);
            result->peakMiB = std::max(result->peakMiB, next.peakMiB);
        }
    }
    return best;
}

// The summary must count every record made, or the times are of some other work.
void expectRecords(const std::string& program, const fs::path& folder, int records)
{
    const std::string command = program + " --summary '" + folder.string() + "'";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        ::pclose(pipe);
    }
    if (out.find("записей: " + std::to_string(records) + " ") == std::string::npos) {
        std::fprintf(stderr, "results_bench: %d records made, the summary says:\n%s", records, out.c_str());
        std::exit(1);
    }
}

struct Timed {
    Pair pair;
    double mib = 0;  // of the reports read
};

// The class made in `scratch`, summed up by `program` and converted by iconv, in turns.
Timed timeClass(const std::string& program, const fs::path& scratch, int records, int files, int groupSize,
                int runs)
{
    const std::vector<fs::path> paths = makeClass(scratch, records, files, groupSize);
    std::uintmax_t size = 0;
    std::vector<std::string> iconv{"iconv", "-f", "CP1251", "-t", "UTF-8"};
    for (const fs::path& path : paths) {
        size += fs::file_size(path);
        iconv.push_back(path.string());
    }
    expectRecords(program, scratch, records);
    return {alternately(runs, iconv, {program, "--summary", scratch.string()}),
            static_cast<double>(size) / (1 << 20)};
}

// What one run of the window child saw.
struct WindowRun {
    double filled = 0;  // seconds from the start to the sheet drawn whole
    std::vector<double> keys;  // ms from each key's posting to its action
    double peakMiB = 0;
};

WindowRun windowRun(const fs::path& folder, int students, const fs::path& scratch)
{
    const fs::path output = scratch.parent_path() / (scratch.filename().string() + "-window.out");
    long long started = 0;
    const Measured measured = spawnedWithOutput(
        {STUDTEST_RESULTS_WINDOW_CHILD, folder.string(), std::to_string(students)},
        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (scratch.parent_path() / (scratch.filename().string() + "-config")).string()},
        output, started);
    WindowRun run;
    run.peakMiB = measured.peakMiB;
    std::ifstream in(output);
    std::string word;
    long long value = 0;
    while (in >> word >> value) {
        if (word == "filled")
            run.filled = static_cast<double>(value - started) / 1e9;
        else if (word == "key")
            run.keys.push_back(static_cast<double>(value) / 1e6);
    }
    fs::remove(output);
    if (run.filled <= 0) {
        std::fprintf(stderr, "results_bench: the window never showed the whole sheet\n");
        std::exit(1);
    }
    return run;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// iconv, --summary, --export and the window over the class made, in turns: the fastest of
// each, the window's slowest key and highest peak over all its runs.
void timeExportAndWindow(const std::string& program, const fs::path& scratch, int records, int files, int runs)
{
    const std::vector<fs::path> paths = makeClass(scratch, records, files);
    std::uintmax_t size = 0;
    std::vector<std::string> iconv{"iconv", "-f", "CP1251", "-t", "UTF-8"};
    for (const fs::path& path : paths) {
        size += fs::file_size(path);
        iconv.push_back(path.string());
    }
    const double mib = static_cast<double>(size) / (1 << 20);
    expectRecords(program, scratch, records);
    const fs::path out = scratch.parent_path() / (scratch.filename().string() + "-csv");
    const std::vector<std::string> summary{program, "--summary", scratch.string()},
        exported{program, "--export", out.string(), scratch.string()};
    double iconvBest = 1e9, summaryBest = 1e9, exportBest = 1e9, filledBest = 1e9, peak = 0;
    std::vector<double> keys;
    (void)spawned(iconv);
    (void)spawned(summary);
    (void)spawned(exported);
    (void)windowRun(scratch, records, scratch);
    for (int i = 0; i < runs; ++i) {
        iconvBest = std::min(iconvBest, spawned(iconv).seconds);
        summaryBest = std::min(summaryBest, spawned(summary).seconds);
        exportBest = std::min(exportBest, spawned(exported).seconds);
        const WindowRun window = windowRun(scratch, records, scratch);
        filledBest = std::min(filledBest, window.filled);
        peak = std::max(peak, window.peakMiB);
        keys.insert(keys.end(), window.keys.begin(), window.keys.end());
    }
    fs::remove_all(out);
    std::printf("| %d | %d | %.1f | %.3f | %.3f | %.3f | %.2f | %.3f | %.2f | %.2f | %.2f | %zu | %.1f | %.2f |\n", records,
                files, mib, iconvBest, summaryBest, exportBest, exportBest / iconvBest, filledBest,
                filledBest / summaryBest, percentile(keys, 0.5), percentile(keys, 1.0), keys.size(), peak, peak / mib);
    std::fflush(stdout);
}

double loadAverage();

// What the teacher takes away, and the window that shows it.
void exportAndWindow(const std::string& program, const fs::path& scratch, int runs)
{
    // The window over a report without records: what Qt and the window hold before any.
    makeClass(scratch, 0, 1);
    double empty = 0;
    for (int i = 0; i < runs; ++i)
        empty = std::max(empty, windowRun(scratch, 0, scratch).peakMiB);
    std::printf("\nwindow's peak with no record: %.1f MiB\n", empty);
    std::printf("\n| records | files | MiB | iconv s | --summary s | --export s | export / iconv | window: sheet "
                "filled s | filled / summary | key p50 ms | key max ms | keys | window peak MiB | peak / MiB read |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const int records : {10000, 100000})
        for (const int files : {1, 300})
            timeExportAndWindow(program, scratch, records, files, runs);
    std::printf("load average at the end: %.1f\n", loadAverage());
}

double loadAverage()
{
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv)
{
    // The classes timed here, kept, to compare the program's output before and after a change.
    if ((argc == 5 || argc == 6) && std::string_view(argv[1]) == "make") {
        makeClass(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), argc == 6 ? std::stoi(argv[5]) : 25);
        return 0;
    }
    constexpr int runs = 5;
    // Only the export and the window: `results_bench window`.
    const bool windowOnly = argc == 2 && std::string_view(argv[1]) == "window";
    // The program a teacher runs, as built beside this benchmark.
    const std::string program = STUDTEST_RESULTS_PROGRAM;
    const fs::path scratch =
        fs::temp_directory_path() / ("studtest-results-bench-" + std::to_string(::getpid()));
    std::printf("load average at the start: %.1f on %u cores\n", loadAverage(),
                std::thread::hardware_concurrency());
    if (windowOnly) {
        exportAndWindow(program, scratch, runs);
        fs::remove_all(scratch);
        return 0;
    }
    // Its start alone, against iconv's.
    const Pair version = alternately(4 * runs, {"iconv", "--version"}, {program, "--version"});
    std::printf("--version: %.4f s, iconv --version %.4f s, %.2f times; peak %.1f MiB, iconv's %.1f MiB\n",
                version.ours.seconds, version.floor.seconds, version.ours.seconds / version.floor.seconds,
                version.ours.peakMiB, version.floor.peakMiB);
    // The same program over a report without records: what it holds before any record.
    makeClass(scratch, 0, 1);
    const Measured empty = alternately(runs, {"true"}, {program, "--summary", scratch.string()}).ours;
    std::printf("peak with no record: %.1f MiB\n\n", empty.peakMiB);
    std::printf("| records | files | MiB | iconv s | ours s | ours / iconv | peak MiB | peak / MiB read | "
                "growth MiB | growth / MiB read |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const int records : {1000, 10000, 100000}) {
        for (const int files : {1, 300}) {
            const auto [pair, mib] = timeClass(program, scratch, records, files, 25, runs);
            const double growth = pair.ours.peakMiB - empty.peakMiB;
            std::printf("| %d | %d | %.1f | %.3f | %.3f | %.2f | %.1f | %.2f | %.1f | %.2f |\n", records,
                        files, mib, pair.floor.seconds, pair.ours.seconds,
                        pair.ours.seconds / pair.floor.seconds, pair.ours.peakMiB, pair.ours.peakMiB / mib,
                        growth, growth / mib);
            std::fflush(stdout);
        }
    }
    // The pairs to review are sought within a group: the same 100 000 records in groups of
    // 25, of 10 000 and in one group for all.
    std::printf("\n| records | files | students a group | MiB | iconv s | ours s | ours / iconv | peak MiB | "
                "peak / MiB read |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const int groupSize : {25, 10000, 100000}) {
        constexpr int records = 100000, files = 300;
        const auto [pair, mib] = timeClass(program, scratch, records, files, groupSize, runs);
        std::printf("| %d | %d | %d | %.1f | %.3f | %.3f | %.2f | %.1f | %.2f |\n", records, files, groupSize,
                    mib, pair.floor.seconds, pair.ours.seconds, pair.ours.seconds / pair.floor.seconds,
                    pair.ours.peakMiB, pair.ours.peakMiB / mib);
        std::fflush(stdout);
    }
    exportAndWindow(program, scratch, runs);
    // A 2 GiB file that holds no record: read through to its end without keeping it.
    fs::remove_all(scratch);
    fs::create_directories(scratch / "Reports");
    const fs::path large = scratch / "Reports" / "Report.rtf";
    {
        std::ofstream out(large, std::ios::binary);
        out.seekp((std::streamoff{1} << 31) - 1);
        out.put('\n');
    }
    const Pair zeros = alternately(2, {"cat", large.string()}, {program, "--summary", scratch.string()});
    std::printf(
        "\n2 GiB of zero bytes in one file (sparse): %.2f s, cat %.2f s; peak %.1f MiB, %.1f MiB above "
        "no record\n",
        zeros.ours.seconds, zeros.floor.seconds, zeros.ours.peakMiB, zeros.ours.peakMiB - empty.peakMiB);
    fs::remove_all(scratch);
    return 0;
}
