/*
 * Checks what the form itself decides: where a key goes, which control has the focus, and whether
 * the window may close. A key is first offered to the application-wide onShortCut handler, then to
 * the form's own Enter and Tab rules, and then to the focused control. preprocessKey runs only the
 * first two stages and returns whether they used the key up; keyDown runs the whole path. Errors
 * thrown by handlers arrive in the fixture's log.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace {

using namespace studtest::ui;
using studtest::testing::Harness;

using KeyPath = Harness;

TEST_F(KeyPath, EnterGoesToTheKeyHandlerThenPressesTheFocusedButtonWithoutModifiers)
{
    ApplicationEvents events{application};
    Edit field{form, "field"};
    Button button{form, "button"};
    button.onClick = [this] { log.push_back("pressed"); };
    bool moveFocusToButton = false;
    // Leaves the handled flag untouched, so the key goes on. The focus is read after this handler,
    // which is why moving it here decides what Enter presses.
    events.onShortCut = [&](Key key, bool&) {
        log.push_back("handler " + std::to_string(static_cast<int>(key)));
        if (moveFocusToButton)
            button.setFocus();
    };

    struct Row {
        const char* name;
        Modifiers modifiers;
        bool buttonFocused;
        bool handlerMovesFocus;
        bool buttonEnabled;
        bool pressed;
    };
    const Row rows[]{
        {"focused button", {}, true, false, true, true},
        {"focus moved by the handler", {}, false, true, true, true},
        {"focus stays in the field", {}, false, false, true, false},
        {"Shift", {.shift = true}, true, false, true, false},
        {"Ctrl", {.ctrl = true}, true, false, true, false},
        {"Alt", {.alt = true}, true, false, true, false},
    };
    for (const Row& row : rows) {
        log.clear();
        // Enabled before the focus call, since focusing a disabled control throws. The cast below
        // gives both arms of the conditional the common type Control.
        button.setEnabled(row.buttonEnabled);
        (row.buttonFocused ? static_cast<Control&>(button) : field).setFocus();
        moveFocusToButton = row.handlerMovesFocus;
        form.keyDown(Key::Enter, row.modifiers);
        // Enter has the value 13. The handler sees it with Shift, Ctrl or Alt too, though only a
        // plain Enter presses the button.
        std::vector<std::string> expected{"handler 13"};
        if (row.pressed)
            expected.push_back("pressed");
        EXPECT_EQ(log, expected) << row.name;
    }
}

TEST_F(KeyPath, AHandledKeyGoesNoFurther)
{
    ApplicationEvents events{application};
    Button button{form, "button"};
    button.onClick = [this] { log.push_back("pressed"); };
    button.setFocus();
    // Claims both keys, so neither reaches the button although it has the focus.
    events.onShortCut = [](Key, bool& handled) { handled = true; };
    form.keyDown(Key::Enter);
    form.keyDown(Key::Space);
    EXPECT_TRUE(log.empty());
}

TEST_F(KeyPath, SpacePressesTheFocusedButtonAndEnterLeavesAFieldAlone)
{
    Button button{form, "button"};
    Edit field{form, "field"};
    button.onClick = [this] { log.push_back("pressed"); };
    field.onChange = [this] { log.push_back("changed"); };
    field.setFocus();
    form.keyDown(Key::Enter);
    // With the field focused, Space neither presses the button nor changes the text, so the one
    // "pressed" comes from the last key.
    form.keyDown(Key::Space);
    button.setFocus();
    form.keyDown(Key::Space);
    EXPECT_EQ(log, (std::vector<std::string>{"pressed"}));
}

// A view lets its widgets handle the keys the form does not use up.
TEST_F(KeyPath, PreprocessingUsesUpOnlyTheHandlersAndTheDialogKeys)
{
    Button button{form, "button"};
    Edit field{form, "field"};
    button.setTabOrder(0);
    field.setTabOrder(1);
    button.onClick = [this] { log.push_back("click"); };
    ApplicationEvents events{application};
    // Home is used up by this handler; for other keys it sets the flag to false, leaving them to
    // the form.
    events.onShortCut = [this](Key key, bool& handled) { handled = key == Key::Home; };

    button.setFocus();
    EXPECT_FALSE(form.preprocessKey(Key::Space));  // the widget presses itself
    EXPECT_TRUE(form.preprocessKey(Key::Enter));
    EXPECT_FALSE(form.preprocessKey(Key::Enter, {.shift = true}));
    EXPECT_TRUE(form.preprocessKey(Key::Home));
    EXPECT_TRUE(form.preprocessKey(Key::Tab));
    EXPECT_EQ(form.focusedControl(), &field);
    // The focus moved to the field with Tab, so Enter has no button to press and is handed back.
    // The single "click" in the log came from the plain Enter; Space, being left to the widget,
    // added none.
    EXPECT_FALSE(form.preprocessKey(Key::Enter));
    EXPECT_EQ(log, std::vector<std::string>{"click"});
}

using Focus = Harness;

TEST_F(Focus, HiddenOrDisabledControlsRefuseItAndLoseIt)
{
    Edit a{form, "a"};
    Label label{form, "label"};
    SpeedButton speed{form, "speed"};
    a.setFocus();
    ASSERT_TRUE(a.focused());
    // Hiding the focused control leaves the form with no focus; it does not pass to another
    // control.
    a.setVisible(false);
    EXPECT_EQ(form.focusedControl(), nullptr);
    EXPECT_THROW(a.setFocus(), std::logic_error);
    a.setVisible(true);
    a.setEnabled(false);
    EXPECT_THROW(a.setFocus(), std::logic_error);
    EXPECT_THROW(label.setFocus(), std::logic_error);
    EXPECT_THROW(speed.setFocus(), std::logic_error);
}

TEST_F(Focus, TabFollowsTheTabOrderSkippingWhatCannotTakeIt)
{
    RadioGroup group{form, "group"};
    Edit first{form, "first"}, hidden{form, "hidden"}, second{form, "second"};
    Button disabled{form, "disabled"};
    group.setTabOrder(0);
    first.setTabOrder(2);
    hidden.setTabOrder(3);
    second.setTabOrder(4);
    disabled.setTabOrder(5);
    hidden.setVisible(false);
    disabled.setEnabled(false);
    group.items().add("a");

    auto focusedName = [this] { return form.focusedControl() ? form.focusedControl()->name() : "none"; };
    std::vector<std::string> visited;
    // From first, Tab skips hidden, reaches second, then passes over disabled and the group and
    // wraps round to first.
    for (int i = 0; i < 3; ++i) {
        form.keyDown(Key::Tab);
        visited.push_back(focusedName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"first", "second", "first"}))
        << "a group with no option chosen is passed by";

    // With an option chosen the group becomes a tab stop. Going back from it wraps to the end,
    // where disabled is skipped and second is next.
    group.setItemIndex(0);
    form.keyDown(Key::Tab, {.shift = true});
    EXPECT_EQ(focusedName(), "group");
    form.keyDown(Key::Tab, {.shift = true});
    EXPECT_EQ(focusedName(), "second");
}

using Activation = Harness;

TEST_F(Activation, FocusesTheFirstTabStopOnlyWhenNothingHasTheFocus)
{
    Edit hidden{form, "hidden"};
    Edit first{form, "first"};
    Edit second{form, "second"};
    hidden.setTabOrder(0);
    hidden.setVisible(false);
    first.setTabOrder(2);
    second.setTabOrder(1);
    second.setEnabled(false);
    // hidden has the lowest tab order and second the next, but neither can take the focus, so it
    // goes to first.
    form.activate();
    EXPECT_EQ(form.focusedControl(), &first);
    // second now comes before first in tab order, yet activating again does not move the focus.
    second.setEnabled(true);
    form.activate();
    EXPECT_EQ(form.focusedControl(), &first);
}

using Closing = Harness;

TEST_F(Closing, TheCloseQueryDecidesAndAFailingOneKeepsTheWindowOpen)
{
    EXPECT_TRUE(form.userClose());
    form.onCloseQuery = [](bool& canClose) { canClose = false; };
    EXPECT_FALSE(form.userClose());
    // A handler that leaves the flag alone lets the window close, so canClose starts as true.
    form.onCloseQuery = [](bool&) {};
    EXPECT_TRUE(form.userClose());
    form.onCloseQuery = [](bool&) { throw std::runtime_error("Broken"); };
    EXPECT_FALSE(form.userClose());
    EXPECT_EQ(log, std::vector<std::string>{"error studtest: Broken."});
}

}  // namespace
