// Seeded random user actions through the headless controls, checking after every action
// what must always hold during a test. A failure names its seed and the actions so far.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestScreenFixture.h"
#include "content/QuestionBank.h"

namespace {

using studtest::content::QuestionEntry;
using studtest::content::QuestionKind;
using studtest::testing::isMultiple;
using studtest::testing::TestWindow;
using studtest::ui::ItemPart;
using studtest::ui::Key;
namespace QuestionBank = studtest::content::QuestionBank;

constexpr std::uint32_t firstSeed = 1;  // set to a reported seed to replay it first
constexpr int sequences = 2000;
// Makes up to 400,000 actions in all, each followed by a broken() check, so anything added there
// is paid for that often.
constexpr int actionsPerSequence = 200;

// The test's own judgement of the answer on screen, to follow the correct count.
bool onScreenIsCorrect(const TestWindow& w, int q)
{
    // q must be a question the bank holds, as the result is dereferenced at once.
    const QuestionEntry& e = *QuestionBank::lookup(q);
    if (e.Kind == QuestionKind::SingleChoice)
        return w.RadioGroup1.itemIndex() == e.Key.option;
    // Items count from 0 and key positions from 1, so item 2 is compared with position 3. A key
    // position left unticked and a tick outside the key both make the answer wrong.
    for (int i = 0; i < w.CheckListBox1.items().count(); ++i)
        if (w.CheckListBox1.checked(i) != e.Key.holdsPosition(i + 1))
            return false;
    return true;
}

// Runs the window beside a small model of its own: the expected correct count, the locked
// questions and the last mark count. act() updates the model while it clicks, broken() compares it
// with the session, and settle() then moves the mark count forward.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : random_(seed) { window_.startTest(); }

    // One random user action; returns its description.
    std::string act()
    {
        TestWindow& w = window_;
        const int q = w.session.CurrentQuestion;
        // The floor of 1 keeps pick() valid when the list is empty; item 0 is then the one
        // clicked.
        const int items = std::max(w.CheckListBox1.items().count(), 1);
        // Of the 12 values, 0 to 2 become a fitting answer, 3 to 7 name one action each, and 8 to
        // 11 fall to the default, a question button. Values 3 and 4 ignore the question's kind, so
        // the control that does not fit is used too.
        int kind = pick(12);
        if (kind < 3)  // an answer that fits the question on screen
            kind = isMultiple(q) ? 4 : 3;
        switch (kind) {
        case 3: {
            const int option = pick(4);
            w.RadioGroup1.userSelect(option);
            return "option " + std::to_string(option);
        }
        case 4: {
            const int item = pick(items);
            w.CheckListBox1.userClickItem(item, ItemPart::CheckBox);
            return "box " + std::to_string(item);
        }
        case 5: {
            const int item = pick(items);
            w.CheckListBox1.userClickItem(item, ItemPart::Text);
            return "text " + std::to_string(item);
        }
        case 6: {
            static constexpr Key keys[]{Key::Space, Key::Up,       Key::Down, Key::Home,
                                        Key::End,   Key::PageDown, Key::Tab};
            const Key key = keys[pick(std::size(keys))];
            w.keyDown(key);
            return "key " + std::to_string(static_cast<int>(key));
        }
        case 7:
            w.clickQuestion(q);
            return "own button " + std::to_string(q);
        default: {
            // Mostly an open question, so that sequences reach the completion state;
            // sometimes any button, the pressed and the locked ones included.
            const int target = pick(4) == 0 ? 1 + pick(30) : openQuestionOr(1 + pick(30));
            // Worked out before the click, as are locks and the correctness below, because the
            // click puts another question on the screen and can disable the old button.
            const bool leaves =
                target != q && w.questionButton(target).enabled() && w.questionButton(target).visible();
            // Leaving locks a marked question that shows an answer: an option, or its list.
            const bool locks = leaves && w.session.AnsweredMarks[q] == q &&
                               (w.RadioGroup1.itemIndex() != -1 || isMultiple(q));
            // The model counts an answer when its question is left, not when it is chosen, so
            // changing an option back and forth adds nothing.
            if (leaves && onScreenIsCorrect(w, q))
                ++expectedCorrect_;
            const bool wasEnabled = w.questionButton(q).enabled();
            w.clickQuestion(target);
            // The button should end up enabled exactly when locks is false, so equality is the
            // failure: locks true with the button still enabled, or locks false with it disabled.
            if (leaves && wasEnabled && w.questionButton(q).enabled() == locks)
                failure_ =
                    "question " + std::to_string(q) + (locks ? " not locked" : " locked") + " on leaving";
            // Records what the window really did, so that broken() can demand the lock holds for
            // the rest of the sequence.
            if (leaves && !w.questionButton(q).enabled())
                locked_.insert(q);
            return "button " + std::to_string(target);
        }
        }
    }

    // What must hold after every action; a message when it does not.
    std::string broken() const
    {
        if (!failure_.empty())
            return failure_;
        const TestWindow& w = window_;
        const auto& marks = w.session.AnsweredMarks;
        int marked = 0;
        for (int n = 1; n <= 30; ++n) {
            // Slot n holds 0 or n itself, and slot 0 holds the number of marks. With questions 3
            // and 7 marked, marks[3] is 3, marks[7] is 7 and marks[0] must be 2.
            if (marks[n] != 0 && marks[n] != n)
                return "mark " + std::to_string(n) + " holds " + std::to_string(marks[n]);
            marked += marks[n] == n;
        }
        if (marks[0] != marked)
            return "the mark count " + std::to_string(marks[0]) + " but " + std::to_string(marked) +
                   " marked";
        // Compares with the count after the previous action, which is why settle() has to run
        // after this check; before it, the count would be compared with itself.
        if (marks[0] < lastMarkCount_)
            return "the mark count went down";
        if (marks[0] > 30)
            return "more than 30 marks";

        const int q = w.session.CurrentQuestion;
        if (q < 1 || q > 30)
            return "no question on screen";
        // The session's pointer is compared by address, so it must refer to this window's own
        // button for q.
        if (w.pressedButton() != q || w.session.CurrentButton != &w.questionButton(q))
            return "the pressed button is not the one of question " + std::to_string(q);
        if (w.CheckListBox1.visible() != isMultiple(q))
            return "the statement list shown wrongly for question " + std::to_string(q);
        if (!isMultiple(q) && w.Edit1.visible())
            return "the count line shown for a single-choice question";
        if (w.session.CorrectCount > 30)
            return "CorrectCount above 30";
        if (w.session.CorrectCount != expectedCorrect_)
            return "CorrectCount " + std::to_string(w.session.CorrectCount) + ", expected " +
                   std::to_string(expectedCorrect_);
        if (locked_.contains(q))
            return "locked question " + std::to_string(q) + " shown again";
        for (int n : locked_)
            if (w.questionButton(n).enabled())
                return "locked button " + std::to_string(n) + " enabled again";
        // Together with the next check this ties the button to the marks in both directions:
        // visible at 30, hidden below. The caption is checked only at 30.
        if (w.session.AnsweredMarks[0] == 30 && (!w.Dalee.visible() || w.Dalee.caption() != "Результат"))
            return "all marked, but no Результат";
        if (w.session.AnsweredMarks[0] < 30 && w.Dalee.visible())
            return "Результат before all are marked";
        // No action of this class presses the result button, so no report is asked for and any
        // error shown is unexpected.
        if (!w.errors.empty())
            return "error shown: " + w.errors.front();
        return {};
    }

    void settle() { lastMarkCount_ = window_.session.AnsweredMarks[0]; }

private:
    int openQuestionOr(int fallback) const
    {
        std::vector<int> open;
        for (int n = 1; n <= 30; ++n)
            if (n != window_.session.CurrentQuestion && window_.questionButton(n).enabled())
                open.push_back(n);
        // The fallback serves as the random index too: 17 with 5 open questions gives 17 % 5 = 2,
        // the third one. With none open it is returned unchanged as a button number.
        return open.empty() ? fallback : open[static_cast<std::size_t>(fallback) % open.size()];
    }

    int pick(std::size_t n)
    {
        return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random_));
    }

    std::mt19937 random_;
    TestWindow window_;
    // Grows during a sequence and is not cleared, since a locked question must stay locked to the
    // end.
    std::set<int> locked_;
    int expectedCorrect_ = 0;
    int lastMarkCount_ = 0;
    std::string failure_;  // what an action itself found wrong
};

TEST(RandomSession, InvariantsHoldAfterEveryUserAction)
{
    for (std::uint32_t seed = firstSeed; seed < firstSeed + sequences; ++seed) {
        Sequence sequence(seed);
        std::ostringstream actions;
        // The state right after startTest() must already satisfy the checks, before any action is
        // made.
        std::string problem = sequence.broken();
        for (int step = 0; step < actionsPerSequence && problem.empty(); ++step) {
            actions << sequence.act() << "; ";
            problem = sequence.broken();
            sequence.settle();
        }
        ASSERT_TRUE(problem.empty()) << "seed " << seed << ": " << problem << "\nafter: " << actions.str();
    }
}

}  // namespace
