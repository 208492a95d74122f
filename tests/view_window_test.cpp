#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "ViewWindow.h"

namespace {

namespace ui = studtest::ui;
using studtest::testing::eventually;
using studtest::testing::ScratchDirectory;
using studtest::testing::ViewWindow;

std::string focusName(const ViewWindow& w)
{
    const ui::Control* c = w.form.focusedControl();
    return c ? c->name() : "none";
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
    EXPECT_EQ(v.frameGeometry().center(), v.screen()->availableGeometry().center());
}

// Regression: the client area was centred, so the whole window with its title bar sat 10
// pixels low. Where the desktop draws a frame, the window is centred as it is drawn.
TEST(OnADesktop, TheWholeWindowWithItsFrameIsCentred)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("windows"))
        GTEST_SKIP() << "needs Windows or an X desktop with a window manager: tests/on_desktop.sh";
    ViewWindow w;
    // Shown as the program shows it; whether the window manager also activates it at once
    // (a busy one may not) is no matter here.
    w.view.showCentered();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.view));
    const QWidget& v = w.view;
    // A busy machine may take its time to frame the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.frameGeometry().top() < v.geometry().top(); }, 20000))
        << "the window manager drew no title bar";
    const QPoint middle = v.screen()->availableGeometry().center();
    EXPECT_TRUE(eventually([&] { return (v.frameGeometry().center() - middle).manhattanLength() <= 1; }))
        << "frame centre " << v.frameGeometry().center().x() << "," << v.frameGeometry().center().y()
        << ", screen centre " << middle.x() << "," << middle.y();
    EXPECT_EQ(v.size(), QSize(758, 376));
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
            w.answerTheExample();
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
    EXPECT_FALSE(w.form.questionButton(1).enabled());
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
    // The options hold the focus with none chosen, so Tab would pass them by: the first tab
    // stop is the question's text.
    w.startTest();
    ASSERT_EQ(focusName(w), "RadioGroup1");

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.view));
    QTest::qWait(50);  // a queued focus fix-up would run by now
    EXPECT_EQ(focusName(w), "RadioGroup1");
    EXPECT_TRUE(w.focusAgrees());
}

}  // namespace

namespace {

// Every widget stands where the layout puts its control, in the face and size it names;
// a label may only grow, from the edge its alignment keeps.
void expectWidgetsInPlace(const ViewWindow& w)
{
    const QObjectList& children = w.view.children();
    int lastGraphic = -1;
    int firstWindowed = std::numeric_limits<int>::max();
    int previousWindowed = -1;
    for (const ui::Control* c : w.form.controls()) {
        SCOPED_TRACE(c->name());
        const QWidget* widget = w.widget(*c);
        ASSERT_NE(widget, nullptr);
        const ui::Rect& b = c->bounds();
        const QRect g = widget->geometry();
        if (const auto* label = dynamic_cast<const ui::Label*>(c)) {
            EXPECT_GE(g.width(), b.width);
            EXPECT_GE(g.height(), b.height);
            EXPECT_EQ(g.top(), b.top);
            if (label->alignment() == ui::Label::Alignment::Right)
                EXPECT_EQ(g.left() + g.width(), b.left + b.width);
            else if (label->alignment() == ui::Label::Alignment::Center)
                EXPECT_LE(std::abs(2 * g.left() + g.width() - (2 * b.left + b.width)), 1);
            else
                EXPECT_EQ(g.left(), b.left);
        } else {
            EXPECT_EQ(g, QRect(b.left, b.top, b.width, b.height));
        }
        const QFontInfo font(widget->font());
        EXPECT_EQ(font.family(), "Liberation Sans");
        EXPECT_EQ(font.pixelSize(), c->font().height);
        EXPECT_EQ(font.bold(), c->font().bold);

        // A hidden widget takes its place among the others when it is first shown.
        if (!c->visible())
            continue;
        const int index = static_cast<int>(children.indexOf(const_cast<QWidget*>(widget)));
        if (c->focusable()) {
            EXPECT_GT(index, previousWindowed);
            previousWindowed = index;
            firstWindowed = std::min(firstWindowed, index);
        } else {
            lastGraphic = std::max(lastGraphic, index);
        }
    }
    // Labels and question buttons lie beneath every windowed control.
    EXPECT_LT(lastGraphic, firstWindowed);
}

TEST(Widgets, StandAtTheirControlsPlacesInLiberationSansStackedAsTheLayoutSays)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    expectWidgetsInPlace(w);
}

// The test screen's widgets are made only after the window's first frame, over a window
// that is already shown: each must come out as if it had been there from the start.
TEST(Widgets, MadeAfterTheFirstFrameStandInPlaceShowTheirStateAndKeepFocusAndNames)
{
    // A blinking caret draws its bit of the window again every half flash (265 ms on Windows),
    // which a busy machine's test outlasts; a steady one draws nothing more.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
    const auto restore = qScopeGuard([&] { hints->setCursorFlashTime(flashTime); });
    ViewWindow w;
    struct FirstPaint : QObject {
        int paints = 0;
        bool withTestScreen = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && paints++ == 0)
                withTestScreen = !watched->findChildren<QTextEdit*>().isEmpty();
            return false;
        }
    } firstPaint;
    w.view.installEventFilter(&firstPaint);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(eventually([&] { return firstPaint.paints > 0; }));
    EXPECT_FALSE(firstPaint.withTestScreen);
    const int paintsBefore = firstPaint.paints;
    // Made without anyone asking for them, before the test starts, and without drawing the
    // window again: nothing it shows has changed. The statements' list, which question 1 does
    // not show, waits for the test screen.
    ASSERT_TRUE(eventually([&] { return !w.view.findChildren<QTextEdit*>().isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(firstPaint.paints, paintsBefore);
    EXPECT_TRUE(w.view.findChildren<QListWidget*>().isEmpty());
    w.view.removeEventFilter(&firstPaint);
    // The focus frame still lies above every control that is shown.
    const QObjectList& children = w.view.children();
    const auto frameIndex =
        children.indexOf(const_cast<QWidget*>(static_cast<const QWidget*>(&w.view.focusFrame())));
    for (const ui::Control* c : w.form.controls()) {
        if (c->visible()) {
            EXPECT_LT(children.indexOf(w.widget(*c)), frameIndex) << c->name();
        }
    }
    w.startTest();
    ASSERT_TRUE(eventually([&] { return w.form.Rezult.visible(); }));
    ASSERT_TRUE(eventually([&] { return !w.view.findChildren<QListWidget*>().isEmpty(); }));

    expectWidgetsInPlace(w);
    const auto frameAfter =
        children.indexOf(const_cast<QWidget*>(static_cast<const QWidget*>(&w.view.focusFrame())));
    for (const ui::Control* c : w.form.controls()) {
        if (c->visible()) {
            EXPECT_LT(children.indexOf(w.widget(*c)), frameAfter) << c->name();
        }
    }
    for (const ui::Control* c : w.form.controls()) {
        SCOPED_TRACE(c->name());
        const QWidget* widget = w.widget(*c);
        EXPECT_EQ(widget->isVisible(), c->visible());
        EXPECT_EQ(widget->isEnabled(), c->enabled());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
        ASSERT_NE(face, nullptr);
        // A status line is named by what it says, and says nothing yet.
        if (const auto* label = dynamic_cast<const ui::Label*>(c); label && label->live())
            continue;
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(face->text(QAccessible::Name), widget->accessibleName());
    }
    // Question 1 is on the new widgets: its prompt, its four options, its button pressed.
    const auto* prompt = qobject_cast<const QTextEdit*>(w.widget(w.form.Rezult));
    ASSERT_NE(prompt, nullptr);
    std::string lines;
    for (const std::string& line : w.form.Rezult.lines())
        lines += (lines.empty() ? "" : "\n") + line;
    EXPECT_EQ(prompt->toPlainText().toStdString(), lines);
    ASSERT_EQ(w.options().size(), 4U);
    EXPECT_EQ(w.options().at(1)->text().toStdString(), w.form.RadioGroup1.items()[1]);
    EXPECT_TRUE(w.questionButtonWidget(1)->isChecked());
    EXPECT_TRUE(w.focusAgrees());

    // The new widgets take the user's input: a click on an option, then on question 2.
    w.clickOption(2);
    EXPECT_EQ(w.form.RadioGroup1.itemIndex(), 2);
    EXPECT_TRUE(w.focusAgrees());
    w.clickQuestion(2);
    EXPECT_EQ(w.form.session.CurrentQuestion, 2);
    EXPECT_FALSE(w.questionButtonWidget(1)->isEnabled());
}

// Work that readies a later screen waits for the first frame and the test screen's hidden
// widgets, and runs in the order given, one job a turn of the event loop.
TEST(IdleJobs, WaitForTheFirstFrameAndTheTestScreenAndRunInTurns)
{
    ViewWindow w;
    struct Seen {
        int paints = 0;
        std::vector<std::string> jobs;
        bool testScreenMade = true;
    } seen;
    struct Paints : QObject {
        int* paints;
        explicit Paints(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*paints;
            return false;
        }
    } paints(&seen.paints);
    w.view.installEventFilter(&paints);
    const auto job = [&](std::string name) {
        return [&seen, &w, name] {
            EXPECT_GT(seen.paints, 0) << name;
            seen.testScreenMade = seen.testScreenMade && !w.view.findChildren<QTextEdit*>().isEmpty() &&
                                  !w.view.findChildren<QRadioButton*>().isEmpty();
            seen.jobs.push_back(name);
            // The next one waits for a turn of the loop: the window answers in between.
            if (name == "first")
                QTimer::singleShot(0, &w.view, [&seen] { seen.jobs.push_back("a turn"); });
        };
    };
    w.view.addIdleJob(job("first"));
    w.view.addIdleJob(job("second"));
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(eventually([&] { return seen.jobs.size() == 3; }));
    w.view.removeEventFilter(&paints);
    EXPECT_TRUE(seen.testScreenMade);
    EXPECT_EQ(seen.jobs, (std::vector<std::string>{"first", "a turn", "second"}));
}

// Holding Enter down repeats it, and each repeat counts as a press of its own.
TEST(HeldEnter, RepeatsCountAsPressesAndStartTheTest)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    for (const char* text : {"Примеров", "Пример", "Примерович"}) {
        w.type(QString::fromUtf8(text));
        w.enter();
    }
    ASSERT_EQ(focusName(w), "gruppa");
    ASSERT_EQ(w.form.session.FocusStep, 4);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    EXPECT_FALSE(w.form.Fam.visible());
    EXPECT_TRUE(w.form.RadioGroup1.visible());
    EXPECT_EQ(w.form.session.FocusStep, 5);
    EXPECT_TRUE(w.form.questionButton(1).down());
}

}  // namespace
