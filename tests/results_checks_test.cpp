// The checks on a class: re-scoring against the key, other tests, copies, repeat attempts
// and pairs to review, on records made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "TestScreenFixture.h"
#include "content/QuestionBank.h"
#include "results/Checks.h"
#include "tests/PairModel.h"

namespace {

using namespace studtest::results;
using studtest::testing::isMultiple;
using studtest::testing::keyEntry;
using studtest::testing::question;

// A wrong entry for question q; `variant` picks among a few.
std::string wrongEntry(int q, int variant = 0)
{
    if (!isMultiple(q))
        return std::string(1, static_cast<char>('a' + (question(q).Key.option + 1 + variant % 3) % 4));
    // The key with one statement more or less.
    const int statements = static_cast<int>(question(q).Options.size());
    const int flipped = 1 + variant % statements;
    std::string entry;
    for (int p = 1; p <= statements; ++p)
        if (question(q).Key.holdsPosition(p) != (p == flipped))
            entry += std::to_string(p) + "  ";
    return entry;
}

// A record of the built-in test with the given questions wrong.
Record recordOf(std::string name, std::string group, const std::vector<int>& wrong, std::size_t source = 0,
                int number = 1, int variant = 0)
{
    Record r;
    r.source = source;
    r.number = number;
    r.line = static_cast<std::uint64_t>(1 + 39 * (number - 1));
    r.caption = std::string(studtest::content::QuestionBank::caption);
    r.name = std::move(name);
    r.group = std::move(group);
    for (int q = 1; q <= 30; ++q)
        r.answers.set(static_cast<std::size_t>(q - 1), keyEntry(q));
    for (int q : wrong)
        r.answers.set(static_cast<std::size_t>(q - 1), wrongEntry(q, variant));
    r.count = 30 - static_cast<int>(wrong.size());
    r.grade = studtest::report::format::gradeFor(r.count);
    return r;
}

std::vector<Source> sources(int count)
{
    std::vector<Source> result;
    for (int i = 0; i < count; ++i)
        result.push_back(
            {"PC0" + std::to_string(i) + "/Reports/Report.rtf", "PC0" + std::to_string(i), 1000 + i, {}, {}});
    return result;
}

std::vector<std::string> problemList(const Checked& checked, ProblemKind kind)
{
    std::vector<std::string> result;
    for (const Problem& p : checked.problems)
        if (p.kind == kind)
            result.push_back(std::to_string(p.record) + ": " + p.detail);
    return result;
}

TEST(Score, AnswersAreJudgedAgainstTheBuiltInKey)
{
    struct Case {
        const char* name;
        int q;
        std::string entry;
        bool correct;
    };
    const Case cases[] = {
        {"the key of a single-choice question", 1, keyEntry(1), true},
        {"another option", 1, wrongEntry(1), false},
        {"no answer", 1, "", false},
        {"the key of a multiple-choice question", 28, keyEntry(28), true},
        {"one statement more or less", 28, wrongEntry(28), false},
        {"no statement", 28, "", false},
        {"a malformed entry", 28, "1 4", false},
        {"a letter for a multiple-choice question", 28, "a", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(isCorrect(test.q, test.entry), test.correct) << test.name;
    EXPECT_EQ(scoreOf(recordOf("А Б В", "1", {})), 30);
    EXPECT_EQ(scoreOf(recordOf("А Б В", "1", {2, 19, 28})), 27);
}

TEST(Person, IsTheWholeNameLineAndGroupWithSpacesCaseAndYoSetAside)
{
    EXPECT_EQ(personKey("  Ёлкин   Пётр  Ильич ", " 7а"), personKey("елкин петр ильич", "7А"));
    EXPECT_EQ(personKey("IVANOV Ivan", "Ґ"), personKey("ivanov ivan", "ґ"));
    EXPECT_NE(personKey("Ёлкин Пётр Ильич", "7"), personKey("Ёлкин Пётр", "7"));
    EXPECT_NE(personKey("Ёлкин Пётр Ильич", "7"), personKey("Ёлкин Пётр Ильич", "8"));
    EXPECT_NE(personKey("Ёлкин Пётр Ильич", ""), personKey("Ёлкин Пётр", "Ильич"));
}

TEST(Check, ARecordEditedByHandIsFlaggedWithBothFigures)
{
    Record count = recordOf("Иванов Иван Иванович", "7", {1, 2, 3, 4});
    count.count = 29;
    count.grade = 5;
    Record grade = recordOf("Петров Пётр Петрович", "7", {1, 2, 3, 4}, 0, 2);
    grade.grade = 5;
    const Checked checked = check(sources(1), {count, grade}, {}, AttemptChoice::First);
    EXPECT_EQ(problemList(checked, ProblemKind::CountMismatch),
              std::vector<std::string>{"0: в отчёте 29 правильных, по ключу 26; оценка в отчёте 5"});
    EXPECT_EQ(problemList(checked, ProblemKind::GradeMismatch),
              std::vector<std::string>{"1: в отчёте оценка 5 при 26 правильных, а по счёту 4"});
    ASSERT_EQ(checked.attempts.size(), 2u);
    EXPECT_EQ(checked.attempts[0].correct, 26);
    EXPECT_EQ(checked.attempts[0].grade, 4);
}

TEST(Check, AnotherTestIsKeptApart)
{
    Record other = recordOf("Иванов Иван Иванович", "7", {});
    other.caption = "Тест по дисциплине: \"Зельвантика\". Вариант № 2";
    const Checked checked =
        check(sources(1), {other, recordOf("Петров Пётр Петрович", "7", {}, 0, 2)}, {}, AttemptChoice::First);
    EXPECT_EQ(problemList(checked, ProblemKind::OtherTest),
              std::vector<std::string>{
                  "0: запись другого теста: «Тест по дисциплине: \"Зельвантика\". Вариант № 2»"});
    ASSERT_EQ(checked.sheet.size(), 1u);
    EXPECT_EQ(checked.attempts[checked.sheet[0]].record, 1u);
}

TEST(Check, ACopyInAnotherFileIsCountedOnceAndListedWithBothSources)
{
    const Record original = recordOf("Иванов Иван Иванович", "7", {5});
    Record copy = original;
    copy.source = 1;
    Record again = original;  // the same answers twice in one file: two attempts
    again.number = 2;
    again.line = 40;
    const Checked checked = check(sources(2), {original, again, copy}, {}, AttemptChoice::First);
    ASSERT_EQ(checked.attempts.size(), 2u);
    EXPECT_EQ(checked.attempts[0].copies, std::vector<std::size_t>{2});
    EXPECT_EQ(problemList(checked, ProblemKind::Copied),
              std::vector<std::string>{"2: та же запись, что и в PC00/Reports/Report.rtf, строка 1"});
    EXPECT_EQ(checked.persons.size(), 1u);
    EXPECT_EQ(checked.persons[0].attempts.size(), 2u);
}

TEST(Check, RepeatAttemptsAreListedAndTheSheetTakesTheOneChosen)
{
    // Attempts in order: PC00 (older file) records 1 and 2, then PC01.
    const std::vector<Record> records = {
        recordOf("Иванов Иван", "7", {1, 2, 3, 4}, 1, 1),          // third: newest file
        recordOf("иванов  иван", "7 ", {1, 2, 3, 4, 5, 6}, 0, 1),  // first
        recordOf("Петров Пётр", "7", {}, 0, 2), recordOf("ИВАНОВ ИВАН", "7", {1}, 0, 3),  // second, the best
    };
    struct Case {
        AttemptChoice choice;
        std::size_t record;
        int number;
    };
    for (const Case& test : {Case{AttemptChoice::First, 1, 1}, Case{AttemptChoice::Last, 0, 3},
                             Case{AttemptChoice::Best, 3, 2}}) {
        const Checked checked = check(sources(2), records, {}, test.choice);
        ASSERT_EQ(checked.persons.size(), 2u);
        ASSERT_EQ(checked.sheet.size(), 2u);
        const Attempt& chosen = checked.attempts[checked.sheet[0]];
        EXPECT_EQ(chosen.record, test.record);
        EXPECT_EQ(chosen.number, test.number);
        EXPECT_EQ(problemList(checked, ProblemKind::Repeated).size(), 3u);
    }
    const Checked first = check(sources(2), records, {}, AttemptChoice::First);
    EXPECT_EQ(problemList(first, ProblemKind::Repeated),
              (std::vector<std::string>{"1: попытка 1 из 3, в ведомости — попытка 1",
                                        "3: попытка 2 из 3, в ведомости — попытка 1",
                                        "0: попытка 3 из 3, в ведомости — попытка 1"}));
}

TEST(Check, APairWithUnusuallyManyIdenticalWrongAnswersIsListedToReview)
{
    // A class of 20 whose wrong answers scatter; two of them share eight rare wrong answers,
    // two others share four (too few), and two share five common ones (not unusual).
    std::vector<Record> records;
    for (int s = 0; s < 14; ++s)
        records.push_back(
            recordOf("Ученик " + std::to_string(s), "7", {1 + s % 10, 11 + s % 7, 25 + s % 5}, 0, s + 1, s));
    const std::vector<int> shared = {2, 4, 6, 8, 12, 14, 16, 18};
    records.push_back(recordOf("Копин А", "7", shared, 0, 15, 1));
    records.push_back(recordOf("Копин Б", "7", shared, 0, 16, 1));
    records.push_back(recordOf("Четыре А", "7", {3, 5, 7, 9}, 0, 17, 2));
    records.push_back(recordOf("Четыре Б", "7", {3, 5, 7, 9}, 0, 18, 2));
    records.push_back(recordOf("Копин В", "8", shared, 0, 19, 1));  // another group
    const Checked checked = check(sources(1), records, {}, AttemptChoice::First);
    const std::vector<std::string> review = problemList(checked, ProblemKind::ToReview);
    ASSERT_EQ(review.size(), 1u);
    EXPECT_EQ(review[0].substr(0, review[0].find("); ") + 1),
              "14: одинаковых неверных ответов с Копин Б (PC00/Reports/Report.rtf, строка 586): 8 "
              "(задания 2, 4, 6, 8, 12, 14, 16, 18)");
    EXPECT_EQ(checked.problems.back().other, 15u);
    // Its chance in words a teacher can weigh, no rarer than the simulations can back.
    EXPECT_TRUE(std::regex_search(review[0], std::regex("; такое совпадение у честных учеников бывает "
                                                        "(примерно раз в [1-9][0-9]0 классов|"
                                                        "реже, чем раз в 1000 классов)$")))
        << review[0];

    // When the whole class gives the same wrong answers, a shared wrong answer is no sign.
    std::vector<Record> everyone;
    for (int s = 0; s < 10; ++s)
        everyone.push_back(recordOf("Ученик " + std::to_string(s), "7", shared, 0, s + 1, 1));
    EXPECT_TRUE(
        problemList(check(sources(1), everyone, {}, AttemptChoice::First), ProblemKind::ToReview).empty());
}

// Ivanov scores 10 on PC_A at 9:00 and retakes on PC_B at 9:30, scoring 28; Petrov uses
// PC_A at 9:45, so PC_A was written last. Each attempt takes 10 minutes, and a file's
// modification time is its last record's.
TEST(Check, AttemptsInSeveralFilesAreOrderedByTheirTimesOrMarkedAsOfUnknownOrder)
{
    std::vector<Source> files = sources(2);
    files[0].modified = 9 * 3600 + 55 * 60;
    files[1].modified = 9 * 3600 + 40 * 60;
    const auto at = [](Record r, std::int64_t started) {
        r.written = Written{started, started + 600, "PC"};
        return r;
    };
    constexpr std::int64_t hour = 3600;
    std::vector<int> twenty;
    for (int q = 1; q <= 20; ++q)
        twenty.push_back(q);
    const Record first = recordOf("Иванов Иван", "7", twenty, 0, 1);
    const Record retake = recordOf("Иванов Иван", "7", {1, 2}, 1, 1);
    const Record petrov = recordOf("Петров Пётр", "7", {}, 0, 2);
    struct Case {
        const char* name;
        std::vector<Record> records;
        int firstCorrect;
        bool orderKnown;
    };
    const Case cases[] = {
        {"with the index's times",
         {at(first, 9 * 3600), at(petrov, 9 * 3600 + 45 * 60), at(retake, 9 * 3600 + 30 * 60)},
         10,
         true},
        {"without them", {first, petrov, retake}, 28, false},
        {"in one file, without them", {first, recordOf("Иванов Иван", "7", {1, 2}, 0, 3)}, 10, true},
        // The index's times are the PCs' clocks, and a file's time is its computer's.
        {"PC_B's clock an hour behind",
         {at(first, 9 * 3600), at(petrov, 9 * 3600 + 45 * 60), at(retake, 9 * 3600 + 30 * 60 - hour)},
         28,
         false},
        {"PC_A's clock running ahead of its file",
         {at(first, 9 * 3600 + hour), at(petrov, 9 * 3600 + 45 * 60 + hour), at(retake, 9 * 3600 + 30 * 60)},
         28,
         false},
        {"PC_B's clock a minute behind",
         {at(first, 9 * 3600), at(petrov, 9 * 3600 + 45 * 60), at(retake, 9 * 3600 + 30 * 60 - 60)},
         10,
         true},
        {"clocks an hour apart, the retake a day later",
         {at(first, 9 * 3600 - 24 * hour), at(petrov, 9 * 3600 + 45 * 60),
          at(retake, 9 * 3600 + 30 * 60 - hour)},
         10,
         true},
    };
    for (const Case& c : cases) {
        const Checked checked = check(files, c.records, {}, AttemptChoice::First);
        ASSERT_EQ(checked.persons.size(), c.records.size() == 2 ? 1u : 2u) << c.name;
        const Person& ivanov = checked.persons[0];
        EXPECT_EQ(checked.attempts[ivanov.chosen].correct, c.firstCorrect) << c.name;
        EXPECT_EQ(ivanov.orderKnown, c.orderKnown) << c.name;
        const std::vector<std::string> unknown = problemList(checked, ProblemKind::OrderUnknown);
        EXPECT_EQ(unknown.size(), c.orderKnown ? 0u : 1u) << c.name;
        if (!c.orderKnown && c.records[0].written) {
            EXPECT_NE(unknown.front().find("часы компьютеров расходятся"), std::string::npos)
                << unknown.front();
        }
    }
}

// Classes simulated from an item model: each question has a difficulty and a
// discrimination, each student an ability (2PL), and a wrong answer falls on the
// question's distractors unevenly, the first the most popular, with now and then none.
class SimulatedClass {
public:
    explicit SimulatedClass(std::mt19937& random) : random_(random)
    {
        std::normal_distribution<double> difficulty(0.0, 1.0);
        std::uniform_real_distribution<double> discrimination(0.8, 2.0);
        for (int q = 0; q < 30; ++q) {
            difficulty_[static_cast<std::size_t>(q)] = difficulty(random_);
            discrimination_[static_cast<std::size_t>(q)] = discrimination(random_);
        }
    }

    // An honest student of the given ability: which answers he gives.
    std::array<std::string, 30> answers(double ability)
    {
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::array<std::string, 30> given;
        for (int q = 1; q <= 30; ++q) {
            const std::size_t i = static_cast<std::size_t>(q - 1);
            const double right = 1 / (1 + std::exp(-discrimination_[i] * (ability - difficulty_[i])));
            const double u = uniform(random_);
            if (u < right)
                given[i] = keyEntry(q);
            else if (u < right + (1 - right) * 0.05)
                given[i] = "";
            else {
                const double d = uniform(random_);
                given[i] = wrongEntry(q, d < 0.5 ? 0 : d < 0.8 ? 1 : 2);
            }
        }
        return given;
    }

    double ability() { return std::normal_distribution<double>(0.0, 1.0)(random_); }

private:
    std::mt19937& random_;
    std::array<double, 30> difficulty_{}, discrimination_{};
};

Record simulatedRecord(int student, std::string group, const std::array<std::string, 30>& answers)
{
    Record r = recordOf("Ученик " + std::to_string(student), std::move(group), {}, 0, student + 1);
    int right = 0;
    for (int q = 1; q <= 30; ++q) {
        r.answers.set(static_cast<std::size_t>(q - 1), answers[static_cast<std::size_t>(q - 1)]);
        right += isCorrect(q, answers[static_cast<std::size_t>(q - 1)]);
    }
    r.count = right;
    r.grade = studtest::report::format::gradeFor(right);
    return r;
}

int pairsToReview(const std::vector<Record>& records)
{
    return static_cast<int>(
        problemList(check(sources(1), records, {}, AttemptChoice::First), ProblemKind::ToReview).size());
}

TEST(Check, PairsToReviewHoldTheirErrorRateForTheWholeGroupAndFindACopiedPair)
{
    struct Case {
        const char* name;
        int students;
        int groups;
    };
    const Case cases[] = {{"a class of 30", 30, 1}, {"a class of 300 in four groups", 300, 4}};
    std::mt19937 random(20261225);
    for (const Case& c : cases) {
        int falsePairs = 0, found = 0;
        for (int run = 0; run < 100; ++run) {
            SimulatedClass model(random);
            std::vector<Record> honest;
            for (int s = 0; s < c.students; ++s)
                honest.push_back(
                    simulatedRecord(s, std::to_string(s % c.groups), model.answers(model.ability())));
            falsePairs += pairsToReview(honest);

            // A good student who copied the ten wrong answers of an average one, and his
            // other answers are his own.
            std::array<std::string, 30> source;
            std::vector<std::size_t> wrong;
            do {
                source = model.answers(model.ability());
                wrong.clear();
                for (std::size_t q = 0; q < 30; ++q)
                    if (!source[q].empty() && !isCorrect(static_cast<int>(q + 1), source[q]))
                        wrong.push_back(q);
            } while (wrong.size() != 10);
            std::shuffle(wrong.begin(), wrong.end(), random);
            std::array<std::string, 30> copier = model.answers(1.0);
            for (std::size_t k = 0; k < 10; ++k)
                copier[wrong[k]] = source[wrong[k]];
            std::vector<Record> planted = honest;
            planted[0] = simulatedRecord(0, "0", source);
            planted[static_cast<std::size_t>(c.groups)] = simulatedRecord(c.groups, "0", copier);
            const Checked checked = check(sources(1), planted, {}, AttemptChoice::First);
            found += std::any_of(checked.problems.begin(), checked.problems.end(), [&](const Problem& p) {
                return p.kind == ProblemKind::ToReview && p.record == 0 &&
                       p.other == static_cast<std::size_t>(c.groups);
            });
        }
        EXPECT_LE(falsePairs, 1) << c.name;
        EXPECT_GE(found, 95) << c.name;
        std::printf("%s: %d false pairs, %d of 100 copied pairs found\n", c.name, falsePairs, found);
    }
}

// Where weak students favour some wrong answers, two honest weak students share many; the
// chance of each shared answer is taken at the student's ability, so that they are not listed
// and copying is still found.
TEST(Check, PairsToReviewHoldTheirRateWhereTheWrongAnswerChosenDependsOnAbility)
{
    namespace pairs = studtest::testing::pairs;
    struct Case {
        const char* name;
        int students;
        int groups;
        // Of 25 each; copying 70% of few wrong answers is rarely found, and only measured.
        int leastFound[std::size(pairs::plantedKinds)];
    };
    const Case cases[] = {{"a class of 30", 30, 1, {15, 0, 18}},
                          {"a class of 300 in four groups", 300, 4, {15, 0, 18}}};
    std::mt19937 random(20270105);
    for (const Case& c : cases) {
        int falsePairs = 0;
        int found[std::size(pairs::plantedKinds)] = {};
        for (int run = 0; run < 100; ++run) {
            pairs::AbilityModel model(random);
            const std::vector<Record> honest = pairs::honestClass(model, c.students, c.groups);
            falsePairs += pairs::pairsListed(honest);
            // A planted pair of each kind in every fourth class.
            if (run % 4 == 0)
                for (std::size_t k = 0; k < std::size(pairs::plantedKinds); ++k)
                    found[k] += pairs::plantedFound(
                        honest, c.groups, pairs::plantedPair(model, random, pairs::plantedKinds[k]));
        }
        EXPECT_LE(falsePairs, 1) << c.name;
        std::printf("%s: %d false pairs in 100 classes\n", c.name, falsePairs);
        for (std::size_t k = 0; k < std::size(pairs::plantedKinds); ++k) {
            if (c.leastFound[k] > 0) {
                EXPECT_GE(found[k], c.leastFound[k])
                    << c.name << ", " << pairs::plantedName(pairs::plantedKinds[k]);
            }
            std::printf("  %s: found in %d of 25\n", pairs::plantedName(pairs::plantedKinds[k]), found[k]);
        }
    }
}

}  // namespace
