// The main window as the program makes it, with an error display that keeps the texts, for
// driving the session through the controls' user door, and the answers a test gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/MainWindow.h"
#include "content/QuestionBank.h"
#include "ui/Application.h"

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

// The application the window reports to; made before the window, which registers with it.
struct TestApplication {
    TestApplication();

    ui::Application application;
    std::vector<std::string> errors;  // texts the error display was given
};

class TestWindow : public TestApplication, public app::TForm1 {
public:
    using TestApplication::application;

    // The registration is app_test's matter: here the names count as filled, whatever a
    // test sets them to, so "Далее" is enabled from the start.
    TestWindow();

    // What pressing "Далее" does on the registration screen: the window's own handler.
    void startTest() { DaleeClick(); }
    // Presses `Dalee` with the mouse: it starts or finishes the test by its caption.
    void pressDalee() { Dalee.userClick(); }

    // Clicks question button `number` with the mouse.
    void clickQuestion(int number) { questionButton(number).userClick(); }
    // The one pressed question button, or 0 when none or several are pressed.
    int pressedButton() const;
};

// The answer that a record entry of question q, such as "c" or "1  3  6  ", stands for.
Answer fromEntry(int q, std::string_view entry);
// The key of question q as its record entry reads: "c", "1  3  6  ".
std::string keyEntry(int q);

// The answer of question q in the example record.
Answer exampleAnswer(int q);

// Gives the answer with the mouse, on the question on screen.
void give(app::TForm1& w, const Answer& answer);
// Clicks every question button in number order and gives the example record's answer.
void answerTheExample(app::TForm1& w);

}  // namespace studtest::testing
