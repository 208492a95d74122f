#include "TestScreenFixture.h"

namespace studtest::testing {

const content::QuestionEntry& question(int n)
{
    return *content::QuestionBank::lookup(n);
}

bool isMultiple(int n)
{
    return question(n).Kind == content::QuestionKind::MultipleChoice;
}

namespace {

std::array<ui::SpeedButton*, 30> pointers(const std::array<std::unique_ptr<ui::SpeedButton>, 30>& buttons)
{
    std::array<ui::SpeedButton*, 30> result{};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        result[i] = buttons[i].get();
    return result;
}

std::array<std::unique_ptr<ui::SpeedButton>, 30> makeButtons(ui::Form& form)
{
    std::array<std::unique_ptr<ui::SpeedButton>, 30> buttons;
    for (int n = 1; n <= 30; ++n) {
        auto button =
            std::make_unique<ui::SpeedButton>(form, "SpeedButton" + std::to_string(n), std::to_string(n));
        button->setGroupIndex(1);
        button->setAllowAllUp(true);
        button->setVisible(false);
        buttons[static_cast<std::size_t>(n - 1)] = std::move(button);
    }
    return buttons;
}

}  // namespace

TestWindow::TestWindow()
    : ui::Form(application, "Тест по дисциплине: \"Зельвантика\". Вариант № 1"),
      SpeedButtons(makeButtons(*this)), screen{Rezult, RadioGroup1, CheckListBox1,         Edit1,
                                               Dalee,  Label1,      pointers(SpeedButtons)}
{
    application.setErrorDisplay(
        [this](const std::string&, const std::string& text) { errors.push_back(text); });

    // The tab order of the window; the registration fields are not part of this form.
    RadioGroup1.setTabOrder(0);
    Rezult.setTabOrder(1);
    Dalee.setTabOrder(6);
    CheckListBox1.setTabOrder(7);
    Edit1.setTabOrder(8);
    Edit1.setReadOnly(true);
    CheckListBox1.setBounds({24, 96, 719, 165});
    CheckListBox1.setFont({"Arial", 16, ui::clWindow, false});

    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&Rezult, &RadioGroup1, &CheckListBox1, &Edit1, &Label1})
        c->setVisible(false);
    Dalee.setEnabled(true);

    session::bindTestScreen(session, screen);
    Dalee.onClick = [this] {
        Dalee.setVisible(false);
        if (Dalee.caption() == session::resultCaption)
            session::FinishTest(session, screen, sources);
        else
            startTest();
    };
    session.ReportFile.bind();
    session.setStartValues();
}

void TestWindow::startTest()
{
    Dalee.setVisible(false);
    for (ui::Edit* field : {&Fam, &Ima, &Otch, &gruppa})
        field->setVisible(false);
    Rezult.setVisible(true);
    Label1.setVisible(true);
    RadioGroup1.setVisible(true);
    for (auto& button : SpeedButtons)
        button->setVisible(true);
    session::ShowQuestion(session, screen, 1);
}

Answer fromEntry(int q, std::string_view entry)
{
    Answer answer;
    if (!isMultiple(q)) {
        answer.option = entry.at(0) - 'a';
        return answer;
    }
    std::size_t pos = 0;
    while (pos < entry.size()) {
        std::size_t used = 0;
        answer.positions.push_back(std::stoi(std::string(entry.substr(pos)), &used));
        pos += used + 2;
    }
    return answer;
}

void give(TestWindow& w, const Answer& answer)
{
    if (answer.option >= 0)
        w.RadioGroup1.userSelect(answer.option);
    for (int position : answer.positions)
        w.CheckListBox1.userClickItem(position - 1, true);
}

int TestWindow::pressedButton() const
{
    int pressed = 0;
    for (int n = 1; n <= 30; ++n) {
        if (SpeedButtons[static_cast<std::size_t>(n - 1)]->down()) {
            if (pressed != 0)
                return 0;
            pressed = n;
        }
    }
    return pressed;
}

}  // namespace studtest::testing
