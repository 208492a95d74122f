#include "Controls.h"

#include <algorithm>
#include <stdexcept>

#include "Form.h"
#include "text/Utf8.h"

namespace studtest::ui {

// ---- Control

Control::Control(Form& form, std::string name) : form_(form), name_(std::move(name))
{
    form_.add(this);
}

Control::~Control()
{
    form_.remove(this);
}

void Control::changed() const
{
    if (changeListener_)
        changeListener_();
}

void Control::raise(const std::function<void()>& handler) const
{
    raiseEvent(form_.application(), handler);
}

void Control::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    form_.controlStateChanged(this);
    changed();
}

void Control::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    form_.controlStateChanged(this);
    changed();
}

void Control::setBounds(const Rect& bounds)
{
    bounds_ = bounds;
    changed();
}

void Control::setFont(const Font& font)
{
    font_ = font;
    changed();
}

void Control::setColor(const Color& color)
{
    color_ = color;
    changed();
}

void Control::setBorder(bool border)
{
    border_ = border;
    changed();
}

void Control::setTabOrder(int order)
{
    tabOrder_ = order;
}

void Control::setTabStop(bool tabStop)
{
    tabStop_ = tabStop;
}

bool Control::focused() const
{
    return form_.focusedControl() == this;
}

void Control::setFocus()
{
    if (!canFocus())
        throw std::logic_error("Cannot focus a disabled or invisible window");
    form_.setFocused(this);
}

void Control::focusFromClick()
{
    if (canFocus())
        form_.setFocused(this);
}

void Control::setAccessibleName(std::string name)
{
    accessibleName_ = std::move(name);
    changed();
}

bool Control::active() const
{
    return visible_ && enabled_ && !form_.inputHeld();
}

void Control::setAccessibleDescription(std::string description)
{
    if (accessibleDescription_ == description)
        return;
    accessibleDescription_ = std::move(description);
    changed();
}

void Control::keyDown(Key /*key*/, Modifiers /*modifiers*/) {}

// ---- ItemList

void ItemList::clear()
{
    items_.clear();
    onChange_(Change::Cleared);
}

void ItemList::add(std::string text)
{
    items_.push_back(std::move(text));
    onChange_(Change::Added);
}

// ---- CaptionedControl, Label

CaptionedControl::CaptionedControl(Form& form, std::string name, std::string caption)
    : Control(form, std::move(name)), caption_(std::move(caption))
{
}

void CaptionedControl::setCaption(std::string caption)
{
    caption_ = std::move(caption);
    changed();
}

void Label::setWordWrap(bool wordWrap)
{
    wordWrap_ = wordWrap;
    changed();
}

void Label::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    changed();
}

void Control::setLive(bool live)
{
    live_ = live;
    changed();
}

// ---- Edit

void Edit::setText(std::string text)
{
    text_ = std::move(text);
    changed();
}

void Edit::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    changed();
}

std::string Edit::filtered(std::string_view inserted, std::u32string& refused) const
{
    std::string kept;
    std::size_t i = 0;
    while (i < inserted.size()) {
        const std::size_t start = i;
        const std::optional<char32_t> c = text::nextCodePoint(inserted, i);
        if (c == U'\r' || c == U'\n')
            break;  // a single line: a pasted text ends at its first break
        if (!c || text::isControl(*c))
            continue;
        if (characterFilter_ && !characterFilter_(*c)) {
            if (refused.find(*c) == std::u32string::npos)
                refused.push_back(*c);
            continue;
        }
        kept.append(inserted.substr(start, i - start));
    }
    return kept;
}

std::size_t Edit::userReplace(std::size_t start, std::size_t count, std::string_view inserted)
{
    if (!active() || readOnly_ || start > text_.size())
        return 0;
    count = std::min(count, text_.size() - start);
    std::u32string refused;
    std::string kept = filtered(inserted, refused);
    const std::size_t keptSize = kept.size();
    std::string text = text_.substr(0, start) + kept + text_.substr(start + count);
    if (text != text_) {
        text_ = std::move(text);
        changed();
        raise(onChange);
    }
    if (!refused.empty() && onRefuse)
        raiseEvent(form().application(), onRefuse, std::u32string_view(refused));
    return keptSize;
}

void Edit::userBackspace()
{
    if (text_.empty())
        return;
    // Remove one whole character.
    const std::size_t start = text::lastCharacterStart(text_);
    userReplace(start, text_.size() - start, {});
}

// ---- Button

void Button::userClick()
{
    if (!active())
        return;
    focusFromClick();
    raise(onClick);
}

void Button::keyDown(Key key, Modifiers modifiers)
{
    if (key == Key::Space && !modifiers.ctrl && !modifiers.alt)
        userClick();
}

// ---- SpeedButton

void SpeedButton::setGroupIndex(int groupIndex)
{
    groupIndex_ = groupIndex;
}

void SpeedButton::setAllowAllUp(bool allowAllUp)
{
    allowAllUp_ = allowAllUp;
}

void SpeedButton::setDown(bool down)
{
    if (down_ == down)
        return;
    if (!down && groupIndex_ != 0 && !allowAllUp_)
        return;
    down_ = down;
    changed();
    if (down_ && groupIndex_ != 0) {
        for (Control* c : form().controls()) {
            auto* other = dynamic_cast<SpeedButton*>(c);
            if (other && other != this && other->groupIndex_ == groupIndex_ && other->down_) {
                other->down_ = false;
                other->changed();
            }
        }
    }
}

void SpeedButton::userClick()
{
    if (!active())
        return;
    if (groupIndex_ != 0)
        setDown(!down_);
    raise(onClick);
}

// ---- RadioGroup

RadioGroup::RadioGroup(Form& form, std::string name, std::string caption)
    : CaptionedControl(form, std::move(name), std::move(caption)), items_([this](ItemList::Change change) {
          if (change == ItemList::Change::Cleared)
              itemIndex_ = -1;
          changed();
      })
{
}

void RadioGroup::setItemIndex(int index)
{
    if (index < -1 || index >= items_.count())
        index = -1;
    if (itemIndex_ == index)
        return;
    itemIndex_ = index;
    changed();
}

void RadioGroup::userSelect(int index)
{
    if (!active() || index < 0 || index >= items_.count())
        return;
    focusFromClick();
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    changed();
    raise(onClick);
}

void RadioGroup::keyDown(Key key, Modifiers /*modifiers*/)
{
    const int n = items_.count();
    if (n == 0)
        return;
    if (key == Key::Down || key == Key::Right)
        userSelect(itemIndex_ < 0 ? 0 : (itemIndex_ + 1) % n);
    else if (key == Key::Up || key == Key::Left)
        userSelect(itemIndex_ < 0 ? n - 1 : (itemIndex_ + n - 1) % n);
}

// ---- CheckListBox

CheckListBox::CheckListBox(Form& form, std::string name)
    : Control(form, std::move(name)), items_([this](ItemList::Change change) { itemsChanged(change); })
{
}

void CheckListBox::itemsChanged(ItemList::Change change)
{
    if (change == ItemList::Change::Cleared) {
        checks_.clear();
        itemIndex_ = -1;
    } else {
        checks_.push_back(0);
    }
    changed();
}

bool CheckListBox::checked(int index) const
{
    return checks_.at(static_cast<std::size_t>(index)) != 0;
}

void CheckListBox::setChecked(int index, bool checked)
{
    checks_.at(static_cast<std::size_t>(index)) = checked ? 1 : 0;
    changed();
}

void CheckListBox::setItemIndex(int index)
{
    if (index < -1 || index >= items_.count())
        index = -1;
    itemIndex_ = index;
    changed();
}

void CheckListBox::setHorizontalExtent(int pixels)
{
    horizontalExtent_ = pixels < 0 ? 0 : pixels;
    changed();
}

void CheckListBox::userClickItem(int index, ItemPart part)
{
    if (!active() || index < 0 || index >= items_.count())
        return;
    focusFromClick();
    itemIndex_ = index;
    if (part == ItemPart::CheckBox)
        checks_[static_cast<std::size_t>(index)] ^= 1;
    changed();
    if (part == ItemPart::CheckBox)
        raise(onClickCheck);
    raise(onClick);
}

void CheckListBox::userToggleWithSpace()
{
    if (!active() || itemIndex_ < 0)
        return;
    checks_[static_cast<std::size_t>(itemIndex_)] ^= 1;
    changed();
    raise(onClickCheck);
}

int CheckListBox::visibleRows() const
{
    const int rows = bounds().height / (rowHeight() > 0 ? rowHeight() : 1);
    return rows > 1 ? rows : 1;
}

void CheckListBox::keyDown(Key key, Modifiers /*modifiers*/)
{
    const int n = items_.count();
    if (key == Key::Space) {
        userToggleWithSpace();
        return;
    }
    if (n == 0)
        return;
    int next = itemIndex_;
    switch (key) {
    case Key::Up:
    case Key::Left:
        next = itemIndex_ <= 0 ? 0 : itemIndex_ - 1;
        break;
    case Key::Down:
    case Key::Right:
        next = itemIndex_ < 0 ? 0 : std::min(itemIndex_ + 1, n - 1);
        break;
    case Key::Home:
        next = 0;
        break;
    case Key::End:
        next = n - 1;
        break;
    case Key::PageUp:
        next = std::max((itemIndex_ < 0 ? 0 : itemIndex_) - (visibleRows() - 1), 0);
        break;
    case Key::PageDown:
        next = std::min((itemIndex_ < 0 ? 0 : itemIndex_) + (visibleRows() - 1), n - 1);
        break;
    default:
        return;
    }
    userSelectWithKeyboard(next);
}

void CheckListBox::userSelectWithKeyboard(int index)
{
    if (!active() || index < 0 || index >= items_.count() || index == itemIndex_)
        return;
    itemIndex_ = index;
    changed();
    raise(onClick);
}

// ---- RichEdit

std::string RichEdit::text() const
{
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void RichEdit::setText(std::string_view text)
{
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    changed();
}

void RichEdit::clear()
{
    lines_.clear();
    changed();
}

void RichEdit::insertLine(int index, std::string line)
{
    if (index < 0 || index > static_cast<int>(lines_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    lines_.insert(lines_.begin() + index, std::move(line));
    changed();
}

void RichEdit::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    changed();
}

// ---- Timer

Timer::Timer(Form& form, int interval) : form_(form), interval_(interval)
{
    form_.addTimer(this);
}

Timer::~Timer()
{
    form_.removeTimer(this);
}

void Timer::changed() const
{
    if (changeListener_)
        changeListener_();
}

void Timer::setInterval(int interval)
{
    interval_ = interval;
    changed();
}

void Timer::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void Timer::restart()
{
    enabled_ = true;
    changed();
}

void Timer::elapse()
{
    if (enabled_)
        raiseEvent(form_.application(), onTimer);
}

}  // namespace studtest::ui
