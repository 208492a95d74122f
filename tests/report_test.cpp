// The report file on any system: the record byte for byte, the encoding against the
// system's own converter, the messages, and the rollback note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "report/ReportIndex.h"
#include "report/ReportSteps.h"
#include "report/Rollback.h"
#include "report/Windows1251.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::report;
using studtest::testing::anotherCopyCanOpen;
using studtest::testing::cp1251;
using studtest::testing::exampleAnswers;
using studtest::testing::exampleCaption;
using studtest::testing::exampleRecord;
using studtest::testing::exampleResult;
using studtest::testing::givenReport;
using studtest::testing::noteFile;
using studtest::testing::outcome;
using studtest::testing::readFile;
using studtest::testing::reportPath;
using studtest::testing::ScratchDirectory;
using studtest::testing::systemUtf8;
using studtest::testing::systemWindows1251;
using studtest::testing::writeExampleRecord;
using studtest::testing::writeFile;

std::vector<std::string> lines(const std::string& bytes)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        result.push_back(bytes.substr(start, end - start));
    return result;
}

TEST(Record, TheExampleIsItsBytesFromTheFirstByteOfANewFile)
{
    ScratchDirectory dir;
    ReportFile file;
    file.bind();
    writeExampleRecord(file);

    EXPECT_FALSE(file.isOpen());
    const std::string bytes = readFile(reportPath);
    EXPECT_EQ(bytes.size(), 763u);
    EXPECT_EQ(bytes, exampleRecord());
    // The number sign is its own byte, and nothing such as a byte-order mark comes first.
    EXPECT_EQ(bytes.substr(0, 4), cp1251("Тест"));
    EXPECT_EQ(static_cast<unsigned char>(lines(bytes)[3][0]), 0xB9);
    EXPECT_EQ(lines(bytes).size(), 39u);
}

TEST(Record, IsAppendedBehindEveryByteTheFileHeldAndStartsAtALineStart)
{
    struct Case {
        const char* name;
        std::string prefix;
        std::string_view lineStart;  // what goes in front of the first record
    } cases[] = {
        {"an empty file", "", ""},
        {"an earlier record", exampleRecord(), ""},
        {"a line ended with CR LF", "abc\r\n", ""},
        {"control characters and no final line end", std::string("\x01\x1a\r\x7f\tabc\n\x00\x1b", 11),
         "\r\n"},
        {"bytes that are no text", std::string("\xff\xfe\x00\x98\x80", 5), "\r\n"},
        {"a line ended with LF alone", "abc\n", "\r\n"},
        {"a line ended with CR alone", "abc\r", "\r\n"},
        {"one byte", "x", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        givenReport(c.prefix);
        ReportFile file;
        file.bind();
        writeExampleRecord(file);
        writeExampleRecord(file);
        EXPECT_EQ(readFile(reportPath),
                  c.prefix + std::string(c.lineStart) + exampleRecord() + exampleRecord());
    }
}

TEST(Record, HeaderLinesHoldTheTextsAsGiven)
{
    struct Case {
        const char* name;
        std::string surname, firstName, patronymic, group;
        std::string line2, line3;
    } cases[] = {
        {"an empty group keeps the space after the colon", "Иванов", "Иван", "Иванович", "",
         "ФИО: Иванов Иван Иванович", "Группа: "},
        {"spaces stay where they were typed", " Ли ", "Ан  На", "", " 7 ", "ФИО:  Ли  Ан  На ",
         "Группа:  7 "},
        {"letters of the whole code page", "Ёлкин-Ґалич", "Їжак", "№1 «ь»", "ІІ—б",
         "ФИО: Ёлкин-Ґалич Їжак №1 «ь»", "Группа: ІІ—б"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        ReportFile file;
        file.bind();
        OpenReport(file);
        WriteReportHeader(file, exampleCaption, c.surname, c.firstName, c.patronymic, c.group);
        WriteAnswerTable(file, exampleAnswers());
        WriteResultBlock(file, exampleResult);
        const std::vector<std::string> written = lines(readFile(reportPath));
        ASSERT_EQ(written.size(), 39u);
        EXPECT_EQ(written[0], cp1251(exampleCaption));
        EXPECT_EQ(written[1], cp1251(c.line2));
        EXPECT_EQ(written[2], cp1251(c.line3));
    }
}

TEST(Record, RowsPutNumberAndAnswerInTheirFields)
{
    struct Case {
        const char* name;
        int question;
        std::string_view entry;
        std::string_view row;
    } cases[] = {
        {"one letter, questions below 10", 7, "b", "    7          b"},
        {"one letter, questions from 10", 30, "a", "   30          a"},
        {"no answer", 12, "", "   12           "},
        {"one statement", 19, "4  ", "   19        4  "},
        {"six characters fill the field", 24, "2  4  ", "   24     2  4  "},
        {"longer entries are written whole", 28, "1  4  5  6  7  9  11  13  14  15  17  18  20  ",
         "   28     1  4  5  6  7  9  11  13  14  15  17  18  20  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        AnswerTexts answers = exampleAnswers();
        answers[static_cast<std::size_t>(c.question - 1)] = c.entry;
        ReportFile file;
        file.bind();
        OpenReport(file);
        WriteReportHeader(file, exampleCaption, "a", "b", "c", "d");
        WriteAnswerTable(file, answers);
        WriteResultBlock(file, exampleResult);
        const std::vector<std::string> written = lines(readFile(reportPath));
        ASSERT_EQ(written.size(), 39u);
        EXPECT_EQ(written[static_cast<std::size_t>(3 + c.question)], c.row);
        EXPECT_EQ(written[3], cp1251("№ задания    ответ"));
    }
}

TEST(Encoding, AgreesWithTheSystemConverterOnEveryCharacter)
{
    // Every byte the code page defines comes back from its character. 0x98 has none: iconv
    // holds nothing there, and Windows' own table passes it through as the C1 control U+0098,
    // which no field takes; this encoder holds nothing there either.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::optional<std::string> utf8 = systemUtf8(one);
        if (byte == 0x98) {
            EXPECT_TRUE(!utf8 || *utf8 == "\u0098");
            EXPECT_EQ(toWindows1251("\u0098"), std::nullopt);
            continue;
        }
        if (!utf8) {
            ADD_FAILURE() << "the code page has a hole only at 0x98, not at " << byte;
            continue;
        }
        EXPECT_EQ(toWindows1251(*utf8), one) << "byte " << byte;
    }
    // And every other character of the Basic Multilingual Plane is refused, as the system refuses it.
    int held = 0;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x98)
            continue;
        const std::optional<unsigned char> ours = windows1251Byte(cp);
        std::string utf8;
        studtest::text::appendCodePoint(utf8, cp);
        const std::optional<std::string> theirs = systemWindows1251(utf8);
        ASSERT_EQ(ours.has_value(), theirs.has_value()) << "U+" << std::hex << static_cast<unsigned>(cp);
        if (ours) {
            ++held;
            EXPECT_EQ(std::string(1, static_cast<char>(*ours)), *theirs);
        }
    }
    EXPECT_EQ(held, 255);
}

TEST(Encoding, DecodesEveryByteAsTheSystemConverterAndBack)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::optional<std::string> utf8 = fromWindows1251(one);
        EXPECT_EQ(utf8, byte == 0x98 ? std::nullopt : systemUtf8(one)) << "byte " << byte;
        EXPECT_EQ(windows1251CodePoint(static_cast<unsigned char>(byte)).has_value(), byte != 0x98);
        if (utf8) {
            EXPECT_EQ(toWindows1251(*utf8), one) << "byte " << byte;
            all += one;
        }
    }
    // A whole text at once, and a text holding the hole, refused whole with nothing left behind.
    EXPECT_EQ(fromWindows1251(all), systemUtf8(all));
    std::string out = "kept";
    EXPECT_FALSE(appendFromWindows1251(all + "\x98" + all, out));
    EXPECT_EQ(out, "kept");
}

TEST(Encoding, ATextOutsideTheCodePageIsRefusedAndNothingOfTheRecordStays)
{
    struct Case {
        const char* name;
        std::string surname;
    } cases[] = {
        {"an emoji", "Ли\U0001F600"},
        {"a Chinese character", "王"},
        {"a C1 control character", "\u0098"},
        {"Latin with a diacritic", "Müller"},
        {"a cut-off sequence", "\xD0"},
        {"an overlong slash", "\xC0\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"a stray continuation byte", "a\x80z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        givenReport("before\r\n");
        ReportFile file;
        file.bind();
        OpenReport(file);
        EXPECT_EQ(outcome([&] { WriteReportHeader(file, exampleCaption, c.surname, "И", "О", "1"); }),
                  "code 1113: I/O error 1113");
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(readFile(reportPath), "before\r\n");
        EXPECT_TRUE(anotherCopyCanOpen());
    }
}

// The size of the report when its file was last cut, by either system's call.
std::uintmax_t sizeAtCut = 0;

int noteTheSizeAtACut(std::string_view call, std::string_view path)
{
    if ((call == "ftruncate" || call == "SetEndOfFile") && path == reportPath.string())
        sizeAtCut = fs::file_size(reportPath);
    return 0;
}

// A text refused after part of the record went out: the same cut back on every system,
// without any fault of the file system.
TEST(Encoding, ATextRefusedInsideTheRecordCutsTheFileBackAndReleasesIt)
{
    AnswerTexts lateInTheTable = exampleAnswers();
    lateInTheTable[19] = "\U0001F600";
    struct Case {
        const char* name;
        AnswerTexts answers;
        std::string_view resultText;
        std::size_t sentBefore;  // at least this much of the record had gone out
    } cases[] = {
        {"an answer late in the table", lateInTheTable, exampleResult, 256},
        {"the result text", exampleAnswers(), "Количество правильных ответов: \U0001F600\r\n", 640},
    };
    const std::string earlier = exampleRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        givenReport(earlier);
        ReportFile file;
        file.bind();
        sizeAtCut = 0;
        ReportFile::setCallObserver(&noteTheSizeAtACut);
        const std::string result = outcome([&] {
            OpenReport(file);
            WriteReportHeader(file, exampleCaption, "Примеров", "Пример", "Примерович", "101");
            WriteAnswerTable(file, c.answers);
            WriteResultBlock(file, c.resultText);
        });
        ReportFile::setCallObserver(nullptr);
        EXPECT_EQ(result, "code 1113: I/O error 1113");
        EXPECT_GE(sizeAtCut, earlier.size() + c.sentBefore);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(readFile(reportPath), earlier);
        EXPECT_FALSE(fs::exists(noteFile));
        EXPECT_TRUE(anotherCopyCanOpen());

        // Tried again, one whole record follows the earlier bytes.
        writeExampleRecord(file);
        EXPECT_EQ(readFile(reportPath), earlier + exampleRecord());
    }
}

TEST(Errors, MessagesAreChosenByTheCode)
{
    const std::pair<int, std::string_view> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {0, "I/O error 0"},
        {1117, "I/O error 1117"},
    };
    for (const auto& [code, message] : cases) {
        const EInOutError error(code);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.what(), message);
    }
}

TEST(Rollback, ANoteReadsOnlyWhole)
{
    const rollback::Note plain{763, 1001, 0x89abcdef, std::nullopt};
    const rollback::Note named{763, 1001, 0x89abcdef, rollback::Origin{"pc-07.school", "0c5e2f3a-9b1d-4e77-8f00-1a2b3c4d5e6f", 4242}};
    ASSERT_EQ(rollback::note(plain).size(), rollback::noteSize);
    ASSERT_LE(rollback::note(named).size(), rollback::maxNoteSize);
    for (const rollback::Note& limits :
         {rollback::Note{0, 0, 0, std::nullopt}, rollback::Note{UINT64_MAX, UINT32_MAX, UINT32_MAX, std::nullopt},
          rollback::Note{1, 2, 3, rollback::Origin{std::string(64, 'h'), std::string(36, 'f'), UINT32_MAX}},
          rollback::Note{1, 2, 3, rollback::Origin{"", "", 0}}})
        EXPECT_EQ(rollback::parseNote(rollback::note(limits)), limits);
    // A name the note cannot hold is kept as far as it can, never mistaken for another field.
    EXPECT_EQ(rollback::parseNote(rollback::note({5, 6, 7, rollback::Origin{"pc 1, host x", "A-b", 9}}))->origin,
              (rollback::Origin{"pc_1__host_x", "_-b", 9}));
    for (const rollback::Note& example : {plain, named}) {
        const std::string whole = rollback::note(example);
        EXPECT_EQ(rollback::parseNote(whole), example);
        // Torn anywhere, garbled in any byte, zero-filled or followed by more: no note.
        for (std::size_t size = 0; size < whole.size(); ++size)
            EXPECT_EQ(rollback::parseNote(whole.substr(0, size)), std::nullopt) << size << " bytes";
        for (std::size_t i = 0; i < whole.size(); ++i) {
            std::string garbled = whole;
            garbled[i] = static_cast<char>(garbled[i] ^ 0x01);
            EXPECT_EQ(rollback::parseNote(garbled), std::nullopt) << "byte " << i;
        }
        EXPECT_EQ(rollback::parseNote(std::string(whole.size(), '\0')), std::nullopt);
        EXPECT_EQ(rollback::parseNote(whole + "x"), std::nullopt);
    }
    // Each writer's note has a name of its own, and none is taken for a report.
    EXPECT_NE(rollback::noteName(1001), rollback::noteName(1002));
    EXPECT_FALSE(rollback::noteName(1001).ends_with(".rtf"));
}

// The note this writer makes for a record begun behind `file`.
std::string noteBehind(std::string_view file, std::uint32_t writer = ReportFile::writer())
{
    const std::string_view last = file.substr(file.size() - std::min(file.size(), rollback::bytesBefore));
    return rollback::note({file.size(), writer, rollback::checkOfBytesBefore(last), std::nullopt});
}

TEST(Rollback, ANoteCutsBackOnlyPartOfOneRecordOfItsOwnWriter)
{
    const std::string earlier = exampleRecord();
    const std::string record = exampleRecord();
    // Part of a record: everything but its last line end, at most.
    const std::string torn = record.substr(0, 300);
    const std::string allButLast = record.substr(0, record.size() - 2);
    struct Case {
        const char* name;
        std::string note;
        std::string before;
        std::string after;  // once one record is appended
    } cases[] = {
        {"a note behind a torn record", noteBehind(earlier), earlier + torn, earlier + record},
        {"a note behind a record torn before its last line end", noteBehind(earlier), earlier + allButLast,
         earlier + record},
        {"a note of a new report", noteBehind(""), torn, record},
        {"a torn note: its record never began", noteBehind(earlier).substr(0, 40), earlier, earlier + record},
        {"a note of a longer file than there is", noteBehind(earlier + "abcde"), earlier, earlier + record},
        {"a note that cuts back to a file without a final line end", noteBehind("abc"), "abc" + torn,
         "abc\r\n" + record},
        {"a note behind a record begun with a line end, torn before its last", noteBehind("abc"),
         "abc\r\n" + allButLast, "abc\r\n" + record},
        {"a note behind a whole record begun with a line end", noteBehind("abc"), "abc\r\n" + record,
         "abc\r\n" + record + record},
        // Whole records behind a note are never cut, whoever wrote them.
        {"a note whose own record was done before the note went", noteBehind(earlier), earlier + record,
         earlier + record + record},
        {"a stale note with later records behind it", noteBehind(earlier), earlier + torn + "\r\n" + record,
         earlier + torn + "\r\n" + record + record},
        {"a stale note of a report since cleared and written again", noteBehind(std::string(900, 'x')),
         earlier + record, earlier + record + record},
        {"a note naming another writer", noteBehind(earlier, ReportFile::writer() + 1), earlier + torn,
         earlier + torn + "\r\n" + record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        givenReport(c.before);
        writeFile(noteFile, c.note);
        ReportFile file;
        file.bind();
        EXPECT_EQ(outcome([&] { writeExampleRecord(file); }), "ok");
        EXPECT_EQ(readFile(reportPath), c.after);
        EXPECT_FALSE(fs::exists(noteFile));
    }
}

}  // namespace

namespace {

const fs::path indexFile = fs::path("Reports") / std::string(studtest::report::index::indexName);

std::vector<std::string> indexLines()
{
    std::vector<std::string> lines;
    std::string text = readFile(indexFile);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(Index, EachRecordLeavesALineThatNamesItsBytesItsTimesAndItsComputer)
{
    namespace index = studtest::report::index;
    ScratchDirectory dir;
    givenReport("abc");  // no final line end: the first record begins behind one
    ReportFile file;
    file.bind();
    file.setAttemptStarted(1798190400);  // 2026-12-25T09:20:00Z
    writeExampleRecord(file);
    // A crash left half a line behind; the next line stands alone all the same.
    {
        std::ofstream out(indexFile, std::ios::binary | std::ios::app);
        out << "studtest-index 1 offset=1";
    }
    ReportFile second;
    second.bind();
    writeExampleRecord(second);

    const std::string report = readFile(reportPath);
    const std::vector<std::string> lines = indexLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::optional<index::Entry> first = index::parseLine(lines[0]);
    const std::optional<index::Entry> next = index::parseLine(lines[2]);
    ASSERT_TRUE(first && next);
    EXPECT_EQ(index::parseLine(lines[1]), std::nullopt);
    const std::string record = exampleRecord();
    for (const auto& [entry, offset] :
         {std::pair{*first, std::size_t{5}}, std::pair{*next, 5 + record.size()}}) {
        EXPECT_EQ(entry.offset, offset);
        EXPECT_EQ(entry.length, record.size());
        EXPECT_EQ(report.substr(entry.offset, entry.length), record);
        EXPECT_EQ(entry.check, index::checkOf(record));
        EXPECT_EQ(entry.computer, ReportFile::computerName());
    }
    EXPECT_EQ(first->started, std::optional<std::int64_t>(1798190400));
    EXPECT_EQ(next->started, std::nullopt);
    EXPECT_GE(first->written, 1798190400);
    EXPECT_LE(first->written, next->written);
    // The report holds nothing of it.
    EXPECT_EQ(report, "abc\r\n" + record + record);
}

// The check is FNV-1a of 64 bits, as the lines already written hold it; checks made side
// by side are each text's own, whatever the lengths beside it.
TEST(Index, ChecksAreEachTextsOwnOneByOneOrSideBySide)
{
    namespace index = studtest::report::index;
    EXPECT_EQ(index::checkOf(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(index::checkOf("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(index::checkOf("foobar"), 0x85944171f73967e8ull);
    const std::string record = exampleRecord();
    // Lengths that differ, an empty one, equal beginnings with other ends, and counts that
    // leave some over after each four.
    const std::vector<std::string> texts{record,
                                         record.substr(0, 100),
                                         "",
                                         record + "x",
                                         record + "y",
                                         "a",
                                         record.substr(1),
                                         std::string(3000, '\xC0'),
                                         record,
                                         "foobar",
                                         record.substr(0, 99) + "z"};
    for (std::size_t count = 0; count <= texts.size(); ++count) {
        std::vector<std::string_view> views(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(count));
        std::vector<std::uint64_t> checks(count, 0);
        index::checksOf(views.data(), count, checks.data());
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(checks[k], index::checkOf(texts[k])) << count << " texts, text " << k;
    }
}

TEST(Index, ALineReadsBackOnlyWhole)
{
    namespace index = studtest::report::index;
    const index::Entry entry{5, 763, 0x0123456789abcdefull, 1798190400, 1798191000, "PC07"};
    const std::string line = index::line(entry);
    ASSERT_TRUE(line.ends_with("\n"));
    const std::string_view text(line.data(), line.size() - 1);
    EXPECT_EQ(index::parseLine(text), entry);
    EXPECT_EQ(index::utcText(1798190400), "2026-12-25T09:20:00Z");
    EXPECT_EQ(index::parseUtc("2026-12-25T09:20:00Z"), 1798190400);
    EXPECT_EQ(index::parseUtc("2026-02-30T09:20:00Z"), std::nullopt);
    for (std::size_t size = 0; size < text.size(); ++size) {
        // Cut short anywhere before the computer's name: no line.
        if (size < text.find(" computer=")) {
            EXPECT_EQ(index::parseLine(text.substr(0, size)), std::nullopt) << size;
        }
    }
    // A computer's name is kept to one line.
    index::Entry odd = entry;
    odd.computer = "PC\n07";
    EXPECT_EQ(
        index::parseLine(std::string_view(index::line(odd)).substr(0, index::line(odd).size() - 1))->computer,
        "PC?07");
}

}  // namespace
