// The main window TForm1: every control at its place with its look and first state, the
// tab order, the bindings of the controls' events, and the handlers of the registration
// screen and of the button that starts and finishes the test.
//
// How the program is put together: the controls of ui/ hold their own state and raise
// events only for what the user does; TForm1 binds those events to its handlers and to
// the session's (session/), which work on the controls and on QuizSession and write the
// report (report/). A view (ui/qt/, tied in by main.cpp alone) draws the controls and
// hands it the user's input. Nothing here knows the view.
#pragma once

#include <array>
#include <memory>

#include "content/QuestionBank.h"
#include "session/Finishing.h"
#include "session/QuizSession.h"
#include "session/TestScreen.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace studtest::app {

class TForm1 : public ui::Form {
public:
    // The keys that move between the questions, for whoever cannot see or reach the buttons.
    static constexpr const char* questionKeysHint =
        "Ctrl+Page Down — следующее открытое задание, Ctrl+Page Up — предыдущее.";

    // Creates every control, binds the events and then runs the creation handler.
    explicit TForm1(ui::Application& application);

    // Event handlers; the sender is never read, so they take none.
    void FormCreate();
    void FamChange();
    void ImaChange();
    void OtchChange();
    void ApplicationEvents1ShortCut(ui::Key key, bool& handled);
    void DaleeClick();
    // Closing asks first only while the record of a finished attempt has failed to be
    // written: write it again (and close once it is), or close without it.
    void FormCloseQuery(bool& canClose);
    // A name field refused characters the report cannot hold: a note by the field says
    // which, for a few seconds.
    void FieldRefuse(const ui::Edit& field, std::u32string_view refused);

    // Enter on the group with a name missing went back to that field: a note by it says why.
    static std::string missingNameText(const ui::Edit& field);
    // What the note beside "Результат" says after a failed record.
    static constexpr const char* notWrittenNote =
        "Результат не записан в отчёт. Нажмите «Результат», чтобы записать его ещё раз.";
    // Ctrl+O on the test screen: the note at the foot of the window says which questions are open.
    static constexpr ui::Key openQuestionsKey = static_cast<ui::Key>('O');

    // The note's text for the refused characters.
    static std::string refusalText(std::u32string_view refused);
    // How long the note stays, in milliseconds.
    static constexpr int refusalNoteTime = 6000;
    // What closing asks while the record is not written, and its answers.
    static constexpr const char* closeQuestion =
        "Результат теста не записан в отчёт. Если закрыть окно сейчас, он будет потерян.\n\n"
        "Записать его ещё раз?";
    static constexpr const char* writeAgainAnswer = "Записать ещё раз";
    static constexpr const char* closeAnywayAnswer = "Закрыть без записи";

    // The attempt is finished but its record failed to be written, and no try since has
    // written it.
    bool recordFailed() const { return recordFailed_; }

    // SpeedButton1 to SpeedButton30 by number.
    ui::SpeedButton& questionButton(int number) const { return screen.questionButton(number); }

    // Declared in stacking order, lowest first: a view draws later controls over earlier ones.
    ui::Label Vopros{*this, "Vopros", "Ваши данные"};    // the registration screen's heading
    ui::Label Label_Fam{*this, "Label_Fam", "Фамилия"};  // the captions of the four fields
    ui::Label Label_Ima{*this, "Label_Ima", "Имя"};
    ui::Label Label_Otch{*this, "Label_Otch", "Отчество"};
    ui::Label Label_Grup{*this, "Label_Grup", "№ группы"};
    ui::Label Label1{*this, "Label1", "Номер задания"};  // the caption beside the question buttons
    ui::Label refusalNote{*this,
                          "refusalNote"};  // which letters a name field refused, or why Enter came back to it
    ui::Label statusNote{*this,
                         "statusNote"};  // the test screen's note: open questions, a record not written
    using OwnedButtons = std::array<std::unique_ptr<ui::SpeedButton>, content::QuestionBank::questionCount>;
    OwnedButtons SpeedButtons;                  // the question buttons SpeedButton1 to SpeedButton30
    ui::RichEdit Rezult{*this, "Rezult"};       // the question's prompt; at the end the count and the grade
    ui::Edit Otch{*this, "Otch"};               // patronymic
    ui::Edit Fam{*this, "Fam"};                 // surname
    ui::Edit Ima{*this, "Ima"};                 // first name
    ui::Edit gruppa{*this, "gruppa"};           // group
    ui::Button Dalee{*this, "Dalee", "Далее"};  // starts the test; as "Результат" it finishes it
    // A single-choice question's options.
    ui::RadioGroup RadioGroup1{*this, "RadioGroup1", "Варианты ответов"};
    ui::CheckListBox CheckListBox1{*this, "CheckListBox1"};  // a multiple-choice question's statements
    ui::Edit Edit1{*this, "Edit1"};                          // read-only: how many statements are checked
    ui::ApplicationEvents ApplicationEvents1;  // sees every key first: Enter's walk, the question keys
    ui::Timer refusalNoteTimer{*this, refusalNoteTime};  // hides the refusal note
    ui::Timer statusNoteTimer{*this, refusalNoteTime};   // hides the note of the open questions

    // The attempt, beside the window for the whole run.
    session::QuizSession session;
    session::TestScreen screen;
    session::ReportSources sources{*this, Fam, Ima, Otch, gruppa};
    // Writes the record's file steps off the window's thread; after the session, so that it
    // ends (finishing a step on its way) while the report file is still there.
    session::RecordWriter recordWriter{application()};

private:
    void layOut();
    void bindEvents();
    // The three names hold text, spaces included.
    bool namesFilled() const;
    // `Dalee` is enabled exactly while the names are filled.
    void applyEnablingRule();
    ui::Control* focusStepTarget(std::uint8_t step);
    // Ctrl+PageDown and Ctrl+PageUp: a click on the next or previous open question's button.
    bool questionKey(ui::Key key);
    // Ctrl+O: the open questions in the status note, for a while.
    bool openQuestionsKeyPressed(ui::Key key);
    // Shows `text` in the note by `field`, for a while; shown anew, so that it is spoken again.
    void showFieldNote(const ui::Edit& field, std::string text);
    // Shows the note that `field` must be filled; it goes once the field holds text.
    void showMissingNote(const ui::Edit& field);
    // A name field changed: a note that it must be filled goes once it is.
    void nameFieldChanged(const ui::Edit& field);
    // Shows `text` in the test screen's note, shown anew, so that it is spoken again.
    void showStatusNote(std::string text);
    // The result on screen becomes the window's description, so that it is announced once it
    // is written; the box that shows it is named "Результат", its lines read one by one.
    void describeResult();
    // The finishing sequence of "Результат"; a step that fails leaves the record failed. The
    // user's input is held until the record is written or has failed.
    void finish();

    const ui::Edit* missingNoteField_ = nullptr;  // the field the shown note asks to fill, if any
    bool recordFailed_ = false;
    bool closeWhenWritten_ = false;  // "write again" was chosen on closing, and the record is on its way
};

}  // namespace studtest::app
