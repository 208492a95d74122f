#include "Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace studtest::ui::qt {

namespace {

constexpr const char* statusLineProperty = "studtestStatusLine";
constexpr const char* focusInputProperty = "studtestFocusInput";
qulonglong userInputs = 0;

class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<const QLabel*>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

constexpr const char* wholeLineProperty = "studtestWholeLine";

// A read-only line edit as Qt's own tells it, but with one attribute run over all its text.
class WholeLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit WholeLineAccessible(QLineEdit* line) : QAccessibleWidget(line, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return line()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = line()->isReadOnly();
        state.editable = !line()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        if (offset < 0 || offset > *endOffset)
            *startOffset = *endOffset = offset;
        return {};
    }

    QString text(int startOffset, int endOffset) const override
    {
        return line()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(line()->text().size()); }
    int cursorPosition() const override { return line()->cursorPosition(); }
    void setCursorPosition(int position) override { line()->setCursorPosition(position); }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && line()->hasSelectedText()) {
            *startOffset = line()->selectionStart();
            *endOffset = *startOffset + line()->selectionLength();
        }
    }
    int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            line()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            line()->setSelection(startOffset, endOffset - startOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QFontMetrics metrics = line()->fontMetrics();
        const QString text = line()->text();
        const int x = metrics.horizontalAdvance(text.left(offset));
        const int width = offset < text.size() ? metrics.horizontalAdvance(text.at(offset)) : 0;
        const QRect contents = line()->contentsRect();
        return {line()->mapToGlobal(QPoint(contents.left() + x, contents.top())),
                QSize(width, contents.height())};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return line()->cursorPositionAt(line()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int /*endIndex*/) override
    {
        line()->setCursorPosition(startIndex);
    }

private:
    QLineEdit* line() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* statusLineFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("QLabel") && object && object->property(statusLineProperty).toBool())
        return new StatusLineAccessible(static_cast<QLabel*>(object));
    if (key == QLatin1String("QLineEdit") && object && object->property(wholeLineProperty).toBool())
        return new WholeLineAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(statusLineFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

void makeStatusLine(QLabel* label)
{
    installFactory();
    label->setProperty(statusLineProperty, true);
}

void makeWholeLine(QLineEdit* line)
{
    installFactory();
    line->setProperty(wholeLineProperty, true);
    // Qt may have made the line's interface while it was built, before the factory could know.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(line);
    if (made && !dynamic_cast<WholeLineAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(line);
    }
}

void announce(QLabel* label)
{
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void speak(QWidget* window, const QString& text)
{
    if (!window || !QAccessible::isActive())
        return;
    static constexpr const char* spokenLine = "studtestSpokenLine";
    auto* line = window->findChild<QLabel*>(QLatin1String(spokenLine), Qt::FindDirectChildrenOnly);
    if (!line) {
        line = new QLabel(window);
        line->setObjectName(QLatin1String(spokenLine));
        makeStatusLine(line);
        // A point beneath every other widget: shown to the accessibility bus, not to the eye.
        line->setGeometry(0, 0, 1, 1);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, Qt::transparent);
        line->setPalette(palette);
        line->lower();
        line->show();
    }
    // The screen reader reads the line when it comes to the event, after this turn of the
    // event loop: of two texts spoken in one turn (a check mark, then the count it makes) it
    // would find the last alone. They are spoken as one.
    static constexpr const char* spokenThisTurn = "studtestSpokenThisTurn";
    if (line->property(spokenThisTurn).toBool() && !line->text().isEmpty()) {
        const QString before = line->text();
        line->setText(before + (before.back().isPunct() ? QStringLiteral(" ") : QStringLiteral(". ")) + text);
    } else {
        line->setText(text);
        line->setProperty(spokenThisTurn, true);
        QTimer::singleShot(0, line, [line] { line->setProperty(spokenThisTurn, false); });
    }
    announce(line);
}

}  // namespace studtest::ui::qt

namespace studtest::ui::qt {

void countUserInput()
{
    ++userInputs;
}

void noteFocusIn(QWidget* widget)
{
    widget->setProperty(focusInputProperty, userInputs);
}

bool focusCameWithLatestInput(const QWidget* widget)
{
    const QVariant input = widget->property(focusInputProperty);
    return input.isValid() && input.toULongLong() == userInputs;
}

}  // namespace studtest::ui::qt
