// Times the append of one whole record (open with its lock and its synced rollback note,
// the 39 lines, sync, removal of the note and close) to a report of 1 KiB and to one of 1 GiB. The second
// must cost no more than the first: nothing in an append reads or walks what the file already holds.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/ReportSteps.h"

namespace fs = std::filesystem;
using namespace studtest::report;

namespace {

constexpr int appends = 200;

const AnswerTexts answers = {
    "c",      "c",         "b",      "a", "c",         "a", "b",
    "a",      "d",         "b",      "c", "d",         "c", "d",
    "a",      "d",         "b",      "d", "4  ",       "d", "b",
    "c",      "1  3  6  ", "2  4  ", "a", "5  6  7  ", "c", "1  4  5  6  7  9  11  13  14  15  17  18  20  ",
    "1  3  ", "b"};

void appendRecord(ReportFile& file)
{
    OpenReport(file);
    WriteReportHeader(file, "Тест по дисциплине: \"Зельвантика\". Вариант № 1", "Примеров", "Пример",
                      "Примерович", "101");
    WriteAnswerTable(file, answers);
    WriteResultBlock(file, "Количество правильных ответов: 24\r\n\r\nВаша оценка: 4 балла\r\n");
}

// A report of `bytes` real bytes (not a sparse file) that ends a line, written before the
// clock starts.
void makeReport(std::uintmax_t bytes)
{
    fs::create_directories("Reports");
    std::ofstream out(fs::path("Reports") / "Report.rtf", std::ios::binary | std::ios::trunc);
    const std::string chunk(1 << 20, 'x');
    for (std::uintmax_t left = bytes - 2; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, chunk.size()));
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out.write("\r\n", 2);
    out.close();
    ::sync();
}

struct Figures {
    double median, p90, max;
};

Figures measure(std::uintmax_t size)
{
    makeReport(size);
    ReportFile file;
    file.bind();
    std::vector<double> micros;
    for (int i = 0; i < appends; ++i) {
        const auto start = std::chrono::steady_clock::now();
        appendRecord(file);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const std::uintmax_t grown = fs::file_size(fs::path("Reports") / "Report.rtf") - size;
    if (grown != static_cast<std::uintmax_t>(appends) * 763) {
        std::fprintf(stderr, "the report grew by %ju bytes, not %d records\n", grown, appends);
        std::exit(1);
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.back()};
}

}  // namespace

int main()
{
    // The temporary folder must hold 1 GiB for the while.
    std::string scratch = (fs::temp_directory_path() / "studtest-bench-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = fs::current_path();
    fs::current_path(scratch);

    std::printf(
        "appending one 763-byte record (open, lock, note, 39 lines, fsync, note removed, close), %d times "
        "each\n",
        appends);
    std::printf("%-12s %12s %12s %12s\n", "report size", "median µs", "p90 µs", "max µs");
    for (const auto& [name, size] :
         {std::pair{"1 KiB", std::uintmax_t{1} << 10}, std::pair{"1 GiB", std::uintmax_t{1} << 30}}) {
        const Figures f = measure(size);
        std::printf("%-12s %12.1f %12.1f %12.1f\n", name, f.median, f.p90, f.max);
    }

    fs::current_path(home);
    fs::remove_all(scratch);
    return 0;
}
