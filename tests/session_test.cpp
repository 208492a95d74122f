#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestScreenFixture.h"
#include "content/QuestionBank.h"

namespace {

using studtest::content::QuestionEntry;
using studtest::content::QuestionKind;
using studtest::session::AnswerRecord;
using studtest::testing::Answer;
using studtest::testing::give;
using studtest::testing::isMultiple;
using studtest::testing::question;
using studtest::testing::TestWindow;
using studtest::ui::ItemPart;
namespace QuestionBank = studtest::content::QuestionBank;

std::vector<int> keyPositions(const QuestionEntry& e)
{
    std::vector<int> positions;
    for (int p = 1; p <= static_cast<int>(e.Options.size()); ++p)
        if (e.Key.holdsPosition(p))
            positions.push_back(p);
    return positions;
}

std::vector<int> toggled(std::vector<int> positions, int position)
{
    if (std::erase(positions, position) == 0)
        positions.push_back(position);
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::vector<int> allPositions(int count)
{
    std::vector<int> positions;
    for (int p = 1; p <= count; ++p)
        positions.push_back(p);
    return positions;
}

// The outcome of showing question q from the start of the test, answering it and leaving it.
struct Left {
    int correct;
    std::string record;
    bool buttonEnabled;
    bool buttonDown;
};

Left answerAndLeave(int q, const Answer& answer)
{
    TestWindow w;
    w.startTest();
    if (q != 1)
        w.clickQuestion(q);  // question 1 is left open: it adds nothing
    give(w, answer);
    w.clickQuestion(q == 1 ? 2 : 1);
    EXPECT_TRUE(w.errors.empty());
    return {w.session.CorrectCount, std::string(w.session.AnswerRecords[q].text()),
            w.questionButton(q).enabled(), w.questionButton(q).down()};
}

std::string describe(const Answer& a)
{
    // Appended, not "literal" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
    std::string text = a.option >= 0 ? std::string("option ").append(std::to_string(a.option)) : "statements";
    for (int p : a.positions)
        text.append(" ").append(std::to_string(p));
    return text;
}

TEST(Judging, EveryQuestionIsRightWithItsKeyAndWrongOtherwise)
{
    for (const QuestionEntry& e : QuestionBank::entries()) {
        struct Case {
            Answer answer;
            bool correct;
        };
        std::vector<Case> cases;
        if (e.Kind == QuestionKind::SingleChoice) {
            for (int option = -1; option < 4; ++option)
                cases.push_back({{option, {}}, e.Key.holdsOption(option)});
        } else {
            const std::vector<int> key = keyPositions(e);
            cases.push_back({{-1, key}, true});
            cases.push_back({{-1, {}}, false});
            // Any one statement more or less than the key is wrong.
            for (int p = 1; p <= static_cast<int>(e.Options.size()); ++p)
                cases.push_back({{-1, toggled(key, p)}, false});
        }
        for (const Case& c : cases) {
            const Left left = answerAndLeave(e.Number, c.answer);
            EXPECT_EQ(left.correct, c.correct ? 1 : 0)
                << "question " << e.Number << ", " << describe(c.answer);
        }
    }
}

TEST(Judging, TheMultipleChoiceCasesThatMatter)
{
    const std::vector<int> key28 = keyPositions(question(28));
    std::vector<int> twelveOf13(key28.begin() + 1, key28.end());
    struct Row {
        const char* name;
        int question;
        std::vector<int> positions;
        bool correct;
    };
    const Row rows[]{
        {"28 with its 13", 28, key28, true},
        {"28 with 12 of its 13", 28, twelveOf13, false},
        {"28 with its 13 and statement 2", 28, toggled(key28, 2), false},
        {"28 with all 20", 28, allPositions(20), false},
        {"19 with statement 4 alone", 19, {4}, true},
        {"19 with statements 3 and 4", 19, {3, 4}, false},
        {"19 with all four", 19, {1, 2, 3, 4}, false},
        {"23 with its key", 23, {1, 3, 6}, true},
        {"23 with the key of 24", 23, {2, 4, 5}, false},
        {"24 with its key", 24, {2, 4, 5}, true},
        {"24 with the key of 23", 24, {1, 3, 6}, false},
        {"26 with its three", 26, {5, 6, 7}, true},
        {"29 with its three", 29, {1, 3, 6}, true},
        {"29 with nothing checked", 29, {}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(answerAndLeave(row.question, {-1, row.positions}).correct, row.correct ? 1 : 0) << row.name;
}

// GCC 12 at -O3 warns that a row's positions may be destroyed uninitialised, on the path
// where building the table throws part way (-Wmaybe-uninitialized); every row is built whole.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(Records, WhatLeavingWrites)
{
    struct Row {
        const char* name;
        int question;
        Answer answer;
        std::string record;
    };
    const Row rows[]{
        {"3 with b", 3, {1, {}}, "b"},
        {"3 with a", 3, {0, {}}, "a"},
        {"30 with d", 30, {3, {}}, "d"},
        {"19 with statement 4", 19, {-1, {4}}, "4  "},
        {"23 with 1, 3, 6", 23, {-1, {6, 1, 3}}, "1  3  6  "},
        {"24 with 1, 3, 6", 24, {-1, {1, 3, 6}}, "1  3  6  "},
        {"24 with 2 and 4, six characters", 24, {-1, {2, 4}}, "2  4  "},
        {"28 with its 13",
         28,
         {-1, keyPositions(question(28))},
         "1  4  5  6  7  9  11  13  14  15  17  18  20  "},
        {"28 with all 20",
         28,
         {-1, allPositions(20)},
         "1  2  3  4  5  6  7  8  9  10  11  12  13  14  15  16  17  18  19  20  "},
        {"unanswered single choice", 5, {}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(answerAndLeave(row.question, row.answer).record, row.record) << row.name;
    EXPECT_EQ(answerAndLeave(28, {-1, allPositions(20)}).record.size(), 71U);
}
#pragma GCC diagnostic pop

TEST(Records, HoldAtMostOneHundredCharacters)
{
    AnswerRecord record;
    record.append(std::string(60, 'x'));
    record.append(std::string(60, 'y'));
    EXPECT_EQ(record.text(), std::string(60, 'x') + std::string(40, 'y'));
    record.assign("b");
    EXPECT_EQ(record.text(), "b");
    record.assign(std::string(101, 'z'));
    EXPECT_EQ(record.text().size(), AnswerRecord::capacity);
}

TEST(StartValues, SetOnlyQuestionFocusStepAndCount)
{
    studtest::session::QuizSession session;
    EXPECT_EQ(session.CurrentQuestion, 0);
    EXPECT_EQ(session.CurrentButton, nullptr);
    TestWindow w;
    session.CurrentQuestion = 9;
    session.FocusStep = 200;
    session.CorrectCount = 4;
    session.CurrentButton = &w.questionButton(9);
    session.AnsweredMarks[9] = 9;
    session.AnsweredMarks[0] = 1;
    session.AnswerRecords[9].assign("c");
    session.setStartValues();
    EXPECT_EQ(session.CurrentQuestion, 1);
    EXPECT_EQ(session.FocusStep, 0);
    EXPECT_EQ(session.CorrectCount, 0);
    EXPECT_EQ(session.CurrentButton, &w.questionButton(9));
    EXPECT_EQ(session.AnsweredMarks[0], 1);
    EXPECT_EQ(session.AnsweredMarks[9], 9);
    EXPECT_EQ(session.AnswerRecords[9].text(), "c");
}

TEST(Leaving, WhatLeavingDoesByTheStateOfTheQuestion)
{
    struct Row {
        const char* name;
        int question;
        // What happens on the question before it is left.
        void (*prepare)(TestWindow&);
        int correct;
        std::string record;
        bool buttonEnabled;
    };
    const Row rows[]{
        {"single choice, not marked", 3, [](TestWindow&) {}, 0, "", true},
        {"single choice, the key chosen", 3, [](TestWindow& w) { w.RadioGroup1.userSelect(1); }, 1, "b",
         false},
        {"single choice, another option chosen", 3, [](TestWindow& w) { w.RadioGroup1.userSelect(3); }, 0,
         "d", false},
        {"single choice, marked, shown again by its own button", 3,
         [](TestWindow& w) {
             w.RadioGroup1.userSelect(1);
             w.clickQuestion(3);
         },
         0, "", true},
        {"multiple choice, not marked", 23, [](TestWindow&) {}, 0, "", true},
        {"multiple choice, the key checked", 23,
         [](TestWindow& w) {
             for (int i : {0, 2, 5})
                 w.CheckListBox1.userClickItem(i, ItemPart::CheckBox);
         },
         1, "1  3  6  ", false},
        {"multiple choice, only texts clicked", 23,
         [](TestWindow& w) {
             w.CheckListBox1.userClickItem(0, ItemPart::Text);
             w.CheckListBox1.userClickItem(3, ItemPart::Text);
         },
         0, "", false},
        {"multiple choice, checked and unchecked again", 23,
         [](TestWindow& w) {
             w.CheckListBox1.userClickItem(1, ItemPart::CheckBox);
             w.CheckListBox1.userClickItem(1, ItemPart::CheckBox);
         },
         0, "", false},
        {"multiple choice, marked, shown again by its own button", 23,
         [](TestWindow& w) {
             w.CheckListBox1.userClickItem(0, ItemPart::CheckBox);
             w.clickQuestion(23);
         },
         0, "", false},
    };
    for (const Row& row : rows) {
        TestWindow w;
        w.startTest();
        w.clickQuestion(row.question);
        row.prepare(w);
        w.clickQuestion(7);
        EXPECT_EQ(w.session.CorrectCount, row.correct) << row.name;
        EXPECT_EQ(w.session.AnswerRecords[row.question].text(), row.record) << row.name;
        EXPECT_EQ(w.questionButton(row.question).enabled(), row.buttonEnabled) << row.name;
        EXPECT_FALSE(w.questionButton(row.question).down()) << row.name;
        EXPECT_EQ(w.pressedButton(), 7) << row.name;
        EXPECT_TRUE(w.errors.empty()) << row.name;

        // An open question can be shown again, with nothing chosen.
        if (row.buttonEnabled) {
            w.clickQuestion(row.question);
            EXPECT_EQ(w.session.CurrentQuestion, row.question) << row.name;
            EXPECT_EQ(w.RadioGroup1.itemIndex(), -1) << row.name;
        } else {
            w.clickQuestion(row.question);
            EXPECT_EQ(w.session.CurrentQuestion, 7) << row.name << ": a locked question is never shown again";
        }
    }
}

TEST(Leaving, ResetsTheAnswerControlsButKeepsTheirItems)
{
    struct Row {
        const char* name;
        int question;
    };
    for (Row row : {Row{"single choice", 5}, Row{"multiple choice", 29}}) {
        TestWindow w;
        w.startTest();
        w.clickQuestion(row.question);
        if (isMultiple(row.question))
            w.CheckListBox1.userClickItem(1, ItemPart::CheckBox);
        else
            w.RadioGroup1.userSelect(2);
        w.Rezult.setFocus();
        const int options = w.RadioGroup1.items().count();
        const int statements = w.CheckListBox1.items().count();
        studtest::session::LeaveQuestion(w.session, w.RadioGroup1, w.CheckListBox1, w.session.CurrentButton,
                                         w.Edit1);
        EXPECT_FALSE(w.Edit1.visible()) << row.name;
        EXPECT_FALSE(w.CheckListBox1.visible()) << row.name;
        EXPECT_EQ(w.RadioGroup1.itemIndex(), -1) << row.name;
        EXPECT_TRUE(w.RadioGroup1.focused()) << row.name;
        EXPECT_EQ(w.RadioGroup1.items().count(), options) << row.name;
        EXPECT_EQ(w.CheckListBox1.items().count(), statements) << row.name;
        EXPECT_FALSE(w.questionButton(row.question).enabled()) << row.name;
        EXPECT_TRUE(w.questionButton(row.question).down())
            << row.name << ": leaving alone does not release it";
    }
}

TEST(Showing, TheStartShowsQuestionOneAndLeavesNothing)
{
    TestWindow w;
    w.startTest();
    EXPECT_EQ(w.session.CurrentQuestion, 1);
    EXPECT_EQ(w.session.CurrentButton, &w.questionButton(1));
    EXPECT_EQ(w.pressedButton(), 1);
    EXPECT_EQ(w.session.CorrectCount, 0);
    EXPECT_EQ(w.Rezult.text(), std::string(question(1).Prompt) + "\r\n");
    ASSERT_EQ(w.RadioGroup1.items().count(), 4);
    EXPECT_EQ(w.RadioGroup1.items()[0], "&a) анатомия;");
    EXPECT_EQ(w.RadioGroup1.itemIndex(), -1);
    EXPECT_FALSE(w.CheckListBox1.visible());
    EXPECT_FALSE(w.Edit1.visible());
    for (int q = 1; q <= 30; ++q)
        EXPECT_TRUE(w.questionButton(q).enabled()) << q;
}

TEST(Showing, EveryMoveLeavesTheFocusInTheOptionsAndShowsOnlyWhatTheQuestionNeeds)
{
    // One walk through the test, each step from the question before it.
    const int walk[]{2, 19, 28, 23, 24, 30, 26, 29, 1};
    TestWindow w;
    w.startTest();
    int from = 1;
    for (int to : walk) {
        const std::string name = std::to_string(from) + " to " + std::to_string(to);
        // A click in the list shows the count line, which the move must hide again.
        if (isMultiple(from)) {
            w.CheckListBox1.userClickItem(0, ItemPart::Text);
            ASSERT_TRUE(w.Edit1.visible()) << name;
        }
        w.clickQuestion(to);
        const QuestionEntry& e = question(to);
        EXPECT_TRUE(w.RadioGroup1.focused()) << name;
        EXPECT_TRUE(w.RadioGroup1.visible()) << name;
        EXPECT_FALSE(w.Edit1.visible()) << name;
        EXPECT_EQ(w.CheckListBox1.visible(), isMultiple(to)) << name;
        EXPECT_EQ(w.Rezult.lines(), std::vector<std::string>{std::string(e.Prompt)}) << name;
        EXPECT_EQ(w.pressedButton(), to) << name;
        EXPECT_EQ(w.session.CurrentButton, &w.questionButton(to)) << name;
        EXPECT_EQ(w.RadioGroup1.itemIndex(), -1) << name;
        if (isMultiple(to)) {
            EXPECT_EQ(w.RadioGroup1.items().count(), 0) << name << ": the frame stays, empty";
            ASSERT_EQ(w.CheckListBox1.items().count(), static_cast<int>(e.Options.size())) << name;
            for (int i = 0; i < w.CheckListBox1.items().count(); ++i) {
                EXPECT_EQ(w.CheckListBox1.items()[i], e.Options[static_cast<std::size_t>(i)]) << name;
                EXPECT_FALSE(w.CheckListBox1.checked(i)) << name;
            }
            EXPECT_EQ(w.CheckListBox1.font().size(), e.ListFontSize) << name;
            EXPECT_EQ(w.CheckListBox1.font().name, "Arial") << name << ": only the size changes";
            EXPECT_EQ(w.CheckListBox1.font().color, studtest::ui::clWindow) << name;
            EXPECT_FALSE(w.CheckListBox1.font().bold) << name;
            EXPECT_EQ(w.CheckListBox1.horizontalExtent(), e.ListExtent) << name;
        } else {
            ASSERT_EQ(w.RadioGroup1.items().count(), 4) << name;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(w.RadioGroup1.items()[i], e.Options[static_cast<std::size_t>(i)]) << name;
        }
        from = to;
    }
    EXPECT_TRUE(w.errors.empty());
}

TEST(Showing, ItsOwnPressedButtonShowsASingleChoiceQuestionAgainWithoutLeavingIt)
{
    TestWindow w;
    w.startTest();
    w.clickQuestion(3);
    w.RadioGroup1.userSelect(1);  // the key
    w.clickQuestion(3);
    EXPECT_EQ(w.session.CorrectCount, 0);
    EXPECT_TRUE(w.session.AnswerRecords[3].empty());
    EXPECT_EQ(w.RadioGroup1.itemIndex(), -1);
    EXPECT_EQ(w.RadioGroup1.items().count(), 4);
    EXPECT_EQ(w.session.AnsweredMarks[3], 3);
    EXPECT_EQ(w.session.AnsweredMarks[0], 1);
    EXPECT_TRUE(w.questionButton(3).down());
    EXPECT_TRUE(w.questionButton(3).enabled());

    w.RadioGroup1.userSelect(1);  // answered again: now it counts when left
    w.clickQuestion(4);
    EXPECT_EQ(w.session.CorrectCount, 1);
    EXPECT_EQ(w.session.AnswerRecords[3].text(), "b");
    EXPECT_EQ(w.session.AnsweredMarks[0], 1);
}

TEST(Showing, ItsOwnPressedButtonShowsAMultipleChoiceQuestionAgainUnchecked)
{
    TestWindow w;
    w.startTest();
    w.clickQuestion(19);
    w.CheckListBox1.userClickItem(3, ItemPart::CheckBox);
    w.CheckListBox1.userClickItem(1, ItemPart::CheckBox);
    ASSERT_EQ(w.Edit1.text(), "Количество, выбранных ответов 2");
    w.clickQuestion(19);
    EXPECT_EQ(w.CheckListBox1.items().count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w.CheckListBox1.checked(i));
    EXPECT_TRUE(w.Edit1.visible()) << "the count line stays, with nothing checked";
    EXPECT_EQ(w.Edit1.text(), "Количество, выбранных ответов 0");
    EXPECT_EQ(w.Edit1.accessibleName(), "Выбрано утверждений: 0");
    EXPECT_EQ(w.session.CorrectCount, 0);

    w.clickQuestion(20);
    EXPECT_FALSE(w.questionButton(19).enabled()) << "locked, with nothing clicked after the second showing";
    EXPECT_EQ(w.session.CorrectCount, 0);
    EXPECT_TRUE(w.session.AnswerRecords[19].empty());
}

TEST(Marking, CountsEachQuestionOnceAndShowsTheCheckedCount)
{
    TestWindow w;
    w.startTest();
    w.RadioGroup1.userSelect(1);
    w.RadioGroup1.userSelect(3);
    w.RadioGroup1.userSelect(3);  // the chosen option again raises nothing
    EXPECT_EQ(w.session.AnsweredMarks[0], 1);
    EXPECT_EQ(w.session.AnsweredMarks[1], 1);
    EXPECT_FALSE(w.Edit1.visible()) << "never for a single-choice question";

    w.clickQuestion(26);
    w.keyDown(studtest::ui::Key::Space);  // the focus is in the options frame: nothing happens
    struct Step {
        const char* name;
        void (*act)(TestWindow&);
        int marks;
        std::string shown;  // empty: the count line is hidden
    };
    const Step steps[]{
        {"nothing yet", [](TestWindow&) {}, 1, ""},
        {"a statement's text", [](TestWindow& w) { w.CheckListBox1.userClickItem(2, ItemPart::Text); }, 2,
         "Количество, выбранных ответов 0"},
        {"a first box", [](TestWindow& w) { w.CheckListBox1.userClickItem(0, ItemPart::CheckBox); }, 2,
         "Количество, выбранных ответов 1"},
        {"Space on the selected statement", [](TestWindow& w) { w.CheckListBox1.userToggleWithSpace(); }, 2,
         "Количество, выбранных ответов 0"},
        {"a box after Space", [](TestWindow& w) { w.CheckListBox1.userClickItem(4, ItemPart::CheckBox); }, 2,
         "Количество, выбранных ответов 1"},
        {"a third box", [](TestWindow& w) { w.CheckListBox1.userClickItem(6, ItemPart::CheckBox); }, 2,
         "Количество, выбранных ответов 2"},
        {"the selection moved by the keyboard",
         [](TestWindow& w) {
             w.CheckListBox1.setFocus();
             w.keyDown(studtest::ui::Key::Up);
         },
         2, "Количество, выбранных ответов 2"},
        {"unchecking", [](TestWindow& w) { w.CheckListBox1.userClickItem(6, ItemPart::CheckBox); }, 2,
         "Количество, выбранных ответов 1"},
    };
    for (const Step& step : steps) {
        step.act(w);
        EXPECT_EQ(w.session.AnsweredMarks[0], step.marks) << step.name;
        EXPECT_EQ(w.Edit1.visible(), !step.shown.empty()) << step.name;
        if (!step.shown.empty()) {
            EXPECT_EQ(w.Edit1.text(), step.shown) << step.name;
        }
    }
}

// The count line was one Space behind the marks: its name until a screen reader read a
// count the statements no longer had, then its text, on the screen and read after the name.
TEST(Marking, TheCountLineFollowsEveryMarkAtOnce)
{
    TestWindow w;
    w.startTest();
    w.clickQuestion(26);
    w.CheckListBox1.setFocus();
    struct Step {
        const char* name;
        void (*act)(TestWindow&);
        int count;
    };
    const Step steps[]{
        {"Down to the first statement", [](TestWindow& w) { w.keyDown(studtest::ui::Key::Down); }, 0},
        {"Space checks it", [](TestWindow& w) { w.keyDown(studtest::ui::Key::Space); }, 1},
        {"Down to the next", [](TestWindow& w) { w.keyDown(studtest::ui::Key::Down); }, 1},
        {"Space checks it too", [](TestWindow& w) { w.keyDown(studtest::ui::Key::Space); }, 2},
        {"Space unchecks it", [](TestWindow& w) { w.keyDown(studtest::ui::Key::Space); }, 1},
        {"a click on a box", [](TestWindow& w) { w.CheckListBox1.userClickItem(3, ItemPart::CheckBox); }, 2},
        {"the question shown again by its own button", [](TestWindow& w) { w.clickQuestion(26); }, 0},
    };
    for (const Step& step : steps) {
        step.act(w);
        EXPECT_EQ(w.Edit1.accessibleName(), "Выбрано утверждений: " + std::to_string(step.count))
            << step.name;
        EXPECT_EQ(w.Edit1.text(), "Количество, выбранных ответов " + std::to_string(step.count)) << step.name;
    }
    EXPECT_EQ(w.session.AnsweredMarks[0], 1) << "Space marks nothing of its own";
}

TEST(Marking, SpaceAloneNeverMarksAQuestion)
{
    TestWindow w;
    w.startTest();
    w.clickQuestion(23);
    w.CheckListBox1.userClickItem(0, ItemPart::Text);  // marks 23 and selects the first statement
    w.clickQuestion(24);                               // 23 is locked; 24 keeps no selection
    w.CheckListBox1.setFocus();
    w.keyDown(studtest::ui::Key::Space);
    EXPECT_EQ(w.session.AnsweredMarks[24], 0);
    EXPECT_FALSE(w.Edit1.visible());
}

// Answers every question but `skip` with a click that marks it, in number order.
void markAllBut(TestWindow& w, int skip)
{
    for (int q = 1; q <= 30; ++q) {
        if (q == skip)
            continue;
        if (q != w.session.CurrentQuestion)
            w.clickQuestion(q);
        if (isMultiple(q))
            w.CheckListBox1.userClickItem(0, ItemPart::CheckBox);
        else
            w.RadioGroup1.userSelect(0);
    }
}

TEST(Marking, TheThirtiethMarkShowsResultAndDisablesTheCurrentButton)
{
    TestWindow w;
    w.startTest();
    markAllBut(w, 30);
    EXPECT_EQ(w.session.AnsweredMarks[0], 29);
    EXPECT_FALSE(w.Dalee.visible()) << "29 marks are not enough";
    EXPECT_EQ(w.Dalee.caption(), "Далее");

    w.clickQuestion(30);
    w.RadioGroup1.userSelect(2);
    EXPECT_EQ(w.session.AnsweredMarks[0], 30);
    EXPECT_TRUE(w.Dalee.visible());
    EXPECT_EQ(w.Dalee.caption(), "Результат");
    EXPECT_FALSE(w.questionButton(30).enabled());
    EXPECT_TRUE(w.questionButton(30).down());
    EXPECT_EQ(w.pressedButton(), 30);

    // Still answerable, and every further click repeats the completion step.
    w.Dalee.setVisible(false);
    w.questionButton(30).setEnabled(true);
    w.RadioGroup1.userSelect(1);
    EXPECT_EQ(w.RadioGroup1.itemIndex(), 1);
    EXPECT_EQ(w.session.AnsweredMarks[0], 30);
    EXPECT_TRUE(w.Dalee.visible());
    EXPECT_FALSE(w.questionButton(30).enabled());
}

TEST(Marking, TheThirtiethMarkMayComeFromTheStatementList)
{
    TestWindow w;
    w.startTest();
    markAllBut(w, 28);
    w.clickQuestion(28);
    ASSERT_FALSE(w.Dalee.visible());
    w.CheckListBox1.userClickItem(5, ItemPart::CheckBox);
    EXPECT_TRUE(w.Dalee.visible());
    EXPECT_EQ(w.Dalee.caption(), "Результат");
    EXPECT_FALSE(w.questionButton(28).enabled());
    EXPECT_TRUE(w.questionButton(28).down());
    EXPECT_TRUE(w.Edit1.visible());
    EXPECT_EQ(w.Edit1.text(), "Количество, выбранных ответов 1");
}

TEST(Marking, AMarkedOpenQuestionCanStillBeVisitedWhenAllAreMarked)
{
    TestWindow w;
    w.startTest();
    w.RadioGroup1.userSelect(0);
    w.clickQuestion(1);  // shown again: marked, but left open
    markAllBut(w, 1);
    ASSERT_EQ(w.session.AnsweredMarks[0], 30);
    ASSERT_TRUE(w.Dalee.visible());
    ASSERT_TRUE(w.questionButton(1).enabled());

    w.clickQuestion(1);
    EXPECT_EQ(w.session.CurrentQuestion, 1);
    EXPECT_FALSE(w.questionButton(30).enabled());
    EXPECT_EQ(w.session.AnswerRecords[30].text(), "a");
    w.RadioGroup1.userSelect(2);  // the key of question 1
    EXPECT_FALSE(w.questionButton(1).enabled());
    EXPECT_TRUE(w.questionButton(1).down());
    for (int q = 1; q <= 30; ++q)
        EXPECT_FALSE(w.questionButton(q).enabled()) << q;
}

}  // namespace
