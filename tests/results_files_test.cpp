// Finding and reading the reports of a class: folders searched for Reports/Report.rtf
// without following links to folders, every source labelled, reading resumed where an
// earlier read of a growing file settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <future>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "ReportFiles.h"
#include "report/ReportSteps.h"
#include "results/LiveReading.h"
#include "results/ReportParser.h"
#include "results/ReportReader.h"
#ifndef _WIN32
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include "PosixFaults.h"
#endif

#include "report/ReportIndex.h"
#include "results/Checks.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using studtest::testing::exampleRecord;
using studtest::testing::ScratchDirectory;
using studtest::testing::writeFile;

void report(const fs::path& file, std::string_view bytes)
{
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    writeFile(file, bytes);
}

// A link named `link` to the folder `target` (trapping a scan, or leading out of it);
// false where the system makes no such link.
bool linkFolder(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
#ifdef _WIN32
    return !error;
#else
    if (error)
        throw fs::filesystem_error("cannot link", target, link, error);
    return true;
#endif
}

std::vector<std::string> details(const std::vector<Problem>& problems)
{
    std::vector<std::string> result;
    for (const Problem& problem : problems)
        result.push_back(problem.detail);
    return result;
}

TEST(Find, FoldersAreSearchedForReportsWithoutFollowingLinksToFolders)
{
    ScratchDirectory scratch;
    const std::string record = exampleRecord();
    report("class/PC01/Reports/Report.rtf", record);
    report("class/PC02/Reports/Report.rtf", record + record);
    report("class/PC02/Reports/Report.rtf.note", "12345");  // beside the report, not one
    report("class/PC03/Report.rtf", record);                // not in a Reports folder
    report("class/PC04/sub/REPORTS/report.rtf", record);    // as Windows names it
    report("elsewhere/Reports/Report.rtf", record);
    // Windows makes links only with a privilege, and wine makes none; the rest still holds.
    if (!linkFolder("../..", "class/PC01/loop") || !linkFolder("../elsewhere", "class/linked"))
        std::printf("no links to folders on this system: that part is not checked here\n");
    fs::create_directories("empty");
    report("loose.txt", record);

    const FoundReports found = findReports({"class", "loose.txt", "missing", "empty"});
    EXPECT_EQ(found.files,
              (std::vector<fs::path>{"class/PC01/Reports/Report.rtf", "class/PC02/Reports/Report.rtf",
                                     "class/PC04/sub/REPORTS/report.rtf", "loose.txt"}));
    EXPECT_EQ(details(found.problems),
              (std::vector<std::string>{"missing: нет такого файла или папки",
                                        "empty: в папке нет ни одного Reports/Report.rtf"}));
}

TEST(Find, EachRecordIsLabelledWithItsFolderPlaceAndTime)
{
    ScratchDirectory scratch;
    const std::string record = exampleRecord();
    report("class/PC07/Reports/Report.rtf", record + record);
    report("loose.rtf", record);
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time("class/PC07/Reports/Report.rtf", time);
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::file_clock::to_sys(time).time_since_epoch())
                                     .count();

    const Reading reading = readReports({"class", "loose.rtf"});
    ASSERT_EQ(reading.sources.size(), 2u);
    // Paths as the system writes them, with its own separator.
    EXPECT_EQ(reading.sources[0].file, fs::path("class/PC07/Reports/Report.rtf").make_preferred().string());
    EXPECT_EQ(reading.sources[0].folder, fs::path("class/PC07").make_preferred().string());
    EXPECT_EQ(reading.sources[0].modified, seconds);
    EXPECT_EQ(reading.sources[1].folder, ".");
    ASSERT_EQ(reading.records.size(), 3u);
    EXPECT_EQ(reading.records[1].source, 0u);
    EXPECT_EQ(reading.records[1].number, 2);
    EXPECT_EQ(reading.records[1].line, 40u);
    EXPECT_EQ(reading.records[1].offset, record.size());
    EXPECT_EQ(reading.records[2].source, 1u);
    EXPECT_EQ(reading.records[2].number, 1);
    EXPECT_TRUE(reading.problems.empty());
}

// File modes that hold against the reader need a child without privileges, as only POSIX
// makes one here.
#ifndef _WIN32
TEST(Find, AnUnreadableFileIsNamedAndTheOthersAreRead)
{
    ScratchDirectory scratch;
    report("class/PC01/Reports/Report.rtf", exampleRecord());
    report("class/PC02/Reports/Report.rtf", exampleRecord());
    ::chmod("class/PC02/Reports/Report.rtf", 0);
    const std::string result = studtest::testing::inChildProcess([] {
        studtest::testing::dropPrivileges();
        const Reading reading = readReports({"class"});
        std::string text = std::to_string(reading.records.size()) + " records";
        for (const Problem& problem : reading.problems)
            text += "; " + problem.detail;
        return text;
    });
    EXPECT_EQ(result, "1 records; class/PC02/Reports/Report.rtf: файл не открыть: нет прав на доступ");
}
#endif

#ifndef _WIN32
// A student may close their own folder to everyone: the walk names it with the system's
// reason and reads every other folder all the same.
TEST(Find, AFolderThatCannotBeEnteredIsNamedAndTheWalkGoesOn)
{
    ScratchDirectory scratch;
    for (int pc = 1; pc <= 6; ++pc)
        report("class/PC0" + std::to_string(pc) + "/Reports/Report.rtf", exampleRecord());
    ::chmod("class/PC02", 0);
    ::chmod("class/PC04/Reports", 0);
    ::chmod("class/PC05", 0111);  // entered, not listed: its report is still found by name
    // As a student closes their own folder to everyone else.
    const bool another =
        ::geteuid() == 0 && ::chown("class/PC06", 62001, 62001) == 0 && ::chmod("class/PC06", 0700) == 0;
    const std::string result = studtest::testing::inChildProcess([] {
        studtest::testing::dropPrivileges();
        const Reading reading = readReports({"class"});
        std::string text = std::to_string(reading.records.size()) + " records";
        for (const Problem& problem : reading.problems)
            text += "; " + problem.detail;
        return text;
    });
    ::chmod("class/PC02", 0755);
    ::chmod("class/PC04/Reports", 0755);
    ::chmod("class/PC05", 0755);
    const std::string sixth = another ? "; class/PC06: папку не прочесть: нет прав на доступ" : "";
    EXPECT_EQ(result, std::string(another ? "3" : "4") +
                          " records; class/PC02: папку не прочесть: нет прав на доступ; "
                          "class/PC04/Reports: папку не прочесть: нет прав на доступ; "
                          "class/PC05: папку не прочесть: нет прав на доступ" +
                          sixth);
}
#endif

TEST(Find, AReportIsReadWhileTheTestIsWritingARecord)
{
    // The test's own writer, stopped inside its second record: the file is locked, its
    // rollback note lies beside it, and part of the record is on disk.
    ScratchDirectory scratch;
    studtest::report::ReportFile file;
    file.bind();
    studtest::testing::writeExampleRecord(file);
    studtest::report::OpenReport(file);
    studtest::report::WriteReportHeader(file, studtest::testing::exampleCaption, "Второй", "Ученик", "", "7");
    studtest::report::WriteAnswerTable(file, studtest::testing::exampleAnswers());
    ASSERT_GT(fs::file_size("Reports/Report.rtf"), exampleRecord().size());
    ASSERT_TRUE(fs::exists(studtest::testing::noteFile)) << "no rollback note";

    const Reading during = readReports({"."});
    EXPECT_EQ(during.records.size(), 1u);
    ASSERT_EQ(during.problems.size(), 1u);
    EXPECT_EQ(during.problems[0].kind, ProblemKind::Incomplete);
    EXPECT_EQ(during.problems[0].line, 40u);

    studtest::report::WriteResultBlock(file, studtest::testing::exampleResult);
    const Reading after = readReports({"."});
    ASSERT_EQ(after.records.size(), 2u);
    EXPECT_EQ(after.records[1].name, "Второй Ученик ");
    EXPECT_TRUE(after.problems.empty());
}

TEST(Resume, AGrowingFileIsReadOnFromWhereItSettled)
{
    ScratchDirectory scratch;
    const std::string record = exampleRecord();
    writeFile("Report.rtf", record + record.substr(0, 300));
    std::vector<Record> records;
    std::vector<Problem> problems;
    const FilePosition settled = readReport("Report.rtf", 0, records, problems);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(details(problems),
              (std::vector<std::string>{"файл кончается посреди записи, начатой на строке 40 "
                                        "(её ещё пишут, или запись оборвалась)"}));
    EXPECT_EQ(settled.offset, record.size());
    EXPECT_EQ(settled.line, 40u);
    EXPECT_EQ(settled.record, 2);

    // The writer finishes its record and another follows; only they are read.
    writeFile("Report.rtf", record + record + record);
    records.clear();
    problems.clear();
    const FilePosition end = readReport("Report.rtf", 0, records, problems, settled);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(records[0].number, 2);
    EXPECT_EQ(records[0].line, 40u);
    EXPECT_EQ(records[1].offset, 2 * record.size());
    EXPECT_EQ(end.offset, 3 * record.size());
    EXPECT_EQ(end.record, 4);
}

// A large file is read in parts on a few threads: whatever lies where a part begins, the
// records and problems are those of one parser fed the whole file, numbered alike.
TEST(Resume, AFileReadInPartsReadsAsOneParserReadsIt)
{
    ScratchDirectory scratch;
    const std::string record = exampleRecord();
    const std::string caption = record.substr(0, record.find('\n') + 1);
    struct Case {
        const char* name;
        std::string every;      // put before every record
        std::string sometimes;  // put before every 97th record
    };
    const Case cases[] = {
        {"whole records", "", ""},
        {"a stray line before every record", "x\r\n", ""},
        {"damage now and then", "",
         "\x01\xff" + caption + record.substr(0, 400) + std::string(70000, 'y') + "\r\n"},
    };
    for (const Case& test : cases) {
        std::string bytes;
        for (int r = 0; bytes.size() < 5 << 20; ++r)
            bytes += test.every + (r % 97 == 50 ? test.sometimes : "") + record;
        bytes += record.substr(0, 500);
        writeFile("Report.rtf", bytes);
        // From the start, and resumed where a read of the first third settled.
        std::vector<Record> firstThird;
        std::vector<Problem> ignored;
        ReportParser third(0, firstThird, ignored);
        third.feed(std::string_view(bytes).substr(0, bytes.size() / 3));
        for (const FilePosition from : {FilePosition{}, third.settled()}) {
            std::vector<Record> expected, records;
            std::vector<Problem> expectedProblems, problems;
            ReportParser whole(0, expected, expectedProblems, from);
            whole.feed(std::string_view(bytes).substr(from.offset));
            const FilePosition expectedEnd = whole.settled();
            whole.finish();
            const FilePosition end = readReport("Report.rtf", 0, records, problems, from);
            ASSERT_EQ(records.size(), expected.size()) << test.name;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const Record &a = records[i], &b = expected[i];
                ASSERT_TRUE(a.number == b.number && a.line == b.line && a.offset == b.offset &&
                            a.caption == b.caption && a.name == b.name && a.answers == b.answers &&
                            a.count == b.count && a.grade == b.grade)
                    << test.name << ", record " << i;
            }
            EXPECT_EQ(details(problems), details(expectedProblems)) << test.name;
            EXPECT_EQ(end.offset, expectedEnd.offset) << test.name;
            EXPECT_EQ(end.line, expectedEnd.line) << test.name;
            EXPECT_EQ(end.record, expectedEnd.record) << test.name;
        }
    }
}

// What the window shows of a record: the file's own bytes, line by line.
TEST(Lines, ARecordsLinesAreReadAsTheFileHoldsThem)
{
    ScratchDirectory scratch;
    writeFile("Report.rtf", "one\r\ntwo\r\nthree\nfour\r\n" + std::string(100, 'x') + "\r\nlast");
    struct Case {
        const char* name;
        std::uint64_t first;
        std::size_t count, longest;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"from the start", 1, 2, 4096, {"one\r\n", "two\r\n"}},
        {"a bare LF ends a line too", 3, 2, 4096, {"three\n", "four\r\n"}},
        {"a long line is cut", 5, 1, 10, {std::string(10, 'x')}},
        {"the last line without its end", 6, 5, 4096, {"last"}},
        {"past the end", 9, 3, 4096, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(readLines("Report.rtf", test.first, test.count, test.longest), test.lines) << test.name;
    EXPECT_TRUE(readLines("Missing.rtf", 1, 3).empty());
}

TEST(Resume, OffsetsPastTwoGibibytes)
{
    // A sparse file: the record lies behind 2 GiB of nothing, which is never read.
    ScratchDirectory scratch;
    const std::uint64_t at = (std::uint64_t{1} << 31) + 7;
    {
        std::ofstream out("Report.rtf", std::ios::binary);
        out.seekp(static_cast<std::streamoff>(at));
        out << exampleRecord();
    }
    std::vector<Record> records;
    std::vector<Problem> problems;
    const FilePosition end = readReport("Report.rtf", 0, records, problems, {at, 1000, 5});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].offset, at);
    EXPECT_EQ(records[0].line, 1000u);
    EXPECT_EQ(records[0].number, 5);
    EXPECT_EQ(end.offset, at + exampleRecord().size());
}

TEST(Live, ARefreshReadsOnlyWhatTheReportsGained)
{
    ScratchDirectory scratch;
    const std::string record = exampleRecord();
    report("class/PC01/Reports/Report.rtf", record + record.substr(0, 300));
    const auto kinds = [](const Reading& r) {
        std::vector<std::string> result;
        for (const Problem& p : r.problems)
            result.push_back(std::to_string(static_cast<int>(p.kind)) + "@" + std::to_string(p.line));
        return result;
    };
    const std::string incomplete = std::to_string(static_cast<int>(ProblemKind::Incomplete)) + "@40";

    LiveReading live({"class"});
    EXPECT_EQ(live.refresh(), LiveReading::Change::Appended);
    EXPECT_EQ(live.reading().records.size(), 1u);
    EXPECT_EQ(kinds(live.reading()), std::vector<std::string>{incomplete});
    // Nothing new: the torn record stays reported once.
    EXPECT_EQ(live.refresh(), LiveReading::Change::None);
    EXPECT_EQ(kinds(live.reading()), std::vector<std::string>{incomplete});

    // The writer finishes, and a second PC reports.
    report("class/PC01/Reports/Report.rtf", record + record);
    report("class/PC02/Reports/Report.rtf", record);
    EXPECT_EQ(live.refresh(), LiveReading::Change::Appended);
    const Reading& r = live.reading();
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.records[0].offset, 0u);
    EXPECT_EQ(r.records[1].number, 2);
    EXPECT_EQ(r.records[1].line, 40u);
    EXPECT_EQ(r.records[2].source, 1u);
    EXPECT_EQ(r.sources[1].folder, fs::path("class/PC02").make_preferred().string());

    // Cut back after a crash: read anew.
    report("class/PC01/Reports/Report.rtf", record);
    EXPECT_EQ(live.refresh(), LiveReading::Change::Reset);
    EXPECT_EQ(live.reading().records.size(), 2u);
    EXPECT_EQ(live.refresh(), LiveReading::Change::None);
}

// Many files that grew are read on a few threads, each into a part of its own, joined in the
// files' order: what one thread reading them in order finds, records and problems alike.
TEST(Live, ManyFilesAreReadOnThreadsAsOneThreadReadsThem)
{
    ScratchDirectory scratch;
    const std::string record = exampleRecord();
    const auto pc = [](int f) { return "class/PC" + std::to_string(10 + f) + "/Reports/Report.rtf"; };
    // Some 4 MiB over 40 files, every fifth torn at its end, every seventh with stray lines.
    const auto contents = [&](int f, int records) {
        std::string bytes;
        for (int r = 0; r < records; ++r)
            bytes += record;
        if (f % 7 == 3)
            bytes += "посторонняя строка\r\n" + record;
        if (f % 5 == 1)
            bytes += record.substr(0, 300);
        return bytes;
    };
    for (int f = 0; f < 40; ++f)
        report(pc(f), contents(f, 130));
    const auto same = [](const Reading& live, const Reading& whole) {
        const auto placed = [](const Reading& r) {
            std::vector<std::string> seen;
            for (const Record& c : r.records)
                seen.push_back(r.sources[c.source].file + " " + std::to_string(c.offset) + " " +
                               std::to_string(c.line) + " " + std::to_string(c.number) + " " + c.name);
            for (const Problem& p : r.problems)
                seen.push_back((p.source == noIndex ? std::string() : r.sources[p.source].file) + " " +
                               std::to_string(static_cast<int>(p.kind)) + " " + std::to_string(p.line) + " " +
                               p.detail);
            return seen;
        };
        return placed(live) == placed(whole);
    };
    LiveReading live({"class"});
    EXPECT_EQ(live.refresh(), LiveReading::Change::Appended);
    const Reading whole = readReports({"class"});
    ASSERT_EQ(live.reading().records.size(), whole.records.size());
    ASSERT_GT(whole.records.size(), 5000u);
    EXPECT_TRUE(same(live.reading(), whole));

    // Half of them grow, the torn records finished: what they gained comes after what was read.
    for (int f = 0; f < 40; f += 2)
        report(pc(f), contents(f, 130) + record.substr(f % 5 == 1 ? 300 : 0) + record);
    EXPECT_EQ(live.refresh(), LiveReading::Change::Appended);
    Reading expected = readReports({"class"});
    const auto byPlace = [&](const Record& a, const Record& b) {
        return std::tie(a.source, a.offset) < std::tie(b.source, b.offset);
    };
    Reading got = live.reading();
    std::sort(got.records.begin(), got.records.end(), byPlace);
    std::sort(expected.records.begin(), expected.records.end(), byPlace);
    const auto byLine = [](const Problem& a, const Problem& b) {
        return std::tie(a.source, a.line, a.detail) < std::tie(b.source, b.line, b.detail);
    };
    std::sort(got.problems.begin(), got.problems.end(), byLine);
    std::sort(expected.problems.begin(), expected.problems.end(), byLine);
    EXPECT_TRUE(same(got, expected));
}

#ifndef _WIN32
// What cannot be a report is refused at once, by what it is, and a folder's search says what
// it skipped: reading waits on nothing (a FIFO opened to read waits for a writer).
TEST(Find, WhatIsNoRegularFileIsRefusedWithoutWaitingAndSaidWhatItIs)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<fs::path> inputs;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a FIFO named as the report",
         [] {
             fs::create_directories("a/Reports");
             ASSERT_EQ(mkfifo("a/Reports/Report.rtf", 0600), 0);
         },
         {"a/Reports/Report.rtf"},
         {"a/Reports/Report.rtf: это именованный канал, а не файл"}},
        {"a FIFO in a searched folder",
         [] {
             fs::create_directories("b/PC01/Reports");
             ASSERT_EQ(mkfifo("b/PC01/Reports/Report.rtf", 0600), 0);
         },
         {"b"},
         {"b/PC01/Reports/Report.rtf: пропущен: это именованный канал, а не файл",
          "b: в папке нет ни одного Reports/Report.rtf, который можно прочесть (что пропущено, сказано "
          "выше)"}},
        {"a link loop named",
         [] {
             fs::create_directories("c/Reports");
             fs::create_symlink("Report.rtf", "c/Reports/Report.rtf");
         },
         {"c/Reports/Report.rtf"},
         {"c/Reports/Report.rtf: ссылки замыкаются в круг"}},
        {"a link loop in a searched folder beside a report",
         [] {
             report("d/PC01/Reports/Report.rtf", exampleRecord());
             fs::create_directories("d/PC02/Reports");
             fs::create_symlink("Report.rtf", "d/PC02/Reports/Report.rtf");
         },
         {"d"},
         {"d/PC02/Reports/Report.rtf: пропущен: ссылки замыкаются в круг"}},
    };
    for (const Case& c : cases) {
        const ScratchDirectory scratch;
        c.make();
        auto reading = std::async(std::launch::async, [&] { return readReports(c.inputs); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the reading go: whatever waits on a FIFO gets its writer.
            for (const char* fifo : {"a/Reports/Report.rtf", "b/PC01/Reports/Report.rtf"})
                if (const int fd = open(fifo, O_WRONLY | O_NONBLOCK); fd >= 0)
                    close(fd);
            reading.wait();
            ADD_FAILURE() << c.name << ": the reading waited";
            continue;
        }
        EXPECT_EQ(details(reading.get().problems), c.problems) << c.name;
    }
}
#endif

// The index beside a report gives a record its times and computer only where the record
// at the line's offset still has the line's length and check.
TEST(Index, ALineIsTrustedOnlyForTheBytesItNames)
{
    namespace index = studtest::report::index;
    const ScratchDirectory scratch;
    const std::string record = exampleRecord();
    std::string edited = record;
    edited[edited.find("c\r\n")] = 'd';  // question 1's answer, after it was written
    report("PC01/Reports/Report.rtf", record + edited + record);
    const std::uint64_t size = record.size();
    writeFile(
        "PC01/Reports/" + std::string(index::indexName),
        index::line({0, size, index::checkOf(record), 1'798'104'600, 1'798'105'325, "PC01"}) +
            "studtest-index 1 offset=" + std::to_string(size) + " torn\n" +
            index::line({size, size, index::checkOf(record), std::nullopt, 1'798'106'000, "PC01"}) +
            index::line({2 * size, size + 1, index::checkOf(record), std::nullopt, 1'798'107'000, "PC01"}));
    const Reading reading = readReports({"PC01"});
    ASSERT_EQ(reading.records.size(), 3u);
    const Record& first = reading.records[0];
    ASSERT_TRUE(first.written.has_value());
    EXPECT_EQ(first.written->started, 1'798'104'600);
    EXPECT_EQ(first.written->written, 1'798'105'325);
    EXPECT_EQ(first.written->computer, "PC01");
    EXPECT_FALSE(first.changed);
    // The second's bytes are not those of its line: changed since.
    EXPECT_FALSE(reading.records[1].written.has_value());
    EXPECT_TRUE(reading.records[1].changed);
    // The third's line has another length: no time, and a line about other bytes is no sign either way.
    EXPECT_FALSE(reading.records[2].written.has_value());
    EXPECT_TRUE(reading.records[2].changed);

    const Checked checked = check(reading.sources, reading.records, reading.problems, AttemptChoice::First);
    std::vector<std::size_t> changed;
    for (const Problem& p : checked.problems)
        if (p.kind == ProblemKind::Changed)
            changed.push_back(p.record);
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 2}));
}

// Many records of a file, of different lengths, each matched with its own line: only those
// edited after they were written lose their times.
TEST(Index, EachOfManyRecordsIsCheckedAgainstItsOwnLine)
{
    namespace index = studtest::report::index;
    const ScratchDirectory scratch;
    const std::string example = exampleRecord();
    std::string bytes, lines;
    const std::vector<std::size_t> edited{2, 6, 9};
    for (std::size_t k = 0; k < 11; ++k) {
        std::string record = example;
        record.replace(record.find("101\r\n"), 3, std::string(k + 1, static_cast<char>('0' + k % 10)));
        lines += index::line({bytes.size(), record.size(), index::checkOf(record), std::nullopt,
                              static_cast<std::int64_t>(1'798'104'600 + k), "PC01"});
        if (std::find(edited.begin(), edited.end(), k) != edited.end())
            record[record.find("c\r\n")] = 'd';
        bytes += record;
    }
    report("PC01/Reports/Report.rtf", bytes);
    writeFile("PC01/Reports/" + std::string(index::indexName), lines);
    const Reading reading = readReports({"PC01"});
    ASSERT_EQ(reading.records.size(), 11u);
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < reading.records.size(); ++k) {
        const Record& r = reading.records[k];
        EXPECT_EQ(r.group, std::string(k + 1, static_cast<char>('0' + k % 10)));
        if (r.changed)
            changed.push_back(k);
        if (r.written) {
            EXPECT_EQ(r.written->written, static_cast<std::int64_t>(1'798'104'600 + k)) << k;
        }
        EXPECT_EQ(r.written.has_value(), !r.changed) << k;
    }
    EXPECT_EQ(changed, edited);
}

}  // namespace
