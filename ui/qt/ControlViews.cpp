#include "ControlViews.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QtMath>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "speech/Announce.h"
#include "Style.h"

namespace studtest::ui::qt {

namespace {

// Both edges scaled, so that controls that meet in the layout meet on the screen.
QRect toQRect(const Rect& r)
{
    const int left = scaledLength(r.left);
    const int top = scaledLength(r.top);
    return {left, top, scaledLength(r.left + r.width) - left, scaledLength(r.top + r.height) - top};
}

// A palette set again, even an equal one, is a new palette to Qt: the style keys its cached
// pieces by it and would draw the widget afresh on every change of its control.
void setPaletteIfChanged(QWidget* widget, const QPalette& palette)
{
    if (palette != widget->palette())
        widget->setPalette(palette);
}

// Qt tells a screen reader of every name set, even an unchanged one: a burst of them at every
// question fills its queue, and it drops what it was told meanwhile (Orca's "flood").
void setAccessibleNameIfChanged(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

// Sets the text colour of `role` and, when given, the background of `background`.
QPalette withColors(QPalette palette, QPalette::ColorRole textRole, const QColor& text,
                    QPalette::ColorRole backgroundRole, const QColor& background)
{
    if (text.isValid())
        for (auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, textRole, text);
    if (background.isValid())
        palette.setColor(backgroundRole, background);
    return palette;
}

void setColors(QWidget* widget, QPalette::ColorRole textRole, const QColor& text,
               QPalette::ColorRole backgroundRole, const QColor& background)
{
    setPaletteIfChanged(widget, withColors(widget->palette(), textRole, text, backgroundRole, background));
}

// ---- Label

class LabelView : public ControlView {
public:
    LabelView(Label& label, QWidget* parent) : ControlView(label, new QLabel(parent)), label_(label)
    {
        auto* w = qlabel();
        w->setTextFormat(Qt::PlainText);
        w->setAutoFillBackground(true);
        if (label_.live())
            speech::makeStatusLine(w);
    }

protected:
    QLabel* qlabel() const { return static_cast<QLabel*>(widget()); }

    Qt::Alignment alignment() const
    {
        switch (label_.alignment()) {
        case Label::Alignment::Right:
            return Qt::AlignRight | Qt::AlignTop;
        case Label::Alignment::Center:
            return Qt::AlignHCenter | Qt::AlignTop;
        case Label::Alignment::Left:
            break;
        }
        return Qt::AlignLeft | Qt::AlignTop;
    }

    void syncState() override
    {
        auto* w = qlabel();
        const QString caption = toQString(label_.caption());
        const bool newText = w->text() != caption;
        w->setText(caption);
        // A status line shown anew is spoken by itself; one that only changes its text is not.
        if (newText && label_.live() && label_.visible() && w->isVisible())
            speech::announce(w);
        w->setWordWrap(label_.wordWrap());
        w->setAlignment(alignment());
        setColors(w, QPalette::WindowText, toQColor(label_.font().color), QPalette::Window,
                  toQColor(label_.color()));
    }

    // The layout's sizes were measured with other faces: grow the label until its text
    // fits, keeping the edge its alignment holds. Measured again only when what it depends on
    // changes, not at every change of the label.
    QRect geometry() const override
    {
        const Measured now{label_.caption(), label_.font(), label_.bounds(), label_.wordWrap(),
                           label_.alignment()};
        if (!measured_ || !(*measured_ == now)) {
            measured_ = now;
            grown_ = grow();
        }
        return grown_;
    }

private:
    struct Measured {
        std::string caption;
        Font font;
        Rect bounds;
        bool wordWrap = false;
        Label::Alignment alignment{};
        friend bool operator==(const Measured&, const Measured&) = default;
    };

    QRect grow() const
    {
        QRect r = ControlView::geometry();
        const QFontMetrics metrics(toQFont(label_.font()));
        const QString text = toQString(label_.caption());
        int width = 0;
        if (label_.wordWrap()) {
            for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                width = std::max(width, metrics.horizontalAdvance(word) + 1);
        } else {
            width = metrics.horizontalAdvance(text) + 1;
        }
        if (width > r.width()) {
            const int extra = width - r.width();
            if (label_.alignment() == Label::Alignment::Right)
                r.setLeft(r.left() - extra);
            else if (label_.alignment() == Label::Alignment::Center)
                r.adjust(-extra / 2, 0, extra - extra / 2, 0);
            else
                r.setWidth(width);
        }
        const int flags = int(alignment()) | (label_.wordWrap() ? Qt::TextWordWrap : 0);
        const int height = metrics.boundingRect(QRect(0, 0, r.width(), 10000), flags, text).height();
        if (height > r.height())
            r.setHeight(height);
        return r;
    }

    Label& label_;
    mutable std::optional<Measured> measured_;
    mutable QRect grown_;
};

// ---- Edit

class EditView : public ControlView {
public:
    EditView(Edit& edit, QWidget* parent) : ControlView(edit, new QLineEdit(parent)), edit_(edit)
    {
        auto* w = lineEdit();
        w->setFocusPolicy(Qt::ClickFocus);
        w->setMaxLength(std::numeric_limits<int>::max());  // no limit of the field's own
        if (edit_.readOnly())
            speech::makeWholeLine(w);
        QObject::connect(w, &QLineEdit::textEdited, w, [this](const QString& text) { edited(text); });
    }

protected:
    QLineEdit* lineEdit() const { return static_cast<QLineEdit*>(widget()); }

    void syncState() override
    {
        auto* w = lineEdit();
        const QString text = toQString(edit_.text());
        if (w->text() != text) {
            // A live field speaks a new text it shows; one that comes into view with it
            // is read where it stands.
            if (edit_.live() && edit_.visible() && w->isVisible())
                speech::speak(w->window(), text);
            w->setText(text);
            // A read-only line is read from its start, all of it.
            if (edit_.readOnly())
                w->setCursorPosition(0);
        }
        w->setReadOnly(edit_.readOnly());
        w->setFrame(edit_.border());
        setColors(w, QPalette::Text, toQColor(edit_.font().color), QPalette::Base, toQColor(edit_.color()));
    }

private:
    // The widget has already taken the edit; work out what was replaced by what, let the
    // control filter it, and show what the control kept.
    void edited(const QString& now)
    {
        auto* w = lineEdit();
        const QString before = toQString(edit_.text());
        const int cursor = w->cursorPosition();

        // The inserted text ends at the cursor; what follows it is the old tail.
        int tail = static_cast<int>(now.size()) - cursor;
        if (tail < 0 || !before.endsWith(now.right(tail)))
            tail = 0;
        int head = 0;
        const int headLimit =
            std::min(static_cast<int>(before.size()) - tail, static_cast<int>(now.size()) - tail);
        while (head < headLimit && before[head] == now[head])
            ++head;
        if (head > 0 && head < now.size() && now[head].isLowSurrogate())
            --head;  // never split a pair

        const QByteArray headBytes = before.left(head).toUtf8();
        const QByteArray replaced = before.mid(head, before.size() - tail - head).toUtf8();
        const QByteArray inserted = now.mid(head, now.size() - tail - head).toUtf8();
        const std::size_t kept = edit_.userReplace(
            static_cast<std::size_t>(headBytes.size()), static_cast<std::size_t>(replaced.size()),
            std::string_view(inserted.constData(), static_cast<std::size_t>(inserted.size())));

        // The control's change has already synced the widget, which puts the cursor at the
        // end; so compare with what the widget took, not with what it shows now.
        const QSignalBlocker blocker(w);
        const QString shown = toQString(edit_.text());
        if (now != shown) {
            if (w->text() != shown)
                w->setText(shown);
            const std::string keptText =
                edit_.text().substr(static_cast<std::size_t>(headBytes.size()), kept);
            w->setCursorPosition(head + static_cast<int>(toQString(keptText).size()));
        }
    }

    Edit& edit_;
};

// ---- Button

class ButtonView : public ControlView {
public:
    ButtonView(Button& button, QWidget* parent)
        : ControlView(button, new QPushButton(parent)), button_(button)
    {
        auto* w = pushButton();
        w->setAutoDefault(false);
        w->setDefault(false);
        w->setFocusPolicy(Qt::ClickFocus);
        QObject::connect(w, &QPushButton::clicked, w, [this] { button_.userClick(); });
    }

protected:
    QPushButton* pushButton() const { return static_cast<QPushButton*>(widget()); }

    void syncState() override
    {
        pushButton()->setText(toQString(button_.caption()));
        setColors(pushButton(), QPalette::ButtonText, toQColor(button_.font().color), QPalette::Button, {});
    }

private:
    Button& button_;
};

// ---- SpeedButton

class SpeedButtonView : public ControlView {
public:
    SpeedButtonView(SpeedButton& button, QWidget* parent)
        : ControlView(button, new QToolButton(parent)), button_(button)
    {
        auto* w = toolButton();
        w->setCheckable(true);
        w->setFocusPolicy(Qt::NoFocus);
        w->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The widget has toggled itself already; the control decides what stays pressed.
        QObject::connect(w, &QToolButton::clicked, w, [this] {
            button_.userClick();
            sync();
        });
    }

protected:
    QToolButton* toolButton() const { return static_cast<QToolButton*>(widget()); }

    void syncState() override
    {
        auto* w = toolButton();
        w->setText(toQString(button_.caption()));
        w->setChecked(button_.down());
        setColors(w, QPalette::ButtonText, toQColor(button_.font().color), QPalette::Button, {});
    }

private:
    SpeedButton& button_;
};

// ---- RadioGroup

// An option whose accelerator chooses it at once: Qt's own waits about 100 ms to show the
// press, and a key or click in that moment would run first and see the old answer.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            setFocus(Qt::ShortcutFocusReason);
            click();
            return true;
        }
        return QRadioButton::event(event);
    }
};

// The options' frame, which holds the focus until an option is chosen. Its look shows the
// focus only round its caption, but Qt draws the whole frame again as the focus comes and
// goes, and with it every option, their texts shaped anew: on the first choice of each
// question. The caption alone is drawn again. An option drawn again has the frame drawn
// beneath it, which measures and draws the caption too, outside what is drawn: there, the
// frame is drawn without it.
class OptionsBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        if (focusPolicy() == Qt::NoFocus)
            QGroupBox::focusInEvent(event);  // passes the focus on to an option
        else
            update(captionArea());
    }

    void focusOutEvent(QFocusEvent* /*event*/) override { update(captionArea()); }

    void paintEvent(QPaintEvent* event) override
    {
        if (event->region().intersects(captionArea())) {
            QGroupBox::paintEvent(event);
            return;
        }
        // As the style draws the frame of the whole box.
        QStyleOptionGroupBox box;
        initStyleOption(&box);
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(box);
        frame.features = box.features;
        frame.lineWidth = box.lineWidth;
        frame.midLineWidth = box.midLineWidth;
        frame.rect = style()->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxFrame, this);
        QStylePainter painter(this);
        painter.drawPrimitive(QStyle::PE_FrameGroupBox, frame);
    }

private:
    // Where the style draws the caption and its focus mark, which lies round it, antialiased
    // half a pixel further; measured again when the caption, its font or the box change.
    QRect captionArea()
    {
        const Caption now{title(), font().key(), size(), layoutDirection()};
        if (now != caption_) {
            caption_ = now;
            QStyleOptionGroupBox option;
            initStyleOption(&option);
            captionArea_ = style()
                               ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this)
                               .adjusted(-4, -3, 4, 3);
        }
        return captionArea_;
    }

    struct Caption {
        QString title, font;
        QSize size;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Caption&) const = default;
    };
    Caption caption_;
    QRect captionArea_;
};

class RadioGroupView : public ControlView {
public:
    RadioGroupView(RadioGroup& group, QWidget* parent)
        : ControlView(group, new OptionsBox(parent)), group_(group), buttons_(new QButtonGroup(widget()))
    {
        widget()->setAutoFillBackground(true);  // it covers what lies beneath
        // A group that takes no focus would pass it on to its first option at once.
        widget()->setFocusPolicy(Qt::ClickFocus);
        buttons_->setExclusive(true);
        // Fires also for the option already chosen; the control drops that one.
        QObject::connect(buttons_, &QButtonGroup::idClicked, widget(), [this](int id) {
            group_.userSelect(id);
            sync();
        });
    }

    // Arrows choose as the control does, from none and wrapping round; Qt's options would
    // only move the focus from an unchosen one, and never wrap.
    bool keyPress(Key key, Modifiers modifiers) override
    {
        // Space on the group, none chosen yet, chooses the first option, as on that option.
        if (key == Key::Space && QApplication::focusWidget() == widget() && !radios_.empty()) {
            group_.userSelect(0);
            focusTarget()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key != Key::Up && key != Key::Down && key != Key::Left && key != Key::Right)
            return false;
        group_.keyDown(key, modifiers);
        focusTarget()->setFocus(Qt::OtherFocusReason);
        return true;
    }

    // The chosen option, else the group itself: a screen reader hears the group's question
    // before any option, and the option that a key then chooses as the focus comes to it.
    QWidget* focusTarget() const override
    {
        if (QAbstractButton* chosen = buttons_->checkedButton())
            return chosen;
        return widget();
    }

protected:
    QGroupBox* box() const { return static_cast<QGroupBox*>(widget()); }

    // Until an option is chosen the focus is on the group, and a screen reader would reach the
    // options only by choosing them: the group tells them after the question, once, as it
    // takes the focus. Composed when the question's description changes, which comes once its
    // options are in: a change with each option added would reach the screen reader each time.
    // The options tell nothing more: the question, heard with the group, is not said again at
    // every choice.
    QString description() const override
    {
        const std::string& about = group_.accessibleDescription();
        if (about != describedAbout_) {
            describedAbout_ = about;
            const QString question = toQString(about);
            described_ = question;
            if (!about.empty())
                for (const std::string& item : group_.items())
                    described_ += QLatin1Char(' ') + toQString(item).remove(QLatin1Char('&'));
        }
        return described_;
    }

    void syncState() override
    {
        box()->setTitle(toQString(group_.caption()));
        const QFont font = toQFont(group_.font());
        setColors(box(), QPalette::WindowText, toQColor(group_.font().color), QPalette::Window,
                  toQColor(group_.color()));
        syncItems(font);
        arrange();

        const int index = group_.itemIndex();
        if (index >= 0 && index < static_cast<int>(shown().size())) {
            radios_[static_cast<std::size_t>(index)]->setChecked(true);
            // The chosen option takes the focus from the group at once, before anything its
            // choice changes: the group's new description is not read out again meanwhile.
            if (group_.focused() && QApplication::focusWidget() == widget())
                focusTarget()->setFocus(Qt::OtherFocusReason);
        } else if (QAbstractButton* chosen = buttons_->checkedButton()) {
            // An exclusive group will not let its last option go.
            buttons_->setExclusive(false);
            chosen->setChecked(false);
            buttons_->setExclusive(true);
        }
    }

private:
    // The options keep their widgets from question to question: a new question only gives
    // them new captions, and the options it does not need are hidden, not deleted. Making and
    // deleting them was most of what showing a question cost, once for every option added.
    void syncItems(const QFont& font)
    {
        std::vector<std::string> items(group_.items().begin(), group_.items().end());
        const bool rebuilt = items != shownItems_;
        if (rebuilt) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i == radios_.size()) {
                    auto* radio = new OptionButton(box());
                    radio->setFocusPolicy(Qt::StrongFocus);
                    buttons_->addButton(radio, static_cast<int>(i));
                    radios_.push_back(radio);
                }
                // "&" marks the accelerator, as the toolkit reads option captions.
                radios_[i]->setText(toQString(items[i]));
            }
            for (std::size_t i = 0; i < radios_.size(); ++i)
                radios_[i]->setVisible(i < items.size());
            shownItems_ = std::move(items);
        }
        for (QRadioButton* radio : shown()) {
            const QSignalBlocker blocker(radio);
            radio->setFont(font);
            radio->setEnabled(group_.enabled());
            setAccessibleNameIfChanged(radio, radio->text().remove(QLatin1Char('&')));
        }
        // A hidden option passes Qt's focus on, and no focus event tells the form's view.
        if (rebuilt && group_.focused())
            focusTarget()->setFocus(Qt::OtherFocusReason);
    }

    // The options of the items shown, first to last.
    std::span<QRadioButton* const> shown() const { return {radios_.data(), shownItems_.size()}; }

    // The height Qt gives an option with `text` in the group's font: the same for every caption
    // of one line, but only the caption's own layout tells, and it costs a shaping of the text.
    int rowHeight(QRadioButton* radio)
    {
        const auto key = std::make_pair(radio->font().key(), radio->text());
        auto known = heights_.find(key);
        if (known == heights_.end())
            known = heights_.emplace(key, radio->sizeHint().height()).first;
        return known->second;
    }

    // One column, the options spread evenly below the caption, as the toolkit's group does.
    void arrange()
    {
        const std::span<QRadioButton* const> radios = shown();
        if (radios.empty())
            return;
        const QFontMetrics metrics(toQFont(group_.font()));
        const int top = metrics.height() + scaledLength(4);
        const int height = box()->height() - top - scaledLength(4);
        const int rows = static_cast<int>(radios.size());
        const int rowHeight = std::max(height / rows, this->rowHeight(radios.front()));
        for (int i = 0; i < rows; ++i) {
            QRadioButton* radio = radios[static_cast<std::size_t>(i)];
            const int h = this->rowHeight(radio);
            radio->setGeometry(scaledLength(8), top + i * rowHeight + (rowHeight - h) / 2,
                               box()->width() - scaledLength(16), h);
        }
    }

    RadioGroup& group_;
    QButtonGroup* buttons_;
    std::vector<QRadioButton*> radios_;  // the shown ones first, one for each item
    std::vector<std::string> shownItems_;
    std::map<std::pair<QString, QString>, int> heights_;  // by font and caption
    mutable std::string describedAbout_;
    mutable QString described_;
};

// ---- CheckListBox

// Rows as wide as the list shows them, of the font's height plus two, or taller where a
// statement wraps: every statement is read whole, never behind a sideways scroll bar.
class StatementDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lays the rows out for `list` as it now stands, with the vertical scroll bar only where
    // they are taller than it shows; again only when what they depend on changed.
    void layOut(QListWidget* list, const QStyleOptionViewItem& rowOption, int rowHeight)
    {
        const Measured now{list->size(), list->font(), list->count(), rowHeight, version_};
        if (measured_ == now)
            return;
        measured_ = now;
        height_ = rowHeight;
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (Qt::ScrollBarPolicy bar : {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn}) {
            // The policy lays the viewport out at once, so its width is the rows' width.
            list->setVerticalScrollBarPolicy(bar);
            width_ = list->viewport()->width();
            if (heightsFit(list, rowOption))
                break;
        }
        emit sizeHintChanged(QModelIndex());
    }

    // The statements changed: lay them out again at the next layOut.
    void statementsChanged() { ++version_; }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const auto row = static_cast<std::size_t>(index.row());
        return {width_, row < heights_.size() ? heights_[row] : height_};
    }

    // The style draws the row without its text, then the text comes from the row's layout.
    // The style fills a check box with the list's dark base; it is drawn again light, so that
    // an empty box shows as clearly as a checked one.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        QStyleOptionViewItem blank = withoutText(item);
        blank.state &= ~QStyle::State_HasFocus;
        style->drawControl(QStyle::CE_ItemViewItem, &blank, painter, widget);
        drawText(painter, item, blank, style);
        if (item.state & QStyle::State_HasFocus) {
            // Over the text, as the style draws it: its shade falls on the letters too.
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(item);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &blank, widget);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QPalette::ColorGroup group =
                item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            focus.backgroundColor = item.palette.color(
                group, item.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        if (!item.features.testFlag(QStyleOptionViewItem::HasCheckIndicator))
            return;
        QStyleOptionViewItem check = item;
        check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &blank, widget);
        check.state &= ~QStyle::State_HasFocus;
        check.state |= item.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        check.palette.setColor(QPalette::Base, Qt::white);
        check.palette.setColor(QPalette::Text, toQColor(clNavy));
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

private:
    struct Measured {
        QSize size;
        QFont font;
        int rows = -1;
        int rowHeight = 0;
        int version = 0;
        friend bool operator==(const Measured&, const Measured&) = default;
    };

    // The row without its text: the style places and sizes the rest without shaping it.
    static QStyleOptionViewItem withoutText(const QStyleOptionViewItem& item)
    {
        QStyleOptionViewItem blank = item;
        blank.text.clear();
        return blank;
    }

    // Where the style puts a row's text, within the gap it leaves each side of it.
    static QRect textRect(const QStyleOptionViewItem& blank, const QStyle* style)
    {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &blank, blank.widget) + 1;
        return style->subElementRect(QStyle::SE_ItemViewItemText, &blank, blank.widget)
            .adjusted(margin, 0, -margin, 0);
    }

    // The statement's lines where its row gives it `width`: one shaped line where it fits,
    // else the same text wrapped at its words, as the style would wrap it.
    static const QTextLayout& lines(const QStyleOptionViewItem& item, int width)
    {
        const QTextLayout& line = shapedLine(item.text, item.font, item.direction);
        if (line.lineAt(0).naturalTextWidth() <= width)
            return line;
        return wrappedLines(item.text, item.font, item.direction, width);
    }

    // Every row's height at the width the rows now have; whether they fit the viewport.
    bool heightsFit(QListWidget* list, QStyleOptionViewItem base)
    {
        heights_.clear();
        base.rect = QRect(0, 0, width_, height_);
        int total = 0;
        for (int row = 0; row < list->count(); ++row) {
            QStyleOptionViewItem item = base;
            initStyleOption(&item, list->model()->index(row, 0));
            item.rect = base.rect;
            const QStyle* style = list->style();
            const int width = textRect(withoutText(item), style).width();
            const QTextLayout& layout = lines(item, width);
            const int height = std::max(height_, qCeil(layout.boundingRect().height()));
            heights_.push_back(height);
            total += height;
        }
        return total <= list->viewport()->height();
    }

    void drawText(QPainter* painter, const QStyleOptionViewItem& item, const QStyleOptionViewItem& blank,
                  const QStyle* style) const
    {
        if (item.text.isEmpty())
            return;
        QPalette::ColorGroup group =
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
            group = QPalette::Inactive;
        // Each statement is shaped once; the style would shape it again for the size, the
        // place and the painting of the row, every time the list is drawn.
        const QRect rect = textRect(blank, style);
        const QTextLayout& layout = lines(item, rect.width());
        const QSizeF size(layout.lineCount() == 1 ? layout.lineAt(0).naturalTextWidth() : rect.width(),
                          layout.boundingRect().height());
        const QRect placed = QStyle::alignedRect(item.direction, item.displayAlignment, size.toSize(), rect);
        painter->save();
        painter->setPen(item.palette.color(
            group, item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setClipRect(rect, Qt::IntersectClip);
        layout.draw(painter, placed.topLeft());
        painter->restore();
    }

    int height_ = 18;
    int width_ = 0;
    int version_ = 0;
    std::vector<int> heights_;
    std::optional<Measured> measured_;
};

// Tells the mouse's toggles from the keyboard's, which the list's signals do not.
class CheckListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

    // What the list gives its delegate to size and draw a row with.
    QStyleOptionViewItem rowOption() const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return option;
    }

    std::function<void()> afterInput;
    bool inMouseRelease = false;
    bool inKeyPress = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        inMouseRelease = true;
        QListWidget::mouseReleaseEvent(event);
        inMouseRelease = false;
        afterInput();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        inKeyPress = true;
        QListWidget::keyPressEvent(event);
        inKeyPress = false;
        afterInput();
    }
    // Qt's list tells a screen reader of a new current row as of the focus, whether the list has
    // the focus or not: one that has not, hidden even, would seem to take it from where it is.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (hasFocus())
            QListWidget::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);  // the same, untold
    }
    // Qt makes the first row current when the list gets the focus; the control has none.
    void focusInEvent(QFocusEvent* event) override
    {
        QListWidget::focusInEvent(event);
        afterInput();
    }
};

class CheckListView : public ControlView {
public:
    CheckListView(CheckListBox& list, QWidget* parent)
        : ControlView(list, new CheckListWidget(parent)), list_(list),
          delegate_(new StatementDelegate(widget()))
    {
        auto* w = listWidget();
        w->setItemDelegate(delegate_);
        w->setTextElideMode(Qt::ElideNone);
        w->setUniformItemSizes(false);  // a wrapped statement's row is taller
        w->setWordWrap(true);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        w->setFocusPolicy(Qt::ClickFocus);
        w->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        w->afterInput = [this] {
            toggledRow_ = -1;
            sync();  // whatever the widget did on its own, the control's state is what shows
        };
        // During a release: the check box was toggled (itemChanged), then the click.
        QObject::connect(w, &QListWidget::itemChanged, w, [this, w](QListWidgetItem* item) {
            if (w->inMouseRelease)
                toggledRow_ = w->row(item);
            else if (w->inKeyPress)
                list_.userToggleWithSpace();
        });
        QObject::connect(w, &QListWidget::itemClicked, w, [this, w](QListWidgetItem* item) {
            if (!w->inMouseRelease)
                return;
            const int row = w->row(item);
            list_.userClickItem(row, row == toggledRow_ ? ItemPart::CheckBox : ItemPart::Text);
            toggledRow_ = -1;
        });
        QObject::connect(w, &QListWidget::currentRowChanged, w, [this, w](int row) {
            if (w->inKeyPress)
                list_.userSelectWithKeyboard(row);
        });
    }

    // The moving keys go by the control's rule: Qt's list ignores Left and Right, and pages
    // by what its viewport shows.
    bool keyPress(Key key, Modifiers modifiers) override
    {
        switch (key) {
        case Key::Up:
        case Key::Down:
        case Key::Left:
        case Key::Right:
        case Key::Home:
        case Key::End:
        case Key::PageUp:
        case Key::PageDown:
            list_.keyDown(key, modifiers);
            return true;
        default:
            return false;
        }
    }

protected:
    CheckListWidget* listWidget() const { return static_cast<CheckListWidget*>(widget()); }

    void syncState() override
    {
        auto* w = listWidget();
        w->setFrameShape(list_.border() ? QFrame::StyledPanel : QFrame::NoFrame);
        const QColor text = toQColor(list_.font().color);
        QPalette palette =
            withColors(w->palette(), QPalette::Text, text, QPalette::Base, toQColor(list_.color()));
        // A light bar with navy text, readable on the dark list.
        palette.setColor(QPalette::Highlight, QColor::fromRgb(0xD0DCF2));
        palette.setColor(QPalette::HighlightedText, toQColor(clNavy));
        setPaletteIfChanged(w, palette);

        // The control tells each statement added: the rows shown so far stay, the new ones follow.
        const int count = list_.items().count();
        std::size_t kept = 0;
        while (kept < shownItems_.size() && static_cast<int>(kept) < count &&
               shownItems_[kept] == list_.items()[static_cast<int>(kept)])
            ++kept;
        const bool same = static_cast<int>(kept) == count && shownItems_.size() == kept;
        if (!same) {
            while (w->count() > static_cast<int>(kept))
                delete w->takeItem(w->count() - 1);
            shownItems_.resize(kept);
            for (int i = static_cast<int>(kept); i < count; ++i) {
                const std::string& text = list_.items()[i];
                auto* item = new QListWidgetItem(toQString(text), w);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                shownItems_.push_back(text);
            }
        }
        if (!same || w->font() != measuredFont_) {
            measuredFont_ = w->font();
            delegate_->statementsChanged();
        }
        std::vector<bool> checks(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            checks[static_cast<std::size_t>(i)] = list_.checked(i);
            w->item(i)->setCheckState(list_.checked(i) ? Qt::Checked : Qt::Unchecked);
            if (same && i < static_cast<int>(shownChecks_.size()) &&
                shownChecks_[static_cast<std::size_t>(i)] != list_.checked(i))
                announceToggle(i);
        }
        shownChecks_ = std::move(checks);
        w->setCurrentRow(list_.itemIndex());
        if (list_.itemIndex() < 0)
            w->clearSelection();
        // A hidden list is laid out once it is shown: readied ahead, it would shape statements
        // that its first question replaces.
        if (list_.visible())
            delegate_->layOut(w, w->rowOption(), scaledLength(list_.rowHeight()));
    }

private:
    // Qt's list tells a screen reader nothing when a check mark changes; the statement says so.
    void announceToggle(int row) const
    {
        if (!QAccessible::isActive())
            return;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(widget());
        QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
        if (QAccessibleInterface* item = table ? table->cellAt(row, 0) : nullptr) {
            QAccessible::State checked;
            checked.checked = true;
            QAccessibleStateChangeEvent event(item, checked);
            QAccessible::updateAccessibility(&event);
        }
        // Nor does it say that the statement can be checked, so a screen reader would not
        // speak the new mark: the list says it.
        speech::speak(widget()->window(),
              list_.checked(row) ? QStringLiteral("отмечено") : QStringLiteral("не отмечено"));
    }

    CheckListBox& list_;
    StatementDelegate* delegate_;
    QFont measuredFont_;
    std::vector<std::string> shownItems_;
    int toggledRow_ = -1;
    std::vector<bool> shownChecks_;
};

// ---- RichEdit

class RichEditView : public ControlView {
public:
    RichEditView(RichEdit& edit, QWidget* parent) : ControlView(edit, new QTextEdit(parent)), edit_(edit)
    {
        auto* w = textEdit();
        w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        w->setLineWrapMode(QTextEdit::WidgetWidth);
        w->setAcceptRichText(false);
        w->viewport()->setAutoFillBackground(false);  // the window shows through
        w->document()->setDocumentMargin(0);
        w->setFocusPolicy(Qt::ClickFocus);
    }

protected:
    QTextEdit* textEdit() const { return static_cast<QTextEdit*>(widget()); }

    void syncState() override
    {
        auto* w = textEdit();
        if (w->isReadOnly() != edit_.readOnly()) {
            w->setReadOnly(edit_.readOnly());
            // Read-only, a caret the arrows move all the same: a screen reader reads the line it
            // comes to, so the text is read line by line, not only its first line.
            w->setTextInteractionFlags(edit_.readOnly() ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                        : Qt::TextEditorInteraction);
        }
        w->setFrameShape(edit_.border() ? QFrame::StyledPanel : QFrame::NoFrame);
        setColors(w, QPalette::Text, toQColor(edit_.font().color), QPalette::Base, toQColor(edit_.color()));
        QStringList lines;
        for (const std::string& line : edit_.lines())
            lines << toQString(line);
        const QString text = lines.join(QLatin1Char('\n'));
        if (text != shown_) {
            w->setPlainText(text);
            shown_ = text;
        }
    }

private:
    RichEdit& edit_;
    QString shown_;
};

}  // namespace

// ---- ControlView

void describeForScreenReader(QWidget* widget, const QString& description)
{
    // An unchanged description must not be spoken again.
    if (widget->accessibleDescription() == description)
        return;
    widget->setAccessibleDescription(description);
    // Qt raises the change, but a screen reader cannot read what Qt sends with it (Orca 43
    // takes it for text and drops it): the control with the focus speaks its new description
    // itself. A control that has just come to the focus is read whole anyway.
    if (!widget->isWindow() && QApplication::focusWidget() == widget && !speech::focusCameWithLatestInput(widget) &&
        !description.isEmpty())
        speech::speak(widget->window(), description);
}

ControlView::ControlView(Control& control, QWidget* widget) : control_(control), widget_(widget) {}

QString ControlView::caption() const
{
    const auto* captioned = dynamic_cast<const CaptionedControl*>(&control_);
    return captioned ? toQString(captioned->caption()) : QString();
}

bool ControlView::owns(const QWidget* widget) const
{
    return widget == widget_ || widget_->isAncestorOf(widget);
}

QString ControlView::description() const
{
    return toQString(control_.accessibleDescription());
}

QRect ControlView::geometry() const
{
    return toQRect(control_.bounds());
}

void ControlView::sync()
{
    const QSignalBlocker blocker(widget_);
    widget_->setFont(toQFont(control_.font()));
    widget_->setGeometry(geometry());
    widget_->setEnabled(control_.enabled());
    const QString name = toQString(control_.accessibleName());
    setAccessibleNameIfChanged(widget_, name.isEmpty() ? caption() : name);
    describeForScreenReader(widget_, description());
    syncState();
    widget_->setVisible(control_.visible());
}

std::unique_ptr<ControlView> makeView(Control& control, QWidget* parent)
{
    std::unique_ptr<ControlView> view;
    if (auto* c = dynamic_cast<Label*>(&control))
        view = std::make_unique<LabelView>(*c, parent);
    else if (auto* c = dynamic_cast<Edit*>(&control))
        view = std::make_unique<EditView>(*c, parent);
    else if (auto* c = dynamic_cast<Button*>(&control))
        view = std::make_unique<ButtonView>(*c, parent);
    else if (auto* c = dynamic_cast<SpeedButton*>(&control))
        view = std::make_unique<SpeedButtonView>(*c, parent);
    else if (auto* c = dynamic_cast<RadioGroup*>(&control))
        view = std::make_unique<RadioGroupView>(*c, parent);
    else if (auto* c = dynamic_cast<CheckListBox*>(&control))
        view = std::make_unique<CheckListView>(*c, parent);
    else if (auto* c = dynamic_cast<RichEdit*>(&control))
        view = std::make_unique<RichEditView>(*c, parent);
    if (view)
        view->sync();
    return view;
}

}  // namespace studtest::ui::qt
