#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "content/QuestionBank.h"

namespace studtest::results {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

int choiceOf(std::string_view entry)
{
    return entry.empty() ? 4 : entry[0] - 'a';
}

// Pearson's correlation of question qi (1 right, 0 wrong) with the count of the other
// questions, or NaN when either side does not vary.
double restCorrelation(const std::vector<std::array<bool, questionCount>>& right,
                       const std::vector<int>& totals, std::size_t qi)
{
    const double n = static_cast<double>(right.size());
    double sx = 0, sy = 0, sxy = 0, syy = 0;
    for (std::size_t s = 0; s < right.size(); ++s) {
        const double x = right[s][qi];
        const double y = totals[s] - x;
        sx += x;
        sy += y;
        sxy += x * y;
        syy += y * y;
    }
    // x is 0 or 1, so the sum of its squares is its sum.
    const double cxy = sxy - sx * sy / n, cxx = sx - sx * sx / n, cyy = syy - sy * sy / n;
    if (right.empty() || cxx <= 0 || cyy <= 1e-9 * n)
        return notANumber;
    return cxy / std::sqrt(cxx * cyy);
}

}  // namespace

int groupSize(int students)
{
    if (students == 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(0.27 * students)));
}

Statistics statisticsOf(const std::vector<const Record*>& sheet)
{
    Statistics result;
    const int n = static_cast<int>(sheet.size());
    TestStatistics& test = result.test;
    test.students = n;

    std::vector<std::array<bool, questionCount>> right(sheet.size());
    std::vector<int> totals(sheet.size(), 0);
    for (std::size_t s = 0; s < sheet.size(); ++s) {
        for (int q = 0; q < questionCount; ++q) {
            right[s][static_cast<std::size_t>(q)] =
                isCorrect(q + 1, sheet[s]->answers[static_cast<std::size_t>(q)]);
            totals[s] += right[s][static_cast<std::size_t>(q)];
        }
        ++test.distribution[static_cast<std::size_t>(totals[s])];
    }

    // Ranked by count, highest first; equal counts keep the sheet's order.
    std::vector<std::size_t> ranked(sheet.size());
    std::iota(ranked.begin(), ranked.end(), std::size_t{0});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::size_t a, std::size_t b) { return totals[a] > totals[b]; });
    const std::size_t g = static_cast<std::size_t>(groupSize(n));
    const std::vector<std::size_t> top(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(g));
    const std::vector<std::size_t> bottom(ranked.end() - static_cast<std::ptrdiff_t>(g), ranked.end());

    if (n > 0) {
        test.mean = std::accumulate(totals.begin(), totals.end(), 0.0) / n;
        std::vector<int> sorted = totals;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t half = sorted.size() / 2;
        test.median = sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2.0;
        double squares = 0;
        for (int t : totals)
            squares += (t - test.mean) * (t - test.mean);
        const double variance = squares / n;
        test.standardDeviation = std::sqrt(variance);
        double pq = 0;
        for (int q = 0; q < questionCount; ++q) {
            double p = 0;
            for (const auto& r : right)
                p += r[static_cast<std::size_t>(q)];
            p /= n;
            pq += p * (1 - p);
        }
        test.kr20 = variance > 0 ? questionCount / (questionCount - 1.0) * (1 - pq / variance) : notANumber;
        test.standardError = test.standardDeviation * std::sqrt(1 - test.kr20);
    } else {
        test.mean = test.median = test.standardDeviation = test.kr20 = test.standardError = notANumber;
    }

    for (int q = 1; q <= questionCount; ++q) {
        const std::size_t qi = static_cast<std::size_t>(q - 1);
        const content::QuestionEntry& entry = *content::QuestionBank::lookup(q);
        QuestionStatistics stats;
        stats.number = q;
        stats.multiple = entry.Kind == content::QuestionKind::MultipleChoice;
        const auto share = [&](const std::vector<std::size_t>& students) {
            if (students.empty())
                return notANumber;
            int correct = 0;
            for (std::size_t s : students)
                correct += right[s][qi];
            return static_cast<double>(correct) / static_cast<double>(students.size());
        };
        stats.facility = share(ranked);
        stats.discrimination = share(top) - share(bottom);
        stats.pointBiserial = restCorrelation(right, totals, qi);

        const auto answerOf = [&](std::size_t s) { return sheet[s]->answers[qi]; };
        if (!stats.multiple) {
            stats.key = entry.Key.option;
            for (std::size_t s = 0; s < sheet.size(); ++s)
                ++stats.choices[static_cast<std::size_t>(choiceOf(answerOf(s)))];
            for (std::size_t s : top)
                ++stats.topChoices[static_cast<std::size_t>(choiceOf(answerOf(s)))];
            for (std::size_t s : bottom)
                ++stats.bottomChoices[static_cast<std::size_t>(choiceOf(answerOf(s)))];
            for (int option = 0; option < 4; ++option)
                if (option != stats.key && stats.topChoices[static_cast<std::size_t>(option)] >
                                               stats.topChoices[static_cast<std::size_t>(stats.key)])
                    stats.distractor = true;
        } else {
            const std::size_t statements = entry.Options.size();
            stats.checkedCounts.assign(statements, 0);
            for (std::size_t p = 0; p < statements; ++p)
                stats.inKey.push_back(entry.Key.holdsPosition(static_cast<int>(p + 1)));
            std::unordered_map<std::string_view, int> wrong, wrongInTop;
            for (std::size_t s = 0; s < sheet.size(); ++s) {
                const std::string_view answer = answerOf(s);
                int position = 0;
                for (char c : answer) {
                    if (c != ' ') {
                        position = position * 10 + (c - '0');
                    } else if (position != 0) {
                        ++stats.checkedCounts[static_cast<std::size_t>(position - 1)];
                        position = 0;
                    }
                }
                if (!right[s][qi])
                    ++wrong[answer];
            }
            int keyInTop = 0;
            for (std::size_t s : top) {
                if (right[s][qi])
                    ++keyInTop;
                else
                    ++wrongInTop[answerOf(s)];
            }
            for (const auto& [set, count] : wrongInTop)
                if (count > keyInTop)
                    stats.distractor = true;
            for (const auto& [set, count] : wrong)
                stats.commonWrongSets.emplace_back(std::string(set), count);
            // Most common first; equal counts in the order of the sets' texts.
            std::sort(stats.commonWrongSets.begin(), stats.commonWrongSets.end(),
                      [](const auto& a, const auto& b) {
                          return a.second != b.second ? a.second > b.second : a.first < b.first;
                      });
            if (stats.commonWrongSets.size() > commonWrongSetsShown)
                stats.commonWrongSets.resize(commonWrongSetsShown);
        }
        stats.tooHard = stats.facility < 0.2;
        stats.tooEasy = stats.facility > 0.9;
        stats.weak = stats.discrimination < 0.2;
        result.questions.push_back(std::move(stats));
    }
    return result;
}

}  // namespace studtest::results
