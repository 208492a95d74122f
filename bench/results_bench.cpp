// Times reading, checking and summing up a class's reports: 1 000, 10 000 and 100 000
// records, in one file and spread over 300 folders, each in a child process whose peak
// memory is taken. The floor is iconv converting the same bytes in the same run. Then a
// 2 GiB file (sparse: one line of zero bytes) read to its end, against cat.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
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
std::string record(std::mt19937& random, int student)
{
    Record r;
    r.caption = std::string(studtest::content::QuestionBank::caption);
    r.name = "Ученик" + std::to_string(student) + " Имя Отчество";
    r.group = std::to_string(student / 25);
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
std::vector<fs::path> makeClass(const fs::path& folder, int records, int files)
{
    fs::remove_all(folder);
    std::mt19937 random(1);
    std::vector<fs::path> paths;
    for (int f = 0; f < files; ++f) {
        const fs::path path = folder / ("PC" + std::to_string(f)) / "Reports" / "Report.rtf";
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        for (int s = f; s < records; s += files)
            out << record(random, s);
        paths.push_back(path);
    }
    return paths;
}

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
};

// Runs `work` in a child; its time from fork to exit and its peak resident memory.
Measured inChild(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

Measured best(int runs, const std::function<Measured()>& measure)
{
    Measured result = measure();
    for (int i = 1; i < runs; ++i) {
        const Measured next = measure();
        result.seconds = std::min(result.seconds, next.seconds);
        result.peakMiB = std::max(result.peakMiB, next.peakMiB);
    }
    return result;
}

}  // namespace

int main()
{
    const fs::path scratch =
        fs::temp_directory_path() / ("studtest-results-bench-" + std::to_string(::getpid()));
    const Measured idle = inChild([] {});
    std::printf("| records | files | MiB | iconv s | ours s | ours / iconv | peak MiB | peak / MiB read |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const int records : {1000, 10000, 100000}) {
        for (const int files : {1, 300}) {
            const std::vector<fs::path> paths = makeClass(scratch, records, files);
            std::uintmax_t size = 0;
            std::string command = "iconv -f CP1251 -t UTF-8";
            for (const fs::path& path : paths) {
                size += fs::file_size(path);
                command += " '" + path.string() + "'";
            }
            command += " >/dev/null";
            const Measured floor =
                best(3, [&] { return inChild([&] { std::_Exit(std::system(command.c_str())); }); });
            ClassResults kept;  // never filled here: the child's work is what is measured
            const Measured ours = best(3, [&] {
                return inChild([&] {
                    const ClassResults results = evaluate(readReports({scratch}), AttemptChoice::First);
                    if (results.reading.records.size() != static_cast<std::size_t>(records))
                        std::_Exit(1);
                });
            });
            const double mib = static_cast<double>(size) / (1 << 20);
            std::printf("| %d | %d | %.1f | %.3f | %.3f | %.2f | %.1f | %.2f |\n", records, files, mib,
                        floor.seconds, ours.seconds, ours.seconds / floor.seconds,
                        ours.peakMiB - idle.peakMiB, (ours.peakMiB - idle.peakMiB) / mib);
            std::fflush(stdout);
        }
    }
    // A 2 GiB file that holds no record: read through to its end without keeping it.
    fs::remove_all(scratch);
    fs::create_directories(scratch / "Reports");
    {
        std::ofstream out(scratch / "Reports" / "Report.rtf", std::ios::binary);
        out.seekp((std::streamoff{1} << 31) - 1);
        out.put('\n');
    }
    const std::string cat = "cat '" + (scratch / "Reports" / "Report.rtf").string() + "' >/dev/null";
    const Measured catFloor = best(2, [&] { return inChild([&] { std::_Exit(std::system(cat.c_str())); }); });
    const Measured large = best(
        2, [&] { return inChild([&] { (void)evaluate(readReports({scratch}), AttemptChoice::First); }); });
    std::printf(
        "\n2 GiB of zero bytes in one file (sparse): %.2f s, cat %.2f s; peak %.1f MiB above an idle child\n",
        large.seconds, catFloor.seconds, large.peakMiB - idle.peakMiB);
    fs::remove_all(scratch);
    return 0;
}
