// Headless controls that hold their state and raise events only for what a user does.
// Two doors: the program's setters never raise an event; the user* and key methods raise
// exactly what the real control would, in its order. Rendering belongs to a view.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Types.h"

namespace studtest::ui {

class Form;

class Control {
public:
    Control(Form& form, std::string name);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& form() const { return form_; }
    const std::string& name() const { return name_; }

    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& color() const { return color_; }
    void setColor(const Color& color);
    // Whether a boxed control (an edit field, a list, a text box) draws its border.
    bool border() const { return border_; }
    void setBorder(bool border);

    int tabOrder() const { return tabOrder_; }
    void setTabOrder(int order);
    bool tabStop() const { return tabStop_; }
    void setTabStop(bool tabStop);

    // Whether this kind of control takes the keyboard focus at all.
    virtual bool focusable() const { return true; }
    bool canFocus() const { return focusable() && visible_ && enabled_; }
    // Whether Tab stops here now.
    virtual bool acceptsTab() const { return tabStop_ && canFocus(); }
    bool focused() const;
    // Gives this control the keyboard focus; like the toolkit, refuses a hidden or disabled one.
    void setFocus();
    // The user put the focus here (a mouse click, an accelerator); ignored when it cannot take it.
    void userFocus() { focusFromClick(); }

    // What a screen reader speaks for the control; a view falls back to its caption.
    const std::string& accessibleName() const { return accessibleName_; }
    void setAccessibleName(std::string name);
    // What a screen reader adds after the name: a changed one is announced on a focused control.
    const std::string& accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(std::string description);
    // A live control is a status line: a screen reader speaks what it comes to show (a
    // label's caption, a field's text) without the focus going there.
    bool live() const { return live_; }
    void setLive(bool live);

    // A key that reached this control after the application and the form passed it on.
    virtual void keyDown(Key key, Modifiers modifiers);

    // Called after every change of state, so a view can redraw.
    void setChangeListener(std::function<void()> listener) { changeListener_ = std::move(listener); }

protected:
    void changed() const;
    // Raises one of this control's events; an exception that escapes the handler is shown
    // by the application and goes no further.
    void raise(const std::function<void()>& handler) const;
    bool active() const;
    // A mouse press on a control that can take the focus gives it the focus first.
    void focusFromClick();

private:
    Form& form_;
    std::string name_;
    bool visible_ = true;
    bool enabled_ = true;
    Rect bounds_;
    Font font_;
    Color color_ = clActiveCaption;
    bool border_ = true;
    int tabOrder_ = -1;
    bool tabStop_ = true;
    std::string accessibleName_;
    std::string accessibleDescription_;
    bool live_ = false;
    std::function<void()> changeListener_;
};

// The items of a list control. Changes go through the owner so that it can keep its
// selection and check marks in step.
class ItemList {
public:
    enum class Change { Cleared, Added };

    explicit ItemList(std::function<void(Change)> onChange) : onChange_(std::move(onChange)) {}

    void clear();
    void add(std::string text);
    int count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::string> items_;
    std::function<void(Change)> onChange_;
};

// Where a click on a list's item landed.
enum class ItemPart : std::uint8_t { Text, CheckBox };

// A control that shows a caption: a label, a button, a radio group's frame.
class CaptionedControl : public Control {
public:
    CaptionedControl(Form& form, std::string name, std::string caption = {});

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

private:
    std::string caption_;
};

class Label : public CaptionedControl {
public:
    enum class Alignment : std::uint8_t { Left, Right, Center };

    using CaptionedControl::CaptionedControl;

    bool focusable() const override { return false; }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool wordWrap);
    // How the caption stands in the bounds; a right-aligned caption keeps its right edge
    // when a view has to widen the label to fit its font.
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);

private:
    bool wordWrap_ = false;
    Alignment alignment_ = Alignment::Left;
};

// A single-line edit field. What the user puts in passes a filter: a line break ends the
// inserted text, control characters and invalid UTF-8 are dropped, and so is every
// character that the field's character filter refuses; those last raise onRefuse.
class Edit : public Control {
public:
    using CharacterFilter = std::function<bool(char32_t)>;

    using Control::Control;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    void setCharacterFilter(CharacterFilter filter) { characterFilter_ = std::move(filter); }

    // The user replaced `count` bytes at byte `start` with `inserted` (typing, deleting,
    // cutting, pasting, dropping). Returns how many bytes of it the field kept.
    std::size_t userReplace(std::size_t start, std::size_t count, std::string_view inserted);
    // The user replaced the whole text.
    void userEdit(std::string_view text) { userReplace(0, text_.size(), text); }
    void userType(std::string_view text) { userReplace(text_.size(), 0, text); }
    void userBackspace();

    std::function<void()> onChange;
    // The character filter refused what the user put in: each refused character once, in
    // the order met. Raised after onChange, whether or not the text changed.
    std::function<void(std::u32string_view refused)> onRefuse;

private:
    // What of `inserted` the field keeps, by the rules above; what the character filter
    // refused goes to `refused`.
    std::string filtered(std::string_view inserted, std::u32string& refused) const;

    std::string text_;
    bool readOnly_ = false;
    CharacterFilter characterFilter_;
};

// A push button.
class Button : public CaptionedControl {
public:
    using CaptionedControl::CaptionedControl;

    void userClick();
    // Space presses the focused button; Enter is the form's dialog key, not the button's.
    void keyDown(Key key, Modifiers modifiers) override;

    std::function<void()> onClick;

private:
};

// A button drawn on the form that never takes the focus and can stay pressed. Buttons
// sharing a non-zero group index on one form are pressed one at a time.
class SpeedButton : public CaptionedControl {
public:
    using CaptionedControl::CaptionedControl;

    bool focusable() const override { return false; }
    int groupIndex() const { return groupIndex_; }
    void setGroupIndex(int groupIndex);
    bool allowAllUp() const { return allowAllUp_; }
    void setAllowAllUp(bool allowAllUp);

    bool down() const { return down_; }
    // Pressing releases the other buttons of the group; releasing the last pressed one
    // of a group is refused unless all may be up. Disabling does not change it.
    void setDown(bool down);

    // The mouse was released over the button: the group presses or releases it first,
    // then the click is raised. A disabled or hidden button does nothing.
    void userClick();

    std::function<void()> onClick;

private:
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
};

// A captioned frame with one radio option per item, in one column.
class RadioGroup : public CaptionedControl {
public:
    RadioGroup(Form& form, std::string name, std::string caption = {});

    ItemList& items() { return items_; }
    const ItemList& items() const { return items_; }
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);

    // While no option is chosen, Tab passes the group by.
    bool acceptsTab() const override { return itemIndex_ >= 0 && Control::acceptsTab(); }

    // The user chose option `index` (mouse, accelerator). Raises the click only when
    // the option was not already the chosen one.
    void userSelect(int index);
    // Arrow keys choose the neighbouring option, wrapping round.
    void keyDown(Key key, Modifiers modifiers) override;

    std::function<void()> onClick;

private:
    ItemList items_;
    int itemIndex_ = -1;
};

// A list whose items each carry a check box.
class CheckListBox : public Control {
public:
    CheckListBox(Form& form, std::string name);

    ItemList& items() { return items_; }
    const ItemList& items() const { return items_; }
    bool checked(int index) const;
    void setChecked(int index, bool checked);
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    // The width in pixels over which the list scrolls sideways; 0 for none.
    int horizontalExtent() const { return horizontalExtent_; }
    void setHorizontalExtent(int pixels);
    // A row's height in pixels, which follows the font: 18 at 16, the toolkit's height plus two.
    int rowHeight() const { return font().height + 2; }

    // A mouse click on item `index`, released: a click on its check box toggles it first.
    // The click is raised either way, also when the item was already selected.
    void userClickItem(int index, ItemPart part);
    // Space toggles the selected item and raises only the check's event, never the click.
    void userToggleWithSpace();
    // The keyboard moved the selection to `index` (arrows, page keys, a typed letter):
    // raises the click when the selection changed.
    void userSelectWithKeyboard(int index);
    // Space toggles; arrows, Home, End and the page keys move the selection and raise the click.
    void keyDown(Key key, Modifiers modifiers) override;

    std::function<void()> onClick;
    // A check mark changed by the user (Space or a check box), before any click it brings.
    std::function<void()> onClickCheck;

private:
    void itemsChanged(ItemList::Change change);
    int visibleRows() const;

    ItemList items_;
    std::vector<char> checks_;
    int itemIndex_ = -1;
    int horizontalExtent_ = 0;
};

// A read-only box of lines of text.
class RichEdit : public Control {
public:
    using Control::Control;

    const std::vector<std::string>& lines() const { return lines_; }
    // The whole text: every line followed by CR LF.
    std::string text() const;
    // Replaces the whole text; CR LF, LF and CR all break lines.
    void setText(std::string_view text);
    void clear();
    // Inserts a line before line `index` (0..line count).
    void insertLine(int index, std::string line);

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

private:
    std::vector<std::string> lines_;
    bool readOnly_ = true;
};

// A non-visual component that raises onTimer each time its interval passes while it is
// enabled, as the toolkit's timer does. The clock is kept by a view (or a test), which
// calls elapse() when the interval is up and is told whenever the count starts again.
class Timer {
public:
    explicit Timer(Form& form, int interval = 1000);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Milliseconds.
    int interval() const { return interval_; }
    void setInterval(int interval);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enables the timer and counts its interval again from now.
    void restart();

    // The interval has passed: raises onTimer when enabled.
    void elapse();

    std::function<void()> onTimer;

    // Called when the count starts again or stops, so that the clock can follow.
    void setChangeListener(std::function<void()> listener) { changeListener_ = std::move(listener); }

private:
    void changed() const;

    Form& form_;
    int interval_;
    bool enabled_ = false;
    std::function<void()> changeListener_;
};

}  // namespace studtest::ui
