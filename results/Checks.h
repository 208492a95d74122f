// The checks a teacher cannot make by eye: every record re-scored against the built-in key,
// other tests kept apart, copies counted once, repeat attempts gathered per person, and
// pairs with unusually many identical wrong answers listed to review. It reads no file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Record.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"

namespace studtest::results {

inline constexpr int questionCount = content::QuestionBank::questionCount;
static_assert(report::format::answerCount == questionCount, "a record has a row per question");

// An answer mask holds a bit per question.
using AnswerMask = std::uint32_t;
static_assert(questionCount <= std::numeric_limits<AnswerMask>::digits,
              "a bit per question in an answer mask");

// Whether an entry as recorded ("c", "1  3  6  ") is the key of question q (1..30).
bool isCorrect(int q, std::string_view entry);
// The questions the record answers as the key: bit q - 1 for question q.
AnswerMask rightAnswers(const Record& record);
// The number of the record's answers that match the key.
int scoreOf(const Record& record);

// The same person: the whole name line and the group, with spaces trimmed and collapsed,
// case folded and "ё" read as "е".
std::string personKey(std::string_view name, std::string_view group);

enum class AttemptChoice { First, Last, Best };

// One attempt at the built-in test, counted once however many files hold it.
struct Attempt {
    std::size_t record = noIndex;     // the first record found
    std::vector<std::size_t> copies;  // the same record in other files
    std::size_t person = noIndex;     // into the persons
    int number = 0;                   // the person's attempt number, from 1
    AnswerMask right = 0;             // rightAnswers of the record
    int correct = 0;                  // re-scored against the key
    int grade = 0;                    // the grade the re-scored count earns
};

struct Person {
    std::string key;                    // personKey
    std::vector<std::size_t> attempts;  // into the attempts, in the order they were made
    std::size_t chosen = noIndex;       // the attempt the grade sheet uses
    // Whether the order of the attempts is certain: one file, or every attempt's time known.
    bool orderKnown = true;
};

struct Checked {
    std::vector<Attempt> attempts;
    std::vector<Person> persons;     // in the order they were first met
    std::vector<std::size_t> sheet;  // the chosen attempt of each person, in that order
    std::vector<Problem> problems;   // the reading's problems, then what the checks found
    // Torn or damaged records whose name line survives, of persons with no attempt on the
    // sheet: rows "неполная запись" without a grade. Into the problems, one per person.
    std::vector<std::size_t> unfinished;
};

// Attempts are ordered by their times where the index gives each one's; else, within one
// file, by the file's order, which is the order of writing; else by the files' modification
// times, and the person's row is marked that the order is unknown. The index's times are
// the PCs' clocks: where a PC's last time of writing runs ahead of its file's modification
// time by more than `clockTolerance` seconds, or two PCs' differences disagree by more and
// their attempts are near enough for it to matter, the order is marked as unknown too.
inline constexpr std::int64_t clockTolerance = 120;
//
// `sheetChosen`, if given, is called with the result once its attempts, persons and sheet are
// final, on a thread of its own beside the search for pairs (which changes only the problems
// and `unfinished`), and has returned when check does: work over the sheet alone goes on
// meanwhile.
Checked check(const std::vector<Source>& sources, const std::vector<Record>& records,
              const std::vector<Problem>& readingProblems, AttemptChoice choice,
              const std::function<void(const Checked&)>& sheetChosen = {});

// Pairs "to review" among the attempts on the sheet, compared within a group: at least
// `reviewLeast` identical wrong answers (not blanks), each as likely as it is wrong at the
// student's ability, and as that wrong answer is among the wrong answers of students of
// that ability (weak students favour some), the number of wrong answers standing in for it.
// A pair is listed when either one's wrong answers, met by the other answering on his own,
// are rarer than `pairFamilyChance` shared among all the group's pairs (an honest group
// shows any pair at all with about that chance). In a group of more than `pairAllWithin`
// students with enough wrong answers, the pairs compared are those sharing two wrong answers
// each given by at most `pairRareLeast` of the group, so that the time stays linear.
inline constexpr int reviewLeast = 5;
inline constexpr double pairFamilyChance = 0.01;
inline constexpr std::size_t pairAllWithin = 400;
inline constexpr std::size_t pairRareLeast = 48;

}  // namespace studtest::results
