#include <gtest/gtest.h>

#include <numeric>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "app/MainWindow.h"
#include "content/QuestionBank.h"
#ifndef _WIN32
#include "PosixFaults.h"
#endif

namespace {

using studtest::app::TForm1;
using studtest::testing::answerTheExample;
using studtest::testing::exampleAnswer;
using studtest::testing::exampleRecord;
using studtest::testing::give;
using studtest::testing::isMultiple;
using studtest::testing::question;
using studtest::testing::readFile;
using studtest::testing::reportPath;
using studtest::testing::ScratchDirectory;
using studtest::ui::ItemPart;
namespace ui = studtest::ui;
using ui::Key;
using ui::Modifiers;

// The main window as the program creates it, registration and all, and activated; the
// questions it asks are kept and answered with `answer`.
struct Window : studtest::testing::TestApplication {
    std::vector<std::string> questions;  // what was asked, with the answers offered
    int answer = -1;
    TForm1 form{application};

    Window()
    {
        application.setQuestionDisplay(
            [this](const std::string&, const std::string& text, const std::vector<std::string>& answers) {
                std::string asked = text;
                for (const std::string& a : answers)
                    asked += " [" + a + "]";
                questions.push_back(asked);
                return answer;
            });
        form.activate();
    }

    std::string focus() const
    {
        const ui::Control* c = form.focusedControl();
        return c ? c->name() : "none";
    }
    bool started() const { return !form.Fam.visible() && form.RadioGroup1.visible(); }
};

using Action = std::function<void(Window&)>;

// Typing goes to the focused field, as the keyboard's does.
Action type(std::string text)
{
    return [text](Window& w) {
        auto* field = dynamic_cast<ui::Edit*>(w.form.focusedControl());
        ASSERT_NE(field, nullptr) << "typing with the focus on " << w.focus();
        field->userType(text);
    };
}

Action enter(Modifiers modifiers = {})
{
    return [modifiers](Window& w) { w.form.keyDown(Key::Enter, modifiers); };
}

Action enters(int count)
{
    return [count](Window& w) {
        for (int i = 0; i < count; ++i)
            w.form.keyDown(Key::Enter);
    };
}

Action tab(ui::Direction direction = ui::Direction::Forward)
{
    return
        [direction](Window& w) { w.form.keyDown(Key::Tab, {.shift = direction == ui::Direction::Backward}); };
}

// A mouse click into a field.
Action clickInto(ui::Edit TForm1::*field)
{
    return [field](Window& w) { (w.form.*field).userFocus(); };
}

Action typeInto(ui::Edit TForm1::*field, std::string text)
{
    return [field, text](Window& w) { (w.form.*field).userType(text); };
}

Action erase(ui::Edit TForm1::*field)
{
    return [field](Window& w) { (w.form.*field).userEdit(""); };
}

Action clickDalee()
{
    return [](Window& w) { w.form.Dalee.userClick(); };
}

std::vector<Action> fillNames()
{
    return {type("Иванов"), enter(), type("Иван"), enter(), type("Иванович")};
}

std::vector<Action> operator+(std::vector<Action> a, const std::vector<Action>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Expected {
    std::string focus;
    int step;
    bool daleeEnabled;
    bool started;
};

struct Row {
    const char* name;
    std::vector<Action> actions;
    Expected expected;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class Registration : public ::testing::TestWithParam<Row> {};

TEST_P(Registration, KeysAndEditsLeaveTheFocusStepAndButtonAsExpected)
{
    Window w;
    for (const Action& action : GetParam().actions)
        action(w);
    const Expected& e = GetParam().expected;
    EXPECT_EQ(w.focus(), e.focus);
    EXPECT_EQ(w.form.session.FocusStep, e.step);
    EXPECT_EQ(w.form.Dalee.enabled(), e.daleeEnabled);
    EXPECT_EQ(w.started(), e.started);
    EXPECT_TRUE(w.errors.empty()) << w.errors.front();
}

using F = TForm1;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Registration, ::testing::Values(
    Row{"AtStartTheFocusIsInFamAndTheStepIsZero", {}, {"Fam", 0, false, false}},
    Row{"TheFirstEnterKeepsTheFocusInFam", {enter()}, {"Fam", 1, false, false}},
    Row{"TheSecondEnterMovesToIma", {enter(), enter()}, {"Ima", 2, false, false}},
    Row{"EmptyFieldsCycleThroughTheFieldsAndBackToTheFirstEmpty",
        {enters(5)}, {"Fam", 1, false, false}},
    Row{"TheKeyboardFillInStartsTheTestOnTheLastEnter",
        fillNames() + std::vector<Action>{enter(), type("101"), enter()}, {"RadioGroup1", 5, true, true}},
    Row{"AnEmptyGroupDoesNotHoldBackTheStart",
        fillNames() + std::vector<Action>{enter(), enter()}, {"RadioGroup1", 5, true, true}},
    Row{"AtStepFourAnEmptySurnamePullsTheFocusBack",
        {enter(), enter(), type("Иван"), enter(), type("Иванович"), enter(), enter()}, {"Fam", 1, false, false}},
    Row{"AtStepFourAnEmptyNamePullsTheFocusBack",
        {type("Иванов"), enter(), enter(), enter(), enter()}, {"Ima", 2, false, false}},
    Row{"AtStepFourAnEmptyPatronymicPullsTheFocusBack",
        {type("Иванов"), enter(), type("Иван"), enter(), enter(), enter()}, {"Otch", 3, false, false}},
    Row{"TheStepFollowsEditsNotTheFocusSoTheFirstEnterInGruppaStaysThere",
        fillNames() + std::vector<Action>{clickInto(&F::gruppa), enter()}, {"gruppa", 4, true, false}},
    Row{"TheStepFollowsEditsNotTheFocusSoTheSecondEnterInGruppaStarts",
        fillNames() + std::vector<Action>{clickInto(&F::gruppa), enter(), enter()}, {"RadioGroup1", 5, true, true}},
    Row{"AtStepFourWithAllNamesAnEnterInAnyFieldStarts",
        fillNames() + std::vector<Action>{enter(), clickInto(&F::Fam), enter()}, {"RadioGroup1", 5, true, true}},
    Row{"TabToDaleeThenEnterSendsTheFocusBackToGruppa",
        fillNames() + std::vector<Action>{tab(), tab(), enter()}, {"gruppa", 4, true, false}},
    Row{"TabToDaleeThenEnterTwiceStarts",
        fillNames() + std::vector<Action>{tab(), tab(), enter(), enter()}, {"RadioGroup1", 5, true, true}},
    Row{"ShiftEnterAtStepFourFocusesDaleeWithoutPressingIt",
        fillNames() + std::vector<Action>{enter(), enter({.shift = true})}, {"Dalee", 5, true, false}},
    Row{"CtrlEnterAtStepFourFocusesDaleeWithoutPressingIt",
        fillNames() + std::vector<Action>{enter(), enter({.ctrl = true})}, {"Dalee", 5, true, false}},
    Row{"AltEnterAtStepFourFocusesDaleeWithoutPressingIt",
        fillNames() + std::vector<Action>{enter(), enter({.alt = true})}, {"Dalee", 5, true, false}},
    Row{"APlainEnterOnDaleeAtStepFivePressesIt",
        fillNames() + std::vector<Action>{enter(), enter({.shift = true}), enter()}, {"RadioGroup1", 6, true, true}},
    Row{"StepsFiveTo255OnlyCount",
        fillNames() + std::vector<Action>{enter(), enter({.shift = true}), clickInto(&F::Fam), enters(250)},
        {"Fam", 255, true, false}},
    Row{"TheStepWrapsFrom255ToZero",
        fillNames() + std::vector<Action>{enter(), enter({.shift = true}), clickInto(&F::Fam), enters(253)},
        {"Ima", 2, true, false}},
    Row{"AnEditSetsTheStepAgainAfterCounting",
        fillNames() + std::vector<Action>{enter(), enter({.shift = true}), clickInto(&F::Ima), enters(40),
                                          typeInto(&F::Ima, "а")},
        {"Ima", 2, true, false}},
    Row{"NamesOfSpacesOnlyCountAsFilled",
        {type(" "), enter(), type(" "), enter(), type("  ")}, {"Otch", 3, true, false}},
    Row{"EmptyingANameDisablesDaleeAgain",
        fillNames() + std::vector<Action>{erase(&F::Ima)}, {"Otch", 2, false, false}},
    Row{"EditingTheGroupChangesNeitherTheStepNorDalee",
        {type("Иванов"), clickInto(&F::gruppa), type("101"), erase(&F::gruppa)}, {"gruppa", 1, false, false}},
    Row{"TabOnRegistrationSkipsADisabledDalee",
        {tab(), tab(), tab(), tab()}, {"Fam", 0, false, false}},
    Row{"ShiftTabGoesBackwardsAndReachesAnEnabledDalee",
        fillNames() + std::vector<Action>{clickInto(&F::Fam), tab(ui::Direction::Backward)}, {"Dalee", 3, true, false}},
    Row{"SpaceOnTheFocusedDaleeStartsTheTest",
        fillNames() + std::vector<Action>{tab(), tab(), [](Window& w) { w.form.keyDown(Key::Space); }},
        {"RadioGroup1", 3, true, true}}
), [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
// clang-format on

// Each name field, filled last, enables the button; any one emptied disables it again.
TEST(EnablingRule, DaleeIsEnabledExactlyWhileAllThreeNamesHoldText)
{
    using Field = ui::Edit TForm1::*;
    const Field names[] = {&TForm1::Fam, &TForm1::Ima, &TForm1::Otch};
    for (int empty = 0; empty < 3; ++empty) {
        SCOPED_TRACE(empty);
        Window w;
        for (int i = 0; i < 3; ++i)
            if (i != empty)
                (w.form.*names[i]).userType("x");
        EXPECT_FALSE(w.form.Dalee.enabled());
        (w.form.*names[empty]).userType("x");
        EXPECT_TRUE(w.form.Dalee.enabled());
        (w.form.*names[empty]).userBackspace();
        EXPECT_FALSE(w.form.Dalee.enabled());
        EXPECT_EQ(w.form.session.FocusStep, empty + 1);
    }
}

TEST(Start, HidesTheRegistrationForGoodAndShowsQuestionOneUnscored)
{
    Window w;
    for (const Action& action : fillNames() + std::vector<Action>{clickDalee()})
        action(w);
    TForm1& f = w.form;

    std::vector<std::string> shown;
    for (const ui::Control* c : f.controls())
        if (c->visible())
            shown.push_back(c->name());
    // The note at the foot tells the keys between the questions, for a few seconds.
    std::vector<std::string> expected{"Label1", "statusNote"};
    for (int n = 1; n <= 30; ++n)
        expected.push_back("SpeedButton" + std::to_string(n));
    expected.insert(expected.end(), {"Rezult", "RadioGroup1"});
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.statusNote.caption(), TForm1::questionKeysHint);

    EXPECT_EQ(f.Rezult.lines().at(0), question(1).Prompt);
    EXPECT_EQ(f.RadioGroup1.items().count(), 4);
    EXPECT_EQ(f.RadioGroup1.itemIndex(), -1);
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(f.questionButton(n).down(), n == 1) << n;
    EXPECT_EQ(f.session.CurrentQuestion, 1);
    EXPECT_EQ(f.session.CorrectCount, 0);
    EXPECT_EQ(f.session.AnsweredMarks[0], 0);
    EXPECT_TRUE(f.session.AnswerRecords[1].empty());
    // The button keeps its caption, hidden until every question is answered.
    EXPECT_EQ(f.Dalee.caption(), "Далее");
    EXPECT_FALSE(f.Dalee.visible());
    // The names stay for the report.
    EXPECT_EQ(f.Fam.text(), "Иванов");
}

// Answers the example with the window's controls, ending on question 30 with "Результат" shown.
// The test screen has none of the step's controls shown but "Результат": Enter moves
// nothing there and never fails, until the counting step reaches 4 with it shown.
TEST(EnterOnTheTestScreen, FocusesNothingHiddenAndPressesResultOnlyAtStepFour)
{
    ScratchDirectory dir;
    Window w;
    TForm1& f = w.form;
    for (const Action& action :
         {type("Примеров"), enter(), type("Пример"), enter(), type("Примерович"), clickDalee()})
        action(w);
    ASSERT_EQ(f.session.FocusStep, 3);

    // Steps 3 and 4 name gruppa and the hidden Dalee.
    enter()(w);
    enter()(w);
    EXPECT_EQ(w.focus(), "RadioGroup1");
    EXPECT_EQ(f.session.FocusStep, 5);

    answerTheExample(f);
    ASSERT_TRUE(f.Dalee.visible());
    ASSERT_EQ(f.Dalee.caption(), "Результат");

    // From 5, 255 presses count round to step 4 again, moving nothing on the way.
    const std::string focusBefore = w.focus();
    enters(255)(w);
    EXPECT_EQ(f.session.FocusStep, 4);
    EXPECT_EQ(w.focus(), focusBefore);
    EXPECT_TRUE(f.Dalee.visible());
    EXPECT_FALSE(std::filesystem::exists(reportPath));
    enter()(w);
    EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    EXPECT_FALSE(f.Dalee.visible());
    // The group was typed by nobody: the record differs from the example only there.
    std::string expected = exampleRecord();
    expected.replace(expected.find("\xC3\xF0\xF3\xEF\xEF\xE0: 101"), 11, "\xC3\xF0\xF3\xEF\xEF\xE0: ");
    EXPECT_EQ(readFile(reportPath), expected);
    EXPECT_EQ(f.Rezult.lines().at(0), "Количество правильных ответов: 24");
}

// The whole attempt on the window's controls: typed names, mouse answers, "Результат".
TEST(WholeAttempt, TheExampleStudentsRecordIsWrittenByteForByte)
{
    ScratchDirectory dir;
    Window w;
    TForm1& f = w.form;
    for (const Action& action : {type("Примеров"), enter(), type("Пример"), enter(), type("Примерович"),
                                 enter(), type("101"), enter()})
        action(w);
    ASSERT_TRUE(w.started());

    for (int q = 1; q <= 30; ++q) {
        f.questionButton(q).userClick();
        EXPECT_EQ(f.CheckListBox1.visible(), isMultiple(q)) << q;
        give(f, exampleAnswer(q));
    }
    f.Dalee.userClick();

    EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    EXPECT_EQ(readFile(reportPath), exampleRecord());
    const std::vector<std::string> result{"Количество правильных ответов: 24", "", "Ваша оценка: 4 балла"};
    EXPECT_EQ(f.Rezult.lines(), result);
    // Once written, the attempt is over: the button is gone and nothing writes again.
    EXPECT_FALSE(f.Dalee.visible());
    f.keyDown(Key::Enter);
    EXPECT_EQ(readFile(reportPath), exampleRecord());
}

const std::string closeAsked =
    std::string(TForm1::closeQuestion) + " [Записать ещё раз] [Закрыть без записи]";

// Registers the example student with the keyboard; the last Enter starts the test.
std::vector<Action> registerExample()
{
    return {type("Примеров"),   enter(), type("Пример"), enter(),
            type("Примерович"), enter(), type("101"),    enter()};
}

// Regression: closing after a record failed lost the attempt without a word. Only then
// does closing ask; writing again closes once the record is whole.
TEST(ClosingAfterAFailedRecord, AsksFirstAndOnlyThen)
{
    enum class Fault { None, NoFolder, NoRoomForTheResult };
    const struct Row {
        const char* name;
        bool started;
        bool finished;  // "Результат" pressed, failing by `fault`
        Fault fault;
        bool mended;  // the fault is gone when closing
        int answer;   // 0 write again, 1 close anyway, -1 dismissed
        bool asked;
        bool closes;
        bool recorded;
    } rows[] = {
        {"registration screen", false, false, Fault::None, false, -1, false, true, false},
        {"test under way", true, false, Fault::None, false, -1, false, true, false},
        {"record written", true, true, Fault::None, false, -1, false, true, true},
        {"open failed, close anyway", true, true, Fault::NoFolder, false, 1, true, true, false},
        {"open failed, dismissed", true, true, Fault::NoFolder, true, -1, true, false, false},
        {"open failed, written again and closed", true, true, Fault::NoFolder, true, 0, true, true, true},
        {"open failed, fails again and stays open", true, true, Fault::NoFolder, false, 0, true, false,
         false},
#ifndef _WIN32
        // A write that fails inside the record needs a cap on the file's size, which only
        // POSIX sets for a process.
        {"result block failed, written again and closed", true, true, Fault::NoRoomForTheResult, true, 0,
         true, true, true},
        {"result block failed, fails again and stays open", true, true, Fault::NoRoomForTheResult, false, 0,
         true, false, false},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDirectory dir;
        Window w;
        TForm1& f = w.form;
        if (row.started) {
            for (const Action& action : registerExample())
                action(w);
            answerTheExample(f);
        }
        // The fault holds while `on`.
        const auto withFault = [&row](bool on, const std::function<void()>& step) {
            if (on && row.fault == Fault::NoFolder)
                studtest::testing::writeFile("Reports", "");
#ifndef _WIN32
            std::optional<studtest::testing::FileSizeLimit> room;
            if (on && row.fault == Fault::NoRoomForTheResult)
                room.emplace(640);  // room for all but the result's last piece
#endif
            step();
            if (row.fault == Fault::NoFolder && std::filesystem::is_regular_file("Reports"))
                std::filesystem::remove("Reports");
        };
        if (row.finished)
            withFault(true, [&] { f.Dalee.userClick(); });
        const std::size_t errorsBefore = w.errors.size();
        EXPECT_EQ(errorsBefore, row.fault == Fault::None ? 0u : 1u);
        EXPECT_EQ(f.recordFailed(), row.fault != Fault::None);

        w.answer = row.answer;
        bool closes = false;
        withFault(!row.mended, [&] { closes = f.userClose(); });
        EXPECT_EQ(closes, row.closes);
        EXPECT_EQ(w.questions, row.asked ? std::vector<std::string>{closeAsked} : std::vector<std::string>{});
        const std::string written = std::filesystem::exists(reportPath) ? readFile(reportPath) : "";
        EXPECT_EQ(written, row.recorded ? exampleRecord() : "");
        const bool failedAgain = row.asked && row.answer == 0 && !row.mended;
        EXPECT_EQ(w.errors.size(), errorsBefore + (failedAgain ? 1u : 0u));
        EXPECT_EQ(f.recordFailed(), row.asked && !row.recorded);
        if (row.recorded) {
            EXPECT_EQ(f.Rezult.lines().at(0), "Количество правильных ответов: 24");
        }
    }
}

#ifndef _WIN32
// A fixed record leaves nothing to ask: "Результат" pressed again writes it, and closing is
// quiet again.
TEST(ClosingAfterAFailedRecord, AskNoMoreOnceTheStudentWroteTheRecordAgain)
{
    ScratchDirectory dir;
    Window w;
    TForm1& f = w.form;
    for (const Action& action : registerExample())
        action(w);
    answerTheExample(f);
    {
        studtest::testing::FileSizeLimit room(640);
        f.Dalee.userClick();
    }
    ASSERT_TRUE(f.recordFailed());
    ASSERT_TRUE(f.Dalee.visible());
    f.Dalee.userClick();
    EXPECT_FALSE(f.recordFailed());
    EXPECT_TRUE(f.userClose());
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(readFile(reportPath), exampleRecord());
}
#endif

// Regression: a letter the report cannot hold vanished as it was typed, without a word.
TEST(RefusedCharacter, ANoteByTheFieldNamesItAndGoesAwayByItself)
{
    const struct Row {
        const char* name;
        ui::Edit TForm1::*field;
        std::string typed;
        std::string kept;
        std::string note;
    } rows[] = {
        {"one letter", &TForm1::Fam, "Ә", "", "Извините, символ «Ә» в этом поле использовать нельзя."},
        {"a letter among good ones", &TForm1::Ima, "АӘлия", "Алия",
         "Извините, символ «Ә» в этом поле использовать нельзя."},
        {"several, each once", &TForm1::Otch, "ӘңӘ😀", "",
         "Извините, символы «Ә», «ң», «😀» в этом поле использовать нельзя."},
        {"more than three", &TForm1::gruppa, "1ӘңғҚ", "1",
         "Извините, символы «Ә», «ң», «ғ» и другие в этом поле использовать нельзя."},
        {"an invisible one by its code", &TForm1::Fam, "А\u200Bб", "Аб",
         "Извините, символ U+200B в этом поле использовать нельзя."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        TForm1& f = w.form;
        ui::Edit& field = f.*row.field;
        EXPECT_FALSE(f.refusalNote.visible());
        field.userType(row.typed);
        EXPECT_EQ(field.text(), row.kept);
        EXPECT_TRUE(f.refusalNote.visible());
        EXPECT_EQ(f.refusalNote.caption(), row.note);
        EXPECT_TRUE(f.refusalNote.live());
        // Right of the field, on its row, inside the window.
        const ui::Rect n = f.refusalNote.bounds();
        const ui::Rect b = field.bounds();
        EXPECT_GT(n.left, b.left + b.width);
        EXPECT_LE(n.left + n.width, f.clientWidth());
        EXPECT_LT(n.top, b.top + b.height);
        EXPECT_GT(n.top + n.height, b.top);
        EXPECT_TRUE(f.refusalNoteTimer.enabled());
        EXPECT_EQ(f.refusalNoteTimer.interval(), TForm1::refusalNoteTime);
        f.refusalNoteTimer.elapse();
        EXPECT_FALSE(f.refusalNote.visible());
        EXPECT_FALSE(f.refusalNoteTimer.enabled());
        EXPECT_TRUE(w.errors.empty());
    }
}

TEST(RefusedCharacter, EveryRefusalCountsAfreshAndGoodTextOrTheStartSayNothing)
{
    Window w;
    TForm1& f = w.form;
    int restarts = 0;
    f.refusalNoteTimer.setChangeListener([&] { ++restarts; });
    f.Fam.userType("Иванов");
    f.Fam.userEdit("Ив");
    EXPECT_FALSE(f.refusalNote.visible());
    EXPECT_EQ(restarts, 0);

    f.Fam.userType("Ә");
    f.Ima.userType("Ӛ");
    EXPECT_EQ(restarts, 2);  // the second note has its whole time again
    EXPECT_EQ(f.refusalNote.caption(), "Извините, символ «Ӛ» в этом поле использовать нельзя.");
    EXPECT_EQ(f.refusalNote.bounds().top, f.Ima.bounds().top - 2);

    // The note goes with the registration screen.
    f.Ima.userType("Иван");
    f.Otch.userType("Иванович");
    f.Dalee.userClick();
    EXPECT_FALSE(f.refusalNote.visible());
    EXPECT_FALSE(f.refusalNoteTimer.enabled());
}

struct Placement {
    const char* name;
    ui::Rect bounds;
    bool visible;
    bool enabled;
    ui::Font font;
};

TEST(Layout, EveryControlStartsAtItsPlaceWithItsLookAndState)
{
    Window w;
    TForm1& f = w.form;
    EXPECT_EQ(f.caption(), "Тест по дисциплине: \"Зельвантика\". Вариант № 1");
    EXPECT_EQ(f.clientWidth(), 758);
    EXPECT_EQ(f.clientHeight(), 376);
    EXPECT_EQ(f.color(), ui::clActiveCaption);

    const ui::Font heading{"MS Sans Serif", 21, ui::clWindow, false};
    const ui::Font field{"MS Sans Serif", 21, ui::clNavy, false};
    const ui::Font arial{"Arial", 16, ui::clWindow, false};
    // clang-format off
    const Placement placements[] = {
        {"Vopros", {150, 15, 120, 24}, true, true, heading},
        {"Label_Fam", {53, 62, 81, 24}, true, true, heading},
        {"Label_Ima", {99, 102, 36, 24}, true, true, heading},
        {"Label_Otch", {45, 142, 88, 24}, true, true, heading},
        {"Label_Grup", {44, 182, 89, 24}, true, true, heading},
        {"Fam", {152, 58, 320, 32}, true, true, field},
        {"Ima", {152, 98, 320, 32}, true, true, field},
        {"Otch", {152, 138, 320, 32}, true, true, field},
        {"gruppa", {152, 178, 320, 32}, true, true, field},
        {"Dalee", {648, 307, 105, 28}, true, false, {"Microsoft Sans Serif", 16, ui::clNavy, true}},
        {"Rezult", {24, 12, 689, 249}, false, true, heading},
        {"RadioGroup1", {16, 71, 729, 193}, false, true, arial},
        {"CheckListBox1", {24, 96, 719, 165}, false, true, arial},
        {"Edit1", {8, 344, 417, 25}, false, true, {"MS Sans Serif", 16, ui::clYellow, true}},
        {"Label1", {15, 289, 59, 36}, false, true, arial},
        {"SpeedButton1", {96, 280, 32, 22}, false, true, {"Microsoft Sans Serif", 16, ui::clNone, true}},
        {"SpeedButton15", {600, 280, 32, 22}, false, true, {"Microsoft Sans Serif", 16, ui::clNone, true}},
        {"SpeedButton16", {96, 313, 32, 22}, false, true, {"Microsoft Sans Serif", 16, ui::clNone, true}},
        {"SpeedButton30", {600, 313, 32, 22}, false, true, {"Microsoft Sans Serif", 16, ui::clNone, true}},
    };
    // clang-format on
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        const ui::Control* c = nullptr;
        for (const ui::Control* candidate : f.controls())
            if (candidate->name() == p.name)
                c = candidate;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->bounds(), p.bounds);
        EXPECT_EQ(c->visible(), p.visible);
        EXPECT_EQ(c->enabled(), p.enabled);
        EXPECT_EQ(c->font(), p.font);
    }
    for (int n = 1; n <= 30; ++n) {
        const ui::SpeedButton& b = f.questionButton(n);
        EXPECT_EQ(b.bounds(), (ui::Rect{96 + 36 * ((n - 1) % 15), n <= 15 ? 280 : 313, 32, 22})) << n;
        EXPECT_EQ(b.caption(), std::to_string(n));
        EXPECT_EQ(b.accessibleName(), "Задание " + std::to_string(n));
        EXPECT_EQ(b.groupIndex(), 1);
        EXPECT_TRUE(b.allowAllUp());
        EXPECT_FALSE(b.down());
    }

    // Captions, and the backgrounds: white fields on the window's colour.
    EXPECT_EQ(f.Vopros.caption(), "Ваши данные");
    EXPECT_EQ(f.Label_Fam.caption(), "Фамилия");
    EXPECT_EQ(f.Label_Ima.caption(), "Имя");
    EXPECT_EQ(f.Label_Otch.caption(), "Отчество");
    EXPECT_EQ(f.Label_Grup.caption(), "№ группы");
    EXPECT_EQ(f.Dalee.caption(), "Далее");
    for (const ui::Edit* field : {&f.Fam, &f.Ima, &f.Otch, &f.gruppa})
        EXPECT_EQ(field->color(), ui::clWindow) << field->name();
    for (const ui::Control* c : std::initializer_list<const ui::Control*>{
             &f.Vopros, &f.Label_Fam, &f.Label1, &f.Rezult, &f.RadioGroup1, &f.CheckListBox1, &f.Edit1})
        EXPECT_EQ(c->color(), ui::clActiveCaption) << c->name();

    // What the window shows first, and what it never shows before replacing it.
    EXPECT_EQ(f.Fam.text(), "");
    EXPECT_EQ(f.gruppa.text(), "");
    EXPECT_EQ(f.RadioGroup1.caption(), "Варианты ответов");
    EXPECT_EQ(f.RadioGroup1.items()[0], question(1).Options[0]);
    EXPECT_EQ(f.RadioGroup1.itemIndex(), -1);
    EXPECT_EQ(f.CheckListBox1.items().count(), 6);
    EXPECT_EQ(f.CheckListBox1.items()[5], question(23).Options[5]);
    EXPECT_EQ(f.Edit1.text(), "Количество, выбранных ответов равно  ");
    EXPECT_TRUE(f.Edit1.readOnly());
    EXPECT_TRUE(f.Rezult.readOnly());
    EXPECT_FALSE(f.Rezult.border());
    EXPECT_FALSE(f.CheckListBox1.border());
    EXPECT_FALSE(f.Edit1.border());
    EXPECT_TRUE(f.Fam.border());
    EXPECT_EQ(f.Label1.caption(), "Номер задания");
    EXPECT_TRUE(f.Label1.wordWrap());
    EXPECT_EQ(f.Label1.alignment(), ui::Label::Alignment::Center);
    // The captions keep their right edges, flush before the fields.
    for (const ui::Label* l : {&f.Label_Fam, &f.Label_Ima, &f.Label_Otch, &f.Label_Grup}) {
        EXPECT_EQ(l->alignment(), ui::Label::Alignment::Right);
        const int right = l->bounds().left + l->bounds().width;
        EXPECT_TRUE(right >= 133 && right <= 135) << l->name();
    }
}

TEST(Layout, StackingAndTabOrders)
{
    Window w;
    std::vector<std::string> windowed;
    std::vector<std::pair<int, std::string>> tabOrder;
    for (const ui::Control* c : w.form.controls()) {
        if (c->focusable())
            windowed.push_back(c->name());
        if (c->tabOrder() >= 0)
            tabOrder.emplace_back(c->tabOrder(), c->name());
    }
    // Lowest first: a view stacks the windowed controls in this order.
    EXPECT_EQ(windowed, (std::vector<std::string>{"Rezult", "Otch", "Fam", "Ima", "gruppa", "Dalee",
                                                  "RadioGroup1", "CheckListBox1", "Edit1"}));
    std::sort(tabOrder.begin(), tabOrder.end());
    std::vector<std::string> names;
    for (const auto& [order, name] : tabOrder)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"RadioGroup1", "Rezult", "Fam", "Ima", "Otch", "gruppa",
                                               "Dalee", "CheckListBox1", "Edit1"}));
}

// What the report cannot hold never reaches a name: typed, pasted or dropped.
TEST(NameFields, TakeOnlyWhatTheReportCanHold)
{
    Window w;
    TForm1& f = w.form;
    f.Fam.userType("Ёж😀ä\tик");
    EXPECT_EQ(f.Fam.text(), "Ёжик");
    f.Ima.userType("Анна\r\nМария");
    EXPECT_EQ(f.Ima.text(), "Анна");
    f.Otch.userType("№ «—» €");
    EXPECT_EQ(f.Otch.text(), "№ «—» €");
    f.gruppa.userType("\x7f"
                      "1\xC3"
                      "01");
    EXPECT_EQ(f.gruppa.text(), "101");
    // A text made only of refused characters changes nothing, so no handler runs.
    f.session.FocusStep = 9;
    f.Fam.userType("😀");
    EXPECT_EQ(f.session.FocusStep, 9);
}

// ---- The question keys

Action key(Key k, Modifiers modifiers = {})
{
    return [k, modifiers](Window& w) { w.form.keyDown(k, modifiers); };
}

const Modifiers ctrl{.ctrl = true};

Action clickQuestion(int number)
{
    return [number](Window& w) { w.form.questionButton(number).userClick(); };
}

Action chooseOption(int index)
{
    return [index](Window& w) { w.form.RadioGroup1.userSelect(index); };
}

// Questions 1 to 29, all but the last.
const std::vector<int> allBut30 = [] {
    std::vector<int> questions(29);
    std::iota(questions.begin(), questions.end(), 1);
    return questions;
}();

// Questions answered with option a and left by a click on the next, so they are locked.
Action answerAndLeave(std::vector<int> questions, int then)
{
    return [questions, then](Window& w) {
        for (int q : questions) {
            w.form.questionButton(q).userClick();
            if (isMultiple(q))
                w.form.CheckListBox1.userClickItem(0, ItemPart::CheckBox);
            else
                w.form.RadioGroup1.userSelect(0);
        }
        w.form.questionButton(then).userClick();
    };
}

std::vector<Action> startByMouse()
{
    return fillNames() + std::vector<Action>{clickDalee()};
}

// Where everything stands after a key: the keys of one row must change only what it says.
struct KeyState {
    int question;
    std::string focus;
    int step;
    int option;     // the chosen option, -1 for none
    int statement;  // the list's current row, -1 for none
    int marked;
    std::string surname;

    friend bool operator==(const KeyState&, const KeyState&) = default;
    friend std::ostream& operator<<(std::ostream& os, const KeyState& s)
    {
        return os << "question " << s.question << ", focus " << s.focus << ", step " << s.step << ", option "
                  << s.option << ", statement " << s.statement << ", marked " << s.marked << ", surname "
                  << s.surname;
    }
};

KeyState keyState(const Window& w)
{
    const TForm1& f = w.form;
    return {f.session.CurrentQuestion,
            w.focus(),
            f.session.FocusStep,
            f.RadioGroup1.itemIndex(),
            f.CheckListBox1.itemIndex(),
            f.session.AnsweredMarks[0],
            f.Fam.text()};
}

struct KeyCase {
    const char* name;
    std::vector<Action> before;
    Action keys;
    // What the keys changed from the state before them.
    std::function<void(KeyState&)> change;
};

// Ctrl+PageDown and Ctrl+PageUp move between the open questions; the Enter cycle, Tab, the
// option keys and the list keys keep their meanings, and the two keys take none of theirs.
TEST(QuestionKeys, MoveBetweenOpenQuestionsAndMeetNothingTheOtherKeysMean)
{
    const auto to = [](int question) {
        return [question](KeyState& s) {
            s.question = question;
            s.focus = "RadioGroup1";
            s.option = -1;
            s.statement = -1;
        };
    };
    const auto nothing = [](KeyState&) {};
    const KeyCase cases[] = {
        {"Ctrl+PageDown shows the next question", startByMouse(), key(Key::PageDown, ctrl), to(2)},
        {"Ctrl+PageUp from question 1 wraps round to 30", startByMouse(), key(Key::PageUp, ctrl), to(30)},
        {"Ctrl+PageDown from 30 wraps round to 1", startByMouse() + std::vector{clickQuestion(30)},
         key(Key::PageDown, ctrl), to(1)},
        {"Ctrl+PageDown skips locked questions", startByMouse() + std::vector{answerAndLeave({2, 3}, 1)},
         key(Key::PageDown, ctrl), to(4)},
        {"Ctrl+PageUp skips them backwards", startByMouse() + std::vector{answerAndLeave({2, 3}, 4)},
         key(Key::PageUp, ctrl), to(1)},
        {"with no other open question the key does nothing",
         startByMouse() + std::vector{answerAndLeave(allBut30, 30), chooseOption(1)},
         key(Key::PageDown, ctrl), nothing},
        {"a chosen option goes with the question it was chosen in",
         startByMouse() + std::vector{chooseOption(2)}, key(Key::PageDown, ctrl), to(2)},
        {"Ctrl+PageDown in the statements moves the question, not the list",
         startByMouse() + std::vector{clickQuestion(23), tab(ui::Direction::Backward), key(Key::Down)},
         key(Key::PageDown, ctrl), to(24)},
        {"PageDown alone still pages the statements",
         startByMouse() + std::vector{clickQuestion(28), tab(ui::Direction::Backward), key(Key::Down)},
         key(Key::PageDown),
         [](KeyState& s) { s.statement = 10; }},  // a page: 11 rows of 15 pixels, less one
        {"Ctrl+Shift+PageDown is no question key: the list takes it as paging",
         startByMouse() + std::vector{clickQuestion(28), tab(ui::Direction::Backward), key(Key::Down)},
         key(Key::PageDown, {.shift = true, .ctrl = true}), [](KeyState& s) { s.statement = 10; }},
        {"Ctrl+Alt+PageUp is no question key", startByMouse(), key(Key::PageUp, {.ctrl = true, .alt = true}),
         nothing},
        {"the arrows still choose options after a move",
         startByMouse() + std::vector{key(Key::PageDown, ctrl)}, key(Key::Down),
         [](KeyState& s) { s.option = 0, s.marked = 1; }},
        {"on the registration screen the keys do nothing, not even count the Enter step", fillNames(),
         [](Window& w) {
             w.form.keyDown(Key::PageDown, ctrl);
             w.form.keyDown(Key::PageUp, ctrl);
         },
         nothing},
        {"Enter still walks the registration after them", fillNames() + std::vector{key(Key::PageDown, ctrl)},
         enter(), [](KeyState& s) { s.focus = "gruppa", s.step = 4; }},
        {"Enter on the test screen still only counts", startByMouse(), enter(),
         [](KeyState& s) { ++s.step; }},
        {"Tab still walks the tab order", startByMouse() + std::vector{chooseOption(0)}, tab(),
         [](KeyState& s) { s.focus = "Rezult"; }},
        {"Tab from the question's text, nothing chosen, goes back to the options: it never sticks",
         startByMouse() + std::vector{tab()}, tab(), [](KeyState& s) { s.focus = "RadioGroup1"; }},
        {"and so does Shift+Tab", startByMouse() + std::vector{tab()}, tab(ui::Direction::Backward),
         [](KeyState& s) { s.focus = "RadioGroup1"; }},
        {"on a multiple-choice question Tab from the text still goes to the statements",
         startByMouse() + std::vector{clickQuestion(23), tab()}, tab(),
         [](KeyState& s) { s.focus = "CheckListBox1"; }},
        {"after the result the keys do nothing",
         startByMouse() + std::vector{answerAndLeave(allBut30, 30), chooseOption(1), clickDalee()},
         key(Key::PageUp, ctrl), nothing},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        Window w;
        for (const Action& action : c.before)
            action(w);
        KeyState expected = keyState(w);
        c.change(expected);
        c.keys(w);
        EXPECT_EQ(keyState(w), expected);
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    }
}

// Everything the window shows and the attempt holds, one line a control.
std::string snapshot(const Window& w)
{
    const TForm1& f = w.form;
    std::string s = "focus " + w.focus() + "; question " + std::to_string(f.session.CurrentQuestion) +
                    "; correct " + std::to_string(f.session.CorrectCount) + "; marks";
    for (int q = 0; q <= 30; ++q)
        // Two appends, not " " + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
        s.append(" ").append(std::to_string(f.session.AnsweredMarks[static_cast<std::size_t>(q)]));
    for (int q = 1; q <= 30; ++q)
        s += "\nrecord " + std::to_string(q) + ": " + std::string(f.session.AnswerRecords[q].text());
    for (const ui::Control* c : f.controls()) {
        s += "\n" + c->name() + (c->visible() ? " shown" : " hidden") + (c->enabled() ? "" : " disabled") +
             " [" + c->accessibleDescription() + "]";
        if (const auto* b = dynamic_cast<const ui::SpeedButton*>(c); b && b->down())
            s += " down";
    }
    for (const std::string& line : f.Rezult.lines())
        s += "\nRezult: " + line;
    for (const std::string& item : f.RadioGroup1.items())
        s += "\noption: " + item;
    s += "\noption chosen " + std::to_string(f.RadioGroup1.itemIndex());
    for (int i = 0; i < f.CheckListBox1.items().count(); ++i)
        s += "\nstatement " + std::string(f.CheckListBox1.checked(i) ? "[x] " : "[ ] ") +
             f.CheckListBox1.items()[i];
    s += "\nEdit1: " + f.Edit1.text();
    return s;
}

// The same answers given in two windows; one moves by the keys, the other clicks the button
// the key would press: after every move both are the same in everything.
TEST(QuestionKeys, AMoveRunsWhatAClickOnThatQuestionsButtonRuns)
{
    ScratchDirectory dir;
    Window byKeys;
    Window byClicks;
    const struct Move {
        const char* name;
        Action answer;
        ui::Direction direction;
        int button;
    } moves[] = {
        {"a correct answer left forwards", chooseOption(2), ui::Direction::Forward, 2},
        {"a wrong answer left backwards, skipping the locked 1", chooseOption(0), ui::Direction::Backward,
         30},
        {"an unanswered question left open", [](Window&) {}, ui::Direction::Backward, 29},
        {"statements checked, then on",
         [](Window& w) {
             w.form.CheckListBox1.userClickItem(0, ItemPart::CheckBox);
             w.form.CheckListBox1.userClickItem(2, ItemPart::CheckBox);
             w.form.CheckListBox1.userClickItem(5, ItemPart::CheckBox);
         },
         ui::Direction::Backward, 28},
        {"a statement's text clicked only",
         [](Window& w) { w.form.CheckListBox1.userClickItem(3, ItemPart::Text); }, ui::Direction::Forward,
         30},
    };
    for (Window* w : {&byKeys, &byClicks})
        for (const Action& action : startByMouse())
            action(*w);
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        move.answer(byKeys);
        move.answer(byClicks);
        byKeys.form.keyDown(move.direction == ui::Direction::Backward ? Key::PageUp : Key::PageDown, ctrl);
        byClicks.form.questionButton(move.button).userClick();
        EXPECT_EQ(byKeys.form.session.CurrentQuestion, move.button);
        EXPECT_EQ(snapshot(byKeys), snapshot(byClicks));
    }
}

// What a screen reader is told besides the names: the keys once the test starts (not on the
// registration screen, where they mean nothing), the question on screen on the controls that
// take the focus, the current button, and at the end the result.
TEST(ScreenReaderTexts, TheKeysThenEachQuestionOnItsAnswerControlsThenTheResult)
{
    ScratchDirectory dir;
    Window w;
    TForm1& f = w.form;
    EXPECT_EQ(f.accessibleDescription(), "");
    EXPECT_EQ(f.Label1.accessibleDescription(), TForm1::questionKeysHint);
    EXPECT_NE(std::string(TForm1::questionKeysHint).find("Ctrl+Page Down"), std::string::npos);

    const auto expectQuestion = [&f](int q) {
        SCOPED_TRACE(q);
        const std::string about =
            "Задание " + std::to_string(q) + " из 30. " + std::string(question(q).Prompt);
        EXPECT_EQ(f.RadioGroup1.accessibleDescription(), about);
        EXPECT_EQ(f.CheckListBox1.accessibleDescription(), about);
        for (int n = 1; n <= 30; ++n)
            EXPECT_EQ(f.questionButton(n).accessibleDescription(), n == q ? "текущее задание" : "") << n;
    };
    for (const Action& action : startByMouse())
        action(w);
    expectQuestion(1);
    EXPECT_TRUE(f.statusNote.visible() && f.statusNote.live());
    EXPECT_EQ(f.statusNote.caption(), TForm1::questionKeysHint);
    key(Key::PageDown, ctrl)(w);
    expectQuestion(2);
    clickQuestion(23)(w);
    expectQuestion(23);
    EXPECT_EQ(f.accessibleDescription(), "");

    answerAndLeave(allBut30, 30)(w);
    f.statusNote.setVisible(false);
    chooseOption(1)(w);
    // The answer that marks the last question tells that "Результат" has come, on the answer
    // controls and in a note.
    EXPECT_TRUE(f.statusNote.visible());
    EXPECT_EQ(f.statusNote.caption(), studtest::session::allAnsweredNote);
    const std::string last = "Задание 30 из 30. " + std::string(question(30).Prompt) + " " +
                             std::string(studtest::session::allAnsweredNote);
    EXPECT_EQ(f.RadioGroup1.accessibleDescription(), last);
    EXPECT_EQ(f.CheckListBox1.accessibleDescription(), last);
    clickDalee()(w);
    ASSERT_TRUE(w.errors.empty()) << w.errors.front();
    const std::string result = "Количество правильных ответов: " + std::to_string(f.session.CorrectCount) +
                               ". " + std::string(studtest::session::gradeLine(f.session.CorrectCount));
    EXPECT_EQ(f.accessibleDescription(), result);
    // Reached by Tab, the result is read by its lines, under its own name: no description
    // says its first line again.
    EXPECT_EQ(f.Rezult.accessibleName(), "Результат");
    EXPECT_EQ(f.Rezult.accessibleDescription(), "");
}

TEST(ScreenReaderTexts, TheCountLineSpeaksItsChangesAndNamesItsNumber)
{
    Window w;
    TForm1& f = w.form;
    for (const Action& action : startByMouse() + std::vector{clickQuestion(23)})
        action(w);
    EXPECT_TRUE(f.Edit1.live());
    EXPECT_EQ(f.Edit1.accessibleName(), "Выбрано утверждений");
    f.CheckListBox1.userClickItem(0, ItemPart::CheckBox);
    f.CheckListBox1.userClickItem(2, ItemPart::CheckBox);
    EXPECT_EQ(f.Edit1.text(), "Количество, выбранных ответов 2");
    EXPECT_EQ(f.Edit1.accessibleName(), "Выбрано утверждений: 2");
}

TEST(OpenQuestionsKey, CtrlOTellsTheOpenQuestionsInTheNoteAtTheFoot)
{
    const struct Row {
        const char* name;
        std::vector<Action> before;
        Modifiers modifiers;
        const char* note;  // nullptr: the key does nothing
    } rows[] = {
        {"at the start every question is open", startByMouse(), ctrl, "Открыты задания: 1–30."},
        {"locked questions split the runs: two open stand apart, three make a range",
         startByMouse() + std::vector{answerAndLeave({1,  2,  5,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                                      18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
                                                     30)},
         ctrl, "Открыты задания: 3, 4, 6–8, 30."},
        {"the question on screen counts while it is not locked",
         startByMouse() + std::vector{answerAndLeave(allBut30, 30)}, ctrl, "Открыты задания: 30."},
        {"the answered question on screen is told apart: it locks when left",
         startByMouse() + std::vector{chooseOption(2)}, ctrl,
         "Открыты задания: 2–30. Задание 1 отвечено и закроется, когда вы перейдёте к другому."},
        {"so is a list that Down went through, nothing checked",
         startByMouse() + std::vector<Action>{clickQuestion(19),
                                              [](Window& w) { w.form.CheckListBox1.setFocus(); },
                                              key(Key::Down)},
         ctrl, "Открыты задания: 1–18, 20–30. Задание 19 отвечено и закроется, когда вы перейдёте к другому."},
        {"all answered: none, and where \"Результат\" is",
         startByMouse() + std::vector{answerAndLeave(allBut30, 30), chooseOption(1)}, ctrl,
         "Открытых заданий нет. Отвечены все задания: до кнопки «Результат» можно дойти клавишей Tab."},
        {"O alone is no such key", startByMouse(), {}, nullptr},
        {"nor Ctrl+Shift+O", startByMouse(), {.shift = true, .ctrl = true}, nullptr},
        {"on the registration screen the key does nothing", fillNames(), ctrl, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        TForm1& f = w.form;
        for (const Action& action : row.before)
            action(w);
        if (f.statusNoteTimer.enabled())
            f.statusNoteTimer.elapse();  // the note of the start or of the last answer gone by its time
        const std::string focus = w.focus();
        const bool handled = f.application().shortCut(TForm1::openQuestionsKey, row.modifiers);
        EXPECT_EQ(handled, row.note != nullptr);
        EXPECT_EQ(w.focus(), focus);
        if (!row.note) {
            EXPECT_FALSE(f.statusNote.visible());
            continue;
        }
        EXPECT_TRUE(f.statusNote.visible() && f.statusNote.live());
        EXPECT_EQ(f.statusNote.caption(), row.note);
        // At the foot of the window, clear of the count line and the question buttons.
        const ui::Rect n = f.statusNote.bounds();
        EXPECT_GE(n.left, f.Edit1.bounds().left + f.Edit1.bounds().width);
        EXPECT_GE(n.top, f.questionButton(30).bounds().top + f.questionButton(30).bounds().height);
        EXPECT_LE(n.left + n.width, f.clientWidth());
        EXPECT_LE(n.top + n.height, f.clientHeight());
        EXPECT_TRUE(f.statusNoteTimer.enabled());
        f.statusNoteTimer.elapse();
        EXPECT_FALSE(f.statusNote.visible());
        EXPECT_TRUE(w.errors.empty());
    }
}

// Regression: leaving an answered question locked it without a word to whoever cannot see
// its button go grey.
TEST(LeavingAQuestion, ThatLocksItSaysSoOnceInTheNoteAtTheFoot)
{
    const struct Row {
        const char* name;
        std::vector<Action> actions;  // from question 1, unanswered
        int left;                     // the question left, 0 for none
        const char* note;             // nullptr: no note
    } rows[] = {
        {"an option chosen, then the next by its button",
         {chooseOption(1), clickQuestion(2)},
         1,
         "Ответ на задание 1 сохранён, изменить его уже нельзя."},
        {"an option chosen, then Ctrl+Page Down",
         {chooseOption(0), key(Key::PageDown, ctrl)},
         1,
         "Ответ на задание 1 сохранён, изменить его уже нельзя."},
        {"statements gone through by Down, none checked",
         {clickQuestion(19), [](Window& w) { w.form.CheckListBox1.setFocus(); }, key(Key::Down),
          key(Key::Down), clickQuestion(20)},
         19,
         "Ответ на задание 19 сохранён, изменить его уже нельзя."},
        {"nothing chosen: the question stays open", {clickQuestion(2)}, 0, nullptr},
        {"statements shown, nothing clicked", {clickQuestion(19), clickQuestion(20)}, 0, nullptr},
        {"the same question's button again leaves nothing", {chooseOption(1), clickQuestion(1)}, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        TForm1& f = w.form;
        for (const Action& action : startByMouse())
            action(w);
        f.statusNoteTimer.elapse();  // the keys' note of the start gone by its time
        for (const Action& action : row.actions)
            action(w);
        ASSERT_TRUE(w.errors.empty()) << w.errors.front();
        EXPECT_EQ(f.statusNote.visible(), row.note != nullptr);
        if (row.note) {
            EXPECT_EQ(f.statusNote.caption(), row.note);
            EXPECT_FALSE(f.questionButton(row.left).enabled()) << "the note tells a lock that happened";
            EXPECT_TRUE(f.statusNoteTimer.enabled());
        }
        // Nothing more leaves a question: the note is not shown again.
        const std::string caption = f.statusNote.caption();
        f.statusNoteTimer.elapse();
        EXPECT_FALSE(f.statusNote.visible());
        if (row.note)
            f.RadioGroup1.userSelect(1);
        EXPECT_FALSE(f.statusNote.visible()) << "once, at the leave";
        EXPECT_EQ(f.statusNote.caption(), caption);
    }
}

// Regression: an Enter that left the focus on an empty name showed nothing and moved nowhere,
// and a screen reader said only "return". Now the note by the field says what to fill.
TEST(EnterOnAnEmptyName, ThatLeavesTheFocusThereANoteByTheFieldSaysToFillIt)
{
    const struct Row {
        const char* name;
        std::vector<Action> actions;
        ui::Edit TForm1::*by;  // null: no note
        const char* note;
        std::string focus;
    } rows[] = {
        {"the first Enter, on the empty surname",
         {enter()},
         &TForm1::Fam,
         "Заполните поле «Фамилия»: без него тест не начать.",
         "Fam"},
        {"the empty first name clicked into",
         {type("Иванов"), clickInto(&TForm1::Ima), enter()},
         &TForm1::Ima,
         "Заполните поле «Имя»: без него тест не начать.",
         "Ima"},
        {"the empty patronymic clicked into",
         {type("Иванов"), enter(), type("Иван"), clickInto(&TForm1::Otch), enter()},
         &TForm1::Otch,
         "Заполните поле «Отчество»: без него тест не начать.",
         "Otch"},
        {"an Enter that walks on from an empty name says nothing",
         {type("Иванов"), enter(), enter()},
         nullptr,
         nullptr,
         "Otch"},
        {"the group may stay empty", fillNames() + std::vector<Action>{clickInto(&TForm1::gruppa), enter()},
         nullptr, nullptr, "gruppa"},
        {"a filled name that keeps the focus says nothing",
         fillNames() +
             std::vector<Action>{enter(), enter({.shift = true}), clickInto(&TForm1::Fam), enters(252)},
         nullptr, nullptr, "Fam"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        TForm1& f = w.form;
        for (const Action& action : row.actions)
            action(w);
        EXPECT_EQ(w.focus(), row.focus);
        ASSERT_EQ(f.refusalNote.visible(), row.by != nullptr);
        if (row.by) {
            EXPECT_EQ(f.refusalNote.caption(), row.note);
            EXPECT_EQ(f.refusalNote.bounds().top, (f.*row.by).bounds().top - 2);
            EXPECT_TRUE(f.refusalNote.live());  // so a screen reader is told
            EXPECT_TRUE(f.refusalNoteTimer.enabled());
        }
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    }
}

// Regression: "Заполните поле «Отчество»" stayed on screen after the field was filled and the
// focus had moved on. A note that a field must be filled goes as soon as it is; others stay.
TEST(NoteByAField, ThatItMustBeFilledGoesOnceItIsAndNoOtherNoteDoes)
{
    // Enter on the group sends the student back to the empty patronymic, with the note.
    const auto patronymicMissing = [] {
        return std::vector<Action>{type("Иванов"), enter(), type("Иван"), enter(), enter(), enter()};
    };
    const struct Row {
        const char* name;
        std::vector<Action> show;
        std::vector<Action> then;
        bool stays;
    } rows[] = {
        {"the surname, Enter on it empty, typed into", {enter()}, {type("И")}, false},
        {"the patronymic sent back to, typed into", patronymicMissing(), {type("Иванович"), enter()}, false},
        {"the first name sent back to, filled elsewhere",
         {type("Иванов"), enter(), enter(), type("Иванович"), enter(), enter()},
         {clickInto(&TForm1::Fam), [](Window& w) { w.form.Ima.userEdit("Иван"); }},
         false},
        {"another field typed into", patronymicMissing(), {clickInto(&TForm1::Fam), type("а")}, true},
        {"a refused letter typed into it, whose note takes its place",
         patronymicMissing(),
         {type("Ә")},
         true},
        {"a refused letter's note while the field fills", {type("ПрӘ")}, {type("а")}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        TForm1& f = w.form;
        for (const Action& action : row.show)
            action(w);
        ASSERT_TRUE(f.refusalNote.visible());
        for (const Action& action : row.then)
            action(w);
        EXPECT_EQ(f.refusalNote.visible(), row.stays);
        EXPECT_EQ(f.refusalNoteTimer.enabled(), row.stays);
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    }
}

TEST(EnterOnTheGroup, WithANameMissingANoteByThatFieldSaysWhyTheFocusWentThere)
{
    const struct Row {
        const char* name;
        std::vector<Action> fill;
        ui::Edit TForm1::*back;
        const char* note;
    } rows[] = {
        {"the patronymic",
         {type("Иванов"), enter(), type("Иван"), enter(), enter()},
         &TForm1::Otch,
         "Заполните поле «Отчество»: без него тест не начать."},
        {"the first name",
         {type("Иванов"), enter(), enter(), type("Иванович"), enter()},
         &TForm1::Ima,
         "Заполните поле «Имя»: без него тест не начать."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window w;
        TForm1& f = w.form;
        for (const Action& action : row.fill)
            action(w);
        ASSERT_EQ(w.focus(), "gruppa");
        EXPECT_FALSE(f.refusalNote.visible());
        enter()(w);
        EXPECT_EQ(f.focusedControl(), &(f.*row.back));
        EXPECT_TRUE(f.refusalNote.visible());
        EXPECT_EQ(f.refusalNote.caption(), row.note);
        // Right of the field it sends the student back to.
        EXPECT_EQ(f.refusalNote.bounds().top, (f.*row.back).bounds().top - 2);
        // An Enter that walks on as usual says nothing.
        f.refusalNoteTimer.elapse();
        type("x")(w);
        enter()(w);
        EXPECT_NE(f.focusedControl(), &(f.*row.back));
        EXPECT_FALSE(f.refusalNote.visible());
    }
}

}  // namespace
