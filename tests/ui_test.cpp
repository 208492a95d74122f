/*
 * Tests the application, form and controls together, from single clicks to the way errors in
 * handlers are shown. Tests call setters as the program would, and user... methods or form.keyDown
 * as a user would, then compare the shared log with the expected entries. The path under test runs
 * from the user's action through the control's own change of state to its handler, and an
 * exception from that handler goes to the application's error display instead of the caller. Font
 * sizes, message endings and text line breaks are checked as plain conversions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace {

using namespace studtest::ui;

// A form whose error display and events write into one log, so a test reads what
// happened and in which order.
struct Harness : ::testing::Test {
    Application application;
    Form form{application, "Form"};
    std::vector<std::string> log;

    Harness()
    {
        // Error messages join the handlers' entries in one log, so their order can be compared.
        // Capturing this is fine because the application holding the callback is a member of the
        // same fixture.
        application.setErrorDisplay([this](const std::string& title, const std::string& text) {
            log.push_back("error " + title + ": " + text);
        });
    }
};

using ProgramSetters = Harness;

// Attaches a handler to every control first and then calls only program-side methods, so one entry
// in the log is enough to fail. The last checks make sure the silent calls still had their effect.
TEST_F(ProgramSetters, RaiseNoEvent)
{
    RadioGroup group{form, "group"};
    CheckListBox list{form, "list"};
    SpeedButton a{form, "a"}, b{form, "b"};
    Button button{form, "button"};
    Edit edit{form, "edit"};
    group.onClick = [this] { log.push_back("group"); };
    list.onClick = [this] { log.push_back("list"); };
    a.onClick = [this] { log.push_back("a"); };
    b.onClick = [this] { log.push_back("b"); };
    button.onClick = [this] { log.push_back("button"); };
    edit.onChange = [this] { log.push_back("edit"); };
    // A shared group is what lets b release a below. Without setGroupIndex the two presses would
    // have no reason to affect each other.
    for (SpeedButton* s : {&a, &b}) {
        s->setGroupIndex(1);
        s->setAllowAllUp(true);
    }

    group.items().add("x");
    group.items().add("y");
    group.setItemIndex(1);
    // Takes the chosen option away along with the items, so itemIndex falls from 1 to -1 without a
    // click.
    group.items().clear();
    list.items().add("s");
    list.setChecked(0, true);
    list.setItemIndex(0);
    list.items().clear();
    a.setDown(true);
    b.setDown(true);
    // Disabled after being pressed: b must keep its pressed state, and a must not come back down.
    b.setEnabled(false);
    button.setEnabled(false);
    button.setCaption("c");
    edit.setText("typed by the program");
    group.items().add("z");
    group.setFocus();
    list.setFocus();

    // The message is built only on failure, so front() is not reached while the log is empty.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_FALSE(a.down());
    EXPECT_TRUE(b.down()) << "disabling keeps the pressed state";
}

using RadioGroupClicks = Harness;

TEST_F(RadioGroupClicks, OnlyAChangeOfTheUsersChoiceRaisesTheClick)
{
    // clicked tells whether the handler should run, and after is the index expected at the end.
    // Indexes outside 0 to 3 are ignored: they leave the choice at 1 rather than clearing it or
    // moving it to the nearest option.
    struct Row {
        const char* name;
        int before;
        int chosen;
        bool clicked;
        int after;
    };
    const Row rows[]{
        {"first choice", -1, 2, true, 2},
        {"another option", 2, 0, true, 0},
        {"the chosen option again", 2, 2, false, 2},
        {"past the last option", 1, 4, false, 1},
        {"negative index", 1, -1, false, 1},
    };
    for (const Row& row : rows) {
        RadioGroup group{form, "group"};
        for (const char* item : {"a", "b", "c", "d"})
            group.items().add(item);
        // Set before the handler is attached, and a silent setter in any case, so clicks counts
        // the user's action alone.
        group.setItemIndex(row.before);
        int clicks = 0;
        // Uses -2 as "handler did not run", since -1 already means no option is chosen.
        int seen = -2;
        group.onClick = [&] { ++clicks, seen = group.itemIndex(); };
        group.userSelect(row.chosen);
        EXPECT_EQ(clicks, row.clicked ? 1 : 0) << row.name;
        EXPECT_EQ(group.itemIndex(), row.after) << row.name;
        if (row.clicked) {
            EXPECT_EQ(seen, row.after) << row.name << ": the handler sees the new choice";
        }
    }
}

TEST_F(RadioGroupClicks, HiddenOrDisabledGroupIgnoresTheUser)
{
    RadioGroup group{form, "group"};
    group.items().add("a");
    group.onClick = [this] { log.push_back("click"); };
    group.setEnabled(false);
    group.userSelect(0);
    // Undone before the group is hidden, so each of the two conditions is tried on its own.
    group.setEnabled(true);
    group.setVisible(false);
    group.userSelect(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(group.itemIndex(), -1);
}

TEST_F(RadioGroupClicks, ArrowKeysChooseTheNeighbourAndRaiseTheClick)
{
    RadioGroup group{form, "group"};
    for (const char* item : {"a", "b", "c"})
        group.items().add(item);
    std::vector<int> seen;
    group.onClick = [&] { seen.push_back(group.itemIndex()); };
    // keyDown acts on the focused control, so the group needs the focus before the arrows can
    // reach it.
    group.setFocus();
    // The choice wraps at both ends of the three options: the fourth Down goes from 2 to 0 and the
    // Up after it from 0 to 2. Right and Left then do the same as Down and Up.
    for (Key key : {Key::Down, Key::Down, Key::Down, Key::Down, Key::Up, Key::Right, Key::Left})
        form.keyDown(key);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 2, 0, 2}));
}

using CheckListClicks = Harness;

// Checks the order inside one mouse click: the mark and the selection change first, then the event
// is raised once. It is raised even if the click changes nothing, as on the text of the selected
// statement.
TEST_F(CheckListClicks, MouseClicksToggleOnTheBoxAndAlwaysRaiseTheClickAfterwards)
{
    struct Row {
        const char* name;
        int item;
        // True puts the click on the box, which toggles the mark; false puts it on the text, which
        // only selects.
        bool onBox;
        std::vector<bool> checksSeen;  // as the handler sees them
    };
    // Statement 1 starts checked and selected.
    const Row rows[]{
        {"box of an unchecked statement", 2, true, {true, false, true}},
        {"box of the checked statement", 0, true, {false, false, false}},
        {"text of a statement", 2, false, {true, false, false}},
        {"text of the selected statement", 0, false, {true, false, false}},
    };
    for (const Row& row : rows) {
        // A new list for each row, so marks and selection left by one click cannot affect the
        // next.
        CheckListBox list{form, "list"};
        for (const char* item : {"one", "two", "three"})
            list.items().add(item);
        list.setChecked(0, true);
        list.setItemIndex(0);
        std::vector<bool> seen;
        int clicks = 0;
        list.onClick = [&] {
            ++clicks;
            // Copies the marks while the event is running. For the box at index 0, which starts
            // checked, the handler must already see {false, false, false}.
            for (int i = 0; i < list.items().count(); ++i)
                seen.push_back(list.checked(i));
        };
        list.userClickItem(row.item, row.onBox);
        EXPECT_EQ(clicks, 1) << row.name;
        EXPECT_EQ(seen, row.checksSeen) << row.name;
        EXPECT_EQ(list.itemIndex(), row.item) << row.name;
        EXPECT_TRUE(list.focused()) << row.name << ": a click focuses the list";
    }
}

TEST_F(CheckListClicks, SpaceTogglesSilentlyAndKeyboardMovesRaiseTheClick)
{
    CheckListBox list{form, "list"};
    list.setBounds({0, 0, 100, 18 * 4});  // four rows at the default font
    for (int i = 0; i < 10; ++i)
        list.items().add("statement " + std::to_string(i));
    // Keeps the selected index at each click; its size is what shows whether a key raised one.
    std::vector<int> clicks;
    list.onClick = [&] { clicks.push_back(list.itemIndex()); };
    list.setFocus();

    form.keyDown(Key::Space);  // nothing selected yet: nothing to toggle
    EXPECT_FALSE(list.checked(0));

    // selected is the index after the key. The list continues from step to step: Down from no
    // selection gives 0, End gives 9, and PageUp then gives 6, because a page is the four visible
    // rows less one. At the first and last rows a further move changes nothing and raises no
    // click, unlike the radio group, which wraps.
    struct Step {
        Key key;
        int selected;
        bool clicked;
    };
    const Step steps[]{
        {Key::Down, 0, true},     {Key::Up, 0, false},    {Key::End, 9, true},
        {Key::Down, 9, false},    {Key::PageUp, 6, true}, {Key::Home, 0, true},
        {Key::PageDown, 3, true}, {Key::Right, 4, true},  {Key::Left, 3, true},
    };
    for (const Step& step : steps) {
        // Both counts are unsigned, and the list of clicks only grows in this loop, so the
        // subtraction below cannot wrap around.
        const std::size_t before = clicks.size();
        form.keyDown(step.key);
        EXPECT_EQ(list.itemIndex(), step.selected) << static_cast<int>(step.key);
        EXPECT_EQ(clicks.size() - before, step.clicked ? 1U : 0U) << static_cast<int>(step.key);
    }

    // Empties the record of the moves so that the final check concerns Space alone. Index 3 is
    // still selected from the last step.
    clicks.clear();
    form.keyDown(Key::Space);
    EXPECT_TRUE(list.checked(3));
    form.keyDown(Key::Space);
    EXPECT_FALSE(list.checked(3));
    EXPECT_TRUE(clicks.empty()) << "Space raises no click";
}

TEST_F(CheckListClicks, AKeyboardMoveToAnyRowRaisesTheClickOnlyWhenTheSelectionChanges)
{
    CheckListBox list{form, "list"};
    for (const char* item : {"a", "b", "c"})
        list.items().add(item);
    int clicks = 0;
    list.onClick = [&] { ++clicks; };
    // Selects without marking: the checks below find index 2 selected but not checked. Of the
    // three calls only this one changes the selection, so one click is expected.
    list.userSelectWithKeyboard(2);  // as a typed letter moves it
    list.userSelectWithKeyboard(2);
    list.userSelectWithKeyboard(3);  // no such row
    EXPECT_EQ(list.itemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(list.checked(2));
}

TEST_F(CheckListClicks, ClearingRemovesStatementsMarksAndSelection)
{
    CheckListBox list{form, "list"};
    list.items().add("a");
    list.items().add("b");
    // Checks and selects the second statement in one action, giving the clear both a mark and a
    // selection to remove.
    list.userClickItem(1, true);
    list.items().clear();
    EXPECT_EQ(list.items().count(), 0);
    EXPECT_EQ(list.itemIndex(), -1);
    // New statements take the places of the old ones, so a mark remembered by index would reappear
    // on "d", at index 1.
    list.items().add("c");
    list.items().add("d");
    EXPECT_FALSE(list.checked(0));
    EXPECT_FALSE(list.checked(1)) << "a new statement starts unchecked";
    list.userToggleWithSpace();
    EXPECT_FALSE(list.checked(0)) << "no selection survives the clear";
}

using SpeedButtonGroup = Harness;

// Presses one of three grouped buttons per row and compares the group as the handler sees it with
// the group afterwards. Equal lists show that the group had settled before the event.
TEST_F(SpeedButtonGroup, TheGroupHasActedBeforeTheClickIsRaised)
{
    struct Row {
        const char* name;
        int pressedBefore;  // -1 for none
        int clicked;
        bool enabled;
        // Filled only by the handler, so an empty list and a missing click are the same thing.
        std::vector<bool> downSeenByHandler;  // empty: no click raised
        std::vector<bool> downAfter;
    };
    // Clicking button 1 while it is down ends with all three up, and the handler runs for that
    // too. The disabled button leaves button 0 pressed, so a refused click does not release the
    // others.
    const Row rows[]{
        {"a released button", 0, 2, true, {false, false, true}, {false, false, true}},
        {"with all up", -1, 1, true, {false, true, false}, {false, true, false}},
        {"the pressed button", 1, 1, true, {false, false, false}, {false, false, false}},
        {"a disabled button", 0, 2, false, {}, {true, false, false}},
    };
    for (const Row& row : rows) {
        std::vector<std::unique_ptr<SpeedButton>> buttons;
        for (int i = 0; i < 3; ++i) {
            // Each button is allocated on its own, so growing the vector moves the pointers and
            // not the buttons.
            buttons.push_back(std::make_unique<SpeedButton>(form, "b" + std::to_string(i)));
            buttons.back()->setGroupIndex(1);
            buttons.back()->setAllowAllUp(true);
        }
        if (row.pressedBefore >= 0)
            buttons[static_cast<std::size_t>(row.pressedBefore)]->setDown(true);
        // The vector no longer grows from here on, so the reference stays valid for the rest of
        // the pass.
        auto& target = *buttons[static_cast<std::size_t>(row.clicked)];
        target.setEnabled(row.enabled);
        std::vector<bool> seen;
        target.onClick = [&] {
            for (auto& b : buttons)
                seen.push_back(b->down());
        };
        target.userClick();
        std::vector<bool> after;
        for (auto& b : buttons)
            after.push_back(b->down());
        EXPECT_EQ(seen, row.downSeenByHandler) << row.name;
        EXPECT_EQ(after, row.downAfter) << row.name;
        EXPECT_EQ(form.focusedControl(), nullptr) << row.name << ": speed buttons never take the focus";
    }
}

// All-up is left off here, in contrast to the test before, so a group that has a pressed button
// cannot be emptied by releasing it.
TEST_F(SpeedButtonGroup, GroupsAreSeparateAndOneWithoutAllUpKeepsAButtonPressed)
{
    SpeedButton a{form, "a"}, b{form, "b"}, other{form, "other"};
    a.setGroupIndex(1);
    b.setGroupIndex(1);
    other.setGroupIndex(2);
    // Goes down before a and b are pressed; otherwise the check that it stays down would say
    // nothing about their effect on it.
    other.setDown(true);
    a.setDown(true);
    b.setDown(true);
    EXPECT_FALSE(a.down());
    EXPECT_TRUE(other.down()) << "another group is not touched";
    b.setDown(false);
    EXPECT_TRUE(b.down()) << "without AllowAllUp the last pressed button stays down";
}

using ErrorsInHandlers = Harness;

// An exception in a handler ends only that run. It is caught before userClick returns, so the
// second click happens and its handler reaches the end.
TEST_F(ErrorsInHandlers, AreShownWhereRaisedAndTheProgramGoesOn)
{
    // The title comes before the message in the shown error. The tests below that do not set it
    // expect the same one, so the application starts with it.
    application.setTitle("studtest");
    Button button{form, "button"};
    int runs = 0;
    button.onClick = [&] {
        // Counted before the throw, so the second run takes the other path.
        ++runs;
        if (runs == 1)
            throw std::runtime_error("File access denied");
        log.push_back("second click ran to its end");
    };
    button.userClick();
    button.userClick();
    EXPECT_EQ(log, (std::vector<std::string>{"error studtest: File access denied.",
                                             "second click ran to its end"}));
}

// Goes through the ways a user can raise an event here, by mouse, keyboard and typing, and expects
// exactly one shown error from each. An exception escaping from one of them would end the test at
// that row.
TEST_F(ErrorsInHandlers, EveryEventSourceShowsTheErrorAndStopsOnlyTheHandler)
{
    RadioGroup group{form, "group"};
    CheckListBox list{form, "list"};
    SpeedButton speed{form, "speed"};
    Button button{form, "button"};
    Edit edit{form, "edit"};
    for (const char* item : {"a", "b", "c"}) {
        group.items().add(item);
        list.items().add(item);
    }
    // Returns a handler that throws the given text. It keeps only the pointer, which is enough
    // because the messages are string literals and live as long as the program.
    auto failing = [](const char* message) { return [message] { throw std::runtime_error(message); }; };
    group.onClick = failing("group");
    list.onClick = failing("list");
    speed.onClick = failing("speed");
    button.onClick = failing("button");
    edit.onChange = failing("edit");

    struct Row {
        const char* name;
        std::function<void()> act;
    };
    // The rows share the controls and depend on their order, since an action that changes nothing
    // may raise no event. The group goes to index 1 and then on with Down. The list goes to 0, 1
    // and 2, so userSelectWithKeyboard(0) is a real move again.
    const Row rows[]{
        {"group", [&] { group.userSelect(1); }},
        {"group", [&] { group.setFocus(), form.keyDown(Key::Down); }},
        {"list", [&] { list.userClickItem(0, true); }},
        {"list", [&] { list.userClickItem(1, false); }},
        {"list", [&] { list.setFocus(), form.keyDown(Key::Down); }},
        {"list", [&] { list.userSelectWithKeyboard(0); }},
        {"speed", [&] { speed.userClick(); }},
        {"button", [&] { button.userClick(); }},
        {"button", [&] { button.setFocus(), form.keyDown(Key::Enter); }},
        {"button", [&] { button.setFocus(), form.keyDown(Key::Space); }},
        {"edit", [&] { edit.userType("x"); }},
    };
    for (const Row& row : rows) {
        log.clear();
        row.act();
        // Handlers throw their control's name, so the expected text is that name with the title in
        // front and the added full stop, for example "error studtest: group.".
        EXPECT_EQ(log, std::vector<std::string>{"error studtest: " + std::string(row.name) + "."})
            << row.name;
    }
}

// Replaces a handler from within itself. Whatever calls the handler has to keep the running one
// alive until it returns, or word would be destroyed while still in use.
TEST_F(ErrorsInHandlers, AHandlerMayRebindItsOwnEventWhileItRuns)
{
    Button button{form, "button"};
    const std::string word = "captured";
    // word is captured by value, so it belongs to the handler itself and dies with it; a reference
    // to the local would not put that to the test.
    button.onClick = [&button, this, word] {
        button.onClick = [this] { log.push_back("second handler"); };
        log.push_back(word);  // the first handler's captures must still be alive here
    };
    // Runs the first handler to its end; the one it installs waits for the next click, so the log
    // gets one entry per click.
    button.userClick();
    button.userClick();
    EXPECT_EQ(log, (std::vector<std::string>{"captured", "second handler"}));
}

// The exception counts as the end of the key press, even though the handler did not set its
// handled flag. The button has the focus and would otherwise be pressed by this Enter.
TEST_F(ErrorsInHandlers, AnErrorInTheKeyHandlerEndsThatKeyPress)
{
    ApplicationEvents events{application};
    Button button{form, "button"};
    button.onClick = [this] { log.push_back("pressed"); };
    button.setFocus();
    events.onShortCut = [](Key, bool&) { throw std::runtime_error("I/O error 32"); };
    form.keyDown(Key::Enter);
    EXPECT_EQ(log, (std::vector<std::string>{"error studtest: I/O error 32."}));
}

// The last character decides: one that sorts after the full stop gets a stop added, others do not.
// Slash comes directly after the full stop in ASCII, and colon later, so both get one; space, "!"
// and ")" come before it. The Russian message ends in a byte above 127, which must count as later
// although it is negative in a signed char. An empty message has no last character and stays
// empty.
TEST(MessageText, AddsAFullStopAfterACharacterThatSortsAfterIt)
{
    struct Row {
        std::string message;
        std::string shown;
    };
    const Row rows[]{
        {"File not found", "File not found."},
        {"I/O error 112", "I/O error 112."},
        {"Ошибка записи", "Ошибка записи."},
        {"Ends with a stop.", "Ends with a stop."},
        {"Ends with a bang!", "Ends with a bang!"},
        {"(in brackets)", "(in brackets)"},
        {"trailing space ", "trailing space "},
        {"colon:", "colon:."},
        {"slash/", "slash/."},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Application::messageText(row.message), row.shown) << row.message;
}

using KeyPath = Harness;

// Follows one Enter per row from the handler to the button. The handler's entry is expected in
// every row, the button's only when the button has the focus after the handler and no modifier is
// held.
TEST_F(KeyPath, EnterGoesToTheKeyHandlerThenPressesTheFocusedButtonWithoutModifiers)
{
    ApplicationEvents events{application};
    Edit field{form, "field"};
    Button button{form, "button"};
    button.onClick = [this] { log.push_back("pressed"); };
    // Captured by reference, so each row can switch what the handler does without attaching a new
    // one.
    bool moveFocusToButton = false;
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
        // Must come before the focus call, which throws for a disabled control. The cast in that
        // call is there because Button and Edit need a common type in the conditional.
        button.setEnabled(row.buttonEnabled);
        (row.buttonFocused ? static_cast<Control&>(button) : field).setFocus();
        moveFocusToButton = row.handlerMovesFocus;
        form.keyDown(Key::Enter, row.modifiers);
        // The handler logs the key as a number, and Enter is 13.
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
    // Setting the flag stops the key before both ways of pressing a button, Enter and Space.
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
    // With the focus here, Enter and Space must leave no trace: the field raises no change for
    // them, and the button is not reached.
    field.setFocus();
    form.keyDown(Key::Enter);
    form.keyDown(Key::Space);
    button.setFocus();
    form.keyDown(Key::Space);
    EXPECT_EQ(log, (std::vector<std::string>{"pressed"}));
}

using Focus = Harness;

TEST_F(Focus, HiddenOrDisabledControlsRefuseItAndLoseIt)
{
    Edit a{form, "a"};
    Label label{form, "label"};
    SpeedButton speed{form, "speed"};
    a.setFocus();
    ASSERT_TRUE(a.focused());
    // The focus is dropped at once, before any other control asks for it, so the form reports
    // null.
    a.setVisible(false);
    EXPECT_EQ(form.focusedControl(), nullptr);
    EXPECT_THROW(a.setFocus(), std::logic_error);
    // Visible again before it is disabled, so the next refusal is caused by the disabled state
    // alone.
    a.setVisible(true);
    a.setEnabled(false);
    EXPECT_THROW(a.setFocus(), std::logic_error);
    // A label and a speed button refuse the focus even while visible and enabled, with the same
    // exception.
    EXPECT_THROW(label.setFocus(), std::logic_error);
    EXPECT_THROW(speed.setFocus(), std::logic_error);
}

// Tab order, not the order of creation, decides the route, and gaps in the numbers do no harm:
// nothing has order 1 here.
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

    // Gives a readable name when nothing is focused, instead of following a null pointer.
    auto focusedName = [this] { return form.focusedControl() ? form.focusedControl()->name() : "none"; };
    std::vector<std::string> visited;
    // Three presses are enough to show the wrap: second is the last usable stop, and the next Tab
    // passes disabled and the group to reach first again.
    for (int i = 0; i < 3; ++i) {
        form.keyDown(Key::Tab);
        visited.push_back(focusedName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"first", "second", "first"}))
        << "a group with no option chosen is passed by";

    // Choosing an option makes the group a stop, so Shift+Tab from first reaches it. The next one
    // wraps backwards past disabled to second.
    group.setItemIndex(0);
    form.keyDown(Key::Tab, {.shift = true});
    EXPECT_EQ(focusedName(), "group");
    form.keyDown(Key::Tab, {.shift = true});
    EXPECT_EQ(focusedName(), "second");
}

// At 96 dots per inch a point is 96/72 pixels, and both directions round to the nearest. 10 points
// are 13.33 pixels, stored as 13; back again, 13 gives 9.75, which is read as 10. Cutting off the
// fraction would return 9.
TEST(Fonts, PointsAndPixelsAtNinetySixDotsPerInch)
{
    struct Row {
        int points;
        int pixels;
    };
    for (Row row : {Row{10, 13}, Row{11, 15}, Row{12, 16}, Row{16, 21}}) {
        Font font;
        font.setSize(row.points);
        EXPECT_EQ(font.height, row.pixels) << row.points;
        EXPECT_EQ(font.size(), row.points) << row.points;
    }
}

TEST(RichEditText, LinesInAndOutWithCrLf)
{
    Application application;
    Form form{application, "Form"};
    RichEdit box{form, "box"};

    struct Row {
        const char* name;
        std::string_view text;
        std::vector<std::string> lines;
    };
    // Covers the three forms of line break and the two edge cases at the end of a text: a final
    // break adds no extra line, and an empty text has no lines, not one empty line.
    const Row rows[]{
        {"one line", "prompt:", {"prompt:"}},
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"LF and CR", "a\nb\rc", {"a", "b", "c"}},
        {"trailing break", "a\r\n", {"a"}},
        {"empty line kept", "a\r\n\r\nb", {"a", "", "b"}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) {
        box.setText(row.text);
        EXPECT_EQ(box.lines(), row.lines) << row.name;
    }

    box.clear();
    // Each insertion at 0 goes in front of the earlier ones, so "count" comes first and "grade"
    // last. The empty line stays and shows as two CR LF pairs in a row.
    box.insertLine(0, "grade");
    box.insertLine(0, "");
    box.insertLine(0, "count");
    EXPECT_EQ(box.text(), "count\r\n\r\ngrade\r\n");
    // With three lines in the box, 5 is no valid position; the box throws instead of filling the
    // gap.
    EXPECT_THROW(box.insertLine(5, "x"), std::out_of_range);
}

using EditFields = Harness;

// The first handler logs the text as it stands during the event, which shows that the field is
// updated before the change is raised.
TEST_F(EditFields, UserEditsRaiseChangeOnlyWhenTheTextChanges)
{
    Edit field{form, "field"};
    Edit readOnly{form, "readOnly"};
    readOnly.setReadOnly(true);
    field.onChange = [&] { log.push_back("change " + field.text()); };
    readOnly.onChange = [this] { log.push_back("read-only changed"); };
    field.userType("Ия");
    // Sets the text to what it already is, so it adds nothing to the log.
    field.userEdit("Ия");
    field.userBackspace();
    field.userBackspace();
    // The field is already empty here, so nothing is raised.
    field.userBackspace();
    readOnly.userType("x");
    EXPECT_EQ(log, (std::vector<std::string>{"change Ия", "change И", "change "}));
}

// One replacement: count bytes from start are removed from before, and inserted goes in their
// place after filtering. Offsets are UTF-8 bytes, so typing after "Ив" starts at 4 and typing
// after "И" at 2.
struct ReplaceRow {
    const char* name;
    std::string before;
    std::size_t start;
    // May reach past the end and is then cut to what is there: 99 from start 1 in "abc" removes
    // "bc".
    std::size_t count;
    std::string inserted;
    std::string after;
    // Bytes of inserted that survive the filter, the line break and the UTF-8 check. "a\tb\x01"
    // "c\x7f" keeps the 3 letters. "y\rz" keeps 1, because nothing after a break is taken.
    std::size_t kept;
};

// What the user puts into a field passes the filter; what is already there stays.
TEST_F(EditFields, ReplacementsKeepOneLineOfAcceptedCharacters)
{
    // clang-format off
    const ReplaceRow rows[] = {
        {"typing at the end", "Ив", 4, 0, "ан", "Иван", 4},
        {"typing in the middle", "Иан", 2, 0, "в", "Иван", 2},
        {"replacing a selection", "Иван", 2, 6, "ра", "Ира", 4},
        {"deleting", "Иван", 0, 2, "", "ван", 0},
        {"a paste ends at its first line break", "", 0, 0, "Анна\nМария", "Анна", 8},
        {"a CR counts as a break too", "x", 1, 0, "y\rz", "xy", 1},
        {"control characters are dropped", "", 0, 0, "a\tb\x01" "c\x7f", "abc", 3},
        {"C1 controls are dropped", "", 0, 0, "a\u0085b", "ab", 2},
        {"invalid UTF-8 is dropped", "", 0, 0, "a\xC3" "b\xFF", "ab", 2},
        {"refused characters are dropped", "", 0, 0, "aQbQ", "ab", 2},
        {"a count past the end stops there", "abc", 1, 99, "", "a", 0},
    };
    // clang-format on
    for (const ReplaceRow& row : rows) {
        // Adds the row's name to each failure in this pass, so the checks need no message of their
        // own.
        SCOPED_TRACE(row.name);
        Edit field{form, "field"};
        // Applies to what the user puts in, and refuses just one letter so that the other rows
        // show the built-in rules.
        field.setCharacterFilter([](char32_t c) { return c != U'Q'; });
        field.setText(row.before);
        int changes = 0;
        field.onChange = [&] { ++changes; };
        EXPECT_EQ(field.userReplace(row.start, row.count, row.inserted), row.kept);
        EXPECT_EQ(field.text(), row.after);
        EXPECT_EQ(changes, row.after == row.before ? 0 : 1);
    }
}

TEST_F(EditFields, WithoutAFilterOnlyControlsAndBreaksAreRefused)
{
    Edit field{form, "field"};
    // With no filter set, other scripts and an emoji are accepted. The tab is left out, and the
    // text stops at the line break.
    field.userEdit("日本\tä😀\nrest");
    EXPECT_EQ(field.text(), "日本ä😀");
    // A start past the text is no edit at all.
    EXPECT_EQ(field.userReplace(99, 0, "x"), 0U);
    EXPECT_EQ(field.text(), "日本ä😀");
}

using Activation = Harness;

// The first usable stop by tab order is wanted: hidden is invisible and second disabled, so first
// gets the focus although its number is the highest.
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
    form.activate();
    EXPECT_EQ(form.focusedControl(), &first);
    // Makes a stop with a lower number available; the second activation must still leave the focus
    // where it is.
    second.setEnabled(true);
    form.activate();
    EXPECT_EQ(form.focusedControl(), &first);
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
    // Assigns the flag for every key, so it claims Home and lets the rest through to the form.
    events.onShortCut = [this](Key key, bool& handled) { handled = key == Key::Home; };

    button.setFocus();
    EXPECT_FALSE(form.preprocessKey(Key::Space));  // the widget presses itself
    // The form presses the button itself here and reports the key as used; this is the one click
    // in the log.
    EXPECT_TRUE(form.preprocessKey(Key::Enter));
    EXPECT_FALSE(form.preprocessKey(Key::Enter, {.shift = true}));
    EXPECT_TRUE(form.preprocessKey(Key::Home));
    // Moves the focus from the button to the field, so the Enter that follows finds no button and
    // is left to the widget.
    EXPECT_TRUE(form.preprocessKey(Key::Tab));
    EXPECT_EQ(form.focusedControl(), &field);
    EXPECT_FALSE(form.preprocessKey(Key::Enter));
    EXPECT_EQ(log, std::vector<std::string>{"click"});
}

}  // namespace
