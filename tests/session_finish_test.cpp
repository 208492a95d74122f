#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "WindowThread.h"
#include "report/Windows1251.h"
#ifndef _WIN32
#include "PosixFaults.h"
#endif

namespace {

namespace fs = std::filesystem;
using studtest::app::TForm1;
using studtest::testing::Answer;
using studtest::testing::exampleAnswer;
using studtest::testing::exampleRecord;
using studtest::testing::fromEntry;
using studtest::testing::give;
using studtest::testing::isMultiple;
using studtest::testing::question;
using studtest::testing::readFile;
using studtest::testing::reportPath;
using studtest::testing::ScratchDirectory;
using studtest::testing::TestWindow;

Answer keyAnswer(int q, bool correct)
{
    Answer answer;
    const auto& key = question(q).Key;
    if (!isMultiple(q)) {
        answer.option = correct ? key.option : (key.option + 1) % 4;
        return answer;
    }
    for (int p = 1; p <= static_cast<int>(question(q).Options.size()); ++p)
        if (key.holdsPosition(p) != (!correct && p == 1))
            answer.positions.push_back(p);
    if (answer.positions.empty())
        answer.positions.push_back(2);  // nothing checked would leave nothing to click
    return answer;
}

std::vector<int> inOrder()
{
    std::vector<int> order(30);
    std::iota(order.begin(), order.end(), 1);
    return order;
}

// Starts the test and answers every question in `order`, leaving the last on screen.
void answerAll(TestWindow& w, const std::vector<int>& order, const std::function<Answer(int)>& answers)
{
    w.startTest();
    for (int q : order) {
        w.clickQuestion(q);
        give(w, answers(q));
    }
    ASSERT_TRUE(w.Dalee.visible());
    ASSERT_EQ(w.Dalee.caption(), "Результат");
}

// The student Примеров of the example record, with the answers of that record.
void answerTheExample(TestWindow& w, const std::vector<int>& order)
{
    w.Fam.setText("Примеров");
    w.Ima.setText("Пример");
    w.Otch.setText("Примерович");
    w.gruppa.setText("101");
    answerAll(w, order, exampleAnswer);
}

class Finishing : public ::testing::Test {
protected:
    void answerTheExample(const std::vector<int>& order) { ::answerTheExample(w, order); }

    std::vector<std::string> shownControls() const
    {
        std::vector<std::string> shown;
        for (const studtest::ui::Control* c : w.controls())
            if (c->visible())
                shown.push_back(c->name());
        return shown;
    }

    std::string report() const { return fs::exists(reportPath) ? readFile(reportPath) : "(no file)"; }

    std::vector<std::string> exampleResultLines() const
    {
        return {"Количество правильных ответов: 24", "", "Ваша оценка: 4 балла"};
    }

    ScratchDirectory dir;
    TestWindow w;
};

TEST_F(Finishing, TheExampleAttemptShowsItsResultAndWritesItsRecord)
{
    answerTheExample(inOrder());
    w.pressDalee();

    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
    EXPECT_EQ(shownControls(), std::vector<std::string>{"Rezult"});
    EXPECT_FALSE(w.session.ReportFile.isOpen());
    // The question on screen was never left by a button, yet its answer is in the table.
    EXPECT_EQ(report(), exampleRecord());
}

TEST_F(Finishing, TheGradeFollowsTheCountAtItsBoundaries)
{
    const std::pair<int, std::string_view> cases[] = {
        {0, "Ваша оценка: 2 балла"},   {17, "Ваша оценка: 2 балла"},  {18, "Ваша оценка: 3 балла"},
        {22, "Ваша оценка: 3 балла"},  {23, "Ваша оценка: 4 балла"},  {26, "Ваша оценка: 4 балла"},
        {27, "Ваша оценка: 5 баллов"}, {30, "Ваша оценка: 5 баллов"},
    };
    for (const auto& [count, grade] : cases) {
        SCOPED_TRACE(count);
        ScratchDirectory attemptDir;
        TestWindow attempt;
        // The last `count` questions are right, so question 30, still on screen, is one of them.
        answerAll(attempt, inOrder(), [count = count](int q) { return keyAnswer(q, q > 30 - count); });
        attempt.pressDalee();

        const std::string countLine = "Количество правильных ответов: " + std::to_string(count);
        EXPECT_EQ(attempt.Rezult.lines(), (std::vector<std::string>{countLine, "", std::string(grade)}));
        const std::string file = readFile(reportPath);
        const std::string tail =
            studtest::report::toWindows1251(countLine + "\r\n\r\n" + std::string(grade) + "\r\n\r\n\r\n")
                .value();
        EXPECT_TRUE(file.ends_with(tail));
    }
}

// Each failure below leaves the file as it was and no file held; the student's way on
// ends in exactly one whole record.
TEST_F(Finishing, AFailedOpenLeavesTheQuestionOnScreenToBeAnsweredAgain)
{
    answerTheExample(inOrder());
    studtest::testing::writeFile("Reports", "");
    const std::uint8_t countBefore = w.session.CorrectCount;

    w.pressDalee();
    EXPECT_EQ(w.errors, std::vector<std::string>{"Invalid filename."});
    // Once the error is shown, "Результат" is back with the focus, and the note beside it
    // says what pressing it does.
    EXPECT_TRUE(w.Dalee.visible());
    EXPECT_EQ(w.Dalee.caption(), "Результат");
    EXPECT_EQ(w.focusedControl(), &w.Dalee);
    EXPECT_TRUE(w.statusNote.visible() && w.statusNote.live());
    EXPECT_EQ(w.statusNote.caption(), TForm1::notWrittenNote);
    EXPECT_EQ(w.Dalee.accessibleDescription(), "");  // the note says it, once
    EXPECT_EQ(w.session.CurrentQuestion, 30);
    EXPECT_EQ(w.RadioGroup1.itemIndex(), 1);
    EXPECT_EQ(w.session.CorrectCount, countBefore);
    EXPECT_TRUE(w.session.AnswerRecords[30].empty());
    EXPECT_TRUE(w.questionButton(1).visible());
    EXPECT_FALSE(w.session.ReportFile.isOpen());

    fs::remove("Reports");
    w.RadioGroup1.userSelect(0);
    w.RadioGroup1.userSelect(1);
    ASSERT_TRUE(w.Dalee.visible());
    w.pressDalee();
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
    EXPECT_FALSE(w.statusNote.visible());
    EXPECT_EQ(report(), exampleRecord());
}

TEST_F(Finishing, AFailedOpenWritesTheSameRecordWhenResultIsPressedAgainAtOnce)
{
    answerTheExample(inOrder());
    studtest::testing::writeFile("Reports", "");
    w.pressDalee();
    ASSERT_EQ(w.errors.size(), 1u);
    // Twice, so that nothing is judged or counted twice either.
    w.pressDalee();
    ASSERT_EQ(w.errors.size(), 2u);
    ASSERT_EQ(w.focusedControl(), &w.Dalee);

    fs::remove("Reports");
    w.pressDalee();
    EXPECT_EQ(w.errors.size(), 2u);
    EXPECT_EQ(w.session.CorrectCount, 24);
    EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
    EXPECT_EQ(report(), exampleRecord());
    EXPECT_FALSE(w.recordFailed());
}

TEST_F(Finishing, AFailedHeaderWritesNothingAndTheAttemptCanFinishAfterwards)
{
    answerTheExample(inOrder());
    // The window refuses such text; set past it, the writer must still not write "?".
    w.Fam.setText("Примеров\U0001F600");

    w.pressDalee();
    EXPECT_EQ(w.errors, std::vector<std::string>{"I/O error 1113."});
    EXPECT_EQ(w.focusedControl(), &w.Dalee);
    EXPECT_TRUE(w.session.AnswerRecords[30].empty());
    EXPECT_EQ(report(), "");
    EXPECT_FALSE(w.session.ReportFile.isOpen());

    w.Fam.setText("Примеров");
    w.RadioGroup1.userSelect(0);
    w.RadioGroup1.userSelect(1);
    ASSERT_TRUE(w.Dalee.visible());
    w.pressDalee();
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(report(), exampleRecord());
}

TEST_F(Finishing, AFailureOfAnotherKindStillReleasesTheFile)
{
    answerTheExample(inOrder());
    // Leaving puts the focus into the options, which cannot take it while hidden.
    w.RadioGroup1.setVisible(false);
    w.pressDalee();
    EXPECT_EQ(w.errors, std::vector<std::string>{"Cannot focus a disabled or invisible window."});
    EXPECT_FALSE(w.session.ReportFile.isOpen());
    EXPECT_EQ(report(), "");
}

// A write that fails inside the record needs a cap on the file's size, which only POSIX
// sets for a process.
#ifndef _WIN32
using studtest::testing::FileSizeLimit;

// The order of inOrder(), but ending on question 29, a multiple-choice one.
std::vector<int> endingOnAMultipleChoiceQuestion()
{
    std::vector<int> order = inOrder();
    std::swap(order[28], order[29]);
    return order;
}

TEST_F(Finishing, AFailedTableOnASingleChoiceQuestionIsRejudgedNotCountedTwice)
{
    struct Case {
        const char* name;
        int optionAgain;
        int count;
        std::string_view entry30, grade;
    } cases[] = {
        {"the same right answer again", 1, 24, "b", "Ваша оценка: 4 балла"},
        {"a wrong answer instead", 0, 23, "a", "Ваша оценка: 4 балла"},
        {"\"Результат\" pressed again at once", -1, 24, "b", "Ваша оценка: 4 балла"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory attemptDir;
        TestWindow attempt;
        ::answerTheExample(attempt, inOrder());
        {
            FileSizeLimit noRoom(0);
            attempt.pressDalee();
        }
        EXPECT_EQ(attempt.errors, std::vector<std::string>{"I/O error 223."});
        EXPECT_EQ(readFile(reportPath), "");
        EXPECT_FALSE(attempt.session.ReportFile.isOpen());
        // Judged, recorded and locked; the options stay, with none chosen.
        EXPECT_EQ(attempt.session.CorrectCount, 24);
        EXPECT_EQ(attempt.session.AnswerRecords[30].text(), "b");
        EXPECT_FALSE(attempt.questionButton(30).enabled());
        EXPECT_FALSE(attempt.CheckListBox1.visible());
        EXPECT_FALSE(attempt.Edit1.visible());
        EXPECT_EQ(attempt.RadioGroup1.itemIndex(), -1);
        EXPECT_TRUE(attempt.RadioGroup1.visible());
        EXPECT_EQ(attempt.focusedControl(), &attempt.Dalee);

        if (c.optionAgain >= 0)
            attempt.RadioGroup1.userSelect(c.optionAgain);
        ASSERT_TRUE(attempt.Dalee.visible());
        attempt.pressDalee();
        EXPECT_EQ(attempt.errors.size(), 1u);
        EXPECT_EQ(attempt.session.CorrectCount, c.count);
        std::string expected = exampleRecord();
        const std::string from = "   30          b\r\nКоличество правильных ответов: 24";
        const std::string to = "   30          " + std::string(c.entry30) +
                               "\r\nКоличество правильных ответов: " + std::to_string(c.count);
        expected.replace(expected.find(studtest::report::toWindows1251(from).value()),
                         studtest::report::toWindows1251(from)->size(),
                         studtest::report::toWindows1251(to).value());
        EXPECT_EQ(readFile(reportPath), expected);
    }
}

TEST_F(Finishing, AFailedTableOnAMultipleChoiceQuestionOffersResultAgain)
{
    // Question 5 is answered, shown again by its own button and left so, which leaves it
    // open; it can still be visited once the table has failed.
    w.Fam.setText("Примеров");
    w.Ima.setText("Пример");
    w.Otch.setText("Примерович");
    w.gruppa.setText("101");
    answerAll(w, endingOnAMultipleChoiceQuestion(), [&](int q) {
        if (q != 5)
            return exampleAnswer(q);
        give(w, exampleAnswer(5));
        w.clickQuestion(5);
        return Answer{};
    });
    ASSERT_TRUE(w.questionButton(5).enabled());
    {
        FileSizeLimit noRoom(0);
        w.pressDalee();
    }
    EXPECT_EQ(w.errors, std::vector<std::string>{"I/O error 223."});
    EXPECT_EQ(report(), "");
    EXPECT_FALSE(w.session.ReportFile.isOpen());
    EXPECT_FALSE(w.CheckListBox1.visible());
    // Its list is gone and cannot come back, so "Результат" is the way on.
    EXPECT_TRUE(w.Dalee.visible());
    EXPECT_EQ(w.Dalee.caption(), "Результат");
    EXPECT_EQ(w.focusedControl(), &w.Dalee);

    // Failing again before the table: the way stays open, and nothing is recorded twice.
    w.Fam.setText("Примеров\U0001F600");
    w.pressDalee();
    EXPECT_EQ(w.errors.size(), 2u);
    EXPECT_EQ(w.errors.back(), "I/O error 1113.");
    EXPECT_TRUE(w.Dalee.visible());
    EXPECT_EQ(w.session.AnswerRecords[29].text(), "1  3  ");
    EXPECT_EQ(report(), "");
    w.Fam.setText("Примеров");

    // Moving to the open question leaves question 29 once more, without recording it again.
    w.clickQuestion(5);
    give(w, exampleAnswer(5));
    EXPECT_EQ(w.session.AnswerRecords[29].text(), "1  3  ");
    ASSERT_TRUE(w.Dalee.visible());
    w.pressDalee();
    EXPECT_EQ(w.errors.size(), 2u);
    EXPECT_EQ(w.session.CorrectCount, 24);
    EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
    EXPECT_EQ(report(), exampleRecord());
}

TEST_F(Finishing, AFailedResultBlockKeepsTheResultAndWritesTheWholeRecordOnRetry)
{
    answerTheExample(inOrder());
    {
        // Room for all but the last piece, which goes out at the close.
        FileSizeLimit room(640);
        w.pressDalee();
        EXPECT_EQ(w.errors, std::vector<std::string>{"I/O error 223."});
        EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
        EXPECT_EQ(shownControls(), (std::vector<std::string>{"statusNote", "Rezult", "Dalee"}));
        EXPECT_EQ(w.Dalee.caption(), "Результат");
        EXPECT_EQ(w.focusedControl(), &w.Dalee);
        EXPECT_EQ(report(), "");

        // Still no room: the same again, and nothing judged twice.
        w.pressDalee();
        EXPECT_EQ(w.errors.size(), 2u);
        EXPECT_TRUE(w.Dalee.visible());
        EXPECT_EQ(report(), "");
    }
    w.pressDalee();
    EXPECT_EQ(w.errors.size(), 2u);
    EXPECT_EQ(w.session.CorrectCount, 24);
    EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
    EXPECT_EQ(shownControls(), std::vector<std::string>{"Rezult"});
    EXPECT_EQ(report(), exampleRecord());
}
#endif

}  // namespace

namespace {

// A question judged again counts by its newest judgement only; a single-choice question
// left with no option keeps the one it had. Each row answers the question on screen anew
// (the program's door, as a repeated finishing sequence does) and leaves it.
// With a view, the record's file steps run off the window's thread: the press returns at once,
// and each step's outcome comes back to be run there. Meanwhile the user's input changes
// nothing and the window does not close; the result is on screen before its block is written.
TEST_F(Finishing, OffTheWindowsThreadTheRecordIsTheSameAndNothingChangesItOnTheWay)
{
    studtest::testing::WindowThread window(w.application);
    answerTheExample(inOrder());
    w.pressDalee();
    ASSERT_TRUE(w.recordWriter.busy());

    int steps = 0;
    bool resultBeforeClose = false;
    while (w.recordWriter.busy()) {
        // The student clicks about and tries to close while the record is on its way.
        w.questionButton(1).userClick();
        w.RadioGroup1.userSelect(0);
        bool canClose = true;
        w.FormCloseQuery(canClose);
        EXPECT_FALSE(canClose);
        EXPECT_EQ(w.session.CurrentQuestion, 30);
        EXPECT_TRUE(w.recordFailed());
        if (w.session.resultShown && w.recordWriter.busy())
            resultBeforeClose = true;
        ASSERT_TRUE(window.runNext());
        ++steps;
    }
    EXPECT_EQ(steps, 3);  // open and header; the answers; the result block and the close
    EXPECT_TRUE(resultBeforeClose);
    EXPECT_FALSE(w.recordFailed());
    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(w.Rezult.lines(), exampleResultLines());
    EXPECT_EQ(report(), exampleRecord());
    // The input is the student's again.
    EXPECT_TRUE(w.session.resultShown);
    bool canClose = true;
    w.FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
}

TEST_F(Finishing, OffTheWindowsThreadAFailureShowsTheSameErrorAndLeavesTheSameScreen)
{
    studtest::testing::WindowThread window(w.application);
    answerTheExample(inOrder());
    studtest::testing::writeFile("Reports", "");
    w.pressDalee();
    EXPECT_TRUE(w.errors.empty());  // not yet: the open is on its way
    ASSERT_TRUE(window.runNext());
    EXPECT_FALSE(w.recordWriter.busy());
    EXPECT_EQ(w.errors, std::vector<std::string>{"Invalid filename."});
    EXPECT_TRUE(w.Dalee.visible());  // "Результат" is offered again at once
    EXPECT_EQ(w.session.CurrentQuestion, 30);
    EXPECT_TRUE(w.session.AnswerRecords[30].empty());
    EXPECT_TRUE(w.recordFailed());
    EXPECT_FALSE(w.session.ReportFile.isOpen());

    // The input was given back: "Результат" writes the record, the question on screen judged once.
    fs::remove("Reports");
    w.pressDalee();
    while (w.recordWriter.busy())
        ASSERT_TRUE(window.runNext());
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(report(), exampleRecord());
}

TEST(Rejudging, TheNewestJudgementReplacesTheEarlierOne)
{
    struct Step {
        const char* name;
        bool answer;
        bool correct;
        int count;
    };
    struct Case {
        int question;
        std::vector<Step> steps;
    } cases[] = {
        {3,
         {{"right", true, true, 1},
          {"no option", false, false, 1},
          {"right again", true, true, 1},
          {"wrong", true, false, 0},
          {"no option after wrong", false, false, 0},
          {"right once more", true, true, 1}}},
        {23, {{"right", true, true, 1}, {"right again", true, true, 1}, {"wrong", true, false, 0}}},
    };
    for (const Case& c : cases) {
        TestWindow w;
        w.startTest();
        studtest::session::ShowQuestion(w.session, w.screen, c.question);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::to_string(c.question) + ": " + step.name);
            // Put the question back on screen without leaving it, as its own button would.
            studtest::session::ShowQuestion(w.session, w.screen, c.question);
            if (step.answer)
                give(w, keyAnswer(c.question, step.correct));
            studtest::session::LeaveQuestion(w.session, w.RadioGroup1, w.CheckListBox1,
                                             w.session.CurrentButton, w.Edit1);
            EXPECT_EQ(w.session.CorrectCount, step.count);
        }
    }
}

}  // namespace
