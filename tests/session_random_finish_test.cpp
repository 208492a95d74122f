// Seeded random attempts that press "Результат" under random report failures, checking
// what a teacher relies on: the file holds nothing or one whole record, the record's count
// is the number of its rows that match the key, and the student is never left without a
// way to write it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PosixFaults.h"
#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "report/Windows1251.h"

namespace {

using studtest::ui::ItemPart;
namespace fs = std::filesystem;
using studtest::testing::FileSizeLimit;
using studtest::testing::isMultiple;
using studtest::testing::question;
using studtest::testing::readFile;
using studtest::testing::reportPath;
using studtest::testing::ScratchDirectory;
using studtest::testing::TestWindow;

constexpr std::uint32_t firstSeed = 1;  // set to a reported seed to replay it first
constexpr int attempts = 200;
// Counts steps rather than marks: the loop goes on until 40 checks have seen a non-empty report,
// the one right after the write included, so 39 further actions try to disturb the finished
// record.
constexpr int actionsAfterTheLastMark = 40;

std::string utf8(std::string_view windows1251)
{
    return studtest::testing::systemUtf8(windows1251).value();
}

// Whether a recorded entry ("b", "1  3  6  ") is the key of question q.
bool matchesKey(int q, std::string_view entry)
{
    // A single-choice letter maps to a zero-based option, so "b" asks for option 1. An empty entry
    // fails on its size before entry[0] is read.
    const auto& key = question(q).Key;
    if (!isMultiple(q))
        return entry.size() == 1 && key.holdsOption(entry[0] - 'a');
    // Rebuilds the key as text in ascending order, so positions 1, 3 and 6 give "1  3  6  ".
    // Comparing whole strings makes a missing and an extra position fail alike, and the two
    // trailing blanks must be present.
    std::string expected;
    for (int p = 1; p <= static_cast<int>(question(q).Options.size()); ++p)
        if (key.holdsPosition(p))
            expected += std::to_string(p) + "  ";
    return entry == expected;
}

// An entry as one leave writes it: one letter, or ascending positions each with two blanks.
bool wellFormed(int q, std::string_view entry)
{
    // An empty entry is accepted as an unanswered question; for a multiple-choice one the loop
    // below then runs zero times.
    if (!isMultiple(q))
        return entry.empty() || (entry.size() == 1 && entry[0] >= 'a' && entry[0] <= 'd');
    // Starting from 0 rejects position 0, and the same comparison rejects a repeated or descending
    // position.
    int last = 0;
    std::size_t pos = 0;
    while (pos < entry.size()) {
        // stoi reports in used how many characters it read. For "1  3  " it reads 1 with used 1,
        // finds two blanks and moves pos to 3, then reads 3 and moves pos to 6, the end. Text that
        // does not start with a number makes stoi throw.
        std::size_t used = 0;
        const int position = std::stoi(std::string(entry.substr(pos)), &used);
        if (position <= last || entry.substr(pos + used, 2) != "  ")
            return false;
        last = position;
        pos += used + 2;
    }
    return true;
}

// The limits are spelled out here, so the grade is checked independently of the program: 17 gives
// 2, 18 to 22 give 3, 23 to 26 give 4, and 27 or more give 5.
std::string_view expectedGrade(int count)
{
    if (count < 18)
        return "Ваша оценка: 2 балла";
    if (count < 23)
        return "Ваша оценка: 3 балла";
    if (count < 27)
        return "Ваша оценка: 4 балла";
    return "Ваша оценка: 5 баллов";
}

// One seeded run through the test screen. The caller alternates act() and broken(): the first
// changes the window and perhaps the report, the second compares report, session and screen. The
// random choices all come from random_, so a seed repeats the same draws as long as their order in
// the code is kept.
class Attempt {
public:
    explicit Attempt(std::uint32_t seed) : random_(seed)
    {
        w_.Fam.setText("Иванов");
        w_.Ima.setText("Иван");
        w_.Otch.setText("Иванович");
        w_.gruppa.setText("7");
        w_.startTest();
    }

    // One random action: an answer, a question button, or "Результат" under a random fault.
    std::string act()
    {
        // While the button is visible, about one action in three presses it; the others go on
        // changing answers and questions between failed presses.
        if (w_.Dalee.visible() && pick(3) == 0)
            return pressResult();
        const int q = w_.session.CurrentQuestion;
        switch (pick(5)) {
        case 0:
        case 1:
            if (w_.CheckListBox1.visible()) {
                // pick() needs at least 1, so this relies on a visible list holding an item.
                const int item = pick(static_cast<std::size_t>(w_.CheckListBox1.items().count()));
                w_.CheckListBox1.userClickItem(item, pick(4) != 0 ? ItemPart::CheckBox : ItemPart::Text);
                return "statement " + std::to_string(item);
            } else {
                const int option = pick(4);
                w_.RadioGroup1.userSelect(option);
                return "option " + std::to_string(option);
            }
        case 2:
            w_.clickQuestion(q);
            return "own button";
        default: {
            std::vector<int> open;
            for (int n = 1; n <= 30; ++n)
                if (w_.questionButton(n).enabled() && w_.questionButton(n).visible() && n != q)
                    open.push_back(n);
            // pick(0) would wrap around to the whole size_t range, so an empty list has to return
            // first.
            if (open.empty())
                return "no open question";
            const int target = open[static_cast<std::size_t>(pick(open.size()))];
            w_.clickQuestion(target);
            return "button " + std::to_string(target);
        }
        }
    }

    // What must hold after every action; a message when it does not.
    std::string broken() const
    {
        // A missing report and an empty one are treated alike, as no record.
        const std::string file = fs::exists(reportPath) ? readFile(reportPath) : "";
        const bool finished = w_.session.resultShown && !w_.Dalee.visible();
        if (file.empty()) {
            if (finished)
                return "the result is shown as written, but the file is empty";
            if (!aWayOn())
                return "no record, and no way left to write it";
            return {};
        }
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = file.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(utf8(file.substr(start, end - start)));
        // A whole record has three header lines, the 30 rows at indexes 4 to 33, the count at 34,
        // the grade at 36 and two empty lines at the end. A second record appended to it would
        // give 78 lines.
        if (lines.size() != 39 || !file.ends_with("\r\n\r\n\r\n"))
            return "the file holds " + std::to_string(lines.size()) + " lines, not one whole record";
        // The plain surname is expected whatever was typed before an earlier press, so a record
        // written with the altered surname is caught here.
        if (lines[0] != w_.caption() || lines[1] != "ФИО: Иванов Иван Иванович" || lines[2] != "Группа: 7")
            return "the header is wrong: " + lines[1];
        int matching = 0;
        for (int q = 1; q <= 30; ++q) {
            const std::string& row = lines[static_cast<std::size_t>(3 + q)];
            // The entry starts at the first non-blank from byte 10 of the row. Its trailing blanks
            // are kept, because a multiple-choice entry ends in two; a row with nothing there
            // counts as unanswered.
            const std::size_t start = row.find_first_not_of(' ', 10);
            const std::string entry = start == std::string::npos ? "" : row.substr(start);
            if (entry != w_.session.AnswerRecords[q].text() || !wellFormed(q, entry))
                return "row " + std::to_string(q) + " is \"" + row + "\"";
            matching += matchesKey(q, entry);
        }
        if (lines[34] != "Количество правильных ответов: " + std::to_string(matching))
            return lines[34] + ", but " + std::to_string(matching) + " rows match the key";
        if (lines[36] != expectedGrade(matching))
            return "the grade " + lines[36] + " for " + std::to_string(matching);
        if (w_.Rezult.lines() != std::vector<std::string>{lines[34], "", lines[36]})
            return "the screen shows another result than the record";
        if (!finished)
            return "the record is written, but the attempt goes on";
        for (int n = 1; n <= 30; ++n)
            if (w_.questionButton(n).visible())
                return "a question button is left on the result screen";
        return {};
    }

private:
    std::string pressResult()
    {
        // Undo the last fault, then choose the next one.
        if (fs::is_regular_file("Reports"))
            fs::remove("Reports");
        w_.Fam.setText("Иванов");
        std::optional<rlim_t> room;
        std::string fault;
        switch (pick(5)) {
        case 0:
            // The assignment yields the optional itself, so one draw from 0 to 799 both sets room
            // and goes into the description. In the other cases room stays empty and no limit is
            // set.
            fault = "no room from byte " + std::to_string(*(room = pick(800)));
            break;
        case 1:
            // The directory has to go before a file can take its name. No record is lost by this:
            // the button must be visible to get here, and broken() requires it hidden once the
            // report has content.
            fs::remove_all("Reports");
            studtest::testing::writeFile("Reports", "");
            fault = "Reports is a file";
            break;
        case 2:
            w_.Fam.setText("Иванов\u00E9");
            fault = "a surname outside the code page";
            break;
        default:
            fault = "no fault";
        }
        const std::size_t errorsBefore = w_.errors.size();
        if (room) {
            // The limit object lives for this block alone, so it spans the press and is gone
            // before broken() reads the report.
            FileSizeLimit limit(*room);
            w_.pressDalee();
        } else {
            w_.pressDalee();
        }
        if (fault == "no fault" && w_.errors.size() != errorsBefore)
            return "Результат with no fault failed: " + w_.errors.back();
        return "Результат, " + fault;
    }

    // With no record yet: "Результат" is there, or an answer or a question can bring it.
    bool aWayOn() const
    {
        if (w_.Dalee.visible())
            return true;
        // An answer can still be given on a statement list, or on a radio group that has its four
        // options.
        if (w_.RadioGroup1.visible() && (w_.CheckListBox1.visible() || w_.RadioGroup1.items().count() == 4))
            return true;
        for (int n = 1; n <= 30; ++n)
            if (w_.questionButton(n).enabled() && w_.questionButton(n).visible())
                return true;
        return false;
    }

    int pick(std::size_t n)
    {
        // Gives 0 to n - 1, so pick(5) gives 0 to 4, and n must be at least 1. The C++ standard
        // leaves the distribution's algorithm to the library, so a seed may lead to other actions
        // under another standard library.
        return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random_));
    }

    std::mt19937 random_;
    TestWindow w_;
};

TEST(RandomFinish, TheFileHoldsNothingOrOneWholeRecordWhateverFails)
{
    // Guards against an empty success: broken() accepts a run without a record, so a program that
    // wrote nothing could pass the loop. More than 100 of the 200 attempts must end with a record.
    int finishedAttempts = 0;
    for (std::uint32_t seed = firstSeed; seed < firstSeed + attempts; ++seed) {
        // Declared before the attempt, so it outlives the attempt and its window.
        ScratchDirectory dir;
        Attempt attempt(seed);
        std::ostringstream actions;
        std::string problem;
        int afterLastMark = 0;
        for (int step = 0; step < 2000 && problem.empty() && afterLastMark < actionsAfterTheLastMark;
             ++step) {
            actions << attempt.act() << "; ";
            problem = attempt.broken();
            // file_size throws for a missing file, so exists has to be asked first.
            if (fs::exists("Reports/Report.rtf") && fs::file_size("Reports/Report.rtf") > 0)
                ++afterLastMark;
        }
        // A failed ASSERT leaves the whole test, so the first bad seed is reported and later seeds
        // are not run.
        ASSERT_TRUE(problem.empty()) << "seed " << seed << ": " << problem << "\nafter: " << actions.str();
        finishedAttempts += fs::exists("Reports/Report.rtf") && fs::file_size("Reports/Report.rtf") > 0;
    }
    // Most attempts get their record written in the end; the rest ran out of actions.
    EXPECT_GT(finishedAttempts, attempts / 2);
}

}  // namespace
