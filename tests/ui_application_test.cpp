#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "ui/Application.h"
#include "ui/Controls.h"

namespace {

using namespace studtest::ui;
using studtest::testing::Harness;

using ErrorsInHandlers = Harness;

TEST_F(ErrorsInHandlers, AreShownWhereRaisedAndTheProgramGoesOn)
{
    application.setTitle("studtest");
    Button button{form, "button"};
    int runs = 0;
    button.onClick = [&] {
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
    const Row rows[]{
        {"group", [&] { group.userSelect(1); }},
        {"group", [&] { group.setFocus(), form.keyDown(Key::Down); }},
        {"list", [&] { list.userClickItem(0, ItemPart::CheckBox); }},
        {"list", [&] { list.userClickItem(1, ItemPart::Text); }},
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
        EXPECT_EQ(log, std::vector<std::string>{"error studtest: " + std::string(row.name) + "."})
            << row.name;
    }
}

TEST_F(ErrorsInHandlers, AHandlerMayRebindItsOwnEventWhileItRuns)
{
    Button button{form, "button"};
    const std::string word = "captured";
    button.onClick = [&button, this, word] {
        button.onClick = [this] { log.push_back("second handler"); };
        log.push_back(word);  // the first handler's captures must still be alive here
    };
    button.userClick();
    button.userClick();
    EXPECT_EQ(log, (std::vector<std::string>{"captured", "second handler"}));
}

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

using Questions = Harness;

TEST_F(Questions, WithNoOneToAskOrNoAnswerGiveNone)
{
    const std::vector<std::string> answers{"yes", "no"};
    EXPECT_EQ(application.ask("?", answers), -1);
    std::string asked;
    int answer = 1;
    application.setQuestionDisplay(
        [&](const std::string& title, const std::string& text, const std::vector<std::string>& offered) {
            asked = title + ": " + text + " " + offered.at(0) + "/" + offered.at(1);
            return answer;
        });
    EXPECT_EQ(application.ask("Go?", answers), 1);
    EXPECT_EQ(asked, "studtest: Go? yes/no");
    answer = 2;  // out of range counts as none
    EXPECT_EQ(application.ask("Go?", answers), -1);
}

}  // namespace
