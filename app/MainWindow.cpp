#include "MainWindow.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "content/QuestionBank.h"
#include "report/Windows1251.h"
#include "text/Utf8.h"

namespace studtest::app {

namespace {

using ui::clActiveCaption;
using ui::clNavy;
using ui::clNone;
using ui::clWindow;
using ui::clYellow;

const ui::Font headingFont{"MS Sans Serif", 21, clWindow, false};
const ui::Font fieldFont{"MS Sans Serif", 21, clNavy, false};
const ui::Font arialFont{"Arial", 16, clWindow, false};
const ui::Font buttonFont{"Microsoft Sans Serif", 16, clNavy, true};
const ui::Font speedButtonFont{"Microsoft Sans Serif", 16, clNone, true};
const ui::Font countFont{"MS Sans Serif", 16, clYellow, true};
const ui::Font noteFont{"Arial", 16, clYellow, false};

constexpr int windowWidth = 758;
constexpr int windowHeight = 376;
constexpr int questionCount = content::QuestionBank::questionCount;
// The question buttons stand in two rows, 4 pixels apart, right of Label1.
constexpr int buttonsPerRow = questionCount / 2;
static_assert(questionCount % 2 == 0 && 96 + 36 * buttonsPerRow <= windowWidth,
              "two full rows within the window");

TForm1::OwnedButtons makeSpeedButtons(ui::Form& form)
{
    TForm1::OwnedButtons buttons;
    for (int n = 1; n <= questionCount; ++n) {
        auto button =
            std::make_unique<ui::SpeedButton>(form, "SpeedButton" + std::to_string(n), std::to_string(n));
        const int column = (n - 1) % buttonsPerRow;
        button->setBounds({96 + 36 * column, n <= buttonsPerRow ? 280 : 313, 32, 22});
        button->setFont(speedButtonFont);
        button->setGroupIndex(1);
        button->setAllowAllUp(true);
        button->setVisible(false);
        button->setAccessibleName("Задание " + std::to_string(n));
        buttons[static_cast<std::size_t>(n - 1)] = std::move(button);
    }
    return buttons;
}

session::TestScreen::Buttons pointers(const TForm1::OwnedButtons& buttons)
{
    session::TestScreen::Buttons result{};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        result[i] = buttons[i].get();
    return result;
}

// What the report can hold: a name field takes no character that Windows-1251 lacks.
bool holdsInReport(char32_t c)
{
    return report::windows1251Byte(c).has_value();
}

// Marks, spaces and format characters show nothing of their own: the note names them by code.
bool showsNothing(char32_t c)
{
    const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    return in(0x0300, 0x036F) || in(0x0483, 0x0489) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) ||
           in(0x2000, 0x200F) || in(0x2028, 0x202F) || in(0x205F, 0x206F) || in(0x20D0, 0x20FF) ||
           in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F) || c == 0x3000 || c == 0xFEFF || in(0xE0000, 0xE0FFF);
}

std::string characterName(char32_t c)
{
    if (!showsNothing(c)) {
        std::string text;
        text::appendCodePoint(text, c);
        return "«" + text + "»";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

}  // namespace

TForm1::TForm1(ui::Application& application)
    : ui::Form(application, std::string(content::QuestionBank::caption)),
      SpeedButtons(makeSpeedButtons(*this)),
      ApplicationEvents1(application), screen{Rezult, RadioGroup1, CheckListBox1,         Edit1,
                                              Dalee,  Label1,      pointers(SpeedButtons)}
{
    layOut();
    bindEvents();
    ui::raiseEvent(application, std::function<void()>([this] { FormCreate(); }));
}

void TForm1::layOut()
{
    setClientSize(windowWidth, windowHeight);
    setColor(clActiveCaption);
    setFont(headingFont);

    // Registration screen, shown at start.
    Vopros.setBounds({150, 15, 120, 24});
    Vopros.setFont(headingFont);
    // The field captions stand flush right before their fields, 4 pixels lower.
    const std::initializer_list<std::pair<ui::Label*, ui::Rect>> captions{
        {&Label_Fam, {53, 62, 81, 24}},
        {&Label_Ima, {99, 102, 36, 24}},
        {&Label_Otch, {45, 142, 88, 24}},
        {&Label_Grup, {44, 182, 89, 24}},
    };
    for (const auto& [label, bounds] : captions) {
        label->setBounds(bounds);
        label->setFont(headingFont);
        label->setAlignment(ui::Label::Alignment::Right);
    }
    // A field is named by its caption.
    const std::initializer_list<std::pair<ui::Edit*, const ui::Label*>> fields{
        {&Fam, &Label_Fam}, {&Ima, &Label_Ima}, {&Otch, &Label_Otch}, {&gruppa, &Label_Grup}};
    int top = 58;
    int order = 2;
    for (const auto& [field, caption] : fields) {
        field->setBounds({152, top, 320, 32});
        field->setFont(fieldFont);
        field->setColor(clWindow);
        field->setTabOrder(order++);
        field->setAccessibleName(caption->caption());
        field->setCharacterFilter(holdsInReport);
        top += 40;
    }
    Dalee.setBounds({648, 307, 105, 28});
    Dalee.setFont(buttonFont);
    Dalee.setEnabled(false);
    Dalee.setTabOrder(6);

    // Test screen, hidden at start.
    // High enough that a prompt of two lines ends above the options' frame and its caption.
    Rezult.setBounds({24, 12, 689, 249});
    Rezult.setFont(headingFont);
    Rezult.setReadOnly(true);
    Rezult.setBorder(false);
    Rezult.setTabOrder(1);
    Rezult.setAccessibleName("Текст задания");

    const content::QuestionEntry& first = *content::QuestionBank::lookup(1);
    RadioGroup1.setBounds({16, 71, 729, 193});
    RadioGroup1.setFont(arialFont);
    RadioGroup1.setTabOrder(0);
    for (std::string_view option : first.Options)
        RadioGroup1.items().add(std::string(option));

    const content::QuestionEntry& statements = *content::QuestionBank::lookup(23);
    CheckListBox1.setBounds({24, 96, 719, 165});
    CheckListBox1.setFont(arialFont);
    CheckListBox1.setBorder(false);
    CheckListBox1.setTabOrder(7);
    CheckListBox1.setAccessibleName("Утверждения");
    for (std::string_view statement : statements.Options)
        CheckListBox1.items().add(std::string(statement));

    Edit1.setBounds({8, 344, 417, 25});
    Edit1.setFont(countFont);
    Edit1.setText("Количество, выбранных ответов равно  ");
    Edit1.setReadOnly(true);
    Edit1.setBorder(false);
    Edit1.setTabOrder(8);
    Edit1.setAccessibleName(std::string(session::checkedCountName));
    Edit1.setLive(true);  // its count is spoken as it changes

    Label1.setBounds({15, 289, 59, 36});
    Label1.setFont(arialFont);
    Label1.setAlignment(ui::Label::Alignment::Center);
    Label1.setWordWrap(true);
    Label1.setAccessibleDescription(questionKeysHint);

    // The note about refused characters stands right of the field it is about.
    refusalNote.setFont(noteFont);
    refusalNote.setWordWrap(true);
    refusalNote.setLive(true);
    // The test screen's note stands at the foot, right of the count line and under "Результат".
    statusNote.setBounds({432, 338, 318, 36});
    statusNote.setFont(noteFont);
    statusNote.setWordWrap(true);
    statusNote.setLive(true);

    for (ui::Control* c : std::initializer_list<ui::Control*>{&Rezult, &RadioGroup1, &CheckListBox1, &Edit1,
                                                              &Label1, &refusalNote, &statusNote})
        c->setVisible(false);
}

void TForm1::bindEvents()
{
    Fam.onChange = [this] {
        FamChange();
        nameFieldChanged(Fam);
    };
    Ima.onChange = [this] {
        ImaChange();
        nameFieldChanged(Ima);
    };
    Otch.onChange = [this] {
        OtchChange();
        nameFieldChanged(Otch);
    };
    Dalee.onClick = [this] { DaleeClick(); };
    for (ui::Edit* field : {&Fam, &Ima, &Otch, &gruppa})
        field->onRefuse = [this, field](std::u32string_view refused) { FieldRefuse(*field, refused); };
    refusalNoteTimer.onTimer = [this] {
        refusalNoteTimer.setEnabled(false);
        refusalNote.setVisible(false);
        missingNoteField_ = nullptr;
    };
    statusNoteTimer.onTimer = [this] {
        statusNoteTimer.setEnabled(false);
        statusNote.setVisible(false);
    };
    onCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    ApplicationEvents1.onShortCut = [this](ui::Key key, bool& handled) {
        ApplicationEvents1ShortCut(key, handled);
    };
    session::bindTestScreen(session, screen);
    // The answer that marks the last question brings "Результат": a note says so, once.
    for (std::function<void()>* answered : {&RadioGroup1.onClick, &CheckListBox1.onClick})
        *answered = [this, bound = *answered] {
            const bool shown = Dalee.visible();
            bound();
            if (!shown && Dalee.visible() && Dalee.caption() == session::resultCaption) {
                showStatusNote(std::string(session::allAnsweredNote));
                statusNoteTimer.restart();
            }
        };
    screen.questionLocked = [this](int number) {
        showStatusNote(session::LockedQuestionText(number));
        statusNoteTimer.restart();
    };
}

void TForm1::FormCreate()
{
    session.ReportFile.bind();
    session.setStartValues();
    if (namesFilled())
        Dalee.setEnabled(true);
}

bool TForm1::namesFilled() const
{
    return !Fam.text().empty() && !Ima.text().empty() && !Otch.text().empty();
}

void TForm1::applyEnablingRule()
{
    Dalee.setEnabled(namesFilled());
}

void TForm1::FamChange()
{
    session.FocusStep = 1;
    applyEnablingRule();
}

void TForm1::ImaChange()
{
    session.FocusStep = 2;
    applyEnablingRule();
}

void TForm1::OtchChange()
{
    session.FocusStep = 3;
    applyEnablingRule();
}

ui::Control* TForm1::focusStepTarget(std::uint8_t step)
{
    switch (step) {
    case 0:
        return &Fam;
    case 1:
        return &Ima;
    case 2:
        return &Otch;
    case 3:
        return &gruppa;
    case 4:
        return &Dalee;
    default:
        return nullptr;
    }
}

bool TForm1::questionKey(ui::Key key)
{
    const ui::Modifiers held = application().keyModifiers();
    if ((key != ui::Key::PageDown && key != ui::Key::PageUp) || !held.ctrl || held.shift || held.alt)
        return false;
    if (const int next = session::NextOpenQuestion(
            session, screen, key == ui::Key::PageUp ? ui::Direction::Backward : ui::Direction::Forward))
        questionButton(next).userClick();
    return true;
}

bool TForm1::openQuestionsKeyPressed(ui::Key key)
{
    const ui::Modifiers held = application().keyModifiers();
    if (key != openQuestionsKey || !held.ctrl || held.shift || held.alt || !questionButton(1).visible())
        return false;
    showStatusNote(session::OpenQuestionsText(session, screen));
    statusNoteTimer.restart();
    return true;
}

void TForm1::ApplicationEvents1ShortCut(ui::Key key, bool& handled)
{
    // Used up even where it moves nothing: the list would page by it otherwise.
    if (questionKey(key) || openQuestionsKeyPressed(key)) {
        handled = true;
        return;
    }
    if (key != ui::Key::Enter)
        return;
    std::uint8_t& step = session.FocusStep;
    ui::Edit* missing = nullptr;
    if (step == 4 && !Dalee.enabled()) {
        step = Fam.text().empty() ? 0 : Ima.text().empty() ? 1 : 2;
        missing = step == 0 ? &Fam : step == 1 ? &Ima : &Otch;
    }
    const ui::Control* before = focusedControl();
    // On the test screen the fields are gone and the button is hidden until it reads
    // "Результат": a step whose control is not shown moves nothing.
    if (ui::Control* target = focusStepTarget(step); target && target->canFocus()) {
        target->setFocus();
        if (missing == target)
            showMissingNote(*missing);
    }
    // An Enter that leaves the focus on an empty name would say nothing at all: it says
    // what is missing. The group may stay empty.
    for (const ui::Edit* name : {&Fam, &Ima, &Otch})
        if (!missing && before == name && focusedControl() == name && name->text().empty())
            showMissingNote(*name);
    ++step;  // 255 is followed by 0
}

void TForm1::DaleeClick()
{
    Dalee.setVisible(false);
    if (Dalee.caption() == session::resultCaption) {
        finish();
        return;
    }
    refusalNoteTimer.setEnabled(false);
    // The index beside the report keeps when the attempt began; the record itself never does.
    session.ReportFile.setAttemptStarted(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&Fam, &Label_Fam, &Ima, &Label_Ima, &Otch, &Label_Otch, &gruppa,
                                             &Label_Grup, &Vopros, &refusalNote})
        c->setVisible(false);
    for (ui::Control* c : std::initializer_list<ui::Control*>{&Rezult, &Label1, &RadioGroup1})
        c->setVisible(true);
    for (auto& button : SpeedButtons)
        button->setVisible(true);
    // SpeedButton1Click: question 1 is already current, so nothing is left or scored.
    session::ShowQuestion(session, screen, 1);
    // As after every move, the options take the focus, so the keyboard and a screen reader
    // start at the question; then the keys between the questions are told, once, here where
    // they mean something.
    RadioGroup1.setFocus();
    showStatusNote(questionKeysHint);
    statusNoteTimer.restart();
}

void TForm1::describeResult()
{
    if (!session.resultShown)
        return;
    std::string text;
    for (const std::string& line : Rezult.lines())
        if (!line.empty())
            text += (text.empty() ? "" : ". ") + line;
    if (!recordFailed_)
        setAccessibleDescription(text);
    // Its lines are read one by one at the caret: the first as the box takes the focus.
    Rezult.setAccessibleName(session::resultCaption);
}

void TForm1::showStatusNote(std::string text)
{
    statusNote.setVisible(false);
    statusNote.setCaption(std::move(text));
    statusNote.setVisible(true);
}

void TForm1::finish()
{
    recordFailed_ = true;
    statusNoteTimer.setEnabled(false);
    statusNote.setVisible(false);
    setInputHeld(true);
    session::FinishTest(session, screen, sources, recordWriter, [this](std::exception_ptr failure) {
        setInputHeld(false);
        recordFailed_ = failure != nullptr;
        describeResult();  // a record that failed to close leaves the result on screen too
        if (failure) {
            closeWhenWritten_ = false;
            // The error box first; once it is closed, the student is back on "Результат", told
            // once, by the note beside it, what pressing it does.
            application().showException(failure);
            showStatusNote(notWrittenNote);
            Dalee.setFocus();
            return;
        }
        if (std::exchange(closeWhenWritten_, false))
            requestClose();
    });
}

void TForm1::FormCloseQuery(bool& canClose)
{
    // A record on its way is finished first; then closing asks as it always does.
    if (recordWriter.busy()) {
        canClose = false;
        return;
    }
    if (!recordFailed_)
        return;
    switch (application().ask(closeQuestion, {writeAgainAnswer, closeAnywayAnswer})) {
    case 0:
        // As a press of "Результат" would; a failure is shown and keeps the window open.
        Dalee.setVisible(false);
        finish();
        // Still on its way: the window closes once it is written, and stays if it fails.
        if (recordWriter.busy()) {
            canClose = false;
            closeWhenWritten_ = true;
        } else {
            canClose = !recordFailed_;
        }
        break;
    case 1:
        break;
    default:
        canClose = false;  // dismissed: nothing is lost and nothing is written
        break;
    }
}

std::string TForm1::refusalText(std::u32string_view refused)
{
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t i = 0; i < refused.size() && i < named; ++i)
        names += (i > 0 ? ", " : "") + characterName(refused[i]);
    if (refused.size() > named)
        names += " и другие";
    return (refused.size() == 1 ? "Извините, символ " : "Извините, символы ") + names +
           " в этом поле использовать нельзя.";
}

std::string TForm1::missingNameText(const ui::Edit& field)
{
    return "Заполните поле «" + field.accessibleName() + "»: без него тест не начать.";
}

void TForm1::showFieldNote(const ui::Edit& field, std::string text)
{
    // Shown anew every time, so that a screen reader speaks it once more, and only once.
    refusalNote.setVisible(false);
    const ui::Rect& f = field.bounds();
    const int left = f.left + f.width + 8;
    refusalNote.setBounds({left, f.top - 2, clientWidth() - left - 8, f.height + 4});
    refusalNote.setCaption(std::move(text));
    refusalNote.setVisible(true);
    refusalNoteTimer.restart();
}

void TForm1::showMissingNote(const ui::Edit& field)
{
    showFieldNote(field, missingNameText(field));
    missingNoteField_ = &field;
}

void TForm1::nameFieldChanged(const ui::Edit& field)
{
    if (missingNoteField_ != &field || field.text().empty())
        return;
    missingNoteField_ = nullptr;
    refusalNoteTimer.setEnabled(false);
    refusalNote.setVisible(false);
}

void TForm1::FieldRefuse(const ui::Edit& field, std::u32string_view refused)
{
    missingNoteField_ = nullptr;  // the note now says something else
    showFieldNote(field, refusalText(refused));
}

}  // namespace studtest::app
