#include "Checks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "Entry.h"
#include "Hash.h"
#include "Parallel.h"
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

// Appends `text` to `out` with spaces trimmed and collapsed, case folded and "ё" read as "е".
void appendNormalized(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    bool space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = text::nextCodePoint(text, pos).value_or(U'\uFFFD');
        if (c == ' ' || c == 0x00A0) {
            space = true;
            continue;
        }
        if (space && out.size() > start)
            out.push_back(' ');
        space = false;
        text::appendCodePoint(out, folded(c));
    }
}

// The person's key, and where its group begins.
std::string keyOf(std::string_view name, std::string_view group, std::size_t* groupStart = nullptr)
{
    std::string key;
    key.reserve(name.size() + group.size() + 1);
    appendNormalized(key, name);
    key.push_back('\n');
    if (groupStart)
        *groupStart = key.size();
    appendNormalized(key, group);
    return key;
}

// Everything a record holds, to find the same record in two files.
bool sameContent(const Record& a, const Record& b)
{
    return a.caption == b.caption && a.name == b.name && a.group == b.group && a.answers == b.answers &&
           a.count == b.count && a.grade == b.grade;
}

std::uint64_t contentHash(const Record& r)
{
    std::uint64_t h = hashBytes(r.name);
    h = hashBytes(r.group, h);
    h = hashBytes(r.answers.text(), h);
    for (std::size_t q = 0; q < Answers::count; ++q)
        h = hashNumber(r.answers[q].size(), h);
    return hashNumber(static_cast<std::uint64_t>(r.count) << 8 ^ static_cast<std::uint64_t>(r.grade), h);
}

// The records of one content: its attempts in order, and how often each file holds it. Most
// records are met once, so the rest lives apart until a second one comes.
struct SameContent {
    std::size_t firstAttempt = noIndex;
    std::size_t firstSource = noIndex;
    std::size_t more = noIndex;  // into the contents met more than once
};
struct MoreOfContent {
    std::vector<std::size_t> moreAttempts;
    std::vector<std::pair<std::size_t, std::size_t>> perSource;

    std::size_t attemptCount() const { return 1 + moreAttempts.size(); }
};

// Numbers for the answers given to one question, from 0 in the order first met: a
// single choice by its option, anything else by its text.
class AnswerNumbers {
public:
    explicit AnswerNumbers(int q) : multiple_(entry::question(q).multiple) { options_.fill(noIndex); }

    std::pair<std::size_t, bool> number(std::string_view answer)
    {
        if (!multiple_) {
            const int option = answer.empty()       ? static_cast<int>(format::optionLetters.size())
                               : answer.size() == 1 ? entry::optionOf(answer[0])
                                                    : -1;
            if (option >= 0) {
                std::size_t& number = options_[static_cast<std::size_t>(option)];
                const bool added = number == noIndex;
                if (added)
                    number = count_++;
                return {number, added};
            }
        }
        const auto [text, added] = texts_.number(answer);
        if (added)
            numbers_.push_back(count_++);
        return {numbers_[text], added};
    }
    // How many answers are numbered.
    std::size_t count() const { return count_; }

private:
    bool multiple_ = false;
    std::array<std::size_t, format::optionLetters.size() + 1> options_;  // and no answer
    TextNumbers texts_;
    std::vector<std::size_t> numbers_;  // of the texts
    std::size_t count_ = 0;
};

std::string placeOf(const std::vector<Source>& sources, const Record& r)
{
    return sources[r.source].file + ", строка " + std::to_string(r.line);
}

// The second record of a pair or copy.
void withOther(Problem& problem, std::size_t index, const Record& other)
{
    problem.other = index;
    problem.otherName = other.name;
    problem.otherGroup = other.group;
}

// How often honest students show a coincidence this rare in a class, said so that a
// teacher can weigh it: `classChance` is the chance that a group of honest students holds
// any pair this rare. Rarer than the simulations behind the limit can tell is said as such.
std::string rarity(double classChance)
{
    constexpr double rarestTold = 1000;
    const double classes = 1 / classChance;
    if (!(classes < rarestTold))
        return "реже, чем раз в " + std::to_string(std::llround(rarestTold)) + " классов";
    // Two figures are all the model can back.
    const double unit = std::pow(10.0, std::floor(std::log10(classes)) - 1);
    return "примерно раз в " + std::to_string(std::llround(std::round(classes / unit) * unit)) + " классов";
}

}  // namespace

bool isCorrect(int q, std::string_view entry)
{
    const std::optional<std::string>& key = entry::question(q).keyEntry;
    return key && sameText(*key, entry);
}

AnswerMask rightAnswers(const Record& record)
{
    AnswerMask right = 0;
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
    return keyOf(name, group);
}

namespace {

// What the checks need of each record of this test, gathered in one pass in the order the
// records lie in memory: the tables after it are then looked up without touching a record.
struct Seen {
    std::uint64_t content = 0;  // contentHash
    std::uint64_t keyHash = 0;
    std::string key;             // personKey
    std::size_t groupStart = 0;  // in the key
    std::uint32_t right = 0;
    bool builtIn = false;  // of the built-in test
};

// The groups the persons are in, by name: the pairs to review are compared within one.
struct Groups {
    std::vector<std::size_t> ofPerson;  // into names
    std::vector<std::string> names;
};

// Gives the counting each record's facts, each record on its own, so that a large class is
// gathered on a few threads.
std::vector<Seen> gatherFacts(const std::vector<Record>& records)
{
    std::vector<Seen> seen(records.size());
    inParts(records.size(), threadsFor(records.size(), 4096), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const Record& r = records[i];
            Seen& s = seen[i];
            s.builtIn = r.caption == content::QuestionBank::caption;
            if (!s.builtIn)
                continue;
            s.content = contentHash(r);
            if (r.person.empty()) {
                s.key = keyOf(r.name, r.group, &s.groupStart);
            } else {
                s.key = r.person;  // its group follows the key's last line end, as keyOf makes it
                s.groupStart = s.key.rfind('\n') + 1;
            }
            s.keyHash = hashBytes(s.key);
            s.right = rightAnswers(r);
        }
    });
    return seen;
}

// The counts as recorded, against the key and the grade scale.
void checkCounts(const Record& r, std::size_t i, const Attempt& attempt, std::vector<Problem>& problems)
{
    if (r.count != attempt.correct)
        problems.push_back(problemAbout(ProblemKind::CountMismatch, i, r,
                                 "в отчёте " + std::to_string(r.count) + " правильных, по ключу " +
                                     std::to_string(attempt.correct) + "; оценка в отчёте " +
                                     std::to_string(r.grade)));
    if (r.grade != format::gradeFor(r.count))
        problems.push_back(problemAbout(ProblemKind::GradeMismatch, i, r,
                                 "в отчёте оценка " + std::to_string(r.grade) + " при " +
                                     std::to_string(r.count) + " правильных, а по счёту " +
                                     std::to_string(format::gradeFor(r.count))));
}

// The contents met so far, to tell a copy from a new attempt.
struct Contents {
    explicit Contents(std::size_t records) : index(records) {}
    HashIndex index;  // by contentHash, into same
    std::vector<SameContent> same;
    std::vector<MoreOfContent> more;
};

// The attempt record `i` copies, or noIndex when it is an attempt of its own (which is then
// counted as the next attempt): the k-th time a record stands in a file, it is the k-th
// attempt of that content.
std::size_t copiedAttempt(Contents& contents, const std::vector<Record>& records, std::size_t i,
                          const Seen& s, const Checked& checked)
{
    const Record& r = records[i];
    const std::size_t found = contents.index.find(s.content, [&](std::size_t c) {
        return sameContent(records[checked.attempts[contents.same[c].firstAttempt].record], r);
    });
    if (found == noIndex) {
        contents.index.add(s.content, contents.same.size());
        contents.same.push_back({checked.attempts.size(), r.source, noIndex});
        return noIndex;
    }
    SameContent& same = contents.same[found];
    if (same.more == noIndex) {
        same.more = contents.more.size();
        contents.more.emplace_back().perSource.emplace_back(same.firstSource, 1);
    }
    MoreOfContent& extra = contents.more[same.more];
    auto counted = std::find_if(extra.perSource.begin(), extra.perSource.end(),
                                [&](const auto& entry) { return entry.first == r.source; });
    if (counted == extra.perSource.end())
        counted = extra.perSource.insert(extra.perSource.end(), {r.source, 0});
    const std::size_t occurrence = counted->second++;
    if (occurrence < extra.attemptCount())
        return occurrence == 0 ? same.firstAttempt : extra.moreAttempts[occurrence - 1];
    extra.moreAttempts.push_back(checked.attempts.size());
    return noIndex;
}

// The people met so far, and the groups they are in.
struct People {
    explicit People(std::size_t records) : byKey(records) {}
    HashIndex byKey;    // by the key's hash, into the persons
    HashIndex byGroup;  // by the group's hash, into groups.names
    Groups groups;
};

// The person of the record `s` was gathered from, added when first met.
std::size_t personOf(People& people, Seen& s, Checked& checked)
{
    std::size_t p =
        people.byKey.find(s.keyHash, [&](std::size_t k) { return checked.persons[k].key == s.key; });
    if (p != noIndex)
        return p;
    p = checked.persons.size();
    people.byKey.add(s.keyHash, p);
    Groups& groups = people.groups;
    const std::string_view groupKey = std::string_view(s.key).substr(s.groupStart);
    const std::uint64_t groupHash = hashBytes(groupKey);
    std::size_t g =
        people.byGroup.find(groupHash, [&](std::size_t k) { return groups.names[k] == groupKey; });
    if (g == noIndex) {
        g = groups.names.size();
        people.byGroup.add(groupHash, g);
        groups.names.emplace_back(groupKey);
    }
    groups.ofPerson.push_back(g);
    checked.persons.push_back(Person{std::move(s.key), {}, noIndex});
    return p;
}

// Finds the same records and the same people. Gives the ordering each attempt counted once
// (copies attached to it, each attempt's person, in the order the records were met) and
// the group each person is in; the other tests and the copies become problems.
Groups countOnce(const std::vector<Source>& sources, const std::vector<Record>& records,
                 std::vector<Seen>& seen, Checked& checked)
{
    std::vector<Problem>& problems = checked.problems;
    checked.attempts.reserve(records.size());
    checked.persons.reserve(records.size());
    Contents contents(records.size());
    People people(records.size());
    // The slots a few records ahead are fetched while this one is looked up.
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + ahead < records.size()) {
            contents.index.prefetch(seen[i + ahead].content);
            people.byKey.prefetch(seen[i + ahead].keyHash);
        }
        const Record& r = records[i];
        Seen& s = seen[i];
        if (r.changed)
            problems.push_back(problemAbout(ProblemKind::Changed, i, r,
                                     "байты записи уже не те, что были записаны (индекс рядом с отчётом "
                                     "помнит другие)"));
        if (!r.counted)
            continue;  // tied to no student: its problem says why
        if (!s.builtIn) {
            problems.push_back(
                problemAbout(ProblemKind::OtherTest, i, r, "запись другого теста: «" + r.caption + "»"));
            continue;
        }
        if (const std::size_t copied = copiedAttempt(contents, records, i, s, checked); copied != noIndex) {
            Attempt& original = checked.attempts[copied];
            original.copies.push_back(i);
            Problem problem = problemAbout(ProblemKind::Copied, i, r,
                                    "та же запись, что и в " + placeOf(sources, records[original.record]));
            withOther(problem, original.record, records[original.record]);
            problems.push_back(std::move(problem));
            continue;
        }
        Attempt attempt;
        attempt.record = i;
        attempt.right = s.right;
        attempt.correct = std::popcount(attempt.right);
        attempt.grade = format::gradeFor(attempt.correct);
        checkCounts(r, i, attempt, problems);
        attempt.person = personOf(people, s, checked);
        checked.persons[attempt.person].attempts.push_back(checked.attempts.size());
        checked.attempts.push_back(std::move(attempt));
    }
    return std::move(people.groups);
}

// Orders each person's attempts as they were made and chooses the one for the sheet. Gives
// the pairs the sheet, one attempt per person in the persons' order; repeats become problems.
void chooseAttempts(const std::vector<Source>& sources, const std::vector<Record>& records,
                    AttemptChoice choice, Checked& checked)
{
    checked.sheet.reserve(checked.persons.size());
    const auto recordOf = [&](std::size_t a) -> const Record& { return records[checked.attempts[a].record]; };
    // By their times where the index gives every one; in one file by its order, which is the
    // order of writing; otherwise a guess by the files' modification times, said so.
    const auto timed = [&](std::size_t a) {
        const Record& r = recordOf(a);
        return std::tuple(r.written->started.value_or(r.written->written), r.written->written, r.source,
                          r.number);
    };
    const auto guessed = [&](std::size_t a) {
        const Record& r = recordOf(a);
        return std::tuple(sources[r.source].modified, r.source, r.number);
    };
    // How far each PC's clock is from its file's: its index's last time of writing less the
    // file's modification time, which the computer holding the file sets. A record cannot be
    // written after its file last changed, so a PC whose times run ahead has a wrong clock;
    // two PCs whose differences disagree cannot both be right.
    std::vector<std::optional<std::int64_t>> lastWritten(sources.size());
    for (const Record& r : records)
        if (r.written && r.source < sources.size())
            lastWritten[r.source] =
                std::max(lastWritten[r.source].value_or(r.written->written), r.written->written);
    const auto skewOf = [&](std::size_t source) { return *lastWritten[source] - sources[source].modified; };
    // Whether two attempts' times, each read on its PC's clock or on its file's, can be told apart.
    const auto clocksDoubt = [&](const Person& person) {
        for (std::size_t x = 0; x < person.attempts.size(); ++x) {
            const Record& a = recordOf(person.attempts[x]);
            if (skewOf(a.source) > clockTolerance)
                return true;
            for (std::size_t y = x + 1; y < person.attempts.size(); ++y) {
                const Record& b = recordOf(person.attempts[y]);
                if (a.source == b.source)
                    continue;
                const std::int64_t ta = a.written->started.value_or(a.written->written);
                const std::int64_t tb = b.written->started.value_or(b.written->written);
                const std::int64_t sa = skewOf(a.source), sb = skewOf(b.source);
                if (std::abs(sa - sb) <= clockTolerance)
                    continue;
                const std::int64_t aFrom = std::min(ta, ta - sa), aTo = std::max(ta, ta - sa);
                const std::int64_t bFrom = std::min(tb, tb - sb), bTo = std::max(tb, tb - sb);
                if (aFrom <= bTo + clockTolerance && bFrom <= aTo + clockTolerance)
                    return true;
            }
        }
        return false;
    };
    for (Person& person : checked.persons) {
        bool clocks = false;
        // Most people made one attempt, and a sort would still ask for its buffer.
        if (person.attempts.size() > 1) {
            const bool allTimed = std::all_of(person.attempts.begin(), person.attempts.end(),
                                              [&](std::size_t a) { return recordOf(a).written.has_value(); });
            const std::size_t file = recordOf(person.attempts.front()).source;
            const bool oneFile = std::all_of(person.attempts.begin(), person.attempts.end(),
                                             [&](std::size_t a) { return recordOf(a).source == file; });
            clocks = allTimed && !oneFile && clocksDoubt(person);
            person.orderKnown = (allTimed || oneFile) && !clocks;
            if (allTimed)
                std::stable_sort(person.attempts.begin(), person.attempts.end(),
                                 [&](std::size_t x, std::size_t y) { return timed(x) < timed(y); });
            else
                std::stable_sort(person.attempts.begin(), person.attempts.end(),
                                 [&](std::size_t x, std::size_t y) { return guessed(x) < guessed(y); });
        }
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
        if (person.attempts.size() == 1)
            continue;
        if (clocks)
            checked.problems.push_back(problemAbout(
                ProblemKind::OrderUnknown, checked.attempts[person.chosen].record, recordOf(person.chosen),
                "попытки записаны на разных компьютерах, и часы компьютеров расходятся с временем "
                "изменения их файлов больше чем на " +
                    std::to_string(clockTolerance / 60) +
                    " мин: попытки упорядочены по часам компьютеров, и порядок может быть неверен"));
        else if (!person.orderKnown)
            checked.problems.push_back(problemAbout(
                ProblemKind::OrderUnknown, checked.attempts[person.chosen].record, recordOf(person.chosen),
                "попытки в разных файлах, и не у всех есть время записи: они упорядочены по времени "
                "изменения файлов, которое может быть временем более поздней записи"));
        for (std::size_t a : person.attempts) {
            const Attempt& attempt = checked.attempts[a];
            checked.problems.push_back(problemAbout(ProblemKind::Repeated, attempt.record, records[attempt.record],
                                             "попытка " + std::to_string(attempt.number) + " из " +
                                                 std::to_string(person.attempts.size()) +
                                                 ", в ведомости — попытка " +
                                                 std::to_string(checked.attempts[person.chosen].number)));
        }
    }
}

// How likely a wrong answer is among the wrong answers to its question, for a student of a
// given number of wrong answers: the log-odds of that answer against the others, straight
// in the number of wrong answers (one answer's line of a nominal-response model), fitted to
// the sheet with a weak pull towards an even share and no slope. Weak students favour some
// wrong answers over others, so that two of them share wrong answers without copying.
struct AnswerFit {
    double intercept = 0, slope = 0;
    // The inverse of the fit's information, to take a pair's own answers out of the fit
    // (one Newton step) and to tell how well the line is known at an ability.
    double inverse00 = 0, inverse01 = 0, inverse11 = 0;
    // At each number of wrong answers, worked out once: the share the line gives, and the
    // log-odds of its upper bound.
    std::array<double, questionCount + 1> share{}, upper{};
    std::array<int, questionCount + 1> gave{};  // what it was fitted to
};

// The ability scale of the fits: wrong answers, centred and in tens.
inline double abilityOf(int wrongCount)
{
    return (wrongCount - 15) / 10.0;
}

inline double logistic(double x)
{
    return 1 / (1 + std::exp(-x));
}

// The pull of the fit: on the intercept towards an even share among the answers given, and
// on the slope towards none, each as much as a few students' answers.
inline constexpr double interceptPull = 0.5;
inline constexpr double slopePull = 0.5;
// The share used is the fit's upper bound at this many standard errors: in a small class the
// line is known roughly, and too low a share would accuse two honest weak students.
inline constexpr double shareMargin = 0.5;

// `wrong[w]` students of w wrong answers are wrong on the question, `gave[w]` of them with
// this answer.
AnswerFit fitAnswer(const std::array<int, questionCount + 1>& wrong,
                    const std::array<int, questionCount + 1>& gave, double evenShare)
{
    AnswerFit fit;
    fit.gave = gave;
    const double centre = std::log(evenShare / (1 - evenShare));
    fit.intercept = centre;
    for (int step = 0; step < 25; ++step) {
        double g0 = -interceptPull * (fit.intercept - centre), g1 = -slopePull * fit.slope;
        double h00 = interceptPull, h01 = 0, h11 = slopePull;
        for (std::size_t w = 0; w <= questionCount; ++w) {
            if (wrong[w] == 0)
                continue;
            const double z = abilityOf(static_cast<int>(w));
            const double p = logistic(fit.intercept + fit.slope * z);
            const double residual = gave[w] - wrong[w] * p, weight = wrong[w] * p * (1 - p);
            g0 += residual;
            g1 += residual * z;
            h00 += weight;
            h01 += weight * z;
            h11 += weight * z * z;
        }
        const double det = h00 * h11 - h01 * h01;
        fit.inverse00 = h11 / det;
        fit.inverse01 = -h01 / det;
        fit.inverse11 = h00 / det;
        const double d0 = fit.inverse00 * g0 + fit.inverse01 * g1,
                     d1 = fit.inverse01 * g0 + fit.inverse11 * g1;
        fit.intercept += std::clamp(d0, -3.0, 3.0);
        fit.slope += std::clamp(d1, -3.0, 3.0);
        if (std::abs(d0) + std::abs(d1) < 1e-7)
            break;
    }
    for (std::size_t w = 0; w <= questionCount; ++w) {
        const double z = abilityOf(static_cast<int>(w));
        const double variance = fit.inverse00 + 2 * fit.inverse01 * z + fit.inverse11 * z * z;
        fit.share[w] = logistic(fit.intercept + fit.slope * z);
        fit.upper[w] = fit.intercept + fit.slope * z + shareMargin * std::sqrt(std::max(variance, 0.0));
    }
    return fit;
}

// Each answer on the sheet by a number per question, and how likely each wrong one is for
// students of each number of wrong answers.
struct SheetAnswers {
    // An answer's number, or -1 for a right answer or none: those are no sign of copying.
    std::vector<std::array<int, questionCount>> wrong;
    std::vector<int> wrongCount;                  // of each student, the signs above
    std::array<int, questionCount> wrongTotal{};  // wrong answers to each question
    // [q][a]: the fit of wrong answer a to q, into fits[q] (of no use for an answer never
    // given wrongly). Answers given by the same numbers of students at each number of wrong
    // answers have the same fit, and most of a large class's wrong sets are given by one.
    std::array<std::vector<std::uint32_t>, questionCount> fitOf;
    std::array<std::vector<AnswerFit>, questionCount> fits;

    const AnswerFit& fit(std::size_t q, int a) const
    {
        return fits[q][fitOf[q][static_cast<std::size_t>(a)]];
    }
};

// Asks for the bytes at `p` to be fetched into the cache, for a read soon after.
inline void fetchSoon(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Gives the comparing the numbered answers of the sheet.
SheetAnswers numberAnswers(const std::vector<Record>& records, const Checked& checked)
{
    constexpr std::size_t counts = questionCount + 1;
    const std::size_t n = checked.sheet.size();
    SheetAnswers answers;
    answers.wrong.resize(n);
    answers.wrongCount.resize(n);
    const unsigned threads = threadsFor(n, 4096);
    // The questions in runs shared out among a few threads, each numbering its own in one
    // pass over the sheet, next to each other in each student's row. A list of statements is
    // hashed, a letter is not: the lists weigh more.
    std::array<std::size_t, questionCount> numbered{};
    const std::vector<std::pair<std::size_t, std::size_t>> runs = inRuns(questionCount, threads, [](std::size_t q) {
        return entry::question(static_cast<int>(q + 1)).multiple ? 4 : 1;
    });
    inParts(runs.size(), static_cast<unsigned>(runs.size()), [&](std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const auto [first, last] = runs[t];
            std::vector<AnswerNumbers> ids;
            for (std::size_t q = first; q < last; ++q)
                ids.emplace_back(static_cast<int>(q + 1));
            // Each record's answers lie apart from the others': those a few students ahead
            // are fetched while this one's are numbered.
            constexpr std::size_t ahead = 8;
            for (std::size_t s = 0; s < n; ++s) {
                if (s + ahead < n)
                    fetchSoon(records[checked.attempts[checked.sheet[s + ahead]].record].answers.text().data());
                const Attempt& attempt = checked.attempts[checked.sheet[s]];
                const Answers& given = records[attempt.record].answers;
                for (std::size_t q = first; q < last; ++q) {
                    const std::string_view answer = given[q];
                    const std::size_t id = ids[q - first].number(answer).first;
                    const bool sign = !answer.empty() && (attempt.right >> q & 1U) == 0;
                    answers.wrong[s][q] = sign ? static_cast<int>(id) : -1;
                }
            }
            for (std::size_t q = first; q < last; ++q)
                numbered[q] = ids[q - first].count();
        }
    });
    // Each student's count of wrong answers, and by parts of the sheet, for each question,
    // of each wrong count the students wrong on it and each wrong answer with its student's
    // count (the answer's number times 32 plus the count).
    static_assert(questionCount < 32, "a wrong count in five bits");
    constexpr std::size_t leastPart = 4096;
    const std::size_t parts = threadsFor(n, leastPart);
    std::vector<std::array<std::array<int, counts>, questionCount>> wrongOfPart(parts);
    std::vector<std::array<std::vector<std::uint32_t>, questionCount>> wrongsOfPart(parts);
    inParts(n, static_cast<unsigned>(parts), [&](std::size_t begin, std::size_t end) {
        const std::size_t part = begin / std::max<std::size_t>(1, (n + parts - 1) / parts);
        auto& of = wrongOfPart[part];
        auto& wrongs = wrongsOfPart[part];
        for (std::size_t s = begin; s < end; ++s) {
            int count = 0;
            for (std::size_t q = 0; q < questionCount; ++q)
                count += answers.wrong[s][q] >= 0;
            answers.wrongCount[s] = count;
            for (std::size_t q = 0; q < questionCount; ++q)
                if (const int a = answers.wrong[s][q]; a >= 0) {
                    ++of[q][static_cast<std::size_t>(count)];
                    wrongs[q].push_back(static_cast<std::uint32_t>(a) << 5 | static_cast<std::uint32_t>(count));
                }
        }
    });
    // For each question, the wrong counts of each answer's students side by side (counted
    // into place, so that no table per answer and wrong count is kept); the answers of the
    // same counts share one fit, and the fits to make are listed, to be made on a few
    // threads after.
    std::array<std::array<int, counts>, questionCount> wrongOf{};
    std::array<double, questionCount> even{};
    std::array<std::vector<std::array<int, counts>>, questionCount> toFit;
    inTurns(questionCount, threads, [&](std::size_t q) {
        std::array<int, counts> of{};
        std::size_t total = 0;
        for (std::size_t part = 0; part < parts; ++part) {
            for (std::size_t w = 0; w < counts; ++w)
                of[w] += wrongOfPart[part][q][w];
            total += wrongsOfPart[part][q].size();
        }
        wrongOf[q] = of;
        answers.wrongTotal[q] = static_cast<int>(total);
        // The wrong answers to q in the sheet's order, part after part.
        const auto eachWrong = [&](const auto& take) {
            for (std::size_t part = 0; part < parts; ++part)
                for (const std::uint32_t answer : wrongsOfPart[part][q])
                    take(answer);
        };
        const std::size_t numbers = numbered[q];
        std::vector<std::uint32_t> start(numbers + 1, 0);
        eachWrong([&](std::uint32_t answer) { ++start[(answer >> 5) + 1]; });
        std::size_t given = 0;
        for (std::size_t a = 0; a < numbers; ++a) {
            given += start[a + 1] > 0;
            start[a + 1] += start[a];
        }
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        std::vector<std::uint8_t> countsOf(start.back());
        eachWrong([&](std::uint32_t answer) { countsOf[next[answer >> 5]++] = static_cast<std::uint8_t>(answer & 31U); });
        for (std::size_t part = 0; part < parts; ++part)
            wrongsOfPart[part][q] = {};
        // Even among the answers given and one more: an answer nobody else gave has some chance.
        even[q] = 1.0 / static_cast<double>(given + 1);
        std::unordered_map<std::uint64_t, std::uint32_t> known;
        answers.fitOf[q].assign(numbers, 0);
        for (std::size_t a = 0; a < numbers; ++a) {
            if (start[a + 1] == start[a])
                continue;
            std::array<int, counts> gave{};
            for (std::uint32_t k = start[a]; k < start[a + 1]; ++k)
                ++gave[countsOf[k]];
            const std::uint64_t key =
                hashBytes(std::string_view(reinterpret_cast<const char*>(gave.data()), sizeof gave));
            const auto [found, added] = known.try_emplace(key, static_cast<std::uint32_t>(toFit[q].size()));
            if (added || toFit[q][found->second] != gave) {
                answers.fitOf[q][a] = static_cast<std::uint32_t>(toFit[q].size());
                toFit[q].push_back(gave);
            } else {
                answers.fitOf[q][a] = found->second;
            }
        }
    });
    std::vector<std::pair<std::size_t, std::size_t>> fits;  // (question, fit)
    for (std::size_t q = 0; q < questionCount; ++q) {
        answers.fits[q].resize(toFit[q].size());
        for (std::size_t f = 0; f < toFit[q].size(); ++f)
            fits.emplace_back(q, f);
    }
    constexpr std::size_t fitsInTurn = 16;
    inTurns((fits.size() + fitsInTurn - 1) / fitsInTurn, threads, [&](std::size_t turn) {
        for (std::size_t k = turn * fitsInTurn; k < std::min(fits.size(), (turn + 1) * fitsInTurn); ++k) {
            const auto [q, f] = fits[k];
            answers.fits[q][f] = fitAnswer(wrongOf[q], toFit[q][f], even[q]);
        }
    });
    return answers;
}

// The chance that at least `least` of independent events with these chances happen, the
// events being few (a record's wrong answers).
double chanceOfAtLeast(const std::array<double, questionCount>& chances, int events, int least)
{
    std::array<double, questionCount + 1> exactly{};
    exactly[0] = 1.0;
    for (int n = 0; n < events; ++n) {
        const double p = chances[static_cast<std::size_t>(n)];
        for (int k = n + 1; k > 0; --k)
            exactly[static_cast<std::size_t>(k)] =
                exactly[static_cast<std::size_t>(k)] * (1 - p) + exactly[static_cast<std::size_t>(k - 1)] * p;
        exactly[0] *= 1 - p;
    }
    double total = 0;
    for (int k = std::max(least, 0); k <= events; ++k)
        total += exactly[static_cast<std::size_t>(k)];
    return std::min(total, 1.0);
}

// The chance of a wrong answer to each question for a student of `student`'s ability:
// each question's rate of wrong answers on the sheet, shifted on the logistic scale by one
// amount for the student, such that the chances add up to his own number of wrong answers.
std::array<double, questionCount> wrongChances(const SheetAnswers& answers, std::size_t student)
{
    const double n = static_cast<double>(answers.wrong.size());
    std::array<double, questionCount> logits{};
    for (std::size_t q = 0; q < questionCount; ++q) {
        const double rate = (answers.wrongTotal[q] + 0.5) / (n + 1);
        logits[q] = std::log(rate / (1 - rate));
    }
    const double target = std::min(answers.wrongCount[student], questionCount - 1) + 0.0;
    double shift = 0;
    std::array<double, questionCount> chances{};
    for (int step = 0; step < 12; ++step) {
        double sum = 0, slope = 0;
        for (std::size_t q = 0; q < questionCount; ++q) {
            chances[q] = 1 / (1 + std::exp(-(logits[q] + shift)));
            sum += chances[q];
            slope += chances[q] * (1 - chances[q]);
        }
        if (std::abs(sum - target) < 1e-6 || slope <= 0)
            break;
        shift = std::clamp(shift - (sum - target) / slope, -30.0, 30.0);
    }
    return chances;
}

// The share of wrong answer `a` to question q among the wrong answers of a student of
// `copier`'s ability, with the two students' own answers taken out of the fit, at its upper
// bound.
double shareOf(const SheetAnswers& answers, std::size_t q, int a, std::size_t copier, std::size_t source)
{
    const AnswerFit& fit = answers.fit(q, a);
    double g0 = 0, g1 = 0;
    for (const std::size_t s : {copier, source}) {
        const int given = answers.wrong[s][q];
        if (given < 0)
            continue;
        const auto w = static_cast<std::size_t>(answers.wrongCount[s]);
        const double residual = (given == a ? 1.0 : 0.0) - fit.share[w];
        g0 += residual;
        g1 += residual * abilityOf(answers.wrongCount[s]);
    }
    const double z = abilityOf(answers.wrongCount[copier]);
    const double moved =
        fit.inverse00 * g0 + fit.inverse01 * g1 + (fit.inverse01 * g0 + fit.inverse11 * g1) * z;
    return logistic(fit.upper[static_cast<std::size_t>(answers.wrongCount[copier])] - moved);
}

// The chance that a student of `copier`'s ability, answering on his own, gives at least
// `shared` of `source`'s wrong answers: for each, the chance of a wrong answer to its
// question at that ability times that answer's share among the wrong answers of students of
// that ability.
double chanceOfSharing(const SheetAnswers& answers, const std::array<double, questionCount>& copierWrong,
                       std::size_t copier, std::size_t source, int shared)
{
    std::array<double, questionCount> chances{};
    int events = 0;
    for (std::size_t q = 0; q < questionCount; ++q) {
        const int a = answers.wrong[source][q];
        if (a < 0)
            continue;
        chances[static_cast<std::size_t>(events++)] = copierWrong[q] * shareOf(answers, q, a, copier, source);
    }
    return chanceOfAtLeast(chances, events, shared);
}

// The identical wrong answers of two students, a bit per question.
AnswerMask sharedWrong(const SheetAnswers& answers, std::size_t i, std::size_t j)
{
    const auto& wi = answers.wrong[i];
    const auto& wj = answers.wrong[j];
    AnswerMask shared = 0;
    // Without branches, so that the compiler compares many questions at once.
    for (std::size_t q = 0; q < questionCount; ++q)
        shared |= static_cast<AnswerMask>((wi[q] >= 0) & (wi[q] == wj[q])) << q;
    return shared;
}

// The pairs to review of one group, its members those with enough wrong answers: every
// pair where the group is small, else the pairs that share two wrong answers each given by
// few of the group (no rare answer in common is no sign of copying among so many).
template <typename Compare>
void pairsOfGroup(const SheetAnswers& answers, const std::vector<std::size_t>& members,
                  const Compare& compare)
{
    if (members.size() <= pairAllWithin) {
        for (std::size_t x = 0; x < members.size(); ++x)
            for (std::size_t y = x + 1; y < members.size(); ++y)
                compare(members[x], members[y]);
        return;
    }
    // The group's members by each (question, wrong answer) they gave, in the members' order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    keys.reserve(members.size() * 8);
    for (std::uint32_t m = 0; m < members.size(); ++m)
        for (std::size_t q = 0; q < questionCount; ++q)
            if (const int a = answers.wrong[members[m]][q]; a >= 0)
                keys.emplace_back(static_cast<std::uint64_t>(a) * questionCount + q, m);
    std::sort(keys.begin(), keys.end());
    // Each member's rare answers: the buckets of at most pairRareLeast members it is in.
    std::vector<std::vector<std::uint32_t>> bucketsOf(members.size());
    std::vector<std::pair<std::size_t, std::size_t>> buckets;  // into keys: [begin, end)
    for (std::size_t b = 0; b < keys.size();) {
        std::size_t e = b;
        while (e < keys.size() && keys[e].first == keys[b].first)
            ++e;
        if (e - b >= 2 && e - b <= pairRareLeast) {
            for (std::size_t k = b; k < e; ++k)
                bucketsOf[keys[k].second].push_back(static_cast<std::uint32_t>(buckets.size()));
            buckets.emplace_back(b, e);
        }
        b = e;
    }
    // For each member, the earlier members that share its rare answers, counted by a stamp
    // per member so that nothing is cleared between members.
    std::vector<std::uint32_t> stamp(members.size(), 0), together(members.size(), 0);
    for (std::uint32_t m = 0; m < members.size(); ++m) {
        for (std::uint32_t bucket : bucketsOf[m])
            for (std::size_t k = buckets[bucket].first; k < buckets[bucket].second; ++k) {
                const std::uint32_t other = keys[k].second;
                if (other >= m)
                    break;
                if (stamp[other] != m + 1) {
                    stamp[other] = m + 1;
                    together[other] = 0;
                }
                if (++together[other] == 2)
                    compare(members[other], members[m]);
            }
    }
}

// Gives the result the pairs to review, group by group in the order of the groups' names.
// The limit holds for each group as a whole: a pair is listed when its chance, in either
// direction, is below pairFamilyChance shared among every pair the group could hold.
void findPairs(const std::vector<Source>& sources, const std::vector<Record>& records, const Groups& groups,
               Checked& checked)
{
    const SheetAnswers answers = numberAnswers(records, checked);
    // Only students with enough wrong answers can be one of a pair. The sheet holds one
    // attempt per person, in the persons' order.
    std::vector<std::vector<std::size_t>> inGroup(groups.names.size());
    for (std::size_t s = 0; s < checked.sheet.size(); ++s)
        if (answers.wrongCount[s] >= reviewLeast)
            inGroup[groups.ofPerson[s]].push_back(s);
    std::vector<std::size_t> groupOrder(groups.names.size());
    std::iota(groupOrder.begin(), groupOrder.end(), std::size_t{0});
    std::sort(groupOrder.begin(), groupOrder.end(),
              [&](std::size_t a, std::size_t b) { return groups.names[a] < groups.names[b]; });
    // The chances of a wrong answer hang on the number of wrong answers alone, worked out
    // once for each number met before the groups are compared on threads of their own.
    std::array<std::optional<std::array<double, questionCount>>, questionCount + 1> byCount;
    for (std::size_t s = 0; s < checked.sheet.size(); ++s)
        if (auto& chances = byCount[static_cast<std::size_t>(answers.wrongCount[s])]; !chances)
            chances = wrongChances(answers, s);
    const auto wrongOf = [&](std::size_t s) -> const std::array<double, questionCount>& {
        return *byCount[static_cast<std::size_t>(answers.wrongCount[s])];
    };
    std::vector<std::vector<Problem>> foundIn(groupOrder.size());
    inTurns(groupOrder.size(), threadsFor(checked.sheet.size(), 4096), [&](std::size_t g) {
        const std::vector<std::size_t>& members = inGroup[groupOrder[g]];
        const double pairs =
            static_cast<double>(members.size()) * (static_cast<double>(members.size()) - 1) / 2;
        // Two directions for each pair.
        const double limit = pairFamilyChance / (2 * std::max(pairs, 1.0));
        std::vector<Problem>& found = foundIn[g];
        pairsOfGroup(answers, members, [&](std::size_t i, std::size_t j) {
            const AnswerMask same = sharedWrong(answers, i, j);
            const int shared = std::popcount(same);
            if (shared < reviewLeast)
                return;
            const double p = std::min(chanceOfSharing(answers, wrongOf(i), i, j, shared),
                                      chanceOfSharing(answers, wrongOf(j), j, i, shared));
            if (p > limit)
                return;
            const std::size_t first = std::min(i, j), second = std::max(i, j);
            const Record& ri = records[checked.attempts[checked.sheet[first]].record];
            const Record& rj = records[checked.attempts[checked.sheet[second]].record];
            std::string list;
            for (int q = 0; q < questionCount; ++q)
                if (same >> q & 1U)
                    appendItem(list, ", ", std::to_string(q + 1));
            Problem problem = problemAbout(ProblemKind::ToReview, checked.attempts[checked.sheet[first]].record, ri,
                                    "одинаковых неверных ответов с " + rj.name + " (" + placeOf(sources, rj) +
                                        "): " + std::to_string(shared) + " (задания " + list +
                                        "); такое совпадение у честных учеников бывает " +
                                        rarity(2 * std::max(pairs, 1.0) * p));
            withOther(problem, checked.attempts[checked.sheet[second]].record, rj);
            found.push_back(std::move(problem));
        });
        // In the members' order whichever way they were found.
        std::sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) {
            return std::tie(a.record, a.other) < std::tie(b.record, b.other);
        });
    });
    for (std::vector<Problem>& found : foundIn)
        std::move(found.begin(), found.end(), std::back_inserter(checked.problems));
}

// Gives the sheet a row for each student known only by a record that breaks off.
void listUnfinished(Checked& checked)
{
    // The few keys of records that break off, looked for among the persons: a class's
    // persons are far more, and a set of all their keys would cost more than the rest.
    std::vector<std::pair<std::size_t, std::string>> broken;
    for (std::size_t p = 0; p < checked.problems.size(); ++p) {
        const Problem& problem = checked.problems[p];
        if ((problem.kind == ProblemKind::Incomplete || problem.kind == ProblemKind::Damaged) &&
            !problem.name.empty())
            broken.emplace_back(p, personKey(problem.name, problem.group));
    }
    if (broken.empty())
        return;
    std::unordered_set<std::string_view> wanted, met;
    for (const auto& [p, key] : broken)
        wanted.insert(key);
    for (const Person& person : checked.persons)
        if (wanted.contains(person.key))
            met.insert(person.key);
    for (const auto& [p, key] : broken)
        if (met.insert(key).second)
            checked.unfinished.push_back(p);
}

}  // namespace

Checked check(const std::vector<Source>& sources, const std::vector<Record>& records,
              const std::vector<Problem>& readingProblems, AttemptChoice choice,
              const std::function<void(const Checked&)>& sheetChosen)
{
    Checked checked;
    checked.problems = readingProblems;
    std::vector<Seen> seen = gatherFacts(records);
    const Groups groups = countOnce(sources, records, seen, checked);
    seen = {};
    chooseAttempts(sources, records, choice, checked);
    {
        std::jthread beside;
        if (sheetChosen)
            beside = std::jthread([&] { sheetChosen(checked); });
        findPairs(sources, records, groups, checked);
        listUnfinished(checked);
    }
    return checked;
}

}  // namespace studtest::results
