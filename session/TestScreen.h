// The controls of the test screen that the session works on, and the operations that
// answer, show and leave questions. The controls belong to the window; this only refers to them.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "QuizSession.h"
#include "content/QuestionBank.h"
#include "ui/Controls.h"

namespace studtest::session {

struct TestScreen {
    ui::RichEdit& Rezult;             // the question's prompt; at the end the count and the grade
    ui::RadioGroup& RadioGroup1;      // a single-choice question's options
    ui::CheckListBox& CheckListBox1;  // a multiple-choice question's statements
    ui::Edit& Edit1;                  // read-only: how many statements are checked
    ui::Button& Dalee;                // hidden on this screen until it returns as "Результат"
    ui::Label& Label1;                // the caption beside the question buttons
    using Buttons = std::array<ui::SpeedButton*, content::QuestionBank::questionCount>;
    Buttons SpeedButtons;  // SpeedButtons[0] is SpeedButton1
    // Told the number of a question that leaving it has just locked.
    std::function<void(int)> questionLocked = {};

    // SpeedButton1 to SpeedButton30 by number.
    ui::SpeedButton& questionButton(int number) const
    {
        return *SpeedButtons.at(static_cast<std::size_t>(number - 1));
    }
};

// The caption that `Dalee` takes once every question is marked.
inline constexpr const char* resultCaption = "Результат";
// The count line's name for a screen reader, followed by the count once there is one.
inline constexpr std::string_view checkedCountName = "Выбрано утверждений";
// What the answer controls tell a screen reader from then on, after the question.
inline constexpr std::string_view allAnsweredNote =
    "Отвечены все задания: до кнопки «Результат» можно дойти клавишей Tab.";

// An answer click in the options or the statement list: marks the question on screen,
// and counts the checked statements while the list is shown.
void RadioGroup1Click(QuizSession& session, TestScreen& screen);

// A check mark changed in the statement list: the count line, where it is shown, follows
// the marks at once, its text and its name alike.
void CheckListBox1ClickCheck(TestScreen& screen);

// The handler of question button `number`: leaves the question on screen unless it is
// the same one, then puts question `number` into the controls.
void ShowQuestion(QuizSession& session, TestScreen& screen, int number);

// Judges, records and locks the question on screen, then resets the answer controls.
// A question judged a second time counts by its newer judgement only.
void LeaveQuestion(QuizSession& session, ui::RadioGroup& RadioGroup1, ui::CheckListBox& CheckListBox1,
                   ui::SpeedButton* button, ui::Edit& Edit1);

// The question that the next (or the previous) open button shows, counting
// round from the question on screen; an open button is shown and enabled. 0 when there is
// no other open question.
int NextOpenQuestion(const QuizSession& session, const TestScreen& screen, ui::Direction direction);

// What a screen reader is told when leaving a question has locked it.
std::string LockedQuestionText(int number);

// Which questions are still open (their buttons shown and enabled), as a screen reader is
// told them: "Открыты задания: 3, 7, 12–15", three or more in a row as a range. The question
// on screen that is answered, and so locks when left, is told apart from them.
std::string OpenQuestionsText(const QuizSession& session, const TestScreen& screen);

// Binds the answer controls and the question buttons to the handlers above.
void bindTestScreen(QuizSession& session, TestScreen& screen);

}  // namespace studtest::session
