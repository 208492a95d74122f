// The memory of one attempt: the question on screen, the marks, the count of correct
// answers and the recorded answers, in their fixed widths. No behaviour but the start values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/QuestionBank.h"
#include "report/ReportFile.h"
#include "report/ReportFormat.h"

namespace studtest::ui {
class SpeedButton;
}

namespace studtest::session {

static_assert(report::format::answerCount == content::QuestionBank::questionCount,
              "the record has a row per question");
static_assert(content::QuestionBank::questionCount < 256, "the marks and counts are 8-bit");

// The answer recorded for one question: at most 100 single-byte characters, held in
// place like a length byte and its characters. What would pass the 100th is dropped.
class AnswerRecord {
public:
    static constexpr std::size_t capacity = 100;

    std::string_view text() const { return {chars_.data(), length_}; }
    bool empty() const { return length_ == 0; }
    void assign(std::string_view text);
    void append(std::string_view text);

private:
    std::uint8_t length_ = 0;
    std::array<char, capacity> chars_{};
};

// The records of the questions, indexed by question number 1..30.
class AnswerRecordTable {
public:
    AnswerRecord& operator[](int question) { return records_.at(static_cast<std::size_t>(question - 1)); }
    const AnswerRecord& operator[](int question) const
    {
        return records_.at(static_cast<std::size_t>(question - 1));
    }

private:
    std::array<AnswerRecord, content::QuestionBank::questionCount> records_{};
};

// One instance lives beside the main window for the whole run; it cannot be copied,
// so every handler sees the same values.
struct QuizSession {
    QuizSession() = default;
    QuizSession(const QuizSession&) = delete;
    QuizSession& operator=(const QuizSession&) = delete;

    // What the window's creation sets: question 1, focus step 0, no correct answer yet.
    void setStartValues();

    std::uint8_t CurrentQuestion = 0;          // the question on screen, 1 to 30
    ui::SpeedButton* CurrentButton = nullptr;  // not owned: a control of the window
    std::uint8_t CorrectCount = 0;             // questions judged right so far
    // Element N is N once question N is marked answered; element 0 counts the marks.
    std::array<std::uint8_t, content::QuestionBank::questionCount + 1> AnsweredMarks{};
    AnswerRecordTable AnswerRecords;  // what each question's row of the record shows
    std::uint8_t FocusStep = 0;       // where the next Enter on the registration screen goes
    report::ReportFile ReportFile;    // Reports/Report.rtf, open only while a record is written

    // The last judgement of each question (element q for question q); `CorrectCount` is
    // the number of them that are right, so judging a question again replaces its judgement.
    std::array<bool, content::QuestionBank::questionCount + 1> judgedCorrect{};
    // The result is on screen; from here on "Результат" only writes the record again.
    bool resultShown = false;
};

}  // namespace studtest::session
