#include "TestScreenFixture.h"

#include "ReportFiles.h"

namespace studtest::testing {

const content::QuestionEntry& question(int n)
{
    return *content::QuestionBank::lookup(n);
}

bool isMultiple(int n)
{
    return question(n).Kind == content::QuestionKind::MultipleChoice;
}

TestApplication::TestApplication()
{
    application.setErrorDisplay(
        [this](const std::string&, const std::string& text) { errors.push_back(text); });
}

TestWindow::TestWindow() : app::TForm1(application)
{
    Dalee.setEnabled(true);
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

std::string keyEntry(int q)
{
    const auto& key = question(q).Key;
    if (!isMultiple(q))
        return std::string(1, static_cast<char>('a' + key.option));
    std::string entry;
    for (int p = 1; p <= static_cast<int>(question(q).Options.size()); ++p)
        if (key.holdsPosition(p))
            entry += std::to_string(p) + "  ";
    return entry;
}

Answer exampleAnswer(int q)
{
    return fromEntry(q, exampleAnswers()[static_cast<std::size_t>(q - 1)]);
}

void give(app::TForm1& w, const Answer& answer)
{
    if (answer.option >= 0)
        w.RadioGroup1.userSelect(answer.option);
    for (int position : answer.positions)
        w.CheckListBox1.userClickItem(position - 1, ui::ItemPart::CheckBox);
}

void answerTheExample(app::TForm1& w)
{
    for (int q = 1; q <= content::QuestionBank::questionCount; ++q) {
        w.questionButton(q).userClick();
        give(w, exampleAnswer(q));
    }
}

int TestWindow::pressedButton() const
{
    int pressed = 0;
    for (int n = 1; n <= content::QuestionBank::questionCount; ++n) {
        if (questionButton(n).down()) {
            if (pressed != 0)
                return 0;
            pressed = n;
        }
    }
    return pressed;
}

}  // namespace studtest::testing
