#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <string>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "ViewWindow.h"

namespace {

namespace ui = studtest::ui;
using studtest::testing::exampleAnswers;
using studtest::testing::fromEntry;
using studtest::testing::ScratchDirectory;
using studtest::testing::ViewWindow;

std::string focusName(const ViewWindow& w)
{
    const ui::Control* c = w.form.focusedControl();
    return c ? c->name() : "none";
}

// Answers every question of the example with the mouse, ending on question 30.
void answerTheExample(ViewWindow& w)
{
    const auto entries = exampleAnswers();
    for (int q = 1; q <= 30; ++q) {
        w.clickQuestion(q);
        const auto answer = fromEntry(q, entries[static_cast<std::size_t>(q - 1)]);
        if (answer.option >= 0)
            w.clickOption(answer.option);
        for (int p : answer.positions) {
            w.scrollToStatement(p - 1);
            w.clickStatement(p - 1, true);
        }
    }
}

TEST(Window, IsCentredOfFixedSizeWithMinimiseAndCloseButNoMaximise)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    const QWidget& v = w.view;
    EXPECT_EQ(v.windowTitle(), QString::fromUtf8("Тест по дисциплине: \"Зельвантика\". Вариант № 1"));
    EXPECT_EQ(v.size(), QSize(758, 376));
    EXPECT_EQ(v.minimumSize(), QSize(758, 376));
    EXPECT_EQ(v.maximumSize(), QSize(758, 376));
    const Qt::WindowFlags flags = v.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(v.geometry().center(), v.screen()->availableGeometry().center());
}

// Closing asks nothing and writes nothing, whatever the screen; with no window left, the
// application's loop ends, as it does by default.
TEST(Closing, EndsTheRunOnEitherScreenWithoutAPromptOrARecord)
{
    for (const char* screen : {"registration", "test with every question answered"}) {
        SCOPED_TRACE(screen);
        ScratchDirectory dir;
        ViewWindow w;
        ASSERT_TRUE(w.show());
        if (std::string(screen) != "registration") {
            w.startTest();
            answerTheExample(w);
            ASSERT_TRUE(w.form.Dalee.visible());
        }
        EXPECT_TRUE(w.view.close());
        EXPECT_FALSE(w.view.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (const QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
        EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "Reports"));
        EXPECT_TRUE(w.errors.empty());
    }
}

// Regression: an accelerator's choice used to land about 100 ms after the key, so a click
// on another question at once left the question with its earlier answer.
TEST(AcceleratorTooLate, AnAltLetterChoosesBeforeTheNextInputArrives)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    w.startTest();
    w.clickOption(1);
    w.key(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(w.form.RadioGroup1.itemIndex(), 0);
    w.clickQuestion(2);
    EXPECT_EQ(w.form.session.AnswerRecords[1].text(), "a");
    EXPECT_FALSE(w.form.SpeedButton(1).enabled());
}

// Regression: Qt made the first statement current when Tab brought the focus to the list,
// while the list had no selection; Space then toggled nothing, though a row looked current.
TEST(ListFocusedByTab, ShowsNoCurrentStatementUntilOneIsChosen)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    w.startTest();
    w.clickQuestion(23);
    for (int i = 0; i < 6 && w.form.focusedControl() != &w.form.CheckListBox1; ++i)
        w.key(Qt::Key_Tab);
    ASSERT_EQ(focusName(w), "CheckListBox1");
    EXPECT_TRUE(w.focusAgrees());
    EXPECT_EQ(w.form.CheckListBox1.itemIndex(), -1);
    EXPECT_EQ(w.list()->currentRow(), -1);
    w.key(Qt::Key_Space);
    for (int i = 0; i < w.list()->count(); ++i)
        EXPECT_EQ(w.list()->item(i)->checkState(), Qt::Unchecked) << i;
}

// Regression: every activation of the window gave the focus to the first tab stop; only
// the first one does, later ones give back what the form holds.
TEST(ActivationAgain, KeepsTheFocusTheFormHolds)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    w.startTest();  // by Enter: the pressed button is hidden, so nothing has the focus
    ASSERT_EQ(focusName(w), "none");

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.view));
    QTest::qWait(50);  // a queued focus fix-up would run by now
    EXPECT_EQ(focusName(w), "none");
    EXPECT_TRUE(w.focusAgrees());
}

}  // namespace
