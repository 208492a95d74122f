#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "report/ReportSteps.h"
#include "report/Windows1251.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::report;
using studtest::testing::exampleAnswers;
using studtest::testing::exampleCaption;
using studtest::testing::exampleRecord;
using studtest::testing::exampleResult;
using studtest::testing::inChildProcess;
using studtest::testing::outcome;
using studtest::testing::readFile;
using studtest::testing::reportPath;
using studtest::testing::ScratchDirectory;
using studtest::testing::systemUtf8;
using studtest::testing::systemWindows1251;
using studtest::testing::writeExampleRecord;
using studtest::testing::writeFile;

std::string cp1251(std::string_view utf8)
{
    return systemWindows1251(utf8).value();
}

std::vector<std::string> lines(const std::string& bytes)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        result.push_back(bytes.substr(start, end - start));
    return result;
}

// A report that already holds `prefix`, with the folder made.
void givenReport(std::string_view prefix)
{
    fs::create_directory("Reports");
    writeFile(reportPath, prefix);
}

// The lock is gone: another description of the file can take it at once.
bool anotherCopyCanOpen()
{
    ReportFile other;
    other.bind();
    if (outcome([&] { OpenReport(other); }) != "ok")
        return false;
    other.close();
    return true;
}

// The example record with another name and group in its header.
std::string withHeader(std::string_view name, std::string_view group)
{
    std::string record = exampleRecord();
    const std::string from = cp1251("ФИО: Примеров Пример Примерович\r\nГруппа: 101\r\n");
    const std::string to = cp1251("ФИО: " + std::string(name) + "\r\nГруппа: " + std::string(group) + "\r\n");
    record.replace(record.find(from), from.size(), to);
    return record;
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

TEST(Record, IsAppendedBehindEveryByteTheFileHeld)
{
    struct Case {
        const char* name;
        std::string prefix;
    } cases[] = {
        {"an empty file", ""},
        {"an earlier record", exampleRecord()},
        {"control characters and no final line end", std::string("\x01\x1a\r\x7f\tabc\n\x00\x1b", 11)},
        {"bytes that are no text", std::string("\xff\xfe\x00\x98\x80", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        givenReport(c.prefix);
        ReportFile file;
        file.bind();
        writeExampleRecord(file);
        writeExampleRecord(file);
        EXPECT_EQ(readFile(reportPath), c.prefix + exampleRecord() + exampleRecord());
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
    // Every byte the code page defines comes back from its character.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::optional<std::string> utf8 = systemUtf8(one);
        if (!utf8) {
            EXPECT_EQ(byte, 0x98) << "the code page has a hole only at 0x98";
            continue;
        }
        EXPECT_EQ(toWindows1251(*utf8), one) << "byte " << byte;
    }
    // And every other character of the Basic Multilingual Plane is refused, as iconv refuses it.
    int held = 0;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::optional<unsigned char> ours = windows1251Byte(cp);
        std::string utf8;
        if (cp < 0x80) {
            utf8 = std::string(1, static_cast<char>(cp));
        } else if (cp < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        }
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
        EXPECT_EQ(utf8, systemUtf8(one)) << "byte " << byte;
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

TEST(Errors, LinuxErrorsTakeTheirWindowsNumbersAndBorrowNoMessage)
{
    struct Case {
        const char* name;
        int error;
        ErrorPlace place;
        int code;
    } cases[] = {
        {"missing folder", ENOENT, ErrorPlace::Path, 3},
        {"vanished file", ENOENT, ErrorPlace::ExpectedFile, 2},
        {"a file where a folder should be", ENOTDIR, ErrorPlace::Path, 3},
        {"descriptors used up", EMFILE, ErrorPlace::Path, 4},
        {"system file table full", ENFILE, ErrorPlace::Path, 4},
        {"no permission", EACCES, ErrorPlace::Path, 5},
        {"not permitted", EPERM, ErrorPlace::Path, 5},
        {"read-only file system", EROFS, ErrorPlace::Path, 5},
        {"a folder where the file should be", EISDIR, ErrorPlace::Path, 5},
        {"disk full", ENOSPC, ErrorPlace::Path, 112},
        {"quota used up", EDQUOT, ErrorPlace::Path, 112},
        {"device error", EIO, ErrorPlace::Path, 1117},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsErrorCode(c.error, c.place), c.code) << c.name;

    // Only the errors above may read as one of the messages of their own.
    const std::vector<int> allowed = {ENOENT, ENOTDIR, EMFILE, ENFILE, EACCES, EPERM, EROFS, EISDIR};
    for (int error = 1; error < 4096; ++error)
        for (ErrorPlace place : {ErrorPlace::Path, ErrorPlace::ExpectedFile}) {
            const int code = windowsErrorCode(error, place);
            const bool ownMessage = (code >= 2 && code <= 5) || code == 100 || code == 101 || code == 106;
            if (ownMessage) {
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), error), allowed.end())
                    << std::strerror(error) << " reads as \"" << EInOutError::messageFor(code) << "\"";
            }
        }
}

TEST(Faults, ReportsIsAFile)
{
    ScratchDirectory dir;
    writeFile("Reports", "not a folder");
    ReportFile file;
    file.bind();
    EXPECT_EQ(outcome([&] { OpenReport(file); }), "code 3: Invalid filename");
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(fs::is_regular_file("Reports"));
    EXPECT_EQ(readFile("Reports"), "not a folder");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(Faults, TheReportPathIsAFolder)
{
    ScratchDirectory dir;
    fs::create_directories(reportPath);
    ReportFile file;
    file.bind();
    EXPECT_EQ(outcome([&] { OpenReport(file); }), "code 5: File access denied");
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(fs::is_empty(reportPath));
}

TEST(Faults, AReadOnlyReportFileIsLeftAsItWas)
{
    ScratchDirectory dir;
    givenReport(exampleRecord());
    fs::permissions(reportPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Without privileges, as a student's account runs it; root would write anyway.
    const std::string result = inChildProcess([] {
        studtest::testing::dropPrivileges();
        ReportFile file;
        file.bind();
        return outcome([&] { writeExampleRecord(file); }) + (file.isOpen() ? " and still open" : "");
    });
    EXPECT_EQ(result, "code 5: File access denied");
    EXPECT_EQ(readFile(reportPath), exampleRecord());
}

TEST(Faults, ACurrentDirectoryThatMayNotBeWritten)
{
    ScratchDirectory dir;
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string result = inChildProcess([] {
        studtest::testing::dropPrivileges();
        ReportFile file;
        file.bind();
        return outcome([&] { OpenReport(file); });
    });
    EXPECT_EQ(result, "code 3: Invalid filename");
    EXPECT_FALSE(fs::exists("Reports"));
}

TEST(Faults, AnotherCopyHoldsTheFile)
{
    ScratchDirectory dir;
    givenReport("earlier\r\n");
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Another copy of the program, in the middle of its record.
        ::close(toParent[0]);
        ::close(toChild[1]);
        // Never back into the test runner, whatever happens here.
        try {
            ReportFile file;
            file.bind();
            OpenReport(file);
            WriteReportHeader(file, exampleCaption, "Другой", "Студент", "", "2");
            char go = 'x';
            (void)!::write(toParent[1], &go, 1);
            (void)!::read(toChild[0], &go, 1);
            WriteAnswerTable(file, exampleAnswers());
            WriteResultBlock(file, exampleResult);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);

    ReportFile file;
    file.bind();
    EXPECT_EQ(outcome([&] { writeExampleRecord(file); }), "code 32: I/O error 32");
    EXPECT_FALSE(file.isOpen());
    // The refused copy wrote nothing; and the lock keeps no reader out.
    EXPECT_EQ(readFile(reportPath), "earlier\r\n");

    ::close(toChild[1]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(toParent[0]);
    EXPECT_EQ(outcome([&] { writeExampleRecord(file); }), "ok");
    EXPECT_EQ(readFile(reportPath), "earlier\r\n" + withHeader("Другой Студент ", "2") + exampleRecord());
}

TEST(Faults, TheReportPathIsALinkToNothing)
{
    // As a file that vanished between the test and the open: appended to, never created.
    ScratchDirectory dir;
    fs::create_directory("Reports");
    fs::create_symlink("../elsewhere.rtf", reportPath);
    ReportFile file;
    file.bind();
    EXPECT_EQ(outcome([&] { OpenReport(file); }), "code 2: File not found");
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(fs::exists("elsewhere.rtf"));
}

TEST(Faults, AFullDiskDevice)
{
    ScratchDirectory dir;
    fs::create_directory("Reports");
    fs::create_symlink("/dev/full", reportPath);
    ReportFile file;
    file.bind();
    EXPECT_EQ(outcome([&] { writeExampleRecord(file); }), "code 112: I/O error 112");
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(anotherCopyCanOpen());
}

TEST(Faults, AFullFileSystemKeepsNoPartOfTheRecord)
{
    ScratchDirectory dir;
    fs::create_directory("disk");
    // The earlier bytes end 6 bytes short of a page, so the record's first bytes still
    // fit and the rest do not: the file must lose those 6 again.
    const std::string earlier(4090, 'x');
    const std::string result = inChildProcess([&] {
        if (!studtest::testing::mountTmpfs("disk", 64 * 1024))
            return std::string("no mount");
        fs::current_path("disk");
        givenReport(earlier);
        {
            std::ofstream filler("filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()))
                ;
        }
        ReportFile file;
        file.bind();
        std::string said = outcome([&] { writeExampleRecord(file); });
        said += readFile(reportPath) == earlier ? "" : ", and the file changed";
        return said;
    });
    if (result == "no mount")
        GTEST_SKIP() << "this system lets the test mount no tmpfs (neither as root nor in a user namespace)";
    EXPECT_EQ(result, "code 112: I/O error 112");
}

TEST(Faults, TooManyOpenFiles)
{
    ScratchDirectory dir;
    const std::string result = inChildProcess([] {
        // The sanitizers' first type check of the error needs a descriptor of its own.
        (void)outcome([] { throw EInOutError(WindowsError::TooManyOpenFiles); });
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        while (::open("/dev/null", O_RDONLY) >= 0)
            ;
        if (errno != EMFILE)
            return std::string("could not use up the descriptors");
        ReportFile file;
        file.bind();
        return outcome([&] { OpenReport(file); });
    });
    EXPECT_EQ(result, "code 4: Too many open files");
}

// Bytes into the record at which the example's writes stop: the buffer goes out in
// 128-byte pieces, the table ends at byte 700 and the close sends bytes 640 to 763.
TEST(Faults, AFailureInsideTheRecordCutsTheFileBackAndReleasesIt)
{
    // With all 20 statements of question 28 the table ends at byte 725, so the piece that
    // ends at byte 768 goes out inside the result block's lines, before its close.
    AnswerTexts longer = exampleAnswers();
    longer[27] = "1  2  3  4  5  6  7  8  9  10  11  12  13  14  15  16  17  18  19  20  ";
    struct Case {
        const char* name;
        rlim_t room;
        const AnswerTexts answers;
        const char* failingStep;
    } cases[] = {
        {"in the table", 0, exampleAnswers(), "table"},
        {"in the table, with part of a piece written", 200, exampleAnswers(), "table"},
        {"in the result block's lines", 640, longer, "result"},
        {"at the close", 640, exampleAnswers(), "result"},
        {"at the last byte of the close", 762, exampleAnswers(), "result"},
    };
    const std::string earlier = exampleRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        givenReport(earlier);
        ReportFile file;
        file.bind();
        std::string step = "none";
        std::string result;
        {
            studtest::testing::FileSizeLimit limit(earlier.size() + c.room);
            result = outcome([&] {
                step = "open";
                OpenReport(file);
                step = "header";
                WriteReportHeader(file, exampleCaption, "Примеров", "Пример", "Примерович", "101");
                step = "table";
                WriteAnswerTable(file, c.answers);
                step = "result";
                WriteResultBlock(file, exampleResult);
            });
        }
        EXPECT_EQ(result, "code 223: I/O error 223");
        EXPECT_EQ(step, c.failingStep);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(readFile(reportPath), earlier);
        EXPECT_TRUE(anotherCopyCanOpen());

        // Tried again with room, one whole record follows the earlier bytes.
        writeExampleRecord(file);
        EXPECT_EQ(readFile(reportPath), earlier + exampleRecord());
    }
}

}  // namespace
