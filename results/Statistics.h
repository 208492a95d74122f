// The figures of a class: per question (facility, discrimination, corrected point-biserial,
// discriminative efficiency, effective weight, how often each answer was given) and for the
// whole test (mean, spread, reliability, error ratio, the distribution of counts). Plain functions over the
// records on the grade sheet; no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Checks.h"
#include "Record.h"

namespace studtest::results {

// Options a..d, then no answer.
using ChoiceCounts = std::array<int, 5>;

struct QuestionStatistics {
    int number = 0;
    bool multiple = false;
    double facility = 0;        // share correct
    double discrimination = 0;  // share correct in the top group minus in the bottom group
    double pointBiserial = 0;   // correlation with the total of the other questions; NaN when undefined
    // What a guess scores on average: one option of four, or one set of the statements' 2^n.
    double randomGuessScore = 0;
    // The share of the counts' spread the question carries: the root of its covariance with the
    // count over the sum of those roots; NaN where the covariance is negative (no root), and
    // such a question is left out of the sum.
    double effectiveWeight = 0;
    // The covariance with the other questions' total over the largest one a question of this
    // facility could have (its right answers all with the highest totals); NaN when that is 0.
    double discriminativeEfficiency = 0;
    // What the best-known learning platform calls the discrimination index.
    double discriminationIndex() const { return 100 * pointBiserial; }
    // Single choice.
    ChoiceCounts choices{}, topChoices{}, bottomChoices{};
    int key = -1;  // the key's option
    // Multiple choice: how often statement p + 1 was checked, whether it is in the key,
    // and the most common wrong sets (entries as recorded, "" for none) with their counts.
    std::vector<int> checkedCounts;
    std::vector<bool> inKey;
    std::vector<std::pair<std::string, int>> commonWrongSets;
    // Flags.
    bool tooHard = false;  // facility below 0.2
    bool tooEasy = false;  // facility above 0.9
    // Discrimination below 0.2 where the efficiency shows it could do better (below 0.5): a
    // very easy or very hard question cannot tell many apart, however good it is.
    bool weak = false;
    // Likely a wrong key: r below `keyNoise`, and for one answer the top group choosing a
    // wrong option (`rival`) more often than the key, for several the top group right less
    // often than the bottom (D below 0).
    bool checkKey = false;
    bool distractor = false;  // a wrong answer chosen more often than the key in the top group
    int rival = -1;           // then the one of them the top group chose most
    double keyNoise = 0;      // -keyNoiseErrors / sqrt(students)
};

// How far below 0, in standard errors of a correlation of nothing (1 / sqrt(n)), r must be
// for a wrong key to be suspected (-0.27 for 30 students), the second condition beside it.
inline constexpr double keyNoiseErrors = 1.5;

// Why a key is to be checked: "r = −0,45 (шум до −0,35); в верхней группе b — 6, ключ a — 1".
std::string checkKeyReason(const QuestionStatistics& q);

struct TestStatistics {
    int students = 0;
    double mean = 0, median = 0;
    double standardDeviation = 0;  // of the population (divided by the number of students)
    double kr20 = 0;               // NaN when every student has the same count
    double errorRatio = 0;         // the root of 1 - KR-20: the share of the spread that is error
    double standardError = 0;      // of measurement: the deviation times the error ratio
    std::array<int, questionCount + 1> distribution{};  // students per count 0..30
};

struct Statistics {
    TestStatistics test;
    std::vector<QuestionStatistics> questions;  // questions 1..30
};

// The top and bottom groups: the 27% (rounded, at least one) with the highest and the
// lowest counts; students with equal counts are ranked in the order given.
int groupSize(int students);

Statistics statisticsOf(const std::vector<const Record*>& sheet);
// The same, with each record's rightAnswers at hand (as the checks found them), so that no
// answer is judged twice.
Statistics statisticsOf(const std::vector<const Record*>& sheet, const std::vector<AnswerMask>& right);
// The same, equal counts ranked in the order of `tieOrder` (the students' places in `sheet`,
// each once) in place of the order given: the sheet stays in the order its records lie in
// memory, which a large class's pass over them needs.
Statistics statisticsOf(const std::vector<const Record*>& sheet, const std::vector<AnswerMask>& right,
                        const std::vector<std::size_t>& tieOrder);

inline constexpr int commonWrongSetsShown = 3;

}  // namespace studtest::results
