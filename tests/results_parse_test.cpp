// Reading reports: records written by the program's own writer come back whole, damage of
// every kind is reported with its line and never stops the reading, and no damaged bytes
// ever come back as a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "report/Windows1251.h"
#include "results/ReportParser.h"
#include "results/ReportReader.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using studtest::testing::cp1251;
using studtest::testing::exampleRecord;
using studtest::testing::readFile;
using studtest::testing::ScratchDirectory;
using studtest::testing::writeFile;

// The example record for another student.
std::string recordOf(std::string_view surname)
{
    std::string record = exampleRecord();
    const std::string from = cp1251("Примеров");
    record.replace(record.find(from), from.size(), cp1251(surname));
    return record;
}

struct Parsed {
    std::vector<Record> records;
    std::vector<Problem> problems;
};

// Feeds the bytes in pieces of `piece` bytes, so that lines and CR LF pairs are split.
Parsed parse(std::string_view bytes, std::size_t piece = 4096)
{
    Parsed parsed;
    ReportParser parser(0, parsed.records, parsed.problems);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.feed(bytes.substr(at, piece));
    parser.finish();
    return parsed;
}

// "Примеров@1" for each record: surname and caption line.
std::vector<std::string> found(const Parsed& parsed)
{
    std::vector<std::string> result;
    for (const Record& record : parsed.records)
        result.push_back(record.name.substr(0, record.name.find(' ')) + "@" + std::to_string(record.line));
    return result;
}

std::string kindName(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::Unreadable:
        return "unreadable";
    case ProblemKind::Incomplete:
        return "incomplete";
    case ProblemKind::Damaged:
        return "damaged";
    case ProblemKind::Garbage:
        return "garbage";
    default:
        return "other";
    }
}

std::vector<std::string> reported(const Parsed& parsed)
{
    std::vector<std::string> result;
    for (const Problem& problem : parsed.problems)
        result.push_back(kindName(problem.kind) + "@" + std::to_string(problem.line));
    return result;
}

TEST(Parse, TheExampleRecordIsReadFieldByField)
{
    const Parsed parsed = parse(exampleRecord());
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_TRUE(parsed.problems.empty());
    const Record& r = parsed.records[0];
    EXPECT_EQ(r.caption, "Тест по дисциплине: \"Зельвантика\". Вариант № 1");
    EXPECT_EQ(r.name, "Примеров Пример Примерович");
    EXPECT_EQ(r.group, "101");
    EXPECT_EQ(r.answers[0], "c");
    EXPECT_EQ(r.answers[18], "4  ");
    EXPECT_EQ(r.answers[27], "1  4  5  6  7  9  11  13  14  15  17  18  20  ");
    EXPECT_EQ(r.count, 24);
    EXPECT_EQ(r.grade, 4);
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.line, 1u);
    EXPECT_EQ(r.offset, 0u);
}

TEST(Parse, DamageIsReportedWithItsLineAndReadingGoesOn)
{
    const std::string a = recordOf("Антонов"), b = recordOf("Борисов"), c = recordOf("Волков");
    const auto cut = [](const std::string& record, std::size_t keep) { return record.substr(0, keep); };
    const auto firstLines = [](const std::string& record, int count) {
        std::size_t end = 0;
        for (int i = 0; i < count; ++i)
            end = record.find('\n', end) + 1;
        return record.substr(0, end);
    };
    const auto replaced = [](std::string record, std::string_view from, std::string_view to) {
// GCC 12 at -O3 takes the replace, inlined, for a copy between overlapping bytes
// (-Wrestrict); std::string::replace copes with any overlap.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        record.replace(record.find(from), from.size(), to);
#pragma GCC diagnostic pop
        return record;
    };
    const std::string row7 = "    7          b\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> records;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"an empty file", "", {}, {}},
        {"three whole records", a + b + c, {"Антонов@1", "Борисов@40", "Волков@79"}, {}},
        {"the last record torn inside a line", a + cut(b, 300), {"Антонов@1"}, {"incomplete@40"}},
        {"the last record torn after its caption", a + cut(b, 48), {"Антонов@1"}, {"incomplete@40"}},
        {"no final line end", a + cut(b, b.size() - 2), {"Антонов@1"}, {"incomplete@40"}},
        {"a record torn at a line end, the next written behind it",
         firstLines(a, 14) + b,
         {"Борисов@15"},
         {"damaged@1"}},
        {"a torn line ends where the next caption begins",
         cut(a, 200) + b + c,
         {"Борисов@9", "Волков@48"},
         {"damaged@1", "garbage@9"}},
        {"a row edited out of shape",
         replaced(b, row7, "    7          x\r\n") + c,
         {"Волков@40"},
         {"damaged@1", "garbage@11"}},
        {"a missing row",
         a + replaced(b, row7, "") + c,
         {"Антонов@1", "Волков@78"},
         {"damaged@40", "garbage@50"}},
        {"lines without CR", a + replaced(b, "\r\n", "\n") + c, {"Антонов@1", "Волков@79"}, {"garbage@40"}},
        {"0x98 in a name",
         a + replaced(b, cp1251("Борисов"), "Бор\x98сов") + c,
         {"Антонов@1", "Волков@79"},
         {"garbage@40"}},
        {"garbage between records", a + "x\r\n\r\n" + b, {"Антонов@1", "Борисов@42"}, {"garbage@40"}},
        {"garbage with a line like a caption at the end", a + "\r\nМусор", {"Антонов@1"}, {"garbage@40"}},
        {"a binary file",
         std::string("\x00\x01\xFF\n\r\x7F\x98\n\n\x00", 10) + a,
         {"Антонов@4"},
         {"garbage@1"}},
        {"a single 10 MB line", std::string(10 << 20, 'z') + "\r\n" + a, {"Антонов@2"}, {"garbage@1"}},
        {"a 10 MB line inside a record",
         replaced(a, cp1251("Группа: 101"), std::string(10 << 20, '1')) + b,
         {"Борисов@40"},
         {"damaged@1", "garbage@3"}},
    };
    for (const Case& test : cases) {
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{7}}) {
            if (piece == 7 && test.bytes.size() > (1u << 20))
                continue;
            const Parsed parsed = parse(test.bytes, piece);
            EXPECT_EQ(found(parsed), test.records) << test.name << ", pieces of " << piece;

            EXPECT_EQ(reported(parsed), test.problems) << test.name << ", pieces of " << piece;
        }
    }
}

// Lines are searched for bytes that no text holds several bytes at a time: such a byte spoils
// its line wherever it stands, at the start of a word or in the last bytes of the line.
TEST(Parse, AByteNoTextHoldsSpoilsItsLineWhereverItStands)
{
    const std::string record = exampleRecord();
    const std::size_t nameStart = record.find(cp1251("Примеров"));
    const std::size_t lineEnd = record.find("\r\n", nameStart);
    struct Byte {
        unsigned char value;
        bool inText;
    };
    const Byte bytes[] = {{0x00, false}, {0x09, false}, {0x1F, false}, {0x7F, false},
                          {0x98, false}, {0x20, true},  {0x7E, true},  {0x80, true},
                          {0x97, true},  {0x99, true},  {0xFF, true}};
    for (const Byte& byte : bytes) {
        for (std::size_t at = nameStart; at < lineEnd; ++at) {
            std::string changed = record;
            changed[at] = static_cast<char>(byte.value);
            const Parsed parsed = parse(changed);
            EXPECT_EQ(parsed.records.size(), byte.inText ? 1u : 0u)
                << "byte " << static_cast<int>(byte.value) << " at " << at - nameStart << " of the name";
        }
    }
}

TEST(Parse, ProblemsNameTheirLines)
{
    const std::string a = recordOf("Антонов");
    const Parsed parsed = parse(a.substr(0, 294) + cp1251("мусор\r\n\r\n") + a.substr(0, 48));
    ASSERT_EQ(parsed.problems.size(), 3u);
    EXPECT_EQ(parsed.problems[0].detail,
              "запись со строки 1 обрывается на строке 15: ожидалась строка ответа на задание 11");
    EXPECT_EQ(parsed.problems[1].detail, "строки 15–16 не относятся ни к одной записи");
    EXPECT_EQ(parsed.problems[2].detail,
              "файл кончается посреди записи, начатой на строке 17 (её ещё пишут, или запись оборвалась)");
}

}  // namespace
