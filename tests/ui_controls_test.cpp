/*
 * Checks how form controls react to two kinds of input: setters called by the program, which
 * should change state without raising events, and actions of a user, which should raise them. A
 * test builds controls on a form, hangs handlers on them that write to the fixture's log or to
 * local counters, and then acts through the user methods or through key presses sent to the form.
 * Keys reach a control only after it has been given the focus, so the keyboard tests call setFocus
 * first. Handlers often read the control back while they run, which pins the order as well: the
 * state changes first and the event follows. Many cases are table rows, each with newly built
 * controls, so that one row's state does not leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "ui/Controls.h"

namespace {

using namespace studtest::ui;
using studtest::testing::Harness;

using ProgramSetters = Harness;

// Every handler is attached before the first setter runs, so an event raised by any of the calls
// below would leave its name in the log.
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
    // Both buttons share group 1, so pressing b further down has to release a, and that release
    // must be silent too.
    for (SpeedButton* s : {&a, &b}) {
        s->setGroupIndex(1);
        s->setAllowAllUp(true);
    }

    group.items().add("x");
    group.items().add("y");
    group.setItemIndex(1);
    // Clearing drops the choice along with the items. The later add of "z" must not choose
    // anything either, so the index is still -1 at the end.
    group.items().clear();
    list.items().add("s");
    list.setChecked(0, true);
    list.setItemIndex(0);
    list.items().clear();
    a.setDown(true);
    b.setDown(true);
    // Disabled while pressed, to show that a disabled button does not lose its down state.
    b.setEnabled(false);
    button.setEnabled(false);
    button.setCaption("c");
    edit.setText("typed by the program");
    group.items().add("z");
    group.setFocus();
    list.setFocus();

    // The streamed log.front() is evaluated only when the check fails, that is, when the log has
    // an entry; on an empty log it would be undefined behaviour.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_FALSE(a.down());
    EXPECT_TRUE(b.down()) << "disabling keeps the pressed state";
}

using RadioGroupClicks = Harness;

TEST_F(RadioGroupClicks, OnlyAChangeOfTheUsersChoiceRaisesTheClick)
{
    // An index of -1 means that no option is chosen. The group has four options, so 0 to 3 are
    // valid; a choice of 4 or -1 must leave both the index and the click count alone.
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
        // Set by the program before the handler is attached, so the count below covers the user's
        // action alone.
        group.setItemIndex(row.before);
        int clicks = 0;
        // Neither a valid index nor the -1 of an empty choice, so a handler that has not run
        // cannot be taken for one that saw "nothing chosen".
        int seen = -2;
        // The index is read inside the handler, which proves that the new choice is in place
        // before the click is raised.
        group.onClick = [&] { ++clicks, seen = group.itemIndex(); };
        group.userSelect(row.chosen);
        EXPECT_EQ(clicks, row.clicked ? 1 : 0) << row.name;
        EXPECT_EQ(group.itemIndex(), row.after) << row.name;
        if (row.clicked) {
            EXPECT_EQ(seen, row.after) << row.name << ": the handler sees the new choice";
        }
    }
}

// The group is enabled again before it is hidden, so the second attempt is stopped by visibility
// alone. A refused attempt must leave the index at -1 as well as raise no click.
TEST_F(RadioGroupClicks, HiddenOrDisabledGroupIgnoresTheUser)
{
    RadioGroup group{form, "group"};
    group.items().add("a");
    group.onClick = [this] { log.push_back("click"); };
    group.setEnabled(false);
    group.userSelect(0);
    group.setEnabled(true);
    group.setVisible(false);
    group.userSelect(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(group.itemIndex(), -1);
}

// With nothing chosen, the first Down takes option 0. The ends wrap: the fourth Down goes from 2
// to 0 and Up goes from 0 back to 2. Right acts as Down (2 to 0) and Left as Up (0 to 2). Each of
// the seven keys changes the choice, so each raises a click.
TEST_F(RadioGroupClicks, ArrowKeysChooseTheNeighbourAndRaiseTheClick)
{
    RadioGroup group{form, "group"};
    for (const char* item : {"a", "b", "c"})
        group.items().add(item);
    std::vector<int> seen;
    group.onClick = [&] { seen.push_back(group.itemIndex()); };
    group.setFocus();
    for (Key key : {Key::Down, Key::Down, Key::Down, Key::Down, Key::Up, Key::Right, Key::Left})
        form.keyDown(key);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 2, 0, 2}));
}

using CheckListClicks = Harness;

// Unlike a radio group, the list raises a click even when the user clicks the statement already
// selected. Only a click on the box changes a mark; a click on the text just selects.
TEST_F(CheckListClicks, MouseClicksToggleOnTheBoxAndAlwaysRaiseTheClickAfterwards)
{
    struct Row {
        const char* name;
        int item;
        ItemPart part;
        std::vector<bool> checksSeen;  // as the handler sees them
    };
    // Statement 1 starts checked and selected.
    const Row rows[]{
        {"box of an unchecked statement", 2, ItemPart::CheckBox, {true, false, true}},
        {"box of the checked statement", 0, ItemPart::CheckBox, {false, false, false}},
        {"text of a statement", 2, ItemPart::Text, {true, false, false}},
        {"text of the selected statement", 0, ItemPart::Text, {true, false, false}},
    };
    for (const Row& row : rows) {
        CheckListBox list{form, "list"};
        for (const char* item : {"one", "two", "three"})
            list.items().add(item);
        // The program's setters raise no event, so the handlers attached below see only the one
        // user click.
        list.setChecked(0, true);
        list.setItemIndex(0);
        std::vector<bool> seen;
        int clicks = 0;
        std::string order;
        // Both handlers append to the same string, so it records their order. The marks are copied
        // at the time of the click, not after it, to show that the toggle is already done.
        list.onClick = [&] {
            ++clicks;
            order += "click";
            for (int i = 0; i < list.items().count(); ++i)
                seen.push_back(list.checked(i));
        };
        list.onClickCheck = [&] { order += "check,"; };
        list.userClickItem(row.item, row.part);
        EXPECT_EQ(clicks, 1) << row.name;
        // On the box the check event comes before the click; on the text there is no check event
        // at all.
        EXPECT_EQ(order, row.part == ItemPart::CheckBox ? "check,click" : "click") << row.name;
        EXPECT_EQ(seen, row.checksSeen) << row.name;
        EXPECT_EQ(list.itemIndex(), row.item) << row.name;
        EXPECT_TRUE(list.focused()) << row.name << ": a click focuses the list";
    }
}

TEST_F(CheckListClicks, SpaceTogglesSilentlyAndKeyboardMovesRaiseTheClick)
{
    CheckListBox list{form, "list"};
    // The height decides how far a page key moves: with four rows visible it moves three, so
    // PageUp goes from 9 to 6 and PageDown from 0 to 3.
    list.setBounds({0, 0, 100, 18 * 4});  // four rows at the default font
    for (int i = 0; i < 10; ++i)
        list.items().add("statement " + std::to_string(i));
    std::vector<int> clicks;
    list.onClick = [&] { clicks.push_back(list.itemIndex()); };
    std::vector<bool> checks;
    list.onClickCheck = [&] { checks.push_back(list.checked(list.itemIndex())); };
    list.setFocus();

    form.keyDown(Key::Space);  // nothing selected yet: nothing to toggle
    EXPECT_FALSE(list.checked(0));
    EXPECT_TRUE(checks.empty());

    // The steps form one chain: each starts from the row the previous one left, so inserting or
    // reordering a step changes what the later ones expect. Unlike the radio group, the list stops
    // at its ends: Up at 0 and Down at 9 move nothing and raise no click.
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
        // Comparing against the count before the key gives the clicks of this step alone.
        const std::size_t before = clicks.size();
        form.keyDown(step.key);
        EXPECT_EQ(list.itemIndex(), step.selected) << static_cast<int>(step.key);
        EXPECT_EQ(clicks.size() - before, step.clicked ? 1U : 0U) << static_cast<int>(step.key);
    }

    // Emptied so that the check below counts only clicks raised by Space. The chain above ended on
    // row 3, which is the row Space now toggles.
    clicks.clear();
    form.keyDown(Key::Space);
    EXPECT_TRUE(list.checked(3));
    form.keyDown(Key::Space);
    EXPECT_FALSE(list.checked(3));
    EXPECT_TRUE(clicks.empty()) << "Space raises no click";
    EXPECT_EQ(checks, std::vector<bool>({true, false}))
        << "each toggle raises the check, its mark already set";
}

// The first move selects row 2 and raises the one click; repeating it changes nothing, and row 3
// does not exist among three items, so the selection stays. Moving by keyboard does not mark the
// row.
TEST_F(CheckListClicks, AKeyboardMoveToAnyRowRaisesTheClickOnlyWhenTheSelectionChanges)
{
    CheckListBox list{form, "list"};
    for (const char* item : {"a", "b", "c"})
        list.items().add(item);
    int clicks = 0;
    list.onClick = [&] { ++clicks; };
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
    // One click on the box both marks and selects row 1, so the clear has a mark and a selection
    // to remove.
    list.userClickItem(1, ItemPart::CheckBox);
    list.items().clear();
    EXPECT_EQ(list.items().count(), 0);
    EXPECT_EQ(list.itemIndex(), -1);
    list.items().add("c");
    // This item takes row 1, where the removed mark was, so a mark kept by position would show up
    // on it.
    list.items().add("d");
    EXPECT_FALSE(list.checked(0));
    EXPECT_FALSE(list.checked(1)) << "a new statement starts unchecked";
    list.userToggleWithSpace();
    EXPECT_FALSE(list.checked(0)) << "no selection survives the clear";
}

using SpeedButtonGroup = Harness;

TEST_F(SpeedButtonGroup, TheGroupHasActedBeforeTheClickIsRaised)
{
    // The two vectors hold the down state of all three buttons, first as the handler sees it and
    // then after the click. They agree wherever a click is raised, because the group has settled
    // by then.
    struct Row {
        const char* name;
        int pressedBefore;  // -1 for none
        int clicked;
        bool enabled;
        std::vector<bool> downSeenByHandler;  // empty: no click raised
        std::vector<bool> downAfter;
    };
    const Row rows[]{
        {"a released button", 0, 2, true, {false, false, true}, {false, false, true}},
        {"with all up", -1, 1, true, {false, true, false}, {false, true, false}},
        {"the pressed button", 1, 1, true, {false, false, false}, {false, false, false}},
        {"a disabled button", 0, 2, false, {}, {true, false, false}},
    };
    for (const Row& row : rows) {
        std::vector<std::unique_ptr<SpeedButton>> buttons;
        for (int i = 0; i < 3; ++i) {
            // Appended, not "literal" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
            buttons.push_back(std::make_unique<SpeedButton>(form, std::string("b").append(std::to_string(i))));
            buttons.back()->setGroupIndex(1);
            // Lets a click on the pressed button release it, leaving the whole group up, as the
            // third row expects.
            buttons.back()->setAllowAllUp(true);
        }
        if (row.pressedBefore >= 0)
            buttons[static_cast<std::size_t>(row.pressedBefore)]->setDown(true);
        auto& target = *buttons[static_cast<std::size_t>(row.clicked)];
        target.setEnabled(row.enabled);
        std::vector<bool> seen;
        // Reads the whole group, not just the clicked button, so a neighbour released too late
        // would be caught. For a disabled button it does not run and the vector stays empty.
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

// AllowAllUp is left at its default here, so a press may move within group 1 but cannot be taken
// away, not even by the program's own setDown(false).
TEST_F(SpeedButtonGroup, GroupsAreSeparateAndOneWithoutAllUpKeepsAButtonPressed)
{
    SpeedButton a{form, "a"}, b{form, "b"}, other{form, "other"};
    a.setGroupIndex(1);
    b.setGroupIndex(1);
    other.setGroupIndex(2);
    other.setDown(true);
    a.setDown(true);
    b.setDown(true);
    EXPECT_FALSE(a.down());
    EXPECT_TRUE(other.down()) << "another group is not touched";
    b.setDown(false);
    EXPECT_TRUE(b.down()) << "without AllowAllUp the last pressed button stays down";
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
    // CR LF counts as one break, while a lone LF or CR is a break of its own. A break at the very
    // end opens no further line, yet two in a row keep the empty line between them, and empty text
    // has no lines at all.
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
    // Each insertion at 0 pushes the earlier lines down, so they come out in reverse order:
    // "count", an empty line, "grade". In the text every line, the last one included, ends with CR
    // LF.
    box.insertLine(0, "grade");
    box.insertLine(0, "");
    box.insertLine(0, "count");
    EXPECT_EQ(box.text(), "count\r\n\r\ngrade\r\n");
    // The box holds three lines at this point, so index 5 lies past the end and is refused with an
    // exception instead of being clamped.
    EXPECT_THROW(box.insertLine(5, "x"), std::out_of_range);
}

using EditFields = Harness;

// Typing two letters at once is a single change, and entering the same text again is none.
// Backspace removes a whole character, not one byte of its UTF-8 form, so two empty the field and
// the third has nothing to change.
TEST_F(EditFields, UserEditsRaiseChangeOnlyWhenTheTextChanges)
{
    Edit field{form, "field"};
    Edit readOnly{form, "readOnly"};
    readOnly.setReadOnly(true);
    field.onChange = [&] { log.push_back("change " + field.text()); };
    readOnly.onChange = [this] { log.push_back("read-only changed"); };
    field.userType("Ия");
    field.userEdit("Ия");
    field.userBackspace();
    field.userBackspace();
    field.userBackspace();
    readOnly.userType("x");
    EXPECT_EQ(log, (std::vector<std::string>{"change Ия", "change И", "change "}));
}

// Positions and lengths are bytes of UTF-8, not characters: a Cyrillic letter takes two. In
// "replacing a selection", start 2 skips the first letter, count 6 covers the other three, and the
// inserted two letters are 4 bytes.
struct ReplaceRow {
    const char* name;
    std::string before;
    std::size_t start;
    std::size_t count;
    std::string inserted;
    std::string after;
    // How many bytes of the inserted text got in, after filtering and the cut at a line break. It
    // says nothing of the bytes removed, so a plain deletion gives 0.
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
        // Adds the row's name to any failure below, so the checks need not stream it themselves.
        SCOPED_TRACE(row.name);
        Edit field{form, "field"};
        field.setCharacterFilter([](char32_t c) { return c != U'Q'; });
        field.setText(row.before);
        int changes = 0;
        field.onChange = [&] { ++changes; };
        EXPECT_EQ(field.userReplace(row.start, row.count, row.inserted), row.kept);
        EXPECT_EQ(field.text(), row.after);
        // A replacement is one change however many characters it removes and inserts, so the
        // handler runs once, not once for the deletion and again for the insertion.
        EXPECT_EQ(changes, row.after == row.before ? 0 : 1);
    }
}

TEST_F(EditFields, WithoutAFilterOnlyControlsAndBreaksAreRefused)
{
    Edit field{form, "field"};
    // The tab is dropped and the text goes on, but the line break ends it, so "rest" is lost.
    // Characters of two, three and four bytes all pass.
    field.userEdit("日本\tä😀\nrest");
    EXPECT_EQ(field.text(), "日本ä😀");
    // A start past the text is no edit at all.
    EXPECT_EQ(field.userReplace(99, 0, "x"), 0U);
    EXPECT_EQ(field.text(), "日本ä😀");
}

// What the filter refuses is told once per character, after the change, also when nothing changed.
TEST_F(EditFields, RefusedCharactersRaiseRefuseOnceEachAfterTheChange)
{
    Edit field{form, "field"};
    // Within U+0400 to U+04FF only ж is accepted; everything outside that range passes.
    field.setCharacterFilter([](char32_t c) { return c < 0x400 || c > 0x4FF || c == U'ж'; });
    field.onChange = [&] { log.push_back("change " + field.text()); };
    std::u32string refused;
    field.onRefuse = [&](std::u32string_view r) {
        // Copied into a string because the handler gets only a view, and the characters are
        // compared after it has returned.
        refused = r;
        log.push_back("refuse");
    };
    // Leaves "aжж". Ж is refused three times and б once, and they are reported together as "Жб",
    // in the order first met; the tab is dropped without being reported.
    field.userType("aЖжЖбж\tЖ");
    EXPECT_EQ(log, (std::vector<std::string>{"change aжж", "refuse"}));
    EXPECT_EQ(refused, U"Жб");
    log.clear();
    // The only character is refused, so the text stays as it was: there is a refusal but no change
    // event.
    field.userType("Б");
    EXPECT_EQ(log, std::vector<std::string>{"refuse"});
    EXPECT_EQ(refused, U"Б");
    log.clear();
    // Only the filter's refusals: controls, breaks and broken UTF-8 are dropped silently.
    field.userType("\x01\xC3x\nБ");
    // A read-only field takes no input at all, so the Б typed next is not even reported as
    // refused. The Б in the line above went unreported too, because it stood behind the line
    // break.
    field.setReadOnly(true);
    field.userType("Б");
    EXPECT_EQ(log, std::vector<std::string>{"change aжжx"});
}

using Timers = Harness;

// The clock is the view's; the timer only says when its count starts again and raises
// its event while enabled.
TEST_F(Timers, RaiseOnlyWhileEnabledAndTellTheClockOfEveryRestart)
{
    Timer timer{form, 500};
    int restarts = 0;
    timer.setChangeListener([&] { ++restarts; });
    timer.onTimer = [this] { log.push_back("tick"); };
    EXPECT_FALSE(timer.enabled());
    // The timer starts disabled, so this raises nothing; only the two calls made while it is
    // enabled reach the log.
    timer.elapse();
    timer.restart();
    // Restarting a timer that is already running tells the listener again, since the count has to
    // begin anew.
    timer.restart();
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(restarts, 2);
    timer.elapse();
    timer.elapse();
    timer.setEnabled(false);
    timer.elapse();
    // Two restarts and the switch to disabled: the listener hears of a stop as well, while
    // elapsing does not notify it.
    EXPECT_EQ(restarts, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "tick"}));
    EXPECT_EQ(form.timers(), std::vector<Timer*>{&timer});

    timer.restart();
    // An exception from the handler does not leave elapse(); it ends up in the log as an error
    // line, with a full stop added to its message.
    timer.onTimer = [] { throw std::runtime_error("Broken"); };
    timer.elapse();
    EXPECT_EQ(log.back(), "error studtest: Broken.");
}

}  // namespace
