#include "Statistics.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include "Hash.h"
#include "Parallel.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"

namespace studtest::results {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr AnswerMask allQuestions = ~AnswerMask{0} >>
                                    (std::numeric_limits<AnswerMask>::digits - questionCount);

int choiceOf(std::string_view entry)
{
    const std::string_view letters = report::format::optionLetters;
    return entry.empty() ? static_cast<int>(letters.size()) : entry[0] - letters.front();
}

// Pearson's correlation of an item (x is 0 or 1, so the sum of its squares is its sum) with
// the rest of the test, from the sums over n students; NaN when either side does not vary.
double restCorrelation(double n, double sx, double sy, double sxy, double syy)
{
    const double cxy = sxy - sx * sy / n, cxx = sx - sx * sx / n, cyy = syy - sy * sy / n;
    if (n == 0 || cxx <= 0 || cyy <= 1e-9 * n)
        return notANumber;
    return cxy / std::sqrt(cxx * cyy);
}

// What one pass over the students gathers for a question.
struct Tally {
    int right = 0, topRight = 0, bottomRight = 0;
    double sy = 0, sxy = 0, syy = 0;              // of the rest of the test
    std::array<int, questionCount> restCounts{};  // students per total of the rest, 0..29
    TextNumbers wrongSets;                        // the wrong entries met, numbered
    std::vector<int> wrong, wrongInTop;           // how often each was given, overall and in the top group
};

// Each student's count, and the top and bottom groups those counts rank.
struct Ranking {
    std::vector<int> totals;            // per student on the sheet
    std::vector<std::uint8_t> groupOf;  // 1 top, 2 bottom, 3 both (a class of one)
    std::size_t perGroup = 0;           // students in each group
};

// Gives the other phases each student's count and group, and the test its distribution.
Ranking rank(const std::vector<AnswerMask>& rightSets, const std::vector<std::size_t>* tieOrder,
             TestStatistics& test)
{
    Ranking ranking;
    const std::size_t n = rightSets.size();
    ranking.totals.assign(n, 0);
    for (std::size_t s = 0; s < n; ++s) {
        ranking.totals[s] = std::popcount(rightSets[s] & allQuestions);
        ++test.distribution[static_cast<std::size_t>(ranking.totals[s])];
    }
    // Ranked by count, highest first; equal counts in the order asked for, else the sheet's
    // (counted into place, since a count is 0..30).
    std::vector<std::size_t> ranked(n);
    std::array<std::size_t, questionCount + 1> place{};
    for (int count = questionCount; count > 0; --count)
        place[static_cast<std::size_t>(count - 1)] =
            place[static_cast<std::size_t>(count)] +
            static_cast<std::size_t>(test.distribution[static_cast<std::size_t>(count)]);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t s = tieOrder ? (*tieOrder)[k] : k;
        ranked[place[static_cast<std::size_t>(ranking.totals[s])]++] = s;
    }
    ranking.perGroup = static_cast<std::size_t>(groupSize(static_cast<int>(n)));
    ranking.groupOf.assign(n, 0);
    for (std::size_t k = 0; k < ranking.perGroup; ++k) {
        ranking.groupOf[ranked[k]] |= 1;
        ranking.groupOf[ranked[n - 1 - k]] |= 2;
    }
    return ranking;
}

// Gives the test its mean, median, spread and reliability from the counts.
void testFigures(const std::vector<AnswerMask>& rightSets, const std::vector<int>& totals,
                 TestStatistics& test)
{
    const int n = test.students;
    if (n == 0) {
        test.mean = test.median = test.standardDeviation = test.kr20 = test.errorRatio = test.standardError =
            notANumber;
        return;
    }
    test.mean = std::accumulate(totals.begin(), totals.end(), 0.0) / n;
    // The k-th lowest count, from 0.
    const auto lowest = [&](std::size_t k) {
        int count = 0;
        for (std::size_t below = 0;; ++count) {
            below += static_cast<std::size_t>(test.distribution[static_cast<std::size_t>(count)]);
            if (below > k)
                return count;
        }
    };
    const std::size_t half = totals.size() / 2;
    test.median = totals.size() % 2 ? lowest(half) : (lowest(half - 1) + lowest(half)) / 2.0;
    double squares = 0;
    for (int t : totals)
        squares += (t - test.mean) * (t - test.mean);
    const double variance = squares / n;
    test.standardDeviation = std::sqrt(variance);
    std::array<long long, questionCount> rightCounts{};
    for (const AnswerMask rightSet : rightSets)
        for (std::size_t q = 0; q < questionCount; ++q)
            rightCounts[q] += static_cast<int>(rightSet >> q & 1U);
    double pq = 0;
    for (const long long count : rightCounts) {
        const double p = static_cast<double>(count) / n;
        pq += p * (1 - p);
    }
    test.kr20 = variance > 0 ? questionCount / (questionCount - 1.0) * (1 - pq / variance) : notANumber;
    test.errorRatio = std::sqrt(1 - test.kr20);
    test.standardError = test.standardDeviation * test.errorRatio;
}

// Gives the tally each question's kind and key.
std::vector<QuestionStatistics> questionsOfTest()
{
    std::vector<QuestionStatistics> questions(questionCount);
    for (int q = 1; q <= questionCount; ++q) {
        const content::QuestionEntry& entry = *content::QuestionBank::lookup(q);
        QuestionStatistics& stats = questions[static_cast<std::size_t>(q - 1)];
        stats.number = q;
        stats.multiple = entry.Kind == content::QuestionKind::MultipleChoice;
        if (!stats.multiple) {
            stats.key = entry.Key.option;
            stats.randomGuessScore = 1.0 / static_cast<double>(entry.Options.size());
        } else {
            // Each statement checked or not: one set of 2^n is the key.
            stats.randomGuessScore = std::ldexp(1.0, -static_cast<int>(entry.Options.size()));
            stats.checkedCounts.assign(entry.Options.size(), 0);
            for (std::size_t p = 0; p < entry.Options.size(); ++p)
                stats.inKey.push_back(entry.Key.holdsPosition(static_cast<int>(p + 1)));
        }
    }
    return questions;
}

// One student's answer to one question, counted into its tally and the question's counts.
void tallyAnswer(std::string_view answer, int x, int total, bool inTop, bool inBottom,
                 QuestionStatistics& stats, Tally& tally)
{
    const int y = total - x;
    tally.right += x;
    tally.topRight += inTop ? x : 0;
    tally.bottomRight += inBottom ? x : 0;
    tally.sy += y;
    tally.sxy += x * y;
    tally.syy += y * y;
    ++tally.restCounts[static_cast<std::size_t>(y)];
    if (!stats.multiple) {
        const auto choice = static_cast<std::size_t>(choiceOf(answer));
        ++stats.choices[choice];
        stats.topChoices[choice] += inTop;
        stats.bottomChoices[choice] += inBottom;
        return;
    }
    int position = 0;
    for (char c : answer) {
        if (c != ' ') {
            position = position * 10 + (c - '0');
        } else if (position != 0) {
            ++stats.checkedCounts[static_cast<std::size_t>(position - 1)];
            position = 0;
        }
    }
    if (!x) {
        const auto [set, added] = tally.wrongSets.number(answer);
        if (added) {
            tally.wrong.push_back(0);
            tally.wrongInTop.push_back(0);
        }
        ++tally.wrong[set];
        tally.wrongInTop[set] += inTop;
    }
}

// Gives the figures each question's tally, and the questions how often each answer was given.
// The questions shared out among a few threads, each making its own in one pass over the
// students (a large class does not fit the cache, and a pass per question would fetch every
// record thirty times), into tallies of its own so that no two threads count beside each other.
std::array<Tally, questionCount> tallyAnswers(const std::vector<const Record*>& sheet,
                                              const std::vector<AnswerMask>& rightSets,
                                              const Ranking& ranking,
                                              std::vector<QuestionStatistics>& questions)
{
    std::array<Tally, questionCount> tallies;
    const unsigned threads = threadsFor(sheet.size(), 4096);
    // A list of statements is read position by position, a letter is not.
    const std::vector<std::vector<std::size_t>> shares =
        sharedOut(questionCount, threads, [&](std::size_t qi) { return questions[qi].multiple ? 4 : 1; });
    inParts(shares.size(), static_cast<unsigned>(shares.size()), [&](std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const std::vector<std::size_t>& mine = shares[t];
            std::vector<Tally> own(mine.size());
            std::vector<QuestionStatistics> stats;
            for (const std::size_t qi : mine)
                stats.push_back(std::move(questions[qi]));
            for (std::size_t s = 0; s < sheet.size(); ++s) {
                const bool inTop = (ranking.groupOf[s] & 1) != 0, inBottom = (ranking.groupOf[s] & 2) != 0;
                const Answers& answers = sheet[s]->answers;
                for (std::size_t k = 0; k < mine.size(); ++k)
                    tallyAnswer(answers[mine[k]], static_cast<int>(rightSets[s] >> mine[k] & 1U),
                                ranking.totals[s], inTop, inBottom, stats[k], own[k]);
            }
            for (std::size_t k = 0; k < mine.size(); ++k) {
                questions[mine[k]] = std::move(stats[k]);
                tallies[mine[k]] = std::move(own[k]);
            }
        }
    });
    return tallies;
}

// The discriminative efficiency: the item's covariance with the rest of the test over the
// largest it could be, were the right answers those of the students with the highest rests
// (both sides sorted alike); NaN when that largest one is not above 0.
double efficiency(const Tally& tally, double n)
{
    double highest = 0;  // the sum of the `right` highest rests
    int left = tally.right;
    for (int rest = questionCount - 1; rest >= 0 && left > 0; --rest) {
        const int taken = std::min(left, tally.restCounts[static_cast<std::size_t>(rest)]);
        highest += static_cast<double>(taken) * rest;
        left -= taken;
    }
    // Times n, so that both stay whole numbers and a 0 is exact.
    const double expected = tally.right * tally.sy;
    const double largest = n * highest - expected;
    return largest > 0 ? (n * tally.sxy - expected) / largest : notANumber;
}

// Gives the result a question's figures and flags from its tally.
void questionFigures(const Tally& tally, double students, std::size_t g, QuestionStatistics& stats)
{
    const double group = static_cast<double>(g);
    stats.facility = students > 0 ? tally.right / students : notANumber;
    stats.discrimination = g > 0 ? (tally.topRight - tally.bottomRight) / group : notANumber;
    stats.pointBiserial = restCorrelation(students, tally.right, static_cast<double>(tally.sy),
                                          static_cast<double>(tally.sxy), static_cast<double>(tally.syy));
    stats.discriminativeEfficiency = efficiency(tally, students);
    if (!stats.multiple) {
        for (int option = 0; option < 4; ++option)
            if (option != stats.key && stats.topChoices[static_cast<std::size_t>(option)] >
                                           stats.topChoices[static_cast<std::size_t>(stats.key)]) {
                stats.distractor = true;
                if (stats.rival < 0 || stats.topChoices[static_cast<std::size_t>(option)] >
                                           stats.topChoices[static_cast<std::size_t>(stats.rival)])
                    stats.rival = option;
            }
    } else {
        for (const int count : tally.wrongInTop)
            if (count > tally.topRight)
                stats.distractor = true;
        // Most common first; equal counts in the order of the sets' texts.
        std::vector<std::pair<std::string_view, int>> sets;
        for (std::size_t set = 0; set < tally.wrong.size(); ++set)
            sets.emplace_back(tally.wrongSets.texts()[set], tally.wrong[set]);
        const auto shown = std::min<std::size_t>(sets.size(), commonWrongSetsShown);
        std::partial_sort(sets.begin(), sets.begin() + static_cast<std::ptrdiff_t>(shown), sets.end(),
                          [](const auto& a, const auto& b) {
                              return a.second != b.second ? a.second > b.second : a.first < b.first;
                          });
        for (std::size_t i = 0; i < shown; ++i)
            stats.commonWrongSets.emplace_back(std::string(sets[i].first), sets[i].second);
    }
    stats.tooHard = stats.facility < 0.2;
    stats.tooEasy = stats.facility > 0.9;
    // A wrong key makes the stronger miss it: r well below what chance gives a question that
    // tells nothing (r of such a one scatters about 0 with a standard error near 1 / sqrt(n)),
    // and the stronger choosing something else: for one answer, the top group a wrong option
    // more often than the key; for several, the top group right less often than the bottom.
    stats.keyNoise = students > 0 ? -keyNoiseErrors / std::sqrt(students) : notANumber;
    stats.checkKey = stats.pointBiserial < stats.keyNoise &&
                     (stats.multiple ? stats.discrimination < 0 : stats.rival >= 0);
    stats.weak = !stats.checkKey && stats.discrimination < 0.2 && !(stats.discriminativeEfficiency >= 0.5);
}

// Gives each question its effective weight from the tallies: the root of its covariance with
// the count, over the sum of the roots of those that are not negative.
void effectiveWeights(const std::array<Tally, questionCount>& tallies, double n,
                      std::vector<QuestionStatistics>& questions)
{
    std::array<double, questionCount> covariances{};
    double roots = 0;
    for (std::size_t qi = 0; qi < questionCount; ++qi) {
        const Tally& t = tallies[qi];
        // Over x and the count x + rest, where x * x is x; times n * n, a whole number.
        const double covariance = n * (t.sxy + t.right) - t.right * (t.sy + t.right);
        covariances[qi] = covariance;
        if (covariance >= 0)
            roots += std::sqrt(covariance);
    }
    for (std::size_t qi = 0; qi < questionCount; ++qi)
        questions[qi].effectiveWeight =
            covariances[qi] >= 0 && roots > 0 ? std::sqrt(covariances[qi]) / roots : notANumber;
}

Statistics figuresOf(const std::vector<const Record*>& sheet, const std::vector<AnswerMask>& rightSets,
                     const std::vector<std::size_t>* tieOrder);

}  // namespace

int groupSize(int students)
{
    if (students == 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(0.27 * students)));
}

Statistics statisticsOf(const std::vector<const Record*>& sheet)
{
    std::vector<AnswerMask> right(sheet.size());
    for (std::size_t s = 0; s < sheet.size(); ++s)
        right[s] = rightAnswers(*sheet[s]);
    return statisticsOf(sheet, right);
}

Statistics statisticsOf(const std::vector<const Record*>& sheet, const std::vector<AnswerMask>& rightSets)
{
    return figuresOf(sheet, rightSets, nullptr);
}

Statistics statisticsOf(const std::vector<const Record*>& sheet, const std::vector<AnswerMask>& rightSets,
                        const std::vector<std::size_t>& tieOrder)
{
    return figuresOf(sheet, rightSets, &tieOrder);
}

namespace {

Statistics figuresOf(const std::vector<const Record*>& sheet, const std::vector<AnswerMask>& rightSets,
                     const std::vector<std::size_t>* tieOrder)
{
    Statistics result;
    result.test.students = static_cast<int>(sheet.size());
    const Ranking ranking = rank(rightSets, tieOrder, result.test);
    testFigures(rightSets, ranking.totals, result.test);
    result.questions = questionsOfTest();
    const std::array<Tally, questionCount> tallies =
        tallyAnswers(sheet, rightSets, ranking, result.questions);
    for (std::size_t qi = 0; qi < questionCount; ++qi)
        questionFigures(tallies[qi], static_cast<double>(sheet.size()), ranking.perGroup,
                        result.questions[qi]);
    effectiveWeights(tallies, static_cast<double>(sheet.size()), result.questions);
    return result;
}

}  // namespace

std::string checkKeyReason(const QuestionStatistics& q)
{
    const auto figure = [](double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", std::abs(value));
        std::string text = buffer;
        std::replace(text.begin(), text.end(), '.', ',');
        return (value < 0 && text != "0,00" ? "\u2212" : "") + text;
    };
    std::string reason = "r = " + figure(q.pointBiserial) + " (шум до " + figure(q.keyNoise) + "); ";
    if (q.multiple)
        return reason + "D = " + figure(q.discrimination) + ": верхняя группа верна реже нижней";
    const auto letter = [](int option) { return std::string(1, static_cast<char>('a' + option)); };
    return reason + "в верхней группе " + letter(q.rival) + " — " +
           std::to_string(q.topChoices[static_cast<std::size_t>(q.rival)]) + ", ключ " + letter(q.key) + " — " +
           std::to_string(q.topChoices[static_cast<std::size_t>(q.key)]);
}

}  // namespace studtest::results
