#include "Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace studtest::speech {

namespace {

constexpr const char* statusLineProperty = "studtestStatusLine";
constexpr const char* notificationName = "studtestNotification";
constexpr const char* focusInputProperty = "studtestFocusInput";
qulonglong userInputs = 0;

// A status line is a status bar that holds a notification. A screen reader speaks a
// notification when it shows; inside a status bar Orca speaks its text alone, without the
// word for its role ("уведомление") before every note.
QString lineName(const QLabel* label)
{
    const QString name = label->accessibleName();
    return name.isEmpty() ? label->text() : name;
}

class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return lineName(static_cast<const QLabel*>(widget()));
        return QAccessibleWidget::text(t);
    }
};

// The notification draws nothing: it is named by its status line's text.
class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QLabel* notification)
        : QAccessibleWidget(notification, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return lineName(static_cast<const QLabel*>(widget()->parentWidget()));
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
        return new StatusBarAccessible(static_cast<QLabel*>(object));
    if (key == QLatin1String("QLabel") && object && object->objectName() == QLatin1String(notificationName) &&
        object->parent() && object->parent()->property(statusLineProperty).toBool())
        return new NotificationAccessible(static_cast<QLabel*>(object));
    if (key == QLatin1String("QLineEdit") && object && object->property(wholeLineProperty).toBool())
        return new WholeLineAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

// Qt may have made an interface for `object` while it was built, before the factory could know.
template <class Made>
void remakeInterface(QObject* object)
{
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
    if (made && !dynamic_cast<Made*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(object);
    }
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(statusLineFactory);
        return true;
    }();
    (void)installed;
}

// Tells a screen reader of the status line's notification as the line shows or takes a new
// text. From a window that is not active (a message box over it) the notice waits until the
// window is active again, and comes after the focus the window comes back with: told at once,
// it would come before the window and its focus, and be heard out of its place.
class StatusLineNotice : public QObject {
public:
    StatusLineNotice(QLabel* line, QWidget* notification)
        : QObject(line), line_(line), notification_(notification)
    {
        line->installEventFilter(this);
        line->window()->installEventFilter(this);
    }

    void tell()
    {
        if (!line_->window()->isActiveWindow()) {
            held_ = true;
            return;
        }
        held_ = false;
        if (lineName(line_).isEmpty())
            return;
        QAccessibleEvent shown(notification_, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == line_ && event->type() == QEvent::Show)
            tell();
        else if (watched == line_->window() && event->type() == QEvent::WindowActivate && held_)
            QTimer::singleShot(0, this, [this] {
                if (held_ && line_->isVisible())
                    tell();
            });
        return false;
    }

private:
    QLabel* line_;
    QWidget* notification_;
    bool held_ = false;
};

}  // namespace

void makeStatusLine(QLabel* label)
{
    installFactory();
    label->setProperty(statusLineProperty, true);
    // Never shown itself: Qt would tell its showing at once, from any window; the line tells it.
    auto* notification = new QLabel(label);
    notification->setObjectName(QLatin1String(notificationName));
    notification->setAttribute(Qt::WA_TransparentForMouseEvents);
    notification->setGeometry(0, 0, 1, 1);
    notification->hide();
    new StatusLineNotice(label, notification);
    remakeInterface<StatusBarAccessible>(label);
    remakeInterface<NotificationAccessible>(notification);
}

void makeWholeLine(QLineEdit* line)
{
    installFactory();
    line->setProperty(wholeLineProperty, true);
    remakeInterface<WholeLineAccessible>(line);
}

void announce(QLabel* label)
{
    for (QObject* child : label->children())
        if (auto* notice = dynamic_cast<StatusLineNotice*>(child))
            notice->tell();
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

}  // namespace studtest::speech

namespace studtest::speech {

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

}  // namespace studtest::speech
