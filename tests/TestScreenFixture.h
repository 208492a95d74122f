// A form with the controls of the test screen, laid out and bound as the main window
// binds them, for driving the session through the controls' user door.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/QuestionBank.h"
#include "session/Finishing.h"
#include "session/QuizSession.h"
#include "session/TestScreen.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace studtest::testing {

// The bank's entry for question n (1..30), and whether it is answered in the list.
const content::QuestionEntry& question(int n);
bool isMultiple(int n);

// What the student gives for one question: an option (single choice), or the statements
// whose check boxes are clicked (multiple choice). No option and no statement: nothing.
struct Answer {
    int option = -1;
    std::vector<int> positions;
};

class TestWindow : public ui::Form {
public:
    TestWindow();

    // What pressing "Далее" does: the test controls appear and question 1 is shown.
    void startTest();
    // Presses `Dalee` with the mouse: it hides itself, then starts or finishes the test
    // by its caption, as the main window's handler does.
    void pressDalee() { Dalee.userClick(); }

    // Clicks question button `number` with the mouse.
    void clickQuestion(int number) { speedButton(number).userClick(); }
    ui::SpeedButton& speedButton(int number) const { return screen.speedButton(number); }
    // The one pressed question button, or 0 when none or several are pressed.
    int pressedButton() const;

    ui::Application application;
    std::vector<std::string> errors;  // texts the error display was given

    ui::Edit Fam{*this, "Fam"};
    ui::Edit Ima{*this, "Ima"};
    ui::Edit Otch{*this, "Otch"};
    ui::Edit gruppa{*this, "gruppa"};
    ui::RichEdit Rezult{*this, "Rezult"};
    ui::RadioGroup RadioGroup1{*this, "RadioGroup1", "Варианты ответов"};
    ui::CheckListBox CheckListBox1{*this, "CheckListBox1"};
    ui::Edit Edit1{*this, "Edit1"};
    ui::Button Dalee{*this, "Dalee", "Далее"};
    ui::Label Label1{*this, "Label1", "Номер задания"};
    std::array<std::unique_ptr<ui::SpeedButton>, 30> SpeedButtons;

    session::QuizSession session;
    session::TestScreen screen;
    session::ReportSources sources{*this, Fam, Ima, Otch, gruppa};
};

// The answer that a record entry of question q, such as "c" or "1  3  6  ", stands for.
Answer fromEntry(int q, std::string_view entry);

// Gives the answer with the mouse, on the question on screen.
void give(TestWindow& w, const Answer& answer);

}  // namespace studtest::testing
