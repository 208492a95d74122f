#include "ClassResults.h"
#include "SchoolFigures.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <thread>
#include <tuple>
#include <utility>

#include "Ownership.h"
#include "Parallel.h"
#include "Shown.h"
#include "SystemText.h"
#include "Text.h"
#include "content/QuestionBank.h"

namespace studtest::results {

namespace fs = std::filesystem;

namespace {

constexpr ProblemKind allKinds[] = {
    ProblemKind::Unreadable,    ProblemKind::Incomplete, ProblemKind::Damaged,
    ProblemKind::Garbage,       ProblemKind::OtherTest,  ProblemKind::CountMismatch,
    ProblemKind::GradeMismatch, ProblemKind::Copied,     ProblemKind::Repeated,
    ProblemKind::ToReview,      ProblemKind::Changed,    ProblemKind::OrderUnknown,
    ProblemKind::LongText,      ProblemKind::NotOwned,   ProblemKind::NotTheirName,
    ProblemKind::Misplaced,     ProblemKind::NotListed,  ProblemKind::SameName,
};

// Safe on any thread, and without the C library's looking at the zone's file again at each
// call, as std::localtime does: a table of a hundred thousand rows calls it for each.
std::string localTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    if (::localtime_s(&local, &time) != 0)
        return {};
#else
    if (!::localtime_r(&time, &local))
        return {};
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
    return buffer;
}

// An entry as the teacher reads it: "c", "1 3 6", or nothing.
std::string shown(std::string_view entry)
{
    std::string out;
    for (std::size_t pos = 0; pos < entry.size();) {
        const std::size_t end = entry.find(' ', pos);
        appendItem(out, " ", entry.substr(pos, end - pos));
        pos = end == std::string_view::npos ? entry.size() : end + 2;
    }
    return out;
}

std::string keyText(const content::QuestionEntry& entry)
{
    if (entry.Kind == content::QuestionKind::SingleChoice)
        return std::string(1, static_cast<char>('a' + entry.Key.option));
    std::string out;
    for (int p = 1; p <= static_cast<int>(entry.Options.size()); ++p)
        if (entry.Key.holdsPosition(p))
            appendItem(out, " ", std::to_string(p));
    return out;
}

const char* attemptWord(AttemptChoice choice)
{
    switch (choice) {
    case AttemptChoice::Last:
        return "последняя";
    case AttemptChoice::Best:
        return "лучшая";
    default:
        return "первая";
    }
}

// A column of a table: its header, and how it writes the cell of an item. Each file is one
// list of these, so that a header cannot drift from its cells, nor one format from another.
template <typename Item> struct Column {
    std::string header;
    std::function<void(TableWriter&, const Item&)> cell;
    ColumnRole role = ColumnRole::Plain;
};

template <typename Item, typename Items>
void writeColumns(TableWriter& t, const std::vector<Column<Item>>& columns, const Items& items)
{
    for (const Column<Item>& column : columns)
        t.header(column.header, column.role);
    t.endRow();
    const auto write = [&columns, &items](TableWriter& into, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i == begin + 64)
                into.expectRows(end - i);
            for (const Column<Item>& column : columns)
                column.cell(into, items[i]);
            into.endRow();
        }
    };
    // A school's rows are written in parts on a few threads, where the format can join them.
    const unsigned threads = threadsFor(items.size(), 16384);
    std::vector<std::unique_ptr<TableWriter>> parts;
    for (unsigned p = 0; p < threads && threads > 1; ++p)
        if (auto part = t.part())
            parts.push_back(std::move(part));
    if (parts.empty()) {
        write(t, 0, items.size());
        return;
    }
    inParts(items.size(), static_cast<unsigned>(parts.size()), [&](std::size_t begin, std::size_t end) {
        const std::size_t part = begin / ((items.size() + parts.size() - 1) / parts.size());
        write(*parts[part], begin, end);
    });
    for (const auto& part : parts)
        t.join(*part);
}

// A row of the grade sheet or the matrix: one person's chosen attempt, or on the sheet a
// record that breaks off (`unfinished`, with no attempt), for a person with no other.
struct SheetRow {
    int row = 0;  // from 1
    const Attempt* attempt = nullptr;
    const Record* record = nullptr;
    const Source* source = nullptr;
    const Problem* unfinished = nullptr;
    const ListedStudent* absent = nullptr;  // a listed student with no record
    std::string name() const
    {
        return record ? record->name : unfinished ? unfinished->name : absent->fullName();
    }
    std::string group() const
    {
        return record ? record->group : unfinished ? unfinished->group : absent->group;
    }
};

// The name and the group of a person's key: the group follows its last line end, and a key
// told apart by its folder's owner or its login has them before the name, ended by '\x1f'.
std::pair<std::string_view, std::string_view> nameAndGroup(std::string_view key)
{
    const std::size_t end = key.rfind('\n');
    const std::size_t owner = key.rfind('\x1f', end);
    const std::size_t from = owner == std::string_view::npos ? 0 : owner + 1;
    return {key.substr(from, end - from), key.substr(end + 1)};
}

// The parts of a person's key, as nameAndGroup gives them.
struct NameAndGroup {
    std::string_view name, group;
};

// The places of `keys` in the order personKey(group, name) would give them, equal keys in
// their order: the group's part, a line end, the name's part, compared as one text without
// making it.
std::vector<std::size_t> inSheetOrder(const std::vector<NameAndGroup>& keys)
{
    const auto before = [&](std::size_t x, std::size_t y) {
        const NameAndGroup& a = keys[x];
        const NameAndGroup& b = keys[y];
        const std::size_t same = std::min(a.group.size(), b.group.size());
        if (const int order = a.group.substr(0, same).compare(b.group.substr(0, same)); order != 0)
            return order < 0;
        // Where one group begins the other, the shorter one's line end meets a byte of the
        // longer one, which is never a line end.
        if (a.group.size() != b.group.size()) {
            const auto next = [same](const NameAndGroup& k) {
                return k.group.size() > same ? static_cast<unsigned char>(k.group[same]) : static_cast<unsigned char>('\n');
            };
            return next(a) < next(b);
        }
        return a.name < b.name;
    };
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const unsigned threads = threadsFor(keys.size(), 16384);
    const std::size_t part = (keys.size() + threads - 1) / std::max(1U, threads);
    // Sorted in parts on a few threads that are then merged: equal keys stay in the sheet's
    // order, as one stable sort would keep them.
    inParts(keys.size(), threads, [&](std::size_t begin, std::size_t end) {
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
                         order.begin() + static_cast<std::ptrdiff_t>(end), before);
    });
    for (std::size_t merged = part; merged < keys.size(); merged += part)
        std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(merged),
                           order.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), merged + part)),
                           before);
    return order;
}

// In the sheet's order: by group, then by name.
std::vector<SheetRow> sheetRows(const ClassResults& r, bool withUnfinished)
{
    std::vector<SheetRow> rows;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        const Record& record = r.reading.records[attempt.record];
        rows.push_back({0, &attempt, &record, &r.reading.sources[record.source], nullptr});
    }
    if (withUnfinished)
        for (std::size_t p : r.checked.unfinished) {
            const Problem& problem = r.checked.problems[p];
            rows.push_back({0, nullptr, nullptr,
                            problem.source == noIndex ? nullptr : &r.reading.sources[problem.source],
                            &problem});
        }
    if (withUnfinished && r.classList)
        for (std::size_t a : r.absent)
            rows.push_back({0, nullptr, nullptr, nullptr, nullptr, &r.classList->students[a]});
    std::vector<std::string> made;  // for the records that break off and the absent, who have no person
    made.reserve(rows.size() - r.checked.sheet.size());
    std::vector<NameAndGroup> keys;
    keys.reserve(rows.size());
    for (const SheetRow& row : rows) {
        const std::string& key = row.attempt ? r.checked.persons[row.attempt->person].key
                                             : made.emplace_back(personKey(row.name(), row.group()));
        const auto [name, group] = nameAndGroup(key);
        keys.push_back({name, group});
    }
    const std::vector<std::size_t> order = inSheetOrder(keys);
    std::vector<SheetRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t k : order) {
        sorted.push_back(rows[k]);
        sorted.back().row = static_cast<int>(sorted.size());
    }
    return sorted;
}

void gradeSheet(const ClassResults& r, TableWriter& t)
{
    // Notes on a record: what the checks found about it.
    std::map<std::size_t, std::string> notes;
    for (const Problem& p : r.checked.problems) {
        const auto [own, pair] = markedRecords(p);
        if (own != noIndex)
            appendItem(notes[own], "; ", std::string(kindText(p.kind)) + ": " + p.detail);
        if (pair != noIndex)
            appendItem(notes[pair], "; ",
                       std::string(kindText(p.kind)) + ": в паре с " + studentText(p) + " (" +
                           r.reading.sources[p.source].file + ", строка " + std::to_string(p.line) + ")");
    }
    // Each file's time once, not once a row.
    std::vector<std::string> modified;
    modified.reserve(r.reading.sources.size());
    for (const Source& source : r.reading.sources)
        modified.push_back(localTime(source.modified));
    // A number, or an empty cell on a row with no attempt.
    const auto of = [](auto value) {
        return [value](TableWriter& t, const SheetRow& s) { s.attempt ? t.number(value(s)) : t.empty(); };
    };
    const auto text = [](auto value) {
        return [value](TableWriter& t, const SheetRow& s) { t.text(s.record ? value(s) : std::string()); };
    };
    const std::vector<Column<SheetRow>> columns{
        {"№", [](TableWriter& t, const SheetRow& s) { t.number(s.row); }},
        {"Ученик", [](TableWriter& t, const SheetRow& s) { t.text(s.name()); }, ColumnRole::Name},
        {"Группа", [](TableWriter& t, const SheetRow& s) { t.text(s.group()); }},
        {"Правильных", of([](const SheetRow& s) { return s.attempt->correct; })},
        {"Из", of([](const SheetRow&) { return questionCount; })},
        {"Оценка", of([](const SheetRow& s) { return s.attempt->grade; })},
        {"Попытка", of([](const SheetRow& s) { return s.attempt->number; })},
        {"Попыток", of([&](const SheetRow& s) {
             return static_cast<long long>(r.checked.persons[s.attempt->person].attempts.size());
         })},
        {"Начата", text([](const SheetRow& s) { return startedText(*s.record); })},
        {"Длительность", text([](const SheetRow& s) { return durationText(*s.record); })},
        {"Компьютер", text([](const SheetRow& s) {
             return s.record->written ? s.record->written->computer : std::string();
         })},
        {"Папка", [](TableWriter& t, const SheetRow& s) { t.text(s.source ? s.source->folder : ""); }},
        {"Файл", [](TableWriter& t, const SheetRow& s) { t.text(s.source ? s.source->file : ""); }},
        {"Запись", of([](const SheetRow& s) { return s.record->number; })},
        {"Строка",
         [](TableWriter& t, const SheetRow& s) {
             s.absent ? t.empty()
                      : t.number(static_cast<long long>(s.record ? s.record->line : s.unfinished->line));
         }},
        {"Изменён",
         [&](TableWriter& t, const SheetRow& s) {
             t.text(s.source ? modified[static_cast<std::size_t>(s.source - r.reading.sources.data())] : "");
         }},
        {"Замечания",
         [&](TableWriter& t, const SheetRow& s) {
             if (s.absent) {
                 t.text(absentText);
                 return;
             }
             if (!s.attempt) {
                 t.text(std::string(kindText(s.unfinished->kind)) + ": " + s.unfinished->detail);
                 return;
             }
             const auto note = notes.find(s.attempt->record);
             t.text(note == notes.end() ? "" : note->second);
         },
         ColumnRole::Notes},
    };
    writeColumns(t, columns, sheetRows(r, true));
}

void matrix(const ClassResults& r, TableWriter& t)
{
    std::vector<Column<SheetRow>> columns{
        {"Ученик", [](TableWriter& t, const SheetRow& s) { t.text(s.record->name); }, ColumnRole::Name},
        {"Группа", [](TableWriter& t, const SheetRow& s) { t.text(s.record->group); }},
        {"Попытка", [](TableWriter& t, const SheetRow& s) { t.number(s.attempt->number); }},
        {"Правильных", [](TableWriter& t, const SheetRow& s) { t.number(s.attempt->correct); }},
    };
    // The checks' own marks of the right answers, taken once per record.
    for (int q = 1; q <= questionCount; ++q)
        columns.push_back({std::to_string(q), [q](TableWriter& t, const SheetRow& s) {
                               t.number((s.attempt->right >> (q - 1)) & 1U ? 1 : 0);
                           }});
    for (int q = 1; q <= questionCount; ++q)
        columns.push_back({"Ответ " + std::to_string(q), [q](TableWriter& t, const SheetRow& s) {
                               const std::string_view entry = s.record->answers[static_cast<std::size_t>(q - 1)];
                               // A letter is shown as it is written; only a list of statements changes.
                               if (entry.find(' ') == std::string_view::npos) {
                                   t.text(entry);
                                   return;
                               }
                               t.text(shown(entry));
                           }});
    writeColumns(t, columns, sheetRows(r, false));
    // Under the students, apart so that a spreadsheet's filter and sorting leave them out: the
    // key and each question's share answered right on the sheet.
    t.endRow();
    enum Line { Key, Right };
    std::vector<Column<Line>> lines{
        {"Ученик", [](TableWriter& t, const Line& l) { t.text(l == Key ? "Ключ" : "% правильных"); }, ColumnRole::Name},
        {"Группа", [](TableWriter& t, const Line&) { t.empty(); }},
        {"Попытка", [](TableWriter& t, const Line&) { t.empty(); }},
        {"Правильных", [](TableWriter& t, const Line&) { t.empty(); }},
    };
    const std::vector<QuestionStatistics>& stats = r.statistics.questions;
    for (int q = 1; q <= questionCount; ++q)
        lines.push_back({std::to_string(q), [&stats, q](TableWriter& t, const Line& l) {
                             if (l == Right && !stats.empty())
                                 t.number(100 * stats[static_cast<std::size_t>(q - 1)].facility, rightShareDecimals);
                             else
                                 t.empty();
                         }});
    for (int q = 1; q <= questionCount; ++q)
        lines.push_back({"Ответ " + std::to_string(q), [q](TableWriter& t, const Line& l) {
                             if (l == Key)
                                 t.text(keyText(*content::QuestionBank::lookup(q)));
                             else
                                 t.empty();
                         }});
    writeColumns(t, lines, std::vector<Line>{Key, Right});
}

std::string flagsText(const QuestionStatistics& q)
{
    std::string flags;
    const auto flag = [&flags](bool on, const char* text) {
        if (on)
            appendItem(flags, "; ", text);
    };
    flag(q.tooHard, "слишком трудное (доля правильных меньше 0,2)");
    flag(q.tooEasy, "слишком лёгкое (доля правильных больше 0,9)");
    flag(q.weak, "плохо различает (D меньше 0,2, эффективность меньше 50%)");
    if (q.checkKey)
        appendItem(flags, "; ", "проверьте ключ: " + checkKeyReason(q));
    flag(q.distractor, "в верхней группе неверный ответ выбирают чаще ключа");
    return flags;
}

void questions(const ClassResults& r, TableWriter& t)
{
    using Q = QuestionStatistics;
    std::vector<Column<Q>> columns{
        {"Задание", [](TableWriter& t, const Q& q) { t.number(q.number); }, ColumnRole::Name},
        {"Тип", [](TableWriter& t, const Q& q) { t.text(q.multiple ? "несколько ответов" : "один ответ"); }},
        {"Ключ",
         [](TableWriter& t, const Q& q) { t.text(keyText(*content::QuestionBank::lookup(q.number))); }},
        {"Доля правильных", [](TableWriter& t, const Q& q) { t.number(q.facility, 2); }},
        {"D", [](TableWriter& t, const Q& q) { t.number(q.discrimination, 2); }},
        {"Индекс дискриминации (r · 100)",
         [](TableWriter& t, const Q& q) { t.number(q.discriminationIndex(), 2); }},
        {"Эффективность дискриминации, %",
         [](TableWriter& t, const Q& q) { t.number(100 * q.discriminativeEfficiency, 2); }},
        {"Эффективный вес, %", [](TableWriter& t, const Q& q) { t.number(100 * q.effectiveWeight, 2); }},
        {"Случайное угадывание, %",
         [](TableWriter& t, const Q& q) { t.number(100 * q.randomGuessScore, 2); }},
    };
    // The counts of each option and of no answer: overall, in the top group, in the bottom one.
    constexpr std::string_view choiceNames[] = {"a", "b", "c", "d", "Нет ответа"};
    static_assert(std::size(choiceNames) == std::tuple_size_v<ChoiceCounts>);
    const std::pair<ChoiceCounts Q::*, std::string_view> groups[] = {
        {&Q::choices, ""}, {&Q::topChoices, " верх"}, {&Q::bottomChoices, " низ"}};
    for (const auto& [counts, suffix] : groups)
        for (std::size_t c = 0; c < std::size(choiceNames); ++c)
            columns.push_back(
                {std::string(choiceNames[c]) + std::string(suffix), [counts, c](TableWriter& t, const Q& q) {
                     q.multiple ? t.empty() : t.number((q.*counts)[c]);
                 }});
    columns.push_back({"Утверждения отмечены", [](TableWriter& t, const Q& q) {
                           std::string statements;
                           for (std::size_t p = 0; p < q.checkedCounts.size(); ++p)
                               statements += (p ? "; " : "") + std::to_string(p + 1) +
                                             (q.inKey[p] ? " (ключ)" : "") + ": " +
                                             std::to_string(q.checkedCounts[p]);
                           t.text(statements);
                       }});
    columns.push_back({"Частые неверные наборы", [](TableWriter& t, const Q& q) {
                           std::string sets;
                           for (const auto& [set, count] : q.commonWrongSets)
                               appendItem(sets, "; ",
                                          (set.empty() ? std::string("нет ответа") : shown(set)) + ": " +
                                              std::to_string(count));
                           t.text(sets);
                       }});
    columns.push_back(
        {"Замечания", [](TableWriter& t, const Q& q) { t.text(flagsText(q)); }, ColumnRole::Notes});
    writeColumns(t, columns, r.statistics.questions);
}

void testFigures(const ClassResults& r, TableWriter& t)
{
    const TestStatistics& s = r.statistics.test;
    struct Figure {
        const char* name;
        double value;
        int decimals;
    };
    const std::vector<Column<Figure>> figureColumns{
        {"Показатель", [](TableWriter& t, const Figure& f) { t.text(f.name); }, ColumnRole::Name},
        {"Значение", [](TableWriter& t, const Figure& f) { t.number(f.value, f.decimals); }},
    };
    const std::vector<Figure> figures{
        {"Учеников", static_cast<double>(s.students), 0},
        {"Среднее", s.mean, 2},
        {"Медиана", s.median, 1},
        {"Стандартное отклонение", s.standardDeviation, 2},
        {"KR-20", s.kr20, 3},
        {"Коэффициент ошибки, %", 100 * s.errorRatio, 2},
        {"Стандартная ошибка измерения", s.standardError, 2},
    };
    const std::vector<Column<int>> countColumns{
        {"Правильных", [](TableWriter& t, const int& count) { t.number(count); }},
        {"Учеников", [&s](TableWriter& t,
                          const int& count) { t.number(s.distribution[static_cast<std::size_t>(count)]); }},
        {"Оценка", [](TableWriter& t, const int& count) { t.number(report::format::gradeFor(count)); }},
    };
    std::vector<int> counts(questionCount + 1);
    std::iota(counts.begin(), counts.end(), 0);
    writeColumns(t, figureColumns, figures);
    t.endRow();
    writeColumns(t, countColumns, counts);
    t.endRow();
    // The school's figures, each group's and then the class's.
    struct Line {
        std::string who;
        SchoolFigures f;
    };
    std::vector<Line> lines;
    for (const auto& [g, f] : schoolFiguresByGroup(r))
        lines.push_back({g.empty() ? std::string("без группы") : g, f});
    lines.push_back({"весь класс", schoolFigures(r)});
    const auto grade = [](int g) {
        return Column<Line>{"«" + std::to_string(g) + "»", [g](TableWriter& t, const Line& l) {
                                t.number(static_cast<long long>(l.f.grades[static_cast<std::size_t>(g)]));
                            }};
    };
    const std::vector<Column<Line>> schoolColumns{
        {"Группа", [](TableWriter& t, const Line& l) { t.text(l.who); }, ColumnRole::Name},
        {"Писали", [](TableWriter& t, const Line& l) { t.number(static_cast<long long>(l.f.wrote)); }},
        {"Из",
         [](TableWriter& t, const Line& l) {
             if (l.f.listed)
                 t.number(static_cast<long long>(*l.f.listed));
             else
                 t.empty();
         }},
        {"С оценкой", [](TableWriter& t, const Line& l) { t.number(static_cast<long long>(l.f.graded())); }},
        grade(5),
        grade(4),
        grade(3),
        grade(2),
        {"Средний балл", [](TableWriter& t, const Line& l) { t.number(l.f.meanGrade(), meanGradeDecimals); }},
        {"Успеваемость, %",
         [](TableWriter& t, const Line& l) { t.number(100 * l.f.passShare(), shareDecimals); }},
        {"Качество, %", [](TableWriter& t, const Line& l) { t.number(100 * l.f.qualityShare(), shareDecimals); }},
    };
    writeColumns(t, schoolColumns, lines);
}

void problemList(const ClassResults& r, TableWriter& t)
{
    // A place: folder, file, line and record number, each left empty where it does not apply.
    struct Place {
        std::size_t source = noIndex;
        std::uint64_t line = 0;
        std::size_t record = noIndex;
    };
    // A copy or a pair to review shows its second record beside the first.
    const auto first = [](const Problem& p) { return Place{p.source, p.line, p.record}; };
    const auto second = [&r](const Problem& p) {
        if (p.other == noIndex)
            return Place{};
        const Record& other = r.reading.records[p.other];
        return Place{other.source, other.line, p.other};
    };
    using PlaceOf = std::function<Place(const Problem&)>;
    std::vector<Column<Problem>> columns{
        {"Вид", [](TableWriter& t, const Problem& p) { t.text(kindText(p.kind)); }},
        {"Ученик", [](TableWriter& t, const Problem& p) { t.text(studentText(p)); }, ColumnRole::Name},
    };
    const auto addPlace = [&](const PlaceOf& placeOf, std::string_view folder, std::string_view file,
                              std::string_view line, std::string_view record) {
        columns.push_back({std::string(folder), [&r, placeOf](TableWriter& t, const Problem& p) {
                               const Place place = placeOf(p);
                               place.source != noIndex ? t.text(r.reading.sources[place.source].folder)
                                                       : t.empty();
                           }});
        columns.push_back({std::string(file), [&r, placeOf](TableWriter& t, const Problem& p) {
                               const Place place = placeOf(p);
                               place.source != noIndex ? t.text(r.reading.sources[place.source].file)
                                                       : t.empty();
                           }});
        columns.push_back({std::string(line), [placeOf](TableWriter& t, const Problem& p) {
                               const Place place = placeOf(p);
                               place.line ? t.number(static_cast<long long>(place.line)) : t.empty();
                           }});
        columns.push_back({std::string(record), [&r, placeOf](TableWriter& t, const Problem& p) {
                               const Place place = placeOf(p);
                               place.record != noIndex ? t.number(r.reading.records[place.record].number)
                                                       : t.empty();
                           }});
    };
    addPlace(first, "Папка", "Файл", "Строка", "Запись");
    columns.push_back({"Описание", [](TableWriter& t, const Problem& p) { t.text(p.detail); }});
    columns.push_back(
        {"Второй ученик", [](TableWriter& t, const Problem& p) { t.text(otherStudentText(p)); }});
    addPlace(second, "Вторая папка", "Второй файл", "Вторая строка", "Вторая запись");
    writeColumns(t, columns, r.checked.problems);
}

// One file, written beside its place and renamed into it; why it failed, or nothing.
std::string writeCsvFile(const std::string& name, const std::vector<std::string>& pieces, const fs::path& folder)
{
    std::error_code error;
    std::string failures;
    {
        const fs::path path = folder / name;
        const fs::path temporary = folder / ("." + name + ".tmp");
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            for (const std::string& piece : pieces)
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            out.close();
        }
        if (!out) {
            const int why = errno;
            fs::remove(temporary, error);
            return path.string() + ": файл не записать: " + reasonText(why);
        }
        fs::rename(temporary, path, error);
        if (error) {
            appendItem(failures, "\n", path.string() + ": файл не записать: " + reasonText(error));
            fs::remove(temporary, error);
        }
    }
    return failures;
}


// Each table's file, title and columns, in the order of Table.
struct TableKind {
    Table table;
    std::string_view file, title;
    void (*write)(const ClassResults&, TableWriter&);
};
constexpr TableKind tableKinds[] = {
    {Table::Grades, "grades", "Ведомость", gradeSheet},      {Table::Matrix, "matrix", "Ответы", matrix},
    {Table::Questions, "questions", "Задания", questions},   {Table::Test, "test", "Тест", testFigures},
    {Table::Problems, "problems", "Замечания", problemList},
};
static_assert(std::size(tableKinds) == std::size(allTables));
static_assert(tableKinds[static_cast<std::size_t>(Table::Problems)].table == Table::Problems);

// Names each record with a text longer than a spreadsheet's cell holds, which the workbook cuts:
// nothing limits what a student types, nor what an index names the computer.
void flagLongTexts(ClassResults& r)
{
    const auto tooLong = [](std::string_view text) {
        // A control grows four times when written out; most texts are far too short anyway.
        return text.size() * 4 > cellLimit && characterCount(shownText(text)) > cellLimit;
    };
    for (std::size_t i = 0; i < r.reading.records.size(); ++i) {
        const Record& record = r.reading.records[i];
        // A record's own texts are no longer than its bytes.
        if (record.length * 4 <= cellLimit && (!record.written || !tooLong(record.written->computer)))
            continue;
        std::string fields;
        const auto field = [&](std::string_view text, const char* what) {
            if (tooLong(text))
                appendItem(fields, ", ",
                           std::string(what) + " (" + std::to_string(characterCount(shownText(text))) +
                               " знаков)");
        };
        field(record.caption, "название теста");
        field(record.name, "имя");
        field(record.group, "группа");
        for (std::size_t q = 0; q < Answers::count; ++q)
            field(record.answers[q], ("ответ " + std::to_string(q + 1)).c_str());
        if (record.written)
            field(record.written->computer, "компьютер");
        if (fields.empty())
            continue;
        r.checked.problems.push_back(problemAbout(ProblemKind::LongText, i, record,
                                                  "длиннее " + std::to_string(cellLimit) + " знаков: " + fields +
                                                      "; в книге Excel такая ячейка обрезана с пометкой"));
    }
}

}  // namespace

ClassResults evaluate(Reading reading, AttemptChoice choice, std::optional<ClassList> list)
{
    ClassResults results;
    results.reading = std::move(reading);
    results.choice = choice;
    results.classList = std::move(list);
    std::vector<Problem> tied = tieRecords(results.reading.sources, results.reading.records,
                                           results.classList ? &*results.classList : nullptr);
    std::move(tied.begin(), tied.end(), std::back_inserter(results.reading.problems));
    // The statistics hang on the sheet alone: made while the checks look for pairs.
    const auto statistics = [&results](const Checked& checked) {
        std::vector<const Record*> sheet;
        std::vector<AnswerMask> right;
        sheet.reserve(checked.sheet.size());
        right.reserve(checked.sheet.size());
        for (std::size_t a : checked.sheet) {
            sheet.push_back(&results.reading.records[checked.attempts[a].record]);
            right.push_back(checked.attempts[a].right);
        }
        // Students of equal counts at the edge of the top and bottom groups are taken in the
        // grade sheet's order, by group and then name, whatever the folders' names; the keys
        // let go before the tallies are made.
        const std::vector<std::size_t> bySheet = [&] {
            std::vector<NameAndGroup> keys;
            keys.reserve(checked.sheet.size());
            for (std::size_t a : checked.sheet) {
                // From the person's key without reading the texts again.
                const auto [name, group] = nameAndGroup(checked.persons[checked.attempts[a].person].key);
                keys.push_back({name, group});
            }
            return inSheetOrder(keys);
        }();
        results.statistics = statisticsOf(sheet, right, bySheet);
    };
    results.checked = check(results.reading.sources, results.reading.records, results.reading.problems,
                            choice, statistics);
    finishTies(results);
    flagLongTexts(results);
    return results;
}

std::string_view kindText(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::Unreadable:
        return "не прочитано";
    case ProblemKind::Incomplete:
        return "неполная запись";
    case ProblemKind::Damaged:
        return "повреждённая запись";
    case ProblemKind::Garbage:
        return "посторонние строки";
    case ProblemKind::OtherTest:
        return "другой тест";
    case ProblemKind::CountMismatch:
        return "счёт не сходится";
    case ProblemKind::GradeMismatch:
        return "оценка не по счёту";
    case ProblemKind::Copied:
        return "копия";
    case ProblemKind::Repeated:
        return "повторная попытка";
    case ProblemKind::ToReview:
        return "проверить пару";
    case ProblemKind::Changed:
        return "изменена после записи";
    case ProblemKind::OrderUnknown:
        return "порядок попыток неизвестен";
    case ProblemKind::LongText:
        return "слишком длинный текст";
    case ProblemKind::NotOwned:
        return "чужая папка";
    case ProblemKind::NotTheirName:
        return "не то имя";
    case ProblemKind::Misplaced:
        return "не в своей папке";
    case ProblemKind::NotListed:
        return "нет в списке класса";
    case ProblemKind::SameName:
        return "одно имя у двух владельцев";
    }
    return "";
}

std::array<std::size_t, 2> markedRecords(const Problem& p)
{
    // A record tied to no student is on no row.
    const bool counted = p.kind != ProblemKind::NotOwned && p.kind != ProblemKind::NotTheirName &&
                         p.kind != ProblemKind::Misplaced && p.kind != ProblemKind::NotListed;
    if (p.record == noIndex || !counted || p.kind == ProblemKind::Repeated ||
        p.kind == ProblemKind::OtherTest)
        return {noIndex, noIndex};
    if (p.kind == ProblemKind::Copied)
        return {p.other, noIndex};
    return {p.record, p.kind == ProblemKind::ToReview ? p.other : noIndex};
}

std::string startedText(const Record& record)
{
    if (!record.written)
        return {};
    const std::string time = localTime(record.written->started.value_or(record.written->written));
    // Minutes are enough on the sheet.
    return time.size() > 3 ? time.substr(0, time.size() - 3) : time;
}

std::string durationText(const Record& record)
{
    if (!record.written || !record.written->started || *record.written->started > record.written->written)
        return {};
    const std::int64_t seconds = record.written->written - *record.written->started;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string studentText(const Problem& problem)
{
    if (problem.name.empty() && problem.group.empty())
        return {};
    return problem.name + ", " + (problem.group.empty() ? std::string("группа не указана") : problem.group);
}

std::string otherStudentText(const Problem& problem)
{
    Problem other;
    other.name = problem.otherName;
    other.group = problem.otherGroup;
    return studentText(other);
}

std::string entryText(std::string_view entry)
{
    return shown(entry);
}

std::string keyText(int q)
{
    return keyText(*content::QuestionBank::lookup(q));
}

std::string_view tableName(Table table)
{
    return tableKinds[static_cast<std::size_t>(table)].file;
}

std::string_view tableTitle(Table table)
{
    return tableKinds[static_cast<std::size_t>(table)].title;
}

void writeTable(const ClassResults& results, Table table, TableWriter& writer)
{
    tableKinds[static_cast<std::size_t>(table)].write(results, writer);
}

std::vector<CsvFile> csvFiles(const ClassResults& results, CsvEncoding encoding)
{
    // Each table on a thread of its own: the sheet and the answers of a school take the time.
    std::vector<CsvFile> files(std::size(allTables));
    {
        std::vector<std::jthread> writers;
        for (std::size_t k = 0; k < files.size(); ++k)
            writers.emplace_back([&results, &files, encoding, k] {
                const Table table = allTables[k];
                CsvTable csv;
                writeTable(results, table, csv);
                files[k] = {std::string(tableName(table)) + ".csv", csv.bytes(encoding)};
            });
    }
    return files;
}

std::optional<std::string> writeCsvFiles(const ClassResults& results, CsvEncoding encoding,
                                         const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return folder.string() + ": папку не создать: " + reasonText(error);
    // Each table made and written on a thread of its own, as soon as it is made.
    std::vector<std::string> failed(std::size(allTables));
    {
        std::vector<std::jthread> writers;
        for (std::size_t k = 0; k < failed.size(); ++k)
            writers.emplace_back([&, k] {
                const Table table = allTables[k];
                CsvTable csv;
                writeTable(results, table, csv);
                failed[k] = writeCsvFile(std::string(tableName(table)) + ".csv", csv.takePieces(encoding), folder);
            });
    }
    std::string failures;
    for (const std::string& failure : failed)
        if (!failure.empty())
            appendItem(failures, "\n", failure);
    if (failures.empty())
        return std::nullopt;
    return failures;
}

std::optional<std::string> writeCsvFiles(const std::vector<CsvFile>& files, const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return folder.string() + ": папку не создать: " + reasonText(error);
    // Each file on its own (on a thread of its own), written beside its place and renamed
    // into it, so that a spreadsheet holding the old one never sees half of the new, and one
    // failure stops none of the others.
    std::vector<std::string> failed(files.size());
    {
        std::vector<std::jthread> writers;
        for (std::size_t k = 0; k < files.size(); ++k)
            writers.emplace_back([&, k] { failed[k] = writeCsvFile(files[k].name, {files[k].bytes}, folder); });
    }
    std::string failures;
    for (const std::string& failure : failed)
        if (!failure.empty())
            appendItem(failures, "\n", failure);
    if (failures.empty())
        return std::nullopt;
    return failures;
}

std::string studentsText(const ClassResults& r)
{
    if (r.classList) {
        const std::size_t listed = r.classList->students.size();
        return "писали " + std::to_string(listed - r.absent.size()) + " из " + std::to_string(listed);
    }
    return "учеников: " + std::to_string(r.checked.persons.size() + r.checked.unfinished.size());
}

std::string summaryText(const ClassResults& r)
{
    const Checked& c = r.checked;
    std::size_t ours = 0;
    for (const Attempt& a : c.attempts)
        ours += 1 + a.copies.size();
    std::string text =
        "Файлов отчётов: " + std::to_string(r.reading.sources.size()) +
        ", записей: " + std::to_string(r.reading.records.size()) + " (этого теста: " + std::to_string(ours) +
        ", попыток без копий: " + std::to_string(c.attempts.size()) + ", " + studentsText(r) + ")\n";
    std::map<ProblemKind, int> counts;
    for (const Problem& p : c.problems)
        ++counts[p.kind];
    text += "Замечаний: " + std::to_string(c.problems.size());
    std::string list;
    for (ProblemKind kind : allKinds)
        if (counts[kind] > 0)
            appendItem(list, ", ", std::string(kindText(kind)) + " — " + std::to_string(counts[kind]));
    text += list.empty() ? "\n" : " (" + list + ")\n";
    text += std::string("Оценки (попытка: ") + attemptWord(r.choice) + "): " +
            schoolFiguresText(schoolFigures(r)) + "\n";
    // Each group's own, where there are several.
    const std::map<std::string, SchoolFigures> groups = schoolFiguresByGroup(r);
    if (groups.size() > 1)
        for (const auto& [g, f] : groups)
            text += "  " + (g.empty() ? std::string("без группы") : "группа " + shownText(g)) + ": " +
                    schoolFiguresText(f) + "\n";
    return text;
}

}  // namespace studtest::results
