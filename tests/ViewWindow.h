// The main window in its Qt view, driven only through real Qt input: mouse clicks that
// land wherever the window puts them, and keys through the focus window.
#pragma once

#include <QKeySequence>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "app/Startup.h"

class QListWidget;
class QRadioButton;
class QToolButton;

namespace studtest::testing {

// Waits for what Qt does a moment later (a mnemonic's click, a layout). Qt's QTRY macros
// report to Qt's own test log, which a gtest program never reads.
template <typename Condition> bool eventually(Condition condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// The main of a view test program: a QApplication on the offscreen platform unless a
// platform is named (on Windows, Windows' own: tools/wine-window.sh gives it its screen),
// then every test.
int runViewTests(int argc, char** argv);
// As runViewTests, the offscreen platform given one screen of `pixels`, the screen's own
// (Windows' own platform the screen it is given).
int runViewTestsOnScreen(int argc, char** argv, QSize pixels);

class ViewWindow {
public:
    struct Error {
        std::string title;
        std::string text;
    };
    // Where the application's errors go: into `errors`, or the program's own message box.
    enum class ErrorDisplay { Recorded, MessageBox };

    explicit ViewWindow(ErrorDisplay display = ErrorDisplay::Recorded);
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // Shows the window as the program does; false when it never became active.
    bool show();

    QWidget* widget(const ui::Control& control) const;
    QListWidget* list() const;
    QToolButton* questionButtonWidget(int number) const;
    // The options on screen, top to bottom.
    std::vector<QRadioButton*> options() const;

    // A left click at `at` (the middle when null) of `widget`, delivered through the window.
    static void click(QWidget* widget, QPoint at = {});
    void click(const ui::Control& control) const { click(widget(control)); }
    // A key through the focus window, as the keyboard sends it.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void enter() { key(Qt::Key_Return); }
    // Types `text` one character a key, any script (QTest::keyClicks sends Latin-1 only).
    static void type(const QString& text);

    // Fills the registration screen the way a student does: each text typed into the
    // field that has the focus, Enter after each; the last Enter starts the test.
    void registerStudent(const QString& surname, const QString& name, const QString& patronymic,
                         const QString& group);
    void startTest() { registerStudent("Примеров", "Пример", "Примерович", "101"); }

    // Answers every question of the example student with the mouse, ending on question 30.
    void answerTheExample() const;

    void clickQuestion(int number) const;
    void clickOption(int index) const;
    // Where statement `row` (0-based) is drawn in the list's viewport, and its check box.
    QRect statementRect(int row) const;
    QRect checkBoxRect(int row) const;
    // Scrolls the list with its scroll bar's arrow until the row is wholly in view.
    void scrollToStatement(int row) const;
    // A click on the statement's check box, or on its text past the box.
    void clickStatement(int row, ui::ItemPart part) const;

    // Whether Qt's focus widget is the widget of the control the form has focused.
    bool focusAgrees() const;

    std::vector<Error> errors;

private:
    app::ProgramWindow program_;  // made as the program makes it

public:
    ui::Application& application = program_.application;
    app::TForm1& form = program_.Form1;
    ui::qt::FormView& view = program_.view;
};

// A text wrapped at word boundaries to `width` in `font`, afresh, as the style would: its
// widest line and how many lines it takes.
struct Wrapped {
    qreal widest = 0;
    int lines = 0;
};
Wrapped wrappedAt(const QString& text, const QFont& font, int width);

// Whether `widget` shows all of its text: each label, button and option is measured
// with its own font against the place its style draws the text in; each line of the prompt
// must lie in its box and clear of the options' frame, each statement wrap whole in its row
// with nothing to scroll sideways. Returns what is cut.
std::vector<std::string> cutTexts(const ViewWindow& window);

}  // namespace studtest::testing
