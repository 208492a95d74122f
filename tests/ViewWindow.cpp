#include "ViewWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QtMath>
#include <algorithm>

#include "ReportFiles.h"
#include "TestScreenFixture.h"

namespace studtest::testing {

int runViewTests(int argc, char** argv)
{
    // Discovery by ctest runs the program without a display. Windows' own platform, though, on
    // Windows: there the offscreen one finds none of the system's fonts.
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication qtApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

int runViewTestsOnScreen(int argc, char** argv, QSize pixels)
{
#ifdef Q_OS_WIN
    // Windows' own platform shows the screen it is given.
    Q_UNUSED(pixels);
    return runViewTests(argc, argv);
#else
    const QString config = QDir::temp().filePath(
        QStringLiteral("studtest-screen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(pixels.width())
                   .arg(pixels.height())
                   .toUtf8());
    file.close();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    const int result = runViewTests(argc, argv);
    QFile::remove(config);
    return result;
#endif
}

ViewWindow::ViewWindow(ErrorDisplay display)
    : program_(display == ErrorDisplay::MessageBox
                   ? ui::Application::ErrorDisplay{}
                   : [this](const std::string& title, const std::string& text) {
                         errors.push_back({title, text});
                     })
{
}

bool ViewWindow::show()
{
    program_.show();
    return QTest::qWaitForWindowActive(&view);
}

QWidget* ViewWindow::widget(const ui::Control& control) const
{
    return view.widgetFor(control);
}

QListWidget* ViewWindow::list() const
{
    return qobject_cast<QListWidget*>(widget(form.CheckListBox1));
}

QToolButton* ViewWindow::questionButtonWidget(int number) const
{
    return qobject_cast<QToolButton*>(widget(form.questionButton(number)));
}

std::vector<QRadioButton*> ViewWindow::options() const
{
    std::vector<QRadioButton*> radios;
    for (QRadioButton* radio : widget(form.RadioGroup1)->findChildren<QRadioButton*>())
        if (radio->isVisible())
            radios.push_back(radio);
    std::sort(radios.begin(), radios.end(),
              [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return radios;
}

void ViewWindow::click(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void ViewWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

void ViewWindow::type(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString character = text.mid(i, 1);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            character = text.mid(i++, 2);
        // A letter's key is its capital, as a keyboard layout reports it.
        const QChar first = character[0];
        const int code = character.size() == 1 && first.isLetterOrNumber() ? first.toUpper().unicode() : 0;
        QTest::sendKeyEvent(QTest::Click, static_cast<QWindow*>(nullptr),
                            code ? static_cast<Qt::Key>(code) : Qt::Key_unknown, character, Qt::NoModifier);
    }
}

void ViewWindow::registerStudent(const QString& surname, const QString& name, const QString& patronymic,
                                 const QString& group)
{
    for (const QString& text : {surname, name, patronymic, group}) {
        type(text);
        enter();
    }
}

void ViewWindow::answerTheExample() const
{
    for (int q = 1; q <= content::QuestionBank::questionCount; ++q) {
        clickQuestion(q);
        const Answer answer = exampleAnswer(q);
        if (answer.option >= 0)
            clickOption(answer.option);
        for (int p : answer.positions)
            clickStatement(p - 1, ui::ItemPart::CheckBox);
    }
}

void ViewWindow::clickQuestion(int number) const
{
    click(questionButtonWidget(number));
}

void ViewWindow::clickOption(int index) const
{
    QRadioButton* radio = options().at(static_cast<std::size_t>(index));
    QStyleOptionButton option;
    option.initFrom(radio);
    const QRect indicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    click(radio, indicator.center());
}

QRect ViewWindow::statementRect(int row) const
{
    return list()->visualItemRect(list()->item(row));
}

QRect ViewWindow::checkBoxRect(int row) const
{
    QListWidget* w = list();
    QStyleOptionViewItem option;
    option.initFrom(w);
    option.rect = statementRect(row);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = w->item(row)->text();
    option.font = w->font();
    option.fontMetrics = QFontMetrics(w->font());
    return w->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, w);
}

void ViewWindow::scrollToStatement(int row) const
{
    QListWidget* w = list();
    QScrollBar* bar = w->verticalScrollBar();
    // The list lays its items out a moment after they change.
    if (!eventually([&] { return statementRect(row).isValid() && !w->viewport()->rect().isEmpty(); }))
        ADD_FAILURE() << "statement " << row + 1 << " was never laid out";
    const auto below = [&] { return statementRect(row).bottom() > w->viewport()->rect().bottom(); };
    const auto above = [&] { return statementRect(row).top() < 0; };
    for (int tries = 0; tries < 100 && (below() || above()); ++tries) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        const QRect arrow = bar->style()->subControlRect(
            QStyle::CC_ScrollBar, &option,
            below() ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine, bar);
        click(bar, arrow.center());
    }
}

void ViewWindow::clickStatement(int row, ui::ItemPart part) const
{
    scrollToStatement(row);
    const QRect box = checkBoxRect(row);
    const QPoint at =
        part == ui::ItemPart::CheckBox ? box.center() : QPoint(box.right() + 40, box.center().y());
    click(list()->viewport(), at);
}

bool ViewWindow::focusAgrees() const
{
    const ui::Control* focused = form.focusedControl();
    QWidget* focus = QApplication::focusWidget();
    if (!focused)
        return focus == nullptr || focus == &view;
    QWidget* w = widget(*focused);
    return focus && (focus == w || w->isAncestorOf(focus));
}

Wrapped wrappedAt(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    layout.beginLayout();
    Wrapped wrapped;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        wrapped.widest = std::max(wrapped.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    wrapped.lines = layout.lineCount();
    return wrapped;
}

std::vector<std::string> cutTexts(const ViewWindow& window)
{
    std::vector<std::string> cut;
    const auto check = [&cut](const std::string& what, const QString& text, const QFont& font,
                              const QRect& room) {
        const QFontMetrics metrics(font);
        const QSize needed(metrics.horizontalAdvance(text), metrics.height());
        if (needed.width() > room.width() || needed.height() > room.height())
            cut.push_back(what + ": " + std::to_string(needed.width()) + "x" +
                          std::to_string(needed.height()) + " in " + std::to_string(room.width()) + "x" +
                          std::to_string(room.height()));
    };
    for (const ui::Control* control : window.form.controls()) {
        QWidget* w = window.widget(*control);
        if (!w->isVisible())
            continue;
        const std::string name = control->name();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QFontMetrics metrics(label->font());
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect room = label->contentsRect();
            const QRect needed = metrics.boundingRect(room, flags, label->text());
            if (!room.contains(needed))
                cut.push_back(name + ": " + std::to_string(needed.width()) + "x" +
                              std::to_string(needed.height()) + " in " + std::to_string(room.width()) + "x" +
                              std::to_string(room.height()));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            check(name, button->text(), button->font(),
                  button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            check(name, tool->text(), tool->font(),
                  tool->contentsRect().adjusted(frame, frame, -frame, -frame));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->isReadOnly()) {
            // What the program writes there must show whole; a student's own text may scroll.
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth =
                edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
            const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            check(name, edit->text(), edit->font(), contents.adjusted(2, 0, -2, 0));  // the edit's own margin
        } else if (auto* prompt = qobject_cast<QTextEdit*>(w)) {
            // Every line inside the box, and none under a control drawn over it.
            const QWidget* over = window.widget(window.form.RadioGroup1);
            const QRect viewport = prompt->viewport()->rect();
            int number = 0;
            for (QTextBlock block = prompt->document()->begin(); block.isValid(); block = block.next()) {
                const QTextLayout* layout = block.layout();
                for (int i = 0; i < layout->lineCount(); ++i, ++number) {
                    const QRect line =
                        layout->lineAt(i).naturalTextRect().translated(layout->position()).toAlignedRect();
                    const QRect inWindow(prompt->viewport()->mapTo(prompt->window(), line.topLeft()),
                                         line.size());
                    const bool under = over->isVisible() && inWindow.intersects(over->geometry());
                    if (!viewport.contains(line) || under)
                        cut.push_back(
                            name + " line " + std::to_string(number + 1) + ": " +
                            std::to_string(inWindow.left()) + "," + std::to_string(inWindow.top()) + " " +
                            std::to_string(line.width()) + "x" + std::to_string(line.height()) +
                            (under ? " under " + window.form.RadioGroup1.name() : " out of its box"));
                }
            }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            if (list->horizontalScrollBar()->maximum() > 0)
                cut.push_back(name + ": scrolls sideways by " +
                              std::to_string(list->horizontalScrollBar()->maximum()));
            QStyle* style = list->style();
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            const QFontMetrics metrics(list->font());
            for (int row = 0; row < list->count(); ++row) {
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.rect = list->visualItemRect(list->item(row));
                option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
                option.text = list->item(row)->text();
                option.font = list->font();
                option.fontMetrics = metrics;
                const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list)
                                       .adjusted(margin, 0, -margin, 0);
                // Wrapped afresh where the style puts the text, not taken from the list's own lines.
                const Wrapped wrapped = wrappedAt(option.text, list->font(), room.width());
                const QSize needed(qCeil(wrapped.widest), wrapped.lines * metrics.height());
                if (needed.width() > room.width() || needed.height() > option.rect.height() ||
                    option.rect.right() > list->viewport()->rect().right())
                    cut.push_back(name + " statement " + std::to_string(row + 1) + ": " +
                                  std::to_string(needed.width()) + "x" + std::to_string(needed.height()) +
                                  " in " + std::to_string(room.width()) + "x" +
                                  std::to_string(option.rect.height()));
            }
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            check(name + " caption", box->title(), box->font(), box->contentsRect());
            for (QRadioButton* radio : box->findChildren<QRadioButton*>()) {
                QStyleOptionButton option;
                option.initFrom(radio);
                const QRect contents =
                    radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
                QString text = radio->text();
                text.remove('&');
                check(name + " option " + text.toStdString(), text, radio->font(),
                      contents.intersected(radio->rect())
                          .intersected(box->contentsRect().translated(-radio->pos())));
            }
        }
    }
    return cut;
}

}  // namespace studtest::testing
