/*
 * Drives a whole ViewWindow with clicks, keys and pastes, then compares what the Qt widgets show
 * with what the form's controls and session hold. Most sections use one fixture under an alias, so
 * each test starts on a freshly shown registration screen and calls startTest() when it needs the
 * questions. The cases are tables walked by a loop, with SCOPED_TRACE naming the row that failed.
 * In many tables a row starts from the state the row before it left, so reordering or dropping
 * rows changes the expected values; tests whose rows must not affect each other build a ViewWindow
 * per row. Helpers near the end gather text colours and redraw the statement list through Qt's
 * style for comparison, and main() hands the run to runViewTests.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ViewWindow.h"
#include "content/QuestionBank.h"
#include "ui/qt/Style.h"

namespace {

using studtest::ui::ItemPart;
namespace ui = studtest::ui;
using studtest::testing::eventually;
using studtest::testing::ViewWindow;

// The aliases further down (CheckList, OptionKeys and so on) are this same class; they only give
// each section its own suite name in the test report. googletest makes a new object per test, so
// no window state passes from one test to the next.
class View : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can count on the
    // window being up.
    void SetUp() override { ASSERT_TRUE(w.show()); }

    // Null when the form has no focused control. Code that needs text goes through focusName(),
    // which turns null into "none".
    const ui::Control* focused() const { return w.form.focusedControl(); }
    std::string focusName() const { return focused() ? focused()->name() : "none"; }
    // What the count line shows on the screen, which its control must hold too.
    std::string countShown() const
    {
        // A failed cast leaves null, which the next line reports as "(hidden)", the same as a line
        // that is there but not visible.
        const auto* line = qobject_cast<const QLineEdit*>(w.widget(w.form.Edit1));
        const std::string shown = line && line->isVisible() ? line->text().toStdString() : "(hidden)";
        // EXPECT and not ASSERT: a fatal assertion returns without a value, so it does not compile
        // in a function that returns a string. A mismatch is recorded and the caller still gets
        // the widget's text.
        EXPECT_EQ(shown, w.form.Edit1.visible() ? w.form.Edit1.text() : "(hidden)");
        return shown;
    }
    // Must match the count line letter for letter, comma included: count(2) gives "Количество,
    // выбранных ответов 2".
    static std::string count(int n) { return "Количество, выбранных ответов " + std::to_string(n); }

    ViewWindow w;
};

// ---- The statement list

using CheckList = View;

TEST_F(CheckList, AClickOnTheBoxTogglesBeforeTheClickAndOneOnTheTextOnlyMarks)
{
    // Question 23 is opened with no statement clicked yet, so the count line has to be absent; the
    // first step, a mere click on a text, is what brings it up with 0.
    w.startTest();
    w.clickQuestion(23);
    ASSERT_TRUE(w.list()->isVisible());
    ASSERT_EQ(countShown(), "(hidden)");

    // The steps add up. Boxes 1 and 4 give {1,0,0,1} and a count of 2; clicking the text of 4
    // changes neither; box 1 again leaves {0,0,0,1} and a count of 1.
    const struct Step {
        const char* name;
        // Counted from 0, while the step names count from 1: "statement 4" is row 3.
        int row;
        ItemPart part;
        std::vector<bool> checks;  // the first four statements
        int count;
    } steps[] = {
        {"the text of statement 2 marks the question and checks nothing", 1, ItemPart::Text, {0, 0, 0, 0}, 0},
        {"the box of statement 1 checks it, then counts it", 0, ItemPart::CheckBox, {1, 0, 0, 0}, 1},
        {"the box of statement 4 as well", 3, ItemPart::CheckBox, {1, 0, 0, 1}, 2},
        {"the text of the checked statement 4 leaves it checked", 3, ItemPart::Text, {1, 0, 0, 1}, 2},
        {"the box of statement 1 again unchecks it", 0, ItemPart::CheckBox, {0, 0, 0, 1}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        w.clickStatement(step.row, step.part);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(w.form.CheckListBox1.checked(i), step.checks[static_cast<std::size_t>(i)])
                << "statement " << i + 1;
            // The widget is compared with the control, not with the table, so a failure here alone
            // means the two sides have drifted apart.
            EXPECT_EQ(w.list()->item(i)->checkState() == Qt::Checked, w.form.CheckListBox1.checked(i))
                << "statement " << i + 1;
        }
        // This is where the order of toggle and click shows: a count taken before the toggle would
        // still read 0 after the second step, where 1 is expected.
        EXPECT_EQ(countShown(), count(step.count));
        // A question's mark is its own number, stored at that index. It is expected from the first
        // step on, when nothing is checked yet.
        EXPECT_EQ(w.form.session.AnsweredMarks[23], 23);
        EXPECT_EQ(w.form.CheckListBox1.itemIndex(), step.row);
        EXPECT_EQ(w.list()->currentRow(), step.row);
        EXPECT_EQ(focused(), &w.form.CheckListBox1);
        EXPECT_TRUE(w.focusAgrees());
    }
}

TEST_F(CheckList, SpaceTogglesAndIsCountedAtOnceAndTheMovingKeysGoByTheListsRuleAndRaiseTheClick)
{
    w.startTest();
    w.clickQuestion(28);  // 20 statements, some 10 in view
    // A click on the text selects row 0 without checking it, so the first Space has a row to act
    // on and the count starts from 0.
    w.clickStatement(0, ItemPart::Text);
    ASSERT_EQ(countShown(), count(0));
    const int last = w.list()->count() - 1;
    ASSERT_EQ(last, 19);

    // Each key acts on the row the step before left selected. The paging steps show the limits:
    // from row 1 a page of ten leads to 11, the next would be 21 and stops at 19, and PageUp from
    // there lands on 9.
    const struct Step {
        const char* name;
        Qt::Key key;
        int row;
        // The complete set of checked rows in rising order, as the loop below collects them, so a
        // stray check anywhere in the twenty rows fails the step.
        std::vector<int> checked;
        int count;
    } steps[] = {
        {"Space checks the selected statement, and the count line shows it", Qt::Key_Space, 0, {0}, 1},
        {"Down moves on", Qt::Key_Down, 1, {0}, 1},
        {"Space checks the next one", Qt::Key_Space, 1, {0, 1}, 2},
        {"End goes to the last", Qt::Key_End, last, {0, 1}, 2},
        {"Up moves back", Qt::Key_Up, last - 1, {0, 1}, 2},
        {"Home goes to the first", Qt::Key_Home, 0, {0, 1}, 2},
        {"Space unchecks it, and the count line shows it", Qt::Key_Space, 0, {1}, 1},
        {"Up at the top stays where it is", Qt::Key_Up, 0, {1}, 1},
        {"Down moves on again", Qt::Key_Down, 1, {1}, 1},
        {"Right moves on like Down", Qt::Key_Right, 2, {1}, 1},
        {"Left moves back like Up", Qt::Key_Left, 1, {1}, 1},
        // The list's rows by its height (165 / 15): a page is ten rows on.
        {"PageDown goes a page on", Qt::Key_PageDown, 11, {1}, 1},
        {"PageDown stops at the last", Qt::Key_PageDown, last, {1}, 1},
        {"PageUp a page back", Qt::Key_PageUp, last - 10, {1}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        w.key(step.key);
        std::vector<int> checked;
        for (int i = 0; i <= last; ++i) {
            EXPECT_EQ(w.list()->item(i)->checkState() == Qt::Checked, w.form.CheckListBox1.checked(i));
            if (w.form.CheckListBox1.checked(i))
                checked.push_back(i);
        }
        EXPECT_EQ(checked, step.checked);
        EXPECT_EQ(w.form.CheckListBox1.itemIndex(), step.row);
        EXPECT_EQ(w.list()->currentRow(), step.row);
        EXPECT_EQ(countShown(), count(step.count));
        // The selected statement is scrolled into view.
        const QRect row = w.statementRect(step.row);
        // The rectangle is measured against the viewport: a negative top would mean the row is
        // partly above it. QRect::bottom() is the last row of pixels inside on both sides of the
        // next check, hence "less or equal".
        EXPECT_GE(row.top(), 0);
        EXPECT_LE(row.bottom(), w.list()->viewport()->rect().bottom());
        EXPECT_EQ(focused(), &w.form.CheckListBox1);
        EXPECT_TRUE(w.focusAgrees());
    }

    // A typed letter goes to the first statement it begins.
    w.key(Qt::Key_Space);
    // The table ended on row 9 with only row 1 checked, so this Space checks row 9 and makes the
    // count 2.
    ASSERT_EQ(countShown(), count(2));
    // The selection stands on row 9 and the expected match is row 8, above it, so the search may
    // not be limited to the rows that follow. Typing moves the selection only; the count stays at
    // 2.
    w.type("Д");
    EXPECT_EQ(w.form.CheckListBox1.itemIndex(), 8);
    EXPECT_EQ(w.list()->currentRow(), 8);
    EXPECT_EQ(countShown(), count(2));
}

// ---- Keys of the options

using OptionKeys = View;

TEST_F(OptionKeys, AltAndALetterChoosesThatOptionAndMarksTheQuestion)
{
    w.startTest();
    // Neighbouring rows ask for different options. Otherwise the wait below could be satisfied at
    // once by the choice left from the row before.
    const struct Row {
        const char* name;
        Qt::Key key;
        int option;
    } rows[] = {
        {"Alt+B", Qt::Key_B, 1},
        {"Alt+D", Qt::Key_D, 3},
        {"Alt+A", Qt::Key_A, 0},
        {"Alt+C", Qt::Key_C, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w.key(row.key, Qt::AltModifier);
        // The option clicks itself a moment after the key, as a mnemonic does.
        EXPECT_TRUE(eventually([&] { return w.form.RadioGroup1.itemIndex() == row.option; }))
            << "chosen: " << w.form.RadioGroup1.itemIndex();
        EXPECT_TRUE(w.options().at(static_cast<std::size_t>(row.option))->isChecked());
        // Slot 1 is the mark of question 1. Slot 0 reads 0 on the registration screen and has to
        // stay at 1 here through all four rows, although the choice changes each time.
        EXPECT_EQ(w.form.session.AnsweredMarks[1], 1);
        EXPECT_EQ(w.form.session.AnsweredMarks[0], 1);
        // The two notions of focus differ: for the form the group is the focused control, for Qt
        // it is the single radio button inside it.
        EXPECT_EQ(focused(), &w.form.RadioGroup1);
        EXPECT_EQ(QApplication::focusWidget(), w.options().at(static_cast<std::size_t>(row.option)));
    }
}

TEST_F(OptionKeys, OnTheRegistrationScreenAnAltKeyChoosesNothingAndTypesNothing)
{
    // The options of question 1 are there, hidden with their group.
    w.type("Ива");
    // One key that is an option's letter and one that is not; neither may reach the hidden options
    // or end up as text in the field.
    for (Qt::Key key : {Qt::Key_B, Qt::Key_1}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        w.key(key, Qt::AltModifier);
        // A fixed wait, because the test is that nothing happens. Polling with eventually() would
        // succeed at once, the index being -1 already.
        QTest::qWait(300);  // longer than a mnemonic's delayed click
        EXPECT_EQ(w.form.RadioGroup1.itemIndex(), -1);
        EXPECT_EQ(w.form.session.AnsweredMarks[0], 0);
        EXPECT_EQ(focused(), &w.form.Fam);
        EXPECT_TRUE(w.focusAgrees());
        EXPECT_EQ(w.form.Fam.text(), "Ива");
    }
    // The typing goes on where it was.
    w.type("н");
    // One letter added to "Ива" shows that the cursor and the focus survived both Alt keys.
    EXPECT_EQ(w.form.Fam.text(), "Иван");
}

TEST_F(OptionKeys, AfterAQuestionChangeTheKeyboardStillReachesTheOptions)
{
    w.startTest();
    // In the last row question 4 is already on the screen, with its first option chosen and
    // focused by the row before. Clicking its button must still bring the focus back to the group.
    const struct Row {
        const char* name;
        int from;
        int to;
    } rows[] = {
        {"from a single-choice question", 2, 3},
        {"from a list question", 23, 4},
        {"from the same question's button again", 4, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w.clickQuestion(row.from);
        w.clickQuestion(row.to);
        ASSERT_EQ(focused(), &w.form.RadioGroup1);
        // The options were made anew for the question, none chosen: the group has the focus,
        // and Space chooses the first option, as on that option.
        EXPECT_EQ(QApplication::focusWidget(), w.widget(w.form.RadioGroup1));
        w.key(Qt::Key_Space);
        // The options are asked for again after each question change and not kept in a variable,
        // since the buttons of the former question have been replaced.
        EXPECT_EQ(QApplication::focusWidget(), w.options().front());
        EXPECT_EQ(w.form.RadioGroup1.itemIndex(), 0);
        EXPECT_EQ(w.form.session.AnsweredMarks[row.to], row.to);
    }
}

TEST_F(OptionKeys, ArrowsChooseTheNeighbouringOptionAndWrapRound)
{
    w.startTest();
    // With four options the index runs from 0 to 3. Down from 3 gives 0 and Up from 0 gives 3;
    // with none chosen, Down enters at the first option and Up at the last.
    const struct Row {
        const char* name;
        int before;  // -1: none chosen
        Qt::Key key;
        int after;
    } rows[] = {
        {"Down with none chosen", -1, Qt::Key_Down, 0},
        {"Up with none chosen", -1, Qt::Key_Up, 3},
        {"Down from b", 1, Qt::Key_Down, 2},
        {"Right from b", 1, Qt::Key_Right, 2},
        {"Up from c", 2, Qt::Key_Up, 1},
        {"Left from c", 2, Qt::Key_Left, 1},
        {"Down from d wraps", 3, Qt::Key_Down, 0},
        {"Up from a wraps", 0, Qt::Key_Up, 3},
    };
    // Raised before it is used, so the eight rows take questions 2 to 9. A new row must therefore
    // open a single-choice question too, or the focus check in the loop fails.
    int question = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A question not seen yet, its options fresh, the group focused.
        w.clickQuestion(++question);
        ASSERT_EQ(QApplication::focusWidget(), w.widget(w.form.RadioGroup1));
        // A row with -1 leaves the focus on the group itself; the others first click an option, so
        // that the arrow starts from it.
        if (row.before >= 0)
            w.clickOption(row.before);
        w.key(row.key);
        EXPECT_EQ(w.form.RadioGroup1.itemIndex(), row.after);
        EXPECT_TRUE(w.options().at(static_cast<std::size_t>(row.after))->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), w.options().at(static_cast<std::size_t>(row.after)));
        EXPECT_EQ(w.form.session.AnsweredMarks[question], question);
    }
}

// ---- Tab on the registration screen

TEST(TabOrder, TabCyclesTheFieldsAndTakesDaleeOnlyOnceItIsEnabled)
{
    // Short names so that each row of the table stays on one line.
    constexpr auto none = Qt::NoModifier;
    constexpr auto shift = Qt::ShiftModifier;
    const struct Row {
        const char* name;
        bool namesTyped;  // the three names typed, with Tab between them, leaving the focus in Otch
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The walk starts from Fam in the untyped rows and from Otch in the typed ones. With Dalee
        // disabled there are four stops, so the fourth Tab is back on Fam; with it enabled there
        // are five, and Shift+Tab from Otch goes Ima, Fam, Dalee, gruppa and returns to Otch on
        // the fifth press.
        std::vector<std::string> ring;  // where each press puts the focus
    } rows[] = {
        {"Tab, Dalee disabled", false, Qt::Key_Tab, none, {"Ima", "Otch", "gruppa", "Fam", "Ima"}},
        {"Shift+Tab, Dalee disabled", false, Qt::Key_Tab, shift, {"gruppa", "Otch", "Ima", "Fam", "gruppa"}},
        {"Backtab, Dalee disabled", false, Qt::Key_Backtab, shift, {"gruppa", "Otch"}},
        {"Tab, Dalee enabled", true, Qt::Key_Tab, none, {"gruppa", "Dalee", "Fam", "Ima", "Otch", "gruppa"}},
        {"Shift+Tab, Dalee enabled", true, Qt::Key_Tab, shift, {"Ima", "Fam", "Dalee", "gruppa", "Otch"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Typed names enable Dalee, which would spoil a later row that needs it disabled; so each
        // row gets its own window, and the test uses TEST without the fixture's.
        ViewWindow w;
        ASSERT_TRUE(w.show());
        ASSERT_EQ(w.form.focusedControl(), &w.form.Fam);
        if (row.namesTyped) {
            w.type("Примеров");
            w.key(Qt::Key_Tab);
            w.type("Пример");
            w.key(Qt::Key_Tab);
            w.type("Примерович");
            ASSERT_EQ(w.form.focusedControl(), &w.form.Otch);
            // The three names are enough to enable Dalee: the group has not been typed at this
            // point.
            ASSERT_TRUE(w.form.Dalee.enabled());
        }
        for (std::size_t i = 0; i < row.ring.size(); ++i) {
            w.key(row.key, row.modifiers);
            const ui::Control* now = w.form.focusedControl();
            // With nothing focused the comparison is made with "none", so a lost focus is reported
            // as a failed press and does not end in a null dereference.
            EXPECT_EQ(now ? now->name() : "none", row.ring[i]) << "press " << i + 1;
            EXPECT_TRUE(w.focusAgrees()) << "press " << i + 1;
        }
    }
}

// ---- Question buttons

using QuestionButtons = View;

TEST_F(QuestionButtons, APressedButtonClickedAgainStaysPressedAndQtShowsWhatTheControlHolds)
{
    w.startTest();
    // No option or statement is clicked in these steps. A question that was answered and then left
    // is locked, and the return to button 1 at the end would no longer work.
    const struct Step {
        const char* name;
        int click;
        int pressed;
    } steps[] = {
        {"the pressed button 1 again", 1, 1},    {"button 5", 5, 5},
        {"the pressed button 5 again", 5, 5},    {"button 23, a list question", 23, 23},
        {"the pressed button 23 again", 23, 23}, {"back to button 1", 1, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        w.clickQuestion(step.click);
        EXPECT_EQ(w.form.session.CurrentQuestion, step.pressed);
        for (int n = 1; n <= 30; ++n) {
            // Checks all thirty buttons, so it also catches a second button left down. A plain
            // checkable button would come up when clicked again; here the repeated clicks must
            // leave it down.
            EXPECT_EQ(w.form.questionButton(n).down(), n == step.pressed) << "button " << n;
            EXPECT_EQ(w.questionButtonWidget(n)->isChecked(), w.form.questionButton(n).down())
                << "button " << n;
        }
        // Speed buttons never take the focus.
        EXPECT_EQ(qobject_cast<QToolButton*>(QApplication::focusWidget()), nullptr);
        EXPECT_EQ(dynamic_cast<const ui::SpeedButton*>(focused()), nullptr) << focusName();
        EXPECT_TRUE(w.focusAgrees()) << focusName();
    }
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(w.questionButtonWidget(n)->focusPolicy(), Qt::NoFocus) << "button " << n;
}

// ---- Enter, the dialog key

TEST(DialogKeys, PlainEnterPressesTheFocusedButtonAndShiftCtrlOrAltEnterOnlyMoveTheFocus)
{
    using Prepare = std::function<void(ViewWindow&)>;
    // The four fields filled as a student fills them; the focus is in gruppa at step 4.
    const Prepare filled = [](ViewWindow& v) {
        // Enter after each name moves on to the next field, which is why the following name needs
        // no Tab or click.
        for (const char* name : {"Примеров", "Пример", "Примерович"}) {
            v.type(name);
            v.enter();
        }
        v.type("101");
    };
    // Keeps its own copy of the function above, then goes one Tab further: the typed names have
    // enabled Dalee, so it is the stop after gruppa.
    const Prepare tabbedToDalee = [filled](ViewWindow& v) {
        filled(v);
        v.key(Qt::Key_Tab);
    };
    // Without the Enter after the patronymic the step is still 3.
    const Prepare daleeAtStepThree = [](ViewWindow& v) {
        v.type("Примеров");
        v.key(Qt::Key_Tab);
        v.type("Пример");
        v.key(Qt::Key_Tab);
        v.type("Примерович");
        // The first of these two Tabs goes from Otch to gruppa, the second from gruppa to Dalee.
        // The group stays empty.
        v.key(Qt::Key_Tab);
        v.key(Qt::Key_Tab);
    };
    const struct Row {
        const char* name;
        Prepare prepare;
        // Qt has two codes: Key_Return for the main key and Key_Enter for the keypad, whose events
        // also carry KeypadModifier. Both must behave alike, so the table holds each.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool presses;
        // Left empty in the rows that press, where it is not read.
        const char* focusAfter;  // when it does not press
    } rows[] = {
        {"Enter after the group", filled, Qt::Key_Return, Qt::NoModifier, true, ""},
        {"keypad Enter after the group", filled, Qt::Key_Enter, Qt::KeypadModifier, true, ""},
        {"Enter on Dalee reached by Tab", tabbedToDalee, Qt::Key_Return, Qt::NoModifier, true, ""},
        {"keypad Enter on Dalee", tabbedToDalee, Qt::Key_Enter, Qt::KeypadModifier, true, ""},
        {"Shift+Enter after the group", filled, Qt::Key_Return, Qt::ShiftModifier, false, "Dalee"},
        {"Shift+keypad Enter after the group", filled, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier,
         false, "Dalee"},
        {"Ctrl+Enter on Dalee", tabbedToDalee, Qt::Key_Return, Qt::ControlModifier, false, "Dalee"},
        {"Alt+Enter on Dalee", tabbedToDalee, Qt::Key_Return, Qt::AltModifier, false, "Dalee"},
        {"Enter on Dalee at step 3 goes to the group first", daleeAtStepThree, Qt::Key_Return, Qt::NoModifier,
         false, "gruppa"},
        {"Shift+Enter on Dalee at step 3 as well", daleeAtStepThree, Qt::Key_Return, Qt::ShiftModifier, false,
         "gruppa"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A press leaves the registration screen, so a window cannot serve two rows.
        ViewWindow v;
        ASSERT_TRUE(v.show());
        row.prepare(v);
        ASSERT_TRUE(v.form.Dalee.enabled());
        ASSERT_TRUE(v.focusAgrees());

        v.key(row.key, row.modifiers);
        // Rezult belongs to the test screen, so its being visible is the sign that Dalee was
        // pressed.
        const bool pressed = v.form.Rezult.visible();
        EXPECT_EQ(pressed, row.presses);
        if (!row.presses) {
            const ui::Control* now = v.form.focusedControl();
            EXPECT_EQ(now ? now->name() : "none", row.focusAfter);
            EXPECT_TRUE(v.focusAgrees());
            // Dalee still on the screen shows that the key moved the focus at most and did not
            // start the test.
            EXPECT_TRUE(v.widget(v.form.Dalee)->isVisible());
            // The student goes on: the next plain Enter focuses Dalee if need be, and presses it.
            v.enter();
            // A single plain Enter has to do, even in the step 3 rows, where the focus is on
            // gruppa and the group is still empty.
            EXPECT_TRUE(v.form.Rezult.visible());
        }
        // The test screen, question 1 on it.
        EXPECT_TRUE(v.widget(v.form.Rezult)->isVisible());
        EXPECT_FALSE(v.widget(v.form.Dalee)->isVisible());
        EXPECT_FALSE(v.widget(v.form.Fam)->isVisible());
        EXPECT_EQ(qobject_cast<QTextEdit*>(v.widget(v.form.Rezult))->toPlainText().toStdString(),
                  studtest::content::QuestionBank::lookup(1)->Prompt);
        // From here on the rows that pressed at once and those that took a second Enter must have
        // arrived at the same screen.
        EXPECT_EQ(v.options().size(), 4u);
        EXPECT_TRUE(v.questionButtonWidget(1)->isChecked());
        EXPECT_TRUE(v.focusAgrees());
        EXPECT_TRUE(v.errors.empty());
    }
}

// ---- Sideways scrolling of the statements

using StatementScrolling = View;

TEST_F(StatementScrolling, TheListScrollsOnlyUpAndDownAndOnlyWhereItsRowsAreTallerThanTheBox)
{
    w.startTest();
    const struct Row {
        const char* name;
        int question;
        bool scrolls;  // the rows, wrapped, are taller than the box
    } rows[] = {
        {"question 28, twenty statements", 28, true}, {"question 23, six short ones", 23, false},
        {"question 19, long ones", 19, false},        {"question 26, seven short ones", 26, false},
        {"question 29, long ones", 29, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w.clickQuestion(row.question);
        QListWidget* list = w.list();
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_TRUE(eventually([&] { return list->visualItemRect(list->item(0)).isValid(); }));
        // The height of all rows as laid out, wrapping included. Compared with the viewport it
        // confirms the table's own claim about the question before the bar is judged by it, and a
        // failure prints the sum.
        int total = 0;
        for (int i = 0; i < list->count(); ++i)
            total += list->visualItemRect(list->item(i)).height();
        EXPECT_EQ(total > list->viewport()->height(), row.scrolls) << total;
        // Polled, since the bar may appear or go only after the rows have been laid out.
        EXPECT_TRUE(eventually([&] { return bar->isVisible() == row.scrolls; }));
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // The last statement is reached with the bar's arrow, and a click on it lands there.
        const int last = list->count() - 1;
        w.clickStatement(last, ItemPart::CheckBox);
        EXPECT_TRUE(w.form.CheckListBox1.checked(last));
        // Reaching the last statement must have moved the bar where the rows overflow; where they
        // fit, the value stays 0.
        EXPECT_EQ(bar->value() > 0, row.scrolls);
        EXPECT_LE(w.statementRect(last).bottom(), list->viewport()->rect().bottom());
    }
}

// ---- What the name fields keep

TEST(NameFields, TheWidgetShowsWhatTheFieldKeptOfWhatWasTypedOrPasted)
{
    // An example through the code: "Ивнов" is typed, Home and two Rights put the cursor at 2, and
    // the pasted "а\nб" is cut at the line break to "а". The field then holds "Иванов" with the
    // cursor at 3, just after the new letter.
    const struct Row {
        const char* name;
        QString before;  // typed first
        int homeRights;  // the cursor moved to the start and this far right; -1 stays at the end
        QString typed;   // typed, or pasted when `paste` holds
        bool paste;
        QString after;
        int cursor;
    } rows[] = {
        {"a letter outside Windows-1251 is dropped", "Ива", -1, "ä", false, "Ива", 3},
        {"so is an emoji", "Ива", -1, "😀", false, "Ива", 3},
        {"Ё, ё and € are kept", "Ива", -1, "Ёё€", false, "ИваЁё€", 6},
        {"a pasted line break cuts the text", "", -1, "Иван\nПетров", true, "Иван", 4},
        {"a pasted CR LF as well", "", -1, "Иван\r\nПетров", true, "Иван", 4},
        {"pasted tabs and letters it cannot hold are dropped", "", -1, "Пё\tтäр", true, "Пётр", 4},
        {"a paste in the middle keeps the tail", "Ивнов", 2, "а\nб", true, "Иванов", 3},
        {"a paste of nothing it keeps leaves the cursor", "Ивнов", 2, "ä😀", true, "Ивнов", 2},
        {"a character typed in the middle lands there", "Ивнов", 2, "а", false, "Иванов", 3},
        {"a long paste is kept whole", "", -1, QString(40000, QLatin1Char('a')), true,
         QString(40000, QLatin1Char('a')), 40000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewWindow v;
        ASSERT_TRUE(v.show());
        ASSERT_EQ(v.form.focusedControl(), &v.form.Fam);
        auto* field = qobject_cast<QLineEdit*>(v.widget(v.form.Fam));
        v.type(row.before);
        if (row.homeRights >= 0) {
            v.key(Qt::Key_Home);
            for (int i = 0; i < row.homeRights; ++i)
                v.key(Qt::Key_Right);
        }
        if (row.paste) {
            // The clipboard is shared by the whole application, so it is set right before the
            // paste in each row that uses it.
            QGuiApplication::clipboard()->setText(row.typed);
            v.key(Qt::Key_V, Qt::ControlModifier);
        } else {
            v.type(row.typed);
        }
        // The control holds UTF-8 and the widget a QString, so the control's text is converted
        // first and both are held to the same expected value.
        EXPECT_EQ(QString::fromStdString(v.form.Fam.text()), row.after);
        // The row with 40000 letters goes beyond QLineEdit's default limit of 32767; it holds only
        // while the field's maximum length is set higher.
        EXPECT_EQ(field->text(), row.after);
        EXPECT_EQ(field->cursorPosition(), row.cursor);
        // The typing reached the field as the user's: its change handler set the step.
        EXPECT_EQ(v.form.session.FocusStep, row.after.isEmpty() ? 0 : 1);
    }
}

// ---- What a screen reader is told

using Accessibility = View;

TEST_F(Accessibility, EveryControlIsNamedAndTheQuestionButtonsTellTheirState)
{
    // The lambda returns nothing, so a failed ASSERT inside leaves only the lambda; the test goes
    // on to the next screen.
    const auto expectNamed = [this](const char* screen) {
        SCOPED_TRACE(screen);
        for (const ui::Control* c : w.form.controls()) {
            QWidget* widget = w.widget(*c);
            ASSERT_NE(widget, nullptr) << c->name();
            // A status line is named by what it says, and says nothing yet.
            if (const auto* label = dynamic_cast<const ui::Label*>(c); label && label->live())
                continue;
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << c->name();
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(face, nullptr) << c->name();
            // Asks the accessibility interface itself, since that is what a screen reader reads,
            // and not just the property on the widget.
            EXPECT_EQ(face->text(QAccessible::Name), widget->accessibleName()) << c->name();
        }
        for (QRadioButton* radio : w.options()) {
            EXPECT_FALSE(radio->accessibleName().isEmpty());
            // An ampersand marks the Alt letter in a button's text. In the accessible name it
            // would be a stray character.
            EXPECT_FALSE(radio->accessibleName().contains('&')) << radio->accessibleName().toStdString();
        }
    };
    expectNamed("registration");
    w.startTest();
    expectNamed("question 1");
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(w.questionButtonWidget(n)->accessibleName(), QString("Задание %1").arg(n));
    EXPECT_EQ(w.options().at(1)->accessibleName().toStdString(), "b) физиология;");

    // Question 1 answered and left for question 2: 1 is locked, 2 is pressed.
    w.clickOption(2);
    // The option has to be chosen before this click: it is the answer that makes question 1 lock
    // when it is left.
    w.clickQuestion(2);
    expectNamed("question 2");
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE(n);
        const QAccessible::State state =
            QAccessible::queryAccessibleInterface(w.questionButtonWidget(n))->state();
        EXPECT_TRUE(state.checkable);
        // The state's members are bit fields, converted to bool here to be compared with the
        // condition.
        EXPECT_EQ(bool(state.checked), n == 2);
        EXPECT_EQ(bool(state.disabled), n == 1);
    }
    w.clickQuestion(23);
    expectNamed("question 23");
}

// ---- Colours and room for the texts

// The colour a widget's surface is painted in: its own when it fills its background,
// else that of what lies beneath.
QColor surface(const QWidget* widget, QPalette::ColorGroup group)
{
    // Climbs from the widget to its parents. A window ends the climb even without
    // autoFillBackground, because a top-level widget paints its background anyway.
    for (; widget; widget = widget->parentWidget())
        if (widget->autoFillBackground() || widget->isWindow())
            return widget->palette().color(group, widget->backgroundRole());
    // Reached only when the chain ends without a match, or for a null widget. The colour returned
    // is invalid, which the contrast test rejects before it computes a ratio.
    return {};
}

// The background the text of `widget` stands on.
QColor textBackground(const QWidget* widget, QPalette::ColorGroup group)
{
    // A framed edit paints its own Base behind the text. One without a frame goes on to surface(),
    // which finds what lies beneath.
    if (auto* edit = qobject_cast<const QLineEdit*>(widget); edit && edit->hasFrame())
        return edit->palette().color(group, QPalette::Base);
    // In a scroll area the text is drawn on the viewport, so its palette and role count, not those
    // of the area around it.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
        area && area->viewport()->autoFillBackground())
        return area->viewport()->palette().color(group, area->viewport()->backgroundRole());
    return surface(widget, group);
}

// One text with the two colours to compare; `what` goes into the failure message.
struct TextColour {
    std::string what;
    QColor text;
    QColor background;
};

std::vector<TextColour> textColours(const ViewWindow& w, QPalette::ColorGroup group)
{
    std::vector<TextColour> colours;
    for (const ui::Control* c : w.form.controls()) {
        const QWidget* widget = w.widget(*c);
        // Hidden and disabled widgets are left out, so the result depends on the screen shown at
        // the time of the call.
        if (!widget->isVisible() || !widget->isEnabled())
            continue;
        const QPalette& p = widget->palette();
        const QColor behind = textBackground(widget, group);
        // The branches follow the palette role each kind of widget draws its text with: WindowText
        // for labels and group titles, Text for edits, ButtonText on Button for buttons.
        if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QGroupBox*>(widget))
            colours.push_back({c->name(), p.color(group, QPalette::WindowText), behind});
        else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget))
            colours.push_back({c->name(), p.color(group, QPalette::Text), behind});
        else if (qobject_cast<const QAbstractButton*>(widget))
            colours.push_back(
                {c->name(), p.color(group, QPalette::ButtonText), p.color(group, QPalette::Button)});
        else if (auto* list = qobject_cast<const QListWidget*>(widget)) {
            // A list gives several pairs: its normal rows, the selected row, and the items that
            // carry a colour of their own. Items without one use the list's Text, which is already
            // recorded here.
            colours.push_back({c->name(), p.color(group, QPalette::Text), behind});
            colours.push_back({c->name() + " selected", p.color(group, QPalette::HighlightedText),
                               p.color(group, QPalette::Highlight)});
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::ForegroundRole).isValid())
                    colours.push_back({c->name() + " item", list->item(i)->foreground().color(), behind});
        }
        // Not part of the chain above: a group box has had its title recorded there and still has
        // its options to add.
        if (auto* box = qobject_cast<const QGroupBox*>(widget))
            for (const QRadioButton* radio : box->findChildren<QRadioButton*>())
                colours.push_back({c->name() + " option " + radio->text().toStdString(),
                                   radio->palette().color(group, QPalette::WindowText),
                                   textBackground(radio, group)});
    }
    return colours;
}

using Look = View;

TEST_F(Look, EveryTextStandsOutFromWhatItIsDrawnOn)
{
    // Run in this order, each going on from the screen before: the first leaves the registration
    // screen as it is, and the third needs the test started by the second.
    const std::function<void()> screens[] = {
        [] {},
        [this] { w.startTest(); },
        [this] {
            w.clickQuestion(28);
            w.clickStatement(2, ItemPart::CheckBox);  // selected and checked
            // Moves the selection on to row 3, so the list now has a row that is checked but not
            // selected and one that is selected but not checked.
            w.clickStatement(3, ItemPart::Text);
        },
    };
    for (const auto& show : screens) {
        show();
        // Both groups are read straight from the palettes, so the window need not lose the focus
        // to have its inactive colours checked.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            std::vector<TextColour> colours = textColours(w, group);
            // Without this an empty result would pass, the loop below having nothing to check.
            ASSERT_FALSE(colours.empty());
            for (const TextColour& c : colours) {
                SCOPED_TRACE(c.what + (group == QPalette::Active ? " (active)" : " (inactive)"));
                ASSERT_TRUE(c.text.isValid() && c.background.isValid());
                EXPECT_GE(studtest::ui::qt::contrastRatio(c.text, c.background), 4.5)
                    << c.text.name().toStdString() << " on " << c.background.name().toStdString();
            }
        }
    }
}

TEST_F(Look, NoTextIsCutAndEveryPromptStandsAboveTheOptions)
{
    EXPECT_EQ(studtest::testing::cutTexts(w), std::vector<std::string>{});
    w.startTest();
    EXPECT_EQ(studtest::testing::cutTexts(w), std::vector<std::string>{});

    auto* prompt = qobject_cast<QTextEdit*>(w.widget(w.form.Rezult));
    // y() is relative to the parent, while the sum it is compared with below is in the coordinates
    // of w.view; the two match as long as the parent's origin is that of the view.
    const int optionsTop = w.widget(w.form.RadioGroup1)->y();
    for (int q = 1; q <= 30; ++q) {
        SCOPED_TRACE(q);
        w.clickQuestion(q);
        QTest::qWait(20);  // the list lays its rows out a moment later
        EXPECT_EQ(studtest::testing::cutTexts(w), std::vector<std::string>{});
        // The options' frame covers the box from its top: the last line's letters must stand above it.
        const QTextBlock block = prompt->document()->lastBlock();
        QTextLayout* layout = block.layout();
        // An unlaid block would have no lines, and the next step would ask for line -1.
        ASSERT_GT(layout->lineCount(), 0);
        const QTextLine line = layout->lineAt(layout->lineCount() - 1);
        const double baseline = layout->position().y() + line.y() + line.ascent();
        // Adds the prompt's place in the view and the viewport's offset inside the prompt. No
        // scroll offset is added, so this takes the prompt to be scrolled to its top.
        EXPECT_LE(prompt->mapTo(&w.view, QPoint(0, 0)).y() + prompt->viewport()->y() + baseline, optionsTop);
    }
}

// Qt's own drawing of a statement row: the style lays out and draws the text itself, and the
// check box is drawn again light, as the window does.
class StyleDrawnRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // As wide as the viewport, and as tall as the style's wrapping of the statement at that width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A copy, because the option passed in is const. The style wraps to the width of the
        // rectangle it is given, and without WrapText it would measure the statement as a single
        // line.
        QStyleOptionViewItem wrapped = option;
        wrapped.rect = QRect(0, 0, width, height);
        wrapped.features |= QStyleOptionViewItem::WrapText;
        // `height` is the least a row may have: with 15, a text measured at 13 still gets 15,
        // while one wrapped to 30 gets 30.
        return {width, std::max(height, QStyledItemDelegate::sizeHint(wrapped, index).height())};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem item = option;
        // The option passed to paint() does not yet carry the item's own data; this fills in the
        // text and the check state that the steps below rely on.
        initStyleOption(&item, index);
        QStyle* style = item.widget->style();
        // A second copy, so that the changes for the check box leave `item` as the style needs it
        // to work out the box's place.
        QStyleOptionViewItem check = item;
        check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, item.widget);
        check.state &= ~QStyle::State_HasFocus;
        // The primitive is drawn by the On and Off flags, not by checkState, so the item's state
        // has to be translated.
        check.state |= item.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        // Fixed colours, painted over the box the base class has just drawn, so it looks the same
        // in a selected row as in the others.
        check.palette.setColor(QPalette::Base, Qt::white);
        check.palette.setColor(QPalette::Text, QColor::fromRgb(0x000080));
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, item.widget);
    }

    // Both must be set before the delegate is given to a list, since sizeHint() reads them; at 0
    // the text would have no width to wrap to.
    int width = 0;
    int height = 0;
};

TEST_F(Look, EveryStatementListLooksAsTheStyleDrawsIt)
{
    w.startTest();
    for (const auto& entry : studtest::content::QuestionBank::entries()) {
        if (entry.Kind != studtest::content::QuestionKind::MultipleChoice)
            continue;
        SCOPED_TRACE(entry.Number);
        w.clickQuestion(entry.Number);
        // Together the two clicks put three kinds of row in one picture: untouched, checked, and
        // selected with the focus.
        w.clickStatement(1, ItemPart::CheckBox);  // checked
        w.clickStatement(2, ItemPart::Text);      // selected, with the focus
        QListWidget* list = w.list();
        // Kept so that it can be put back: a view does not own its delegate, so replacing it does
        // not delete it.
        QAbstractItemDelegate* own = list->itemDelegate();
        const int rows = list->count();
        ASSERT_GT(rows, 2);
        // Taken before the delegate is exchanged, together with the scroll range, so both describe
        // the window's own drawing.
        const QImage drawn = list->grab().toImage();
        const int scrollRange = list->verticalScrollBar()->maximum();
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "nothing scrolls sideways";

        StyleDrawnRows style;
        style.width = list->viewport()->width();
        style.height = w.form.CheckListBox1.rowHeight();
        // The list now points to a local object. Nothing between here and the restoring call may
        // return early, which is why there is no ASSERT in between.
        list->setItemDelegate(&style);
        QApplication::processEvents();  // the new rows' sizes laid out
        const QImage expected = list->grab().toImage();
        const int expectedRange = list->verticalScrollBar()->maximum();
        // Must come before `style` goes out of scope at the end of the pass; it also lets the next
        // question be drawn by the window's own delegate.
        list->setItemDelegate(own);
        QApplication::processEvents();

        // Equal ranges mean that the rows have the same total height, including those below the
        // visible part, which the pictures do not show.
        EXPECT_EQ(scrollRange, expectedRange);
        // An exact comparison of the images, so a single differing pixel fails. EXPECT_TRUE keeps
        // googletest from trying to print the images themselves.
        EXPECT_TRUE(drawn == expected) << "the list drawn differs from the style's drawing";
    }
}

}  // namespace

// The program has its own main because widgets need a QApplication before the first one is made,
// which googletest's stock main does not provide. The value returned becomes the exit code.
int main(int argc, char** argv)
{
    return studtest::testing::runViewTests(argc, argv);
}
