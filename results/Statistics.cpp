#include "Statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include "Hash.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"

namespace studtest::results {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint32_t allQuestions = (1U << questionCount) - 1;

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
    double sy = 0, sxy = 0, syy = 0;     // of the rest of the test
    TextNumbers wrongSets;               // the wrong entries met, numbered
    std::vector<int> wrong, wrongInTop;  // how often each was given, overall and in the top group
};

}  // namespace

int groupSize(int students)
{
    if (students == 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(0.27 * students)));
}

Statistics statisticsOf(const std::vector<const Record*>& sheet)
{
    std::vector<std::uint32_t> right(sheet.size());
    for (std::size_t s = 0; s < sheet.size(); ++s)
        right[s] = rightAnswers(*sheet[s]);
    return statisticsOf(sheet, right);
}

Statistics statisticsOf(const std::vector<const Record*>& sheet, const std::vector<std::uint32_t>& rightSets)
{
    Statistics result;
    const int n = static_cast<int>(sheet.size());
    TestStatistics& test = result.test;
    test.students = n;

    std::vector<int> totals(sheet.size(), 0);
    for (std::size_t s = 0; s < sheet.size(); ++s) {
        totals[s] = std::popcount(rightSets[s] & allQuestions);
        ++test.distribution[static_cast<std::size_t>(totals[s])];
    }
    const auto right = [&](std::size_t s, std::size_t q) { return static_cast<int>(rightSets[s] >> q & 1U); };

    // Ranked by count, highest first; equal counts keep the sheet's order (counted into place,
    // since a count is 0..30).
    std::vector<std::size_t> ranked(sheet.size());
    {
        std::array<std::size_t, questionCount + 1> place{};
        for (int count = questionCount; count > 0; --count)
            place[static_cast<std::size_t>(count - 1)] =
                place[static_cast<std::size_t>(count)] +
                static_cast<std::size_t>(test.distribution[static_cast<std::size_t>(count)]);
        for (std::size_t s = 0; s < sheet.size(); ++s)
            ranked[place[static_cast<std::size_t>(totals[s])]++] = s;
    }
    const std::size_t g = static_cast<std::size_t>(groupSize(n));
    const std::vector<std::size_t> top(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(g));
    const std::vector<std::size_t> bottom(ranked.end() - static_cast<std::ptrdiff_t>(g), ranked.end());

    if (n > 0) {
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
        const std::size_t half = sheet.size() / 2;
        test.median = sheet.size() % 2 ? lowest(half) : (lowest(half - 1) + lowest(half)) / 2.0;
        double squares = 0;
        for (int t : totals)
            squares += (t - test.mean) * (t - test.mean);
        const double variance = squares / n;
        test.standardDeviation = std::sqrt(variance);
        std::array<long long, questionCount> rightCounts{};
        for (std::size_t s = 0; s < sheet.size(); ++s)
            for (std::size_t q = 0; q < questionCount; ++q)
                rightCounts[q] += right(s, q);
        double pq = 0;
        for (const long long count : rightCounts) {
            const double p = static_cast<double>(count) / n;
            pq += p * (1 - p);
        }
        test.kr20 = variance > 0 ? questionCount / (questionCount - 1.0) * (1 - pq / variance) : notANumber;
        test.standardError = test.standardDeviation * std::sqrt(1 - test.kr20);
    } else {
        test.mean = test.median = test.standardDeviation = test.kr20 = test.standardError = notANumber;
    }

    result.questions.resize(questionCount);
    for (int q = 1; q <= questionCount; ++q) {
        const content::QuestionEntry& entry = *content::QuestionBank::lookup(q);
        QuestionStatistics& stats = result.questions[static_cast<std::size_t>(q - 1)];
        stats.number = q;
        stats.multiple = entry.Kind == content::QuestionKind::MultipleChoice;
        if (!stats.multiple) {
            stats.key = entry.Key.option;
        } else {
            stats.checkedCounts.assign(entry.Options.size(), 0);
            for (std::size_t p = 0; p < entry.Options.size(); ++p)
                stats.inKey.push_back(entry.Key.holdsPosition(static_cast<int>(p + 1)));
        }
    }

    // One pass over the students, each question's tally at a time: a large class does not fit
    // the cache, and a pass per question would fetch every record thirty times.
    std::vector<std::uint8_t> groupOf(sheet.size(), 0);  // 1 top, 2 bottom, 3 both (a class of one)
    for (std::size_t s : top)
        groupOf[s] |= 1;
    for (std::size_t s : bottom)
        groupOf[s] |= 2;
    std::array<Tally, questionCount> tallies;
    for (std::size_t s = 0; s < sheet.size(); ++s) {
        const bool inTop = (groupOf[s] & 1) != 0, inBottom = (groupOf[s] & 2) != 0;
        const Answers& answers = sheet[s]->answers;
        const std::uint32_t rightSet = rightSets[s];
        const int total = totals[s];
        for (std::size_t qi = 0; qi < questionCount; ++qi) {
            QuestionStatistics& stats = result.questions[qi];
            Tally& tally = tallies[qi];
            const std::string_view answer = answers[qi];
            const int x = static_cast<int>(rightSet >> qi & 1U);
            const int y = total - x;
            tally.right += x;
            tally.topRight += inTop ? x : 0;
            tally.bottomRight += inBottom ? x : 0;
            tally.sy += y;
            tally.sxy += x * y;
            tally.syy += y * y;
            if (!stats.multiple) {
                const auto choice = static_cast<std::size_t>(choiceOf(answer));
                ++stats.choices[choice];
                stats.topChoices[choice] += inTop;
                stats.bottomChoices[choice] += inBottom;
                continue;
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
    }

    for (std::size_t qi = 0; qi < questionCount; ++qi) {
        QuestionStatistics& stats = result.questions[qi];
        const Tally& tally = tallies[qi];
        const double students = static_cast<double>(n), group = static_cast<double>(g);
        stats.facility = n > 0 ? tally.right / students : notANumber;
        stats.discrimination = g > 0 ? (tally.topRight - tally.bottomRight) / group : notANumber;
        stats.pointBiserial = restCorrelation(students, tally.right, static_cast<double>(tally.sy),
                                              static_cast<double>(tally.sxy), static_cast<double>(tally.syy));
        if (!stats.multiple) {
            for (int option = 0; option < 4; ++option)
                if (option != stats.key && stats.topChoices[static_cast<std::size_t>(option)] >
                                               stats.topChoices[static_cast<std::size_t>(stats.key)])
                    stats.distractor = true;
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
        stats.weak = stats.discrimination < 0.2;
    }
    return result;
}

}  // namespace studtest::results
