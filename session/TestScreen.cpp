#include "TestScreen.h"

#include <algorithm>
#include <string>

#include "content/QuestionBank.h"
#include "report/ReportFormat.h"

namespace studtest::session {

namespace QuestionBank = content::QuestionBank;
using content::QuestionEntry;
using content::QuestionKind;

namespace {

bool judge(const QuestionEntry& entry, const ui::RadioGroup& options, const ui::CheckListBox& statements)
{
    if (entry.Kind == QuestionKind::SingleChoice)
        return entry.Key.holdsOption(options.itemIndex());
    // The first statement whose mark differs from the key decides.
    for (int i = 0; i < statements.items().count(); ++i)
        if (statements.checked(i) != entry.Key.holdsPosition(i + 1))
            return false;
    return true;
}

void record(const QuestionEntry& entry, AnswerRecord& answer, const ui::RadioGroup& options,
            const ui::CheckListBox& statements)
{
    if (entry.Kind == QuestionKind::SingleChoice) {
        const int index = options.itemIndex();
        if (index >= 0 && index < static_cast<int>(report::format::optionLetters.size()))
            answer.assign(report::format::optionLetters.substr(static_cast<std::size_t>(index), 1));
        return;
    }
    for (int i = 0; i < statements.items().count(); ++i)
        if (statements.checked(i)) {
            answer.append(std::to_string(i + 1));
            answer.append(report::format::positionEnd);
        }
}

// What a screen reader is told of the question on screen: its number and prompt on the
// answer controls, which have the focus after a move, and which button is the current one.
// Once every question is marked it is also told that "Результат" is there to be reached,
// which it cannot see appear.
void describeQuestion(const QuizSession& session, TestScreen& screen)
{
    const QuestionEntry* entry = QuestionBank::lookup(session.CurrentQuestion);
    if (!entry)
        return;
    std::string about = "Задание " + std::to_string(entry->Number) + " из " +
                        std::to_string(QuestionBank::questionCount) + ". " + std::string(entry->Prompt);
    if (session.AnsweredMarks[0] == QuestionBank::questionCount)
        about += " " + std::string(allAnsweredNote);
    screen.RadioGroup1.setAccessibleDescription(about);
    screen.CheckListBox1.setAccessibleDescription(about);
    for (int n = 1; n <= QuestionBank::questionCount; ++n)
        screen.questionButton(n).setAccessibleDescription(n == entry->Number ? "текущее задание" : "");
}

int checkedCount(const ui::CheckListBox& list)
{
    int count = 0;
    for (int i = 0; i < list.items().count(); ++i)
        if (list.checked(i))
            ++count;
    return count;
}

// The count line's text and its name for a screen reader, both with the marks as they are now.
void showCheckedCount(TestScreen& screen)
{
    const std::string count = std::to_string(checkedCount(screen.CheckListBox1));
    screen.Edit1.setText("Количество, выбранных ответов " + count);
    screen.Edit1.setAccessibleName(std::string(checkedCountName) + ": " + count);
}

// Whether leaving the question on screen would lock its open button, as LeaveQuestion decides:
// answered, with its answer still on screen.
bool locksWhenLeft(const QuizSession& session, const TestScreen& screen)
{
    const int q = session.CurrentQuestion;
    return QuestionBank::lookup(q) && session.AnsweredMarks[q] == q && session.CurrentButton &&
           session.CurrentButton->enabled() &&
           (screen.RadioGroup1.itemIndex() != -1 || screen.CheckListBox1.visible());
}

}  // namespace

void RadioGroup1Click(QuizSession& session, TestScreen& screen)
{
    const int q = session.CurrentQuestion;
    if (q < 1 || q > QuestionBank::questionCount)
        return;
    auto& marks = session.AnsweredMarks;
    if (marks[q] != q)
        ++marks[0];
    marks[q] = static_cast<std::uint8_t>(q);

    // Repeated on every click while all are marked, not only on the click that got there.
    if (marks[0] == QuestionBank::questionCount) {
        screen.Dalee.setVisible(true);
        screen.Dalee.setCaption(resultCaption);
        if (session.CurrentButton)
            session.CurrentButton->setEnabled(false);
        describeQuestion(session, screen);
    }

    if (screen.CheckListBox1.visible()) {
        // The text before the line shows: a line that comes into view with it is read where it
        // stands, and only a count that changes as it is shown is spoken.
        showCheckedCount(screen);
        screen.Edit1.setVisible(true);
    }
}

void CheckListBox1ClickCheck(TestScreen& screen)
{
    // A mark that Space changes raises no click, but the line shown tells it at once.
    if (screen.CheckListBox1.visible() && screen.Edit1.visible())
        showCheckedCount(screen);
}

void LeaveQuestion(QuizSession& session, ui::RadioGroup& RadioGroup1, ui::CheckListBox& CheckListBox1,
                   ui::SpeedButton* button, ui::Edit& Edit1)
{
    const int q = session.CurrentQuestion;
    Edit1.setVisible(false);

    if (const QuestionEntry* entry = QuestionBank::lookup(q)) {
        // Nothing to judge with no option chosen, or with a list that an earlier leave hid
        // (its statements would be recorded twice); an earlier judgement stands.
        const bool onScreen = entry->Kind == QuestionKind::MultipleChoice ? CheckListBox1.visible()
                                                                          : RadioGroup1.itemIndex() != -1;
        if (onScreen) {
            auto& judged = session.judgedCorrect;
            judged[static_cast<std::size_t>(q)] = judge(*entry, RadioGroup1, CheckListBox1);
            session.CorrectCount = static_cast<std::uint8_t>(std::count(judged.begin(), judged.end(), true));
            record(*entry, session.AnswerRecords[q], RadioGroup1, CheckListBox1);
        }

        const bool answered = session.AnsweredMarks[q] == q;
        if (answered && (RadioGroup1.itemIndex() != -1 || CheckListBox1.visible()) && button)
            button->setEnabled(false);
    }

    CheckListBox1.setVisible(false);
    RadioGroup1.setItemIndex(-1);
    RadioGroup1.setFocus();
}

void ShowQuestion(QuizSession& session, TestScreen& screen, int number)
{
    const QuestionEntry* entry = QuestionBank::lookup(number);
    if (!entry)
        return;

    if (session.CurrentQuestion != number) {
        // The leave locks the button without a word; whoever cannot see it go grey is told,
        // before the leave moves the focus and the next question is read.
        if (locksWhenLeft(session, screen) && screen.questionLocked)
            screen.questionLocked(session.CurrentQuestion);
        LeaveQuestion(session, screen.RadioGroup1, screen.CheckListBox1, session.CurrentButton, screen.Edit1);
    }

    ui::SpeedButton& button = screen.questionButton(number);
    session.CurrentButton = &button;
    session.CurrentQuestion = static_cast<std::uint8_t>(number);
    button.setDown(true);

    screen.Rezult.setText(entry->Prompt);

    // Described once the options are in, which a screen reader is told with the question.
    if (entry->Kind == QuestionKind::SingleChoice) {
        screen.RadioGroup1.items().clear();
        for (std::string_view option : entry->Options)
            screen.RadioGroup1.items().add(std::string(option));
        describeQuestion(session, screen);
        return;
    }

    auto& list = screen.CheckListBox1;
    list.setVisible(true);
    screen.RadioGroup1.items().clear();
    list.setHorizontalExtent(entry->ListExtent);
    ui::Font font = list.font();
    font.setSize(entry->ListFontSize);
    list.setFont(font);
    list.items().clear();
    for (std::string_view statement : entry->Options)
        list.items().add(std::string(statement));
    // Shown again by its own button, the question's statements are unchecked, and the count
    // line still shown says so.
    if (screen.Edit1.visible())
        showCheckedCount(screen);
    describeQuestion(session, screen);
}

int NextOpenQuestion(const QuizSession& session, const TestScreen& screen, ui::Direction direction)
{
    const int count = QuestionBank::questionCount;
    const int here =
        session.CurrentQuestion >= 1 && session.CurrentQuestion <= count ? session.CurrentQuestion : 1;
    // Places 0..count-1 stand for questions 1..count.
    const std::optional<std::size_t> next =
        ui::nextInRing(count, static_cast<std::size_t>(here - 1), direction, [&screen](std::size_t place) {
            const ui::SpeedButton& button = screen.questionButton(static_cast<int>(place) + 1);
            return button.visible() && button.enabled();
        });
    return next ? static_cast<int>(*next) + 1 : 0;
}

std::string LockedQuestionText(int number)
{
    return "Ответ на задание " + std::to_string(number) + " сохранён, изменить его уже нельзя.";
}

std::string OpenQuestionsText(const QuizSession& session, const TestScreen& screen)
{
    const int count = QuestionBank::questionCount;
    const int here = session.CurrentQuestion;
    const bool hereLocksWhenLeft = locksWhenLeft(session, screen);
    const auto open = [&screen, here, hereLocksWhenLeft](int n) {
        const ui::SpeedButton& button = screen.questionButton(n);
        return button.visible() && button.enabled() && !(n == here && hereLocksWhenLeft);
    };
    std::string numbers;
    for (int first = 1; first <= count; ++first) {
        if (!open(first))
            continue;
        int last = first;
        while (last < count && open(last + 1))
            ++last;
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(first);
        if (last - first >= 2)
            numbers += "–" + std::to_string(last);
        else if (last > first)
            numbers += ", " + std::to_string(last);
        first = last;
    }
    const std::string answeredHere =
        hereLocksWhenLeft
            ? " Задание " + std::to_string(here) + " отвечено и закроется, когда вы перейдёте к другому."
            : "";
    if (!numbers.empty())
        return "Открыты задания: " + numbers + "." + answeredHere;
    std::string none = "Открытых заданий нет." + answeredHere;
    if (screen.Dalee.visible())
        none += " " + std::string(allAnsweredNote);
    return none;
}

void bindTestScreen(QuizSession& session, TestScreen& screen)
{
    screen.RadioGroup1.onClick = [&session, &screen] { RadioGroup1Click(session, screen); };
    screen.CheckListBox1.onClick = [&session, &screen] { RadioGroup1Click(session, screen); };
    screen.CheckListBox1.onClickCheck = [&screen] { CheckListBox1ClickCheck(screen); };
    for (int number = 1; number <= QuestionBank::questionCount; ++number)
        screen.questionButton(number).onClick = [&session, &screen, number] {
            ShowQuestion(session, screen, number);
        };
}

}  // namespace studtest::session
