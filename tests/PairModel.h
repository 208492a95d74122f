// Classes of honest students whose choice of a wrong answer depends on their ability, as
// real ones' does, and pairs who copied planted in them: for the pairs to review, in a test
// and in a benchmark measuring many more classes.
//
// Each question has a difficulty and a discrimination (2PL for the right answer); a wrong
// answer falls on three distractors by a nominal model: the first is favoured the more the
// weaker the student, the second a little by the stronger, and on a third of the questions
// one of the three is very attractive to everybody. The class is a strong and a weak
// subgroup; now and then an answer is left blank.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "results/Checks.h"
#include "results/Entry.h"
#include "results/Record.h"

namespace studtest::testing::pairs {

using results::questionCount;
using Answers = std::array<std::string, questionCount>;

// A wrong entry of question q (1..30), `variant` 0..2: another option, or the key with one
// statement more or less.
inline std::string wrongEntry(int q, int variant)
{
    const results::entry::Question& question = results::entry::question(q);
    if (!question.multiple)
        return std::string(1, static_cast<char>('a' + (question.option + 1 + variant % 3) % 4));
    const int flipped = 1 + variant % question.statements;
    std::string entry;
    for (int p = 1; p <= question.statements; ++p)
        if (((question.positions >> (p - 1) & 1U) != 0) != (p == flipped))
            entry += std::to_string(p) + "  ";
    return entry;
}

inline bool isWrong(int q, const std::string& entry)
{
    return !entry.empty() && !results::isCorrect(q, entry);
}

class AbilityModel {
public:
    // `flat`: for comparison, no wrong answer depends on ability (a half, 0.3 and 0.2 of the
    // wrong answers on the three) and the class is one normal group.
    explicit AbilityModel(std::mt19937& random, bool flat = false) : random_(random), flat_(flat)
    {
        std::normal_distribution<double> normal(0.0, 1.0);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        for (std::size_t q = 0; q < questionCount; ++q) {
            difficulty_[q] = normal(random_);
            discrimination_[q] = 0.8 + 1.2 * uniform(random_);
            for (std::size_t d = 0; d < 3; ++d)
                intercept_[q][d] = 0.5 * normal(random_);
            weakSlope_[q] = 0.8 + 1.0 * uniform(random_);
            strongSlope_[q] = 0.5 * uniform(random_);
            if (uniform(random_) < 1.0 / 3)
                intercept_[q][static_cast<std::size_t>(uniform(random_) * 3) % 3] += 2.0;
            if (flat_) {
                intercept_[q] = {std::log(0.5), std::log(0.3), std::log(0.2)};
                weakSlope_[q] = strongSlope_[q] = 0;
            }
        }
    }

    // An ability from the strong subgroup or the weak one, half and half.
    double ability()
    {
        if (flat_)
            return std::normal_distribution<double>(0.0, 1.0)(random_);
        const bool strong = std::uniform_real_distribution<double>(0.0, 1.0)(random_) < 0.5;
        return std::normal_distribution<double>(strong ? 0.8 : -1.4, 0.6)(random_);
    }

    Answers answers(double ability)
    {
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        Answers given;
        for (int q = 1; q <= questionCount; ++q) {
            const auto i = static_cast<std::size_t>(q - 1);
            const double right = 1 / (1 + std::exp(-discrimination_[i] * (ability - difficulty_[i])));
            const double u = uniform(random_);
            if (u < right) {
                given[i] = *results::entry::question(q).keyEntry;
                continue;
            }
            if (uniform(random_) < 0.04) {
                given[i] = "";
                continue;
            }
            std::array<double, 3> weight{};
            weight[0] = std::exp(intercept_[i][0] - weakSlope_[i] * ability);
            weight[1] = std::exp(intercept_[i][1] + strongSlope_[i] * ability);
            weight[2] = std::exp(intercept_[i][2]);
            const double pick = uniform(random_) * (weight[0] + weight[1] + weight[2]);
            given[i] = wrongEntry(q, pick < weight[0] ? 0 : pick < weight[0] + weight[1] ? 1 : 2);
        }
        return given;
    }

private:
    std::mt19937& random_;
    bool flat_ = false;
    std::array<double, questionCount> difficulty_{}, discrimination_{}, weakSlope_{}, strongSlope_{};
    std::array<std::array<double, 3>, questionCount> intercept_{};
};

inline std::vector<std::size_t> wrongQuestions(const Answers& answers)
{
    std::vector<std::size_t> wrong;
    for (std::size_t q = 0; q < questionCount; ++q)
        if (isWrong(static_cast<int>(q + 1), answers[q]))
            wrong.push_back(q);
    return wrong;
}

// The ways of copying planted: all of a partner's 8 to 11 wrong answers; 70% of a partner's
// 8 to 14; and a good student (ability 1) taking ten of an average one's.
enum class Planted { AllOfFew, SeventyPercent, GoodTakesTen };
inline constexpr Planted plantedKinds[] = {Planted::AllOfFew, Planted::SeventyPercent, Planted::GoodTakesTen};
inline const char* plantedName(Planted kind)
{
    switch (kind) {
    case Planted::AllOfFew:
        return "all of a partner's 8-11 wrong answers";
    case Planted::SeventyPercent:
        return "70% of a partner's 8-14 wrong answers";
    default:
        return "a good student takes 10 of an average one's";
    }
}

// A partner's answers and a copier's, who took `kind` of the partner's wrong answers and
// answered the rest on his own.
inline std::pair<Answers, Answers> plantedPair(AbilityModel& model, std::mt19937& random, Planted kind)
{
    const auto [least, most] = kind == Planted::AllOfFew         ? std::pair{8, 11}
                               : kind == Planted::SeventyPercent ? std::pair{8, 14}
                                                                 : std::pair{10, 10};
    Answers source;
    std::vector<std::size_t> wrong;
    do {
        source =
            model.answers(kind == Planted::GoodTakesTen ? std::normal_distribution<double>(-0.3, 0.5)(random)
                                                        : model.ability());
        wrong = wrongQuestions(source);
    } while (static_cast<int>(wrong.size()) < least || static_cast<int>(wrong.size()) > most);
    std::shuffle(wrong.begin(), wrong.end(), random);
    const std::size_t taken =
        kind == Planted::SeventyPercent
            ? static_cast<std::size_t>(std::lround(0.7 * static_cast<double>(wrong.size())))
            : wrong.size();
    Answers copier = model.answers(kind == Planted::GoodTakesTen ? 1.0 : model.ability());
    for (std::size_t k = 0; k < taken; ++k)
        copier[wrong[k]] = source[wrong[k]];
    return {source, copier};
}

inline results::Record record(int student, std::string group, const Answers& answers)
{
    results::Record r;
    r.source = 0;
    r.number = student + 1;
    r.line = static_cast<std::uint64_t>(1 + 39 * student);
    r.caption = std::string(content::QuestionBank::caption);
    r.name = "Ученик " + std::to_string(student);
    r.group = std::move(group);
    int right = 0;
    for (int q = 1; q <= questionCount; ++q) {
        r.answers.set(static_cast<std::size_t>(q - 1), answers[static_cast<std::size_t>(q - 1)]);
        right += results::isCorrect(q, answers[static_cast<std::size_t>(q - 1)]);
    }
    r.count = right;
    r.grade = report::format::gradeFor(right);
    return r;
}

inline std::vector<results::Source> oneSource()
{
    return {{"PC00/Reports/Report.rtf", "PC00", 1000, {}, {}}};
}

// An honest class of `students` in `groups` groups, student s in group s % groups.
inline std::vector<results::Record> honestClass(AbilityModel& model, int students, int groups)
{
    std::vector<results::Record> records;
    for (int s = 0; s < students; ++s)
        records.push_back(record(s, std::to_string(s % groups), model.answers(model.ability())));
    return records;
}

// The class with students 0 and `groups` (both of group 0) replaced by a planted pair;
// whether the checks list them.
inline bool plantedFound(std::vector<results::Record> records, int groups,
                         const std::pair<Answers, Answers>& pair)
{
    records[0] = record(0, "0", pair.first);
    records[static_cast<std::size_t>(groups)] = record(groups, "0", pair.second);
    const results::Checked checked = results::check(oneSource(), records, {}, results::AttemptChoice::First);
    return std::any_of(checked.problems.begin(), checked.problems.end(), [&](const results::Problem& p) {
        return p.kind == results::ProblemKind::ToReview && p.record == 0 &&
               p.other == static_cast<std::size_t>(groups);
    });
}

inline int pairsListed(const std::vector<results::Record>& records)
{
    const results::Checked checked = results::check(oneSource(), records, {}, results::AttemptChoice::First);
    return static_cast<int>(
        std::count_if(checked.problems.begin(), checked.problems.end(),
                      [](const results::Problem& p) { return p.kind == results::ProblemKind::ToReview; }));
}

}  // namespace studtest::testing::pairs
