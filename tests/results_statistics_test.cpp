// The class's figures: a class of four worked out by hand, and random classes against a
// second computation written here from the textbook formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "TestScreenFixture.h"
#include "content/QuestionBank.h"
#include "results/Statistics.h"
#include "tests/PairModel.h"

namespace {

using namespace studtest::results;
using studtest::testing::isMultiple;
using studtest::testing::keyEntry;
using studtest::testing::question;

// The option after the key's, a wrong one.
std::string nextOption(int q)
{
    return std::string(1, static_cast<char>('a' + (question(q).Key.option + 1) % 4));
}

Record allCorrect()
{
    Record r;
    for (int q = 1; q <= 30; ++q)
        r.answers.set(static_cast<std::size_t>(q - 1), keyEntry(q));
    return r;
}

std::vector<const Record*> pointers(const std::vector<Record>& records)
{
    std::vector<const Record*> result;
    for (const Record& r : records)
        result.push_back(&r);
    return result;
}

TEST(Statistics, AClassOfFourWorkedOutByHand)
{
    // Questions 1 to 5 are single-choice. A has all 30 right; B misses 1 and 2 (28); C misses
    // 1 to 3 (27); D misses 1 to 5 (25), D's answer to question 1 left out.
    std::vector<Record> c(4, allCorrect());
    for (int q : {1, 2})
        c[1].answers.set(static_cast<std::size_t>(q - 1), nextOption(q));
    for (int q : {1, 2, 3})
        c[2].answers.set(static_cast<std::size_t>(q - 1), nextOption(q));
    for (int q : {2, 3, 4, 5})
        c[3].answers.set(static_cast<std::size_t>(q - 1), nextOption(q));
    c[3].answers.set(0, "");
    ASSERT_FALSE(isMultiple(1) || isMultiple(2) || isMultiple(3) || isMultiple(4) || isMultiple(5));

    const Statistics s = statisticsOf(pointers(c));
    // Mean 110 / 4 = 27.5; median (27 + 28) / 2; deviations ±2.5, ±0.5: variance 13 / 4 = 3.25.
    EXPECT_EQ(s.test.students, 4);
    EXPECT_DOUBLE_EQ(s.test.mean, 27.5);
    EXPECT_DOUBLE_EQ(s.test.median, 27.5);
    EXPECT_NEAR(s.test.standardDeviation, std::sqrt(3.25), 1e-12);
    // Facilities 0.25, 0.25, 0.5, 0.75, 0.75 and 1: the sum of p(1 - p) is 1.
    // KR-20 = 30 / 29 * (1 - 1 / 3.25) = 270 / 377 = 0.716180;
    // SEM = sqrt(3.25 * (1 - 270 / 377)) = sqrt(347.75 / 377) = 0.960424.
    EXPECT_NEAR(s.test.kr20, 0.716180, 1e-6);
    EXPECT_NEAR(s.test.standardError, 0.960424, 1e-6);
    for (int count = 0; count <= 30; ++count)
        EXPECT_EQ(s.test.distribution[static_cast<std::size_t>(count)],
                  count == 25 || (count >= 27 && count != 29))
            << count;

    ASSERT_EQ(s.questions.size(), 30u);
    const QuestionStatistics& q1 = s.questions[0];
    EXPECT_DOUBLE_EQ(q1.facility, 0.25);
    // Groups of round(0.27 * 4) = 1: A on top, D at the bottom.
    EXPECT_EQ(groupSize(4), 1);
    EXPECT_DOUBLE_EQ(q1.discrimination, 1.0);
    // Item (1, 0, 0, 0) against the rest (29, 28, 27, 25): sxy 1.75, sxx 0.75, syy 8.75,
    // r = 1.75 / sqrt(6.5625) = 0.683130.
    EXPECT_NEAR(q1.pointBiserial, 0.683130, 1e-6);
    const int key = question(1).Key.option;
    const int wrong = (key + 1) % 4;
    ChoiceCounts overall{}, top{}, bottom{};
    overall[static_cast<std::size_t>(key)] = 1;
    overall[static_cast<std::size_t>(wrong)] = 2;
    overall[4] = 1;
    top[static_cast<std::size_t>(key)] = 1;
    bottom[4] = 1;
    EXPECT_EQ(q1.choices, overall);
    EXPECT_EQ(q1.topChoices, top);
    EXPECT_EQ(q1.bottomChoices, bottom);
    EXPECT_FALSE(q1.tooHard || q1.tooEasy || q1.weak || q1.distractor);

    // Question 4: A, B and C right. Question 6: all right, so too easy, no discrimination,
    // and no correlation.
    EXPECT_DOUBLE_EQ(s.questions[3].facility, 0.75);
    EXPECT_DOUBLE_EQ(s.questions[3].discrimination, 1.0);
    const QuestionStatistics& q6 = s.questions[5];
    EXPECT_TRUE(q6.tooEasy);
    EXPECT_TRUE(q6.weak);
    EXPECT_DOUBLE_EQ(q6.discrimination, 0.0);
    EXPECT_TRUE(std::isnan(q6.pointBiserial));

    // Question 28, multiple choice: every statement of the key checked four times, none else.
    const QuestionStatistics& q28 = s.questions[27];
    ASSERT_TRUE(q28.multiple);
    for (std::size_t p = 0; p < q28.checkedCounts.size(); ++p)
        EXPECT_EQ(q28.checkedCounts[p], q28.inKey[p] ? 4 : 0);
    EXPECT_TRUE(q28.commonWrongSets.empty());
}

// Six students, questions 1 to 5 single-choice and the only ones not right for all:
//        1 2 3 4 5   count   (every other question right)
//   S1   1 1 1 1 0   29
//   S2   1 1 1 0 0   28
//   S3   1 1 0 0 0   27
//   S4   0 0 1 1 0   27
//   S5   1 0 0 0 0   26
//   S6   0 0 0 0 1   26
TEST(Statistics, MoodlesFiguresOfAClassOfSixWorkedOutByHand)
{
    const int right[6][5] = {{1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 1, 0, 0, 0},
                             {0, 0, 1, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}};
    std::vector<Record> c(6, allCorrect());
    for (std::size_t s = 0; s < 6; ++s)
        for (int q = 1; q <= 5; ++q)
            if (!right[s][q - 1])
                c[s].answers.set(static_cast<std::size_t>(q - 1), nextOption(q));
    ASSERT_FALSE(isMultiple(1) || isMultiple(2) || isMultiple(3) || isMultiple(4) || isMultiple(5));
    const Statistics s = statisticsOf(pointers(c));
    const auto& q = s.questions;

    // Efficiency, from n times the sums of deviation products. Question 2: right S1, S2, S3;
    // rests 28 27 26 27 26 26 (sum 160): 6 * (28 + 27 + 26) - 3 * 160 = 6; at most, the three
    // highest rests 28 + 27 + 27: 6 * 82 - 480 = 12; 6 / 12.
    EXPECT_NEAR(q[1].discriminativeEfficiency, 0.5, 1e-12);
    // Question 4: right S1, S4; rests 28 28 27 26 26 26 (161): 6 * 54 - 2 * 161 = 2, at most
    // 6 * 56 - 322 = 14; 1 / 7.
    EXPECT_NEAR(q[3].discriminativeEfficiency, 1.0 / 7, 1e-12);
    // Question 5: right only S6; rests 29 28 27 27 26 25 (162): 6 * 25 - 162 = -12, at most
    // 6 * 29 - 162 = 12; -1. Question 1: right S1 S2 S3 S5, rests 28 27 26 27 25 26 (159):
    // 6 * 106 - 4 * 159 = 0.
    EXPECT_NEAR(q[4].discriminativeEfficiency, -1.0, 1e-12);
    EXPECT_NEAR(q[0].discriminativeEfficiency, 0.0, 1e-12);
    EXPECT_TRUE(std::isnan(q[5].discriminativeEfficiency));  // right for all

    // Effective weight, from n times the covariance with the count (29 28 27 27 26 26, sum
    // 163): question 1 6 * 110 - 4 * 163 = 8, question 2 and 3 6 * 84 - 3 * 163 = 15,
    // question 4 6 * 56 - 2 * 163 = 10, question 5 6 * 26 - 163 = -7: left out.
    const double roots = std::sqrt(8.0) + 2 * std::sqrt(15.0) + std::sqrt(10.0);
    EXPECT_NEAR(q[0].effectiveWeight, std::sqrt(8.0) / roots, 1e-12);
    EXPECT_NEAR(q[1].effectiveWeight, std::sqrt(15.0) / roots, 1e-12);
    EXPECT_NEAR(q[3].effectiveWeight, std::sqrt(10.0) / roots, 1e-12);
    EXPECT_TRUE(std::isnan(q[4].effectiveWeight));
    EXPECT_DOUBLE_EQ(q[5].effectiveWeight, 0.0);

    // Error ratio: facilities 4/6, 3/6, 3/6, 2/6, 1/6, the sum of p(1 - p) 39/36; the count's
    // variance 41/36; KR-20 = 30/29 * (1 - 39/41) = 60/1189.
    EXPECT_NEAR(s.test.kr20, 60.0 / 1189, 1e-12);
    EXPECT_NEAR(s.test.errorRatio, std::sqrt(1 - 60.0 / 1189), 1e-12);
    EXPECT_NEAR(s.test.standardError, std::sqrt(41.0 / 36) * std::sqrt(1 - 60.0 / 1189), 1e-12);

    // A guess: one option of four; on a multiple-choice question one set of all of them.
    EXPECT_DOUBLE_EQ(q[0].randomGuessScore, 0.25);
    ASSERT_TRUE(isMultiple(23));
    EXPECT_DOUBLE_EQ(q[22].randomGuessScore, 1.0 / static_cast<double>(1U << question(23).Options.size()));

    // The discrimination index is r in percent. Question 5 is right for the weakest alone: the
    // top group (S1, S2) and the bottom one (S5, S6) give D = -1/2, r = -0.69 is below what
    // chance gives six students (-1.5 / sqrt(6) = -0.61), the top group chose another option:
    // the key is the thing to check, and the reason says so.
    EXPECT_DOUBLE_EQ(q[1].discriminationIndex(), 100 * q[1].pointBiserial);
    EXPECT_DOUBLE_EQ(q[4].discrimination, -0.5);
    EXPECT_DOUBLE_EQ(q[4].keyNoise, -1.5 / std::sqrt(6.0));
    EXPECT_TRUE(q[4].checkKey);
    EXPECT_FALSE(q[4].weak);
    EXPECT_TRUE(checkKeyReason(q[4]).starts_with("r = \u22120,69 (шум до \u22120,61); в верхней группе "))
        << checkKeyReason(q[4]);
    EXPECT_FALSE(q[1].checkKey || q[1].weak);
}

// A question right for few or for nearly all cannot reach a high D, however well it tells
// the students apart; its efficiency says whether it does. Twenty-three students with counts
// 30 down to 8 (student k misses questions 2 to k + 1), groups of 6.
TEST(Statistics, AVeryHardOrVeryEasyGoodQuestionIsNotFlaggedAsWeak)
{
    std::vector<Record> c(23, allCorrect());
    const auto miss = [&c](std::size_t s, int q) {
        c[s].answers.set(static_cast<std::size_t>(q - 1), isMultiple(q) ? "" : nextOption(q));
    };
    for (std::size_t s = 0; s < c.size(); ++s) {
        for (int q = 2; q <= static_cast<int>(s) + 1; ++q)
            miss(s, q);
        if (s > 0)
            miss(s, 1);  // question 1: the best student's alone
        if (s == 22)
            miss(s, 25);  // question 25: wrong for the weakest alone
        if (s % 2)
            miss(s, 26);  // question 26: right for every other student, whatever the count
    }
    const Statistics s = statisticsOf(pointers(c));
    struct Row {
        const char* name;
        int question;
        bool tooHard, tooEasy, weak, checkKey;
    };
    const Row rows[]{
        {"right for the best alone", 1, true, false, false, false},
        {"wrong for the weakest alone", 25, false, true, false, false},
        {"right for every other", 26, false, false, true, false},
        {"right for all", 30, false, true, true, false},
    };
    for (const Row& row : rows) {
        const QuestionStatistics& q = s.questions[static_cast<std::size_t>(row.question - 1)];
        EXPECT_EQ(q.tooHard, row.tooHard) << row.name;
        EXPECT_EQ(q.tooEasy, row.tooEasy) << row.name;
        EXPECT_EQ(q.weak, row.weak) << row.name << ": D " << q.discrimination << ", efficiency "
                                    << q.discriminativeEfficiency;
        EXPECT_EQ(q.checkKey, row.checkKey) << row.name;
    }
    // Question 1: facility 1/23, D = 1/6, and no question could do better: efficiency 1.
    EXPECT_NEAR(s.questions[0].discrimination, 1.0 / 6, 1e-12);
    EXPECT_NEAR(s.questions[0].discriminativeEfficiency, 1.0, 1e-12);
    EXPECT_LT(s.questions[25].discriminativeEfficiency, 0.5);
}

TEST(Statistics, ADistractorChosenMoreOftenThanTheKeyInTheTopGroupIsFlagged)
{
    // Eight students: the top two (27%) choose the same wrong option of question 1 and get
    // everything else right; the rest miss a lot but answer question 1 right.
    std::vector<Record> c(8, allCorrect());
    for (std::size_t s = 0; s < 2; ++s)
        c[s].answers.set(0, nextOption(1));
    for (std::size_t s = 2; s < 8; ++s)
        for (int q = 2; q <= 10; ++q)
            c[s].answers.set(static_cast<std::size_t>(q - 1), isMultiple(q) ? "" : nextOption(q));
    const Statistics s = statisticsOf(pointers(c));
    EXPECT_TRUE(s.questions[0].distractor);
    EXPECT_LT(s.questions[0].discrimination, 0);
    EXPECT_TRUE(s.questions[0].checkKey);
    EXPECT_FALSE(s.questions[0].weak);
    EXPECT_FALSE(s.questions[1].distractor);
}

TEST(Statistics, AnEmptyClassHasNoFigures)
{
    const Statistics s = statisticsOf({});
    EXPECT_EQ(s.test.students, 0);
    EXPECT_TRUE(std::isnan(s.test.mean));
    EXPECT_TRUE(std::isnan(s.questions[0].facility));
    EXPECT_FALSE(s.questions[0].tooHard || s.questions[0].weak);
}

// The second computation: Cronbach's alpha for KR-20, the point-biserial from the group
// means, the groups by an explicit ranking, the efficiency's largest covariance by sorting.
TEST(Statistics, RandomClassesAgreeWithASecondComputation)
{
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        const int n = 2 + static_cast<int>(random() % 60);
        std::vector<Record> c(static_cast<std::size_t>(n), allCorrect());
        std::vector<double> ability(c.size());
        for (std::size_t s = 0; s < c.size(); ++s) {
            ability[s] = std::uniform_real_distribution<double>(0.1, 0.95)(random);
            for (int q = 1; q <= 30; ++q)
                if (std::uniform_real_distribution<double>(0, 1)(random) > ability[s])
                    c[s].answers.set(static_cast<std::size_t>(q - 1),
                                     isMultiple(q) ? ""
                                                   : std::string(1, static_cast<char>('a' + random() % 4)));
        }
        const Statistics s = statisticsOf(pointers(c));

        std::vector<std::vector<int>> x(c.size(), std::vector<int>(30));
        std::vector<double> total(c.size(), 0);
        for (std::size_t i = 0; i < c.size(); ++i)
            for (int q = 0; q < 30; ++q) {
                x[i][static_cast<std::size_t>(q)] =
                    isCorrect(q + 1, c[i].answers[static_cast<std::size_t>(q)]);
                total[i] += x[i][static_cast<std::size_t>(q)];
            }
        const auto variance = [](const std::vector<double>& v) {
            const double m = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
            double sum = 0;
            for (double value : v)
                sum += (value - m) * (value - m);
            return sum / static_cast<double>(v.size());
        };
        double itemVariances = 0;
        for (int q = 0; q < 30; ++q) {
            std::vector<double> column;
            for (const auto& row : x)
                column.push_back(row[static_cast<std::size_t>(q)]);
            itemVariances += variance(column);
        }
        const double alpha = 30.0 / 29.0 * (1 - itemVariances / variance(total));
        EXPECT_NEAR(s.test.kr20, alpha, 1e-9);
        EXPECT_NEAR(s.test.errorRatio, std::sqrt(1 - alpha), 1e-9);
        // The effective weights: the covariance of each question with the count.
        const auto covariance = [](const std::vector<double>& a, const std::vector<double>& b) {
            const double n = static_cast<double>(a.size());
            const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
            const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
            double sum = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                sum += (a[i] - ma) * (b[i] - mb);
            return sum / n;
        };
        std::vector<double> covariances;
        double roots = 0;
        for (int q = 0; q < 30; ++q) {
            std::vector<double> column;
            for (const auto& row : x)
                column.push_back(row[static_cast<std::size_t>(q)]);
            covariances.push_back(covariance(column, total));
            if (covariances.back() > 1e-12)
                roots += std::sqrt(covariances.back());
        }
        for (int q = 0; q < 30; ++q) {
            const double weight = s.questions[static_cast<std::size_t>(q)].effectiveWeight;
            const double c = covariances[static_cast<std::size_t>(q)];
            if (c < -1e-12)
                EXPECT_TRUE(std::isnan(weight)) << q + 1;
            else
                EXPECT_NEAR(weight, std::sqrt(std::max(c, 0.0)) / roots, 1e-9) << q + 1;
        }
        EXPECT_NEAR(s.test.standardDeviation, std::sqrt(variance(total)), 1e-9);
        std::vector<double> sorted = total;
        std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
        const double upper = sorted[static_cast<std::size_t>(n / 2)];
        const double lower = n % 2 ? upper : *std::max_element(sorted.begin(), sorted.begin() + n / 2);
        EXPECT_DOUBLE_EQ(s.test.median, (upper + lower) / 2);

        // Rank: by total, then by place on the sheet; and again with equal totals in an order
        // of their own, as a sheet in another order than the records gives it.
        std::vector<std::size_t> tieOrder(c.size());
        std::iota(tieOrder.begin(), tieOrder.end(), std::size_t{0});
        std::shuffle(tieOrder.begin(), tieOrder.end(), random);
        std::vector<AnswerMask> rights;
        for (const Record& r : c)
            rights.push_back(rightAnswers(r));
        const Statistics tied = statisticsOf(pointers(c), rights, tieOrder);
        std::vector<std::pair<double, int>> order, tiedOrder;
        for (int i = 0; i < n; ++i)
            order.push_back({-total[static_cast<std::size_t>(i)], i});
        for (std::size_t k = 0; k < c.size(); ++k)
            tiedOrder.push_back({-total[tieOrder[k]], static_cast<int>(k)});
        std::sort(order.begin(), order.end());
        std::sort(tiedOrder.begin(), tiedOrder.end());
        for (auto& [minusTotal, place] : tiedOrder)
            place = static_cast<int>(tieOrder[static_cast<std::size_t>(place)]);
        const int g = std::max(1, static_cast<int>(std::floor(0.27 * n + 0.5)));
        for (int q = 0; q < 30; ++q) {
            const QuestionStatistics& stats = s.questions[static_cast<std::size_t>(q)];
            double tiedTop = 0, tiedBottom = 0;
            for (int k = 0; k < g; ++k) {
                tiedTop += x[static_cast<std::size_t>(tiedOrder[static_cast<std::size_t>(k)].second)]
                            [static_cast<std::size_t>(q)];
                tiedBottom +=
                    x[static_cast<std::size_t>(tiedOrder[static_cast<std::size_t>(n - 1 - k)].second)]
                     [static_cast<std::size_t>(q)];
            }
            EXPECT_NEAR(tied.questions[static_cast<std::size_t>(q)].discrimination,
                        (tiedTop - tiedBottom) / g, 1e-12);
            double topRight = 0, bottomRight = 0, right = 0;
            for (int k = 0; k < g; ++k) {
                topRight += x[static_cast<std::size_t>(order[static_cast<std::size_t>(k)].second)]
                             [static_cast<std::size_t>(q)];
                bottomRight += x[static_cast<std::size_t>(order[static_cast<std::size_t>(n - 1 - k)].second)]
                                [static_cast<std::size_t>(q)];
            }
            for (const auto& row : x)
                right += row[static_cast<std::size_t>(q)];
            const double p = right / n;
            EXPECT_NEAR(stats.facility, p, 1e-12);
            EXPECT_NEAR(stats.discrimination, (topRight - bottomRight) / g, 1e-12);
            // r = (M1 - M0) / s * sqrt(p q), over the rest of the test.
            std::vector<double> rest;
            double m1 = 0, m0 = 0;
            for (std::size_t i = 0; i < c.size(); ++i) {
                rest.push_back(total[i] - x[i][static_cast<std::size_t>(q)]);
                (x[i][static_cast<std::size_t>(q)] ? m1 : m0) += rest.back();
            }
            const double sd = std::sqrt(variance(rest));
            if (right == 0 || right == n || sd == 0) {
                EXPECT_TRUE(std::isnan(stats.pointBiserial));
            } else {
                const double r = (m1 / right - m0 / (n - right)) / sd * std::sqrt(p * (1 - p));
                EXPECT_NEAR(stats.pointBiserial, r, 1e-9);
            }
            // The efficiency: the covariance over that of both sides sorted alike.
            std::vector<double> item;
            for (const auto& row : x)
                item.push_back(row[static_cast<std::size_t>(q)]);
            std::vector<double> sortedItem = item, sortedRest = rest;
            std::sort(sortedItem.begin(), sortedItem.end());
            std::sort(sortedRest.begin(), sortedRest.end());
            const double largest = covariance(sortedItem, sortedRest);
            if (largest < 1e-12)
                EXPECT_TRUE(std::isnan(stats.discriminativeEfficiency)) << q + 1;
            else
                EXPECT_NEAR(stats.discriminativeEfficiency, covariance(item, rest) / largest, 1e-9) << q + 1;
            if (!isMultiple(q + 1)) {
                const int counted = std::accumulate(stats.choices.begin(), stats.choices.end(), 0);
                EXPECT_EQ(counted, n);
                EXPECT_EQ(stats.choices[static_cast<std::size_t>(question(q + 1).Key.option)], right);
            }
        }
    }
}

}  // namespace

namespace {

// The answers of a class of `n` honest students of the ability model; with `miskeyed`, that
// single-choice question's key and the wrong option the weaker favour trade places, as where
// the test's key names that option: those who knew the answer are then marked wrong.
std::vector<Record> simulatedClass(studtest::testing::pairs::AbilityModel& model, int n, int miskeyed)
{
    std::vector<Record> c(static_cast<std::size_t>(n));
    for (Record& r : c) {
        const studtest::testing::pairs::Answers given = model.answers(model.ability());
        for (int q = 1; q <= 30; ++q) {
            std::string entry = given[static_cast<std::size_t>(q - 1)];
            if (q == miskeyed) {
                const std::string key = keyEntry(q), favoured = studtest::testing::pairs::wrongEntry(q, 0);
                entry = entry == key ? favoured : entry == favoured ? key : entry;
            }
            r.answers.set(static_cast<std::size_t>(q - 1), entry);
        }
    }
    return c;
}

}  // namespace

// "проверьте ключ" only beyond noise: in honest classes of 30 whose keys are right it does not
// show (a question with r a little below 0, which the sign of r alone flagged, is no sign),
// where a single-choice key names the option the weaker favour it mostly does, with its reason.
TEST(Statistics, AKeyIsToBeCheckedOnlyWhereTheStrongerMissItBeyondNoise)
{
    std::vector<int> single;
    for (int q = 1; q <= 30; ++q)
        if (!isMultiple(q))
            single.push_back(q);
    struct Model {
        bool flat;
        int leastFound;  // of 200 wrong keys
    };
    // The flat model's wrong answers do not depend on ability: its wrong key is the option
    // everybody favours alike, a weaker sign.
    for (const Model& m : {Model{false, 185}, Model{true, 85}}) {
        std::mt19937 random(m.flat ? 11 : 7);
        int falseAlarms = 0, bySign = 0, found = 0, reasons = 0, knew = 0;
        const int classes = 200;
        for (int k = 0; k < classes; ++k) {
            studtest::testing::pairs::AbilityModel model(random, m.flat);
            const int miskeyed = single[static_cast<std::size_t>(k) % single.size()];
            for (const QuestionStatistics& q : statisticsOf(pointers(simulatedClass(model, 30, 0))).questions) {
                falseAlarms += q.checkKey;
                bySign += q.pointBiserial < 0 || q.discrimination < 0;
            }
            const Statistics wrong = statisticsOf(pointers(simulatedClass(model, 30, miskeyed)));
            const QuestionStatistics& q = wrong.questions[static_cast<std::size_t>(miskeyed - 1)];
            found += q.checkKey;
            if (q.checkKey) {
                // The wrong answer the top group chose most, beside the key the test names:
                // mostly the one they knew.
                const std::string reason = checkKeyReason(q);
                const std::string rival(1, static_cast<char>('a' + q.rival));
                EXPECT_TRUE(reason.starts_with("r = \u2212")) << reason;
                EXPECT_TRUE(reason.ends_with(" (шум до \u22120,27); в верхней группе " + rival + " — " +
                                             std::to_string(q.topChoices[static_cast<std::size_t>(q.rival)]) +
                                             ", ключ " + keyEntry(miskeyed) + " — " +
                                             std::to_string(q.topChoices[static_cast<std::size_t>(q.key)])))
                    << reason;
                EXPECT_GT(q.topChoices[static_cast<std::size_t>(q.rival)], q.topChoices[static_cast<std::size_t>(q.key)]);
                knew += rival == studtest::testing::pairs::wrongEntry(miskeyed, 0);
                ++reasons;
            }
        }
        EXPECT_EQ(falseAlarms, 0) << "flat " << m.flat;
        EXPECT_GT(bySign, 10) << "flat " << m.flat << ": the sign alone would have flagged these";
        EXPECT_GE(found, m.leastFound) << "flat " << m.flat;
        EXPECT_EQ(reasons, found);
        EXPECT_GT(knew, found / 2) << "flat " << m.flat;
        std::printf("flat %d: false alarms %d (by sign alone %d) in %d questions; wrong keys found %d of %d, "
                    "the answer known named %d\n",
                    m.flat, falseAlarms, bySign, classes * 30, found, classes, knew);
    }
}
