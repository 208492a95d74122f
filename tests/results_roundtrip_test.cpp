// Records written by the program itself for seeded random attempts read back as they were
// written, and thousands of randomly damaged reports neither crash nor hang the reading nor
// give a record that the file does not hold whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "report/ReportFormat.h"
#include "report/Windows1251.h"
#include "results/ReportParser.h"
#include "results/ReportReader.h"

namespace {

namespace fs = std::filesystem;
namespace format = studtest::report::format;
using namespace studtest::results;
using studtest::testing::Answer;
using studtest::testing::exampleRecord;
using studtest::testing::isMultiple;
using studtest::testing::question;
using studtest::testing::ScratchDirectory;
using studtest::testing::TestWindow;

constexpr std::uint32_t firstSeed = 1;  // set to a reported seed to replay it first

struct Written {
    std::string name, group;
    std::array<std::string, 30> answers;
    int count = 0;
};

// A text a student might type: Cyrillic and Latin letters, doubled spaces, signs, "ё".
std::string randomText(std::mt19937& random, std::size_t most)
{
    static const std::vector<std::string> pieces = {"а", "б", "в", "ж", "щ",  "ы", "я", "ё",
                                                    "Ё", "Й", "Ж", "Я", "x",  "Q", " ", "  ",
                                                    "-", "=", "+", "@", "\"", ";", "№", "1"};
    std::string text;
    const std::size_t length = 1 + random() % most;
    for (std::size_t i = 0; i < length; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

// One whole attempt through the controls, finished with "Результат".
Written attempt(std::mt19937& random)
{
    TestWindow w;
    w.Fam.setText(randomText(random, 12));
    w.Ima.setText(randomText(random, 8));
    w.Otch.setText(randomText(random, 10));
    w.gruppa.setText(random() % 5 == 0 ? "" : randomText(random, 4));
    w.startTest();
    for (int q = 1; q <= 30; ++q) {
        if (q > 1)
            w.clickQuestion(q);
        Answer answer;
        if (isMultiple(q)) {
            const int statements = static_cast<int>(question(q).Options.size());
            // Clicking a statement twice leaves it unchecked: an empty answer.
            for (int p = 1; p <= statements; ++p)
                for (int clicks = static_cast<int>(random() % 3); clicks > 0; --clicks)
                    answer.positions.push_back(p);
            if (answer.positions.empty())
                answer.positions = {1, 1};
        } else {
            answer.option = static_cast<int>(random() % 4);
        }
        give(w, answer);
    }
    w.pressDalee();
    EXPECT_TRUE(w.errors.empty());
    Written written;
    written.name = w.Fam.text() + " " + w.Ima.text() + " " + w.Otch.text();
    written.group = w.gruppa.text();
    for (int q = 1; q <= 30; ++q)
        written.answers[static_cast<std::size_t>(q - 1)] = w.session.AnswerRecords[q].text();
    written.count = w.session.CorrectCount;
    return written;
}

TEST(RoundTrip, RandomAttemptsReadBackAsWritten)
{
    ScratchDirectory scratch;
    std::mt19937 random(firstSeed);
    std::vector<Written> written;
    for (int i = 0; i < 40; ++i)
        written.push_back(attempt(random));

    const Reading reading = readReports({scratch.path()});
    EXPECT_TRUE(reading.problems.empty());
    ASSERT_EQ(reading.sources.size(), 1u);
    EXPECT_EQ(reading.sources[0].folder, scratch.path().string());
    ASSERT_EQ(reading.records.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Record& r = reading.records[i];
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(r.caption, "Тест по дисциплине: \"Зельвантика\". Вариант № 1");
        EXPECT_EQ(r.name, written[i].name);
        EXPECT_EQ(r.group, written[i].group);
        for (std::size_t q = 0; q < 30; ++q)
            EXPECT_EQ(r.answers[q], written[i].answers[q]) << "question " << q + 1;
        EXPECT_EQ(r.count, written[i].count);
        EXPECT_EQ(r.grade, format::gradeFor(written[i].count));
        EXPECT_EQ(r.number, static_cast<int>(i + 1));
        EXPECT_EQ(r.line, 1 + 39 * i);
    }
}

// The bytes the writer gives for a record's fields.
std::string rendered(const Record& r)
{
    const auto bytes = [](std::string_view utf8) { return studtest::report::toWindows1251(utf8).value(); };
    const auto field = [](std::string_view text, std::size_t width) {
        return std::string(text.size() < width ? width - text.size() : 0, ' ') + std::string(text);
    };
    std::string out = bytes(r.caption) + "\r\n" + bytes(format::namePrefix) + bytes(r.name) + "\r\n" +
                      bytes(format::groupPrefix) + bytes(r.group) + "\r\n" + bytes(format::headingNumber) +
                      bytes(format::headingAnswer) + "\r\n";
    for (int q = 1; q <= 30; ++q)
        out += field(std::to_string(q), format::numberWidth) + std::string(format::columnGap) +
               field(r.answers[static_cast<std::size_t>(q - 1)], format::answerWidth) + "\r\n";
    out += bytes(format::countPrefix) + std::to_string(r.count) + "\r\n\r\n" +
           bytes(format::gradeText(r.grade)) + "\r\n\r\n\r\n";
    return out;
}

struct Mutation {
    std::size_t from = 0, to = 0;  // the range of the original that is replaced
    std::string with;
};

TEST(Mutation, DamagedReportsNeverCrashAndGiveOnlyWholeRecords)
{
    std::vector<std::string> originals;
    for (const char* surname : {"Антонов", "Борисов", "Волков", "Громов"}) {
        std::string record = exampleRecord();
        const std::string from = studtest::testing::cp1251("Примеров");
        record.replace(record.find(from), from.size(), studtest::testing::cp1251(surname));
        originals.push_back(record);
    }
    std::string base;
    std::vector<std::size_t> starts;
    for (const std::string& record : originals) {
        starts.push_back(base.size());
        base += record;
    }
    const std::string noise = std::string("\r\n\r\n \x98\x00\x7F\xFF", 10) + "ФИО: 123abc";

    constexpr int files = 3000;
    std::mt19937 random(firstSeed);
    for (int file = 0; file < files; ++file) {
        const std::uint32_t seed = static_cast<std::uint32_t>(random());
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 r(seed);
        const auto pick = [&r](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(r() % n); };

        std::vector<Mutation> mutations;
        for (int count = 1 + static_cast<int>(pick(3)); count > 0; --count) {
            Mutation m;
            m.from = pick(base.size() + 1);
            switch (pick(5)) {
            case 0:  // cut out
                m.to = std::min(base.size(), m.from + 1 + pick(80));
                break;
            case 1:  // noise put in
                for (std::size_t n = 1 + pick(20); n > 0; --n)
                    m.with += noise[pick(noise.size())];
                m.to = m.from;
                break;
            case 2:  // one byte changed
                m.to = std::min(base.size(), m.from + 1);
                m.with = std::string(1, static_cast<char>(r()));
                break;
            case 3: {  // a piece of the file again, maybe whole lines or records
                const std::size_t at = pick(base.size());
                m.with = base.substr(at, 1 + pick(900));
                m.to = m.from;
                break;
            }
            default:  // the end cut off
                m.to = base.size();
            }
            const bool overlaps = std::any_of(mutations.begin(), mutations.end(), [&](const Mutation& o) {
                return m.from <= o.to && o.from <= m.to;
            });
            if (!overlaps)
                mutations.push_back(m);
        }
        std::sort(mutations.begin(), mutations.end(), [](auto& a, auto& b) { return a.from > b.from; });
        std::string damaged = base;
        for (const Mutation& m : mutations)
            damaged.replace(m.from, m.to - m.from, m.with);

        std::vector<Record> records;
        std::vector<Problem> problems;
        ReportParser parser(0, records, problems);
        for (std::size_t at = 0; at < damaged.size();) {
            const std::size_t piece = 1 + pick(300);
            parser.feed(std::string_view(damaged).substr(at, piece));
            at += piece;
        }
        parser.finish();

        // Every record stands whole in the file, at its place and line.
        std::vector<std::uint64_t> offsets;
        for (const Record& record : records) {
            offsets.push_back(record.offset);
            ASSERT_LE(record.offset, damaged.size());
            ASSERT_EQ(damaged.substr(record.offset, rendered(record).size()), rendered(record));
            ASSERT_EQ(record.line, 1 + std::count(damaged.begin(), damaged.begin() + record.offset, '\n'));
        }
        // Every record that no damage touched is found where it now stands.
        for (std::size_t i = 0; i < originals.size(); ++i) {
            const std::size_t start = starts[i], end = start + originals[i].size();
            std::ptrdiff_t shift = 0;
            bool touched = false;
            for (const Mutation& m : mutations) {
                if (m.to < start)
                    shift += static_cast<std::ptrdiff_t>(m.with.size()) -
                             static_cast<std::ptrdiff_t>(m.to - m.from);
                else if (m.from < end)
                    touched = true;
            }
            if (!touched) {
                EXPECT_NE(std::find(offsets.begin(), offsets.end(), start + shift), offsets.end())
                    << "record " << i + 1 << " lost";
            }
        }
        for (const Problem& problem : problems)
            ASSERT_LE(problem.line, 1 + std::count(damaged.begin(), damaged.end(), '\n'));
    }
}

}  // namespace
