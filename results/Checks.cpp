#include "Checks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "ReportParser.h"
#include "Text.h"
#include "content/QuestionBank.h"
#include "text/Utf8.h"

namespace studtest::results {

namespace format = report::format;

namespace {

// Lower case for the letters of the report's code page; "ё" is read as "е".
char32_t folded(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        c += 0x20;
    else if (c >= 0x0410 && c <= 0x042F)
        c += 0x20;
    else if (c >= 0x0400 && c <= 0x040F)
        c += 0x50;
    else if (c == 0x0490)
        c = 0x0491;
    return c == 0x0451 ? 0x0435 : c;
}

std::string normalized(std::string_view text)
{
    std::string out;
    bool space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = text::nextCodePoint(text, pos).value_or(U'\uFFFD');
        if (c == ' ' || c == 0x00A0) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out.push_back(' ');
        space = false;
        text::appendCodePoint(out, folded(c));
    }
    return out;
}

// Everything a record holds, to find the same record in two files.
bool sameContent(const Record& a, const Record& b)
{
    return a.caption == b.caption && a.name == b.name && a.group == b.group && a.answers == b.answers &&
           a.count == b.count && a.grade == b.grade;
}

std::size_t contentHash(const Record& r)
{
    const std::hash<std::string_view> hash;
    std::size_t h = hash(r.name) ^ (hash(r.group) * 31) ^ (static_cast<std::size_t>(r.count) << 7);
    for (std::size_t q = 0; q < Answers::count; ++q)
        h = h * 1'000'003 ^ hash(r.answers[q]);
    return h;
}

// The records of one content: its attempts in order, and how often each file holds it. Most
// records are met once, so nothing is allocated until a second one comes.
struct SameContent {
    std::size_t firstAttempt = noIndex;
    std::size_t firstSource = noIndex;
    std::size_t nextWithHash = noIndex;  // another content of the same hash
    std::vector<std::size_t> moreAttempts;
    std::vector<std::pair<std::size_t, std::size_t>> perSource;  // filled from the second record on

    std::size_t attemptCount() const { return 1 + moreAttempts.size(); }
    std::size_t attempt(std::size_t k) const { return k == 0 ? firstAttempt : moreAttempts[k - 1]; }
};

std::string placeOf(const std::vector<Source>& sources, const Record& r)
{
    return sources[r.source].file + ", строка " + std::to_string(r.line);
}

Problem about(ProblemKind kind, std::size_t index, const Record& r, std::string detail)
{
    Problem problem;
    problem.kind = kind;
    problem.source = r.source;
    problem.line = r.line;
    problem.record = index;
    problem.detail = std::move(detail);
    return problem;
}

// The chance that at least `least` of independent events with these chances happen.
double chanceOfAtLeast(const std::vector<double>& chances, int least)
{
    std::vector<double> exactly(chances.size() + 1, 0.0);
    exactly[0] = 1.0;
    for (std::size_t n = 0; n < chances.size(); ++n) {
        for (std::size_t k = n + 1; k > 0; --k)
            exactly[k] = exactly[k] * (1 - chances[n]) + exactly[k - 1] * chances[n];
        exactly[0] *= 1 - chances[n];
    }
    double total = 0;
    for (std::size_t k = static_cast<std::size_t>(std::max(least, 0)); k < exactly.size(); ++k)
        total += exactly[k];
    return std::min(total, 1.0);
}

std::string rarity(double chance)
{
    if (chance < 1e-6)
        return "меньше одной пары на миллион";
    return "примерно одна пара из " + std::to_string(std::llround(1 / chance));
}

}  // namespace

bool isCorrect(int q, std::string_view entry)
{
    const content::QuestionEntry* question = content::QuestionBank::lookup(q);
    if (!question)
        return false;
    if (question->Kind == content::QuestionKind::SingleChoice)
        return entry.size() == 1 &&
               question->Key.holdsOption(static_cast<int>(format::optionLetters.find(entry[0])));
    if (!wellFormedEntry(q, entry))
        return false;
    std::uint32_t checked = 0;
    int position = 0;
    for (char c : entry) {
        if (c >= '0' && c <= '9') {
            position = position * 10 + (c - '0');
        } else if (position != 0) {
            checked |= 1U << (position - 1);
            position = 0;
        }
    }
    return checked == question->Key.positions;
}

std::uint32_t rightAnswers(const Record& record)
{
    std::uint32_t right = 0;
    for (int q = 1; q <= questionCount; ++q)
        if (isCorrect(q, record.answers[static_cast<std::size_t>(q - 1)]))
            right |= 1U << (q - 1);
    return right;
}

int scoreOf(const Record& record)
{
    return std::popcount(rightAnswers(record));
}

std::string personKey(std::string_view name, std::string_view group)
{
    return normalized(name) + '\n' + normalized(group);
}

Checked check(const std::vector<Source>& sources, const std::vector<Record>& records,
              const std::vector<Problem>& readingProblems, AttemptChoice choice)
{
    Checked checked;
    checked.problems = readingProblems;
    std::vector<Problem>& problems = checked.problems;

    // Copies: the k-th time a record stands in a file, it is the k-th attempt of that content.
    std::unordered_map<std::size_t, std::size_t> byHash;  // the first content of each hash
    byHash.reserve(records.size());
    std::vector<SameContent> contents;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.caption != content::QuestionBank::caption) {
            problems.push_back(
                about(ProblemKind::OtherTest, i, r, "запись другого теста: «" + r.caption + "»"));
            continue;
        }
        const auto [slot, added] = byHash.try_emplace(contentHash(r), contents.size());
        std::size_t group = added ? noIndex : slot->second;
        std::size_t last = noIndex;
        while (group != noIndex &&
               !sameContent(records[checked.attempts[contents[group].firstAttempt].record], r)) {
            last = group;
            group = contents[group].nextWithHash;
        }
        if (group == noIndex) {
            if (last != noIndex)
                contents[last].nextWithHash = contents.size();
            contents.push_back({checked.attempts.size(), r.source, noIndex, {}, {}});
        } else {
            SameContent& same = contents[group];
            if (same.perSource.empty())
                same.perSource.emplace_back(same.firstSource, 1);
            auto counted = std::find_if(same.perSource.begin(), same.perSource.end(),
                                        [&](const auto& entry) { return entry.first == r.source; });
            if (counted == same.perSource.end())
                counted = same.perSource.insert(same.perSource.end(), {r.source, 0});
            const std::size_t occurrence = counted->second++;
            if (occurrence < same.attemptCount()) {
                Attempt& original = checked.attempts[same.attempt(occurrence)];
                original.copies.push_back(i);
                Problem problem =
                    about(ProblemKind::Copied, i, r,
                          "та же запись, что и в " + placeOf(sources, records[original.record]));
                problem.other = original.record;
                problems.push_back(std::move(problem));
                continue;
            }
            same.moreAttempts.push_back(checked.attempts.size());
        }
        Attempt attempt;
        attempt.record = i;
        attempt.right = rightAnswers(r);
        attempt.correct = std::popcount(attempt.right);
        attempt.grade = format::gradeFor(attempt.correct);
        if (r.count != attempt.correct)
            problems.push_back(about(ProblemKind::CountMismatch, i, r,
                                     "в отчёте правильных ответов " + std::to_string(r.count) +
                                         ", по ключу " + std::to_string(attempt.correct)));
        if (r.grade != format::gradeFor(r.count))
            problems.push_back(about(ProblemKind::GradeMismatch, i, r,
                                     "в отчёте оценка " + std::to_string(r.grade) + " при " +
                                         std::to_string(r.count) + " правильных, а по счёту " +
                                         std::to_string(format::gradeFor(r.count))));
        checked.attempts.push_back(std::move(attempt));
    }

    // People, each with attempts in the order they were made.
    std::unordered_map<std::string, std::size_t> personOf;
    for (std::size_t a = 0; a < checked.attempts.size(); ++a) {
        const Record& r = records[checked.attempts[a].record];
        const std::string key = personKey(r.name, r.group);
        const auto [it, added] = personOf.try_emplace(key, checked.persons.size());
        if (added)
            checked.persons.push_back(Person{key, {}, noIndex});
        checked.persons[it->second].attempts.push_back(a);
        checked.attempts[a].person = it->second;
    }
    const auto made = [&](std::size_t a) {
        const Record& r = records[checked.attempts[a].record];
        return std::tuple(sources[r.source].modified, r.source, r.number);
    };
    for (std::size_t p = 0; p < checked.persons.size(); ++p) {
        Person& person = checked.persons[p];
        std::stable_sort(person.attempts.begin(), person.attempts.end(),
                         [&](std::size_t x, std::size_t y) { return made(x) < made(y); });
        for (std::size_t n = 0; n < person.attempts.size(); ++n)
            checked.attempts[person.attempts[n]].number = static_cast<int>(n + 1);
        person.chosen = person.attempts.front();
        if (choice == AttemptChoice::Last)
            person.chosen = person.attempts.back();
        for (std::size_t a : person.attempts)
            if (choice == AttemptChoice::Best &&
                checked.attempts[a].correct > checked.attempts[person.chosen].correct)
                person.chosen = a;
        checked.sheet.push_back(person.chosen);
        if (person.attempts.size() > 1) {
            for (std::size_t a : person.attempts) {
                const Attempt& attempt = checked.attempts[a];
                problems.push_back(about(ProblemKind::Repeated, attempt.record, records[attempt.record],
                                         "попытка " + std::to_string(attempt.number) + " из " +
                                             std::to_string(person.attempts.size()) +
                                             ", в ведомости — попытка " +
                                             std::to_string(checked.attempts[person.chosen].number)));
            }
        }
    }

    // Pairs to review: each answer by a number per question, how often each was given, then
    // each pair within a group.
    const std::size_t n = checked.sheet.size();
    std::array<std::unordered_map<std::string_view, int>, questionCount> ids;
    std::array<std::vector<int>, questionCount> given;
    // An answer's number, or -1 for a right answer or none: those are no sign of copying.
    std::vector<std::array<int, questionCount>> wrong(n);
    for (std::size_t s = 0; s < n; ++s) {
        const Record& r = records[checked.attempts[checked.sheet[s]].record];
        for (std::size_t q = 0; q < questionCount; ++q) {
            const auto [it, added] = ids[q].try_emplace(r.answers[q], static_cast<int>(given[q].size()));
            if (added)
                given[q].push_back(0);
            ++given[q][static_cast<std::size_t>(it->second)];
            const bool sign =
                !r.answers[q].empty() && (checked.attempts[checked.sheet[s]].right >> q & 1U) == 0;
            wrong[s][q] = sign ? it->second : -1;
        }
    }
    // Only students with enough wrong answers can be one of a pair.
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t s = 0; s < n; ++s)
        if (std::count_if(wrong[s].begin(), wrong[s].end(), [](int id) { return id >= 0; }) >= reviewLeast)
            groups[normalized(records[checked.attempts[checked.sheet[s]].record].group)].push_back(s);
    for (const auto& [group, members] : groups) {
        for (std::size_t x = 0; x < members.size(); ++x) {
            for (std::size_t y = x + 1; y < members.size(); ++y) {
                const std::size_t i = members[x], j = members[y];
                int shared = 0;
                for (std::size_t q = 0; q < questionCount; ++q)
                    shared += wrong[i][q] >= 0 && wrong[i][q] == wrong[j][q];
                if (shared < reviewLeast)
                    continue;
                const Record& ri = records[checked.attempts[checked.sheet[i]].record];
                const Record& rj = records[checked.attempts[checked.sheet[j]].record];
                std::vector<int> same;
                for (std::size_t q = 0; q < questionCount; ++q)
                    if (wrong[i][q] >= 0 && wrong[i][q] == wrong[j][q])
                        same.push_back(static_cast<int>(q + 1));
                if (static_cast<int>(same.size()) < reviewLeast)
                    continue;
                // Either one's wrong answers, met by the other answering at the class's shares.
                const auto chance = [&](std::size_t s) {
                    std::vector<double> chances;
                    for (std::size_t q = 0; q < questionCount; ++q)
                        if (wrong[s][q] >= 0)
                            chances.push_back(
                                static_cast<double>(given[q][static_cast<std::size_t>(wrong[s][q])]) /
                                static_cast<double>(n));
                    return chanceOfAtLeast(chances, static_cast<int>(same.size()));
                };
                const double p = std::max(chance(i), chance(j));
                if (p > reviewChance)
                    continue;
                std::string list;
                for (int q : same)
                    appendItem(list, ", ", std::to_string(q));
                Problem problem = about(ProblemKind::ToReview, checked.attempts[checked.sheet[i]].record, ri,
                                        "одинаковых неверных ответов с " + placeOf(sources, rj) + ": " +
                                            std::to_string(same.size()) + " (задания " + list +
                                            "); случайно так совпадает " + rarity(p));
                problem.other = checked.attempts[checked.sheet[j]].record;
                problems.push_back(std::move(problem));
            }
        }
    }
    return checked;
}

}  // namespace studtest::results
