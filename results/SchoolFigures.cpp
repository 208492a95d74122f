/*
 * Counts grades from the checked sheet, for the whole class or group by group, and turns the
 * counts into a mean, shares and one line of Russian text. Attempts on the sheet give both a grade
 * and a student who wrote; unfinished records give only the latter. Where there is a class list,
 * the number who wrote is then replaced by listed minus absent, while the grade counts stay as the
 * sheet gave them. The single-group and all-groups functions follow the same rules, so a change to
 * one belongs in the other.
 */
#include "SchoolFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace studtest::results {

namespace {

double share(int part, int whole)
{
    // The cast comes before the division, which would otherwise drop the fraction: 24 of 28 gives
    // 0.857, not 0.
    return whole ? static_cast<double>(part) / whole : std::numeric_limits<double>::quiet_NaN();
}

// With a decimal comma, as the rest of the teacher's texts.
std::string decimal(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

}  // namespace

double SchoolFigures::meanGrade() const
{
    int sum = 0;
    // With 4, 8, 10 and 6 students at grades 2 to 5, the sum is 8 + 24 + 40 + 30 = 102, and 102 /
    // 28 shows as 3,64.
    for (int g = 2; g <= 5; ++g)
        sum += g * grades[static_cast<std::size_t>(g)];
    return share(sum, graded());
}

double SchoolFigures::passShare() const
{
    return share(grades[3] + grades[4] + grades[5], graded());
}

double SchoolFigures::qualityShare() const
{
    return share(grades[4] + grades[5], graded());
}

SchoolFigures schoolFigures(const ClassResults& r, const std::optional<std::string>& group)
{
    // No group takes in everyone; an empty string matches only rows whose group is empty.
    const auto inGroup = [&](const std::string& g) { return !group || g == *group; };
    SchoolFigures f;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        if (inGroup(r.reading.records[attempt.record].group)) {
            ++f.wrote;
            // The clamp keeps the index within the counted grades: a 0 would count as a 2, a 6 as
            // a 5.
            ++f.grades[static_cast<std::size_t>(std::clamp(attempt.grade, 2, 5))];
        }
    }
    for (std::size_t p : r.checked.unfinished)
        if (inGroup(r.checked.problems[p].group))
            ++f.wrote;
    if (r.classList) {
        // As the list counts them: a record tied to no listed student counts for nobody.
        int listed = 0, absent = 0;
        for (const ListedStudent& s : r.classList->students)
            listed += inGroup(s.group);
        for (std::size_t s : r.absent)
            absent += inGroup(r.classList->students[s].group);
        f.listed = listed;
        f.wrote = listed - absent;
    }
    return f;
}

std::map<std::string, SchoolFigures> schoolFiguresByGroup(const ClassResults& r)
{
    std::map<std::string, SchoolFigures> figures;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        SchoolFigures& f = figures[r.reading.records[attempt.record].group];
        ++f.wrote;
        ++f.grades[static_cast<std::size_t>(std::clamp(attempt.grade, 2, 5))];
    }
    for (std::size_t p : r.checked.unfinished)
        ++figures[r.checked.problems[p].group].wrote;
    if (r.classList) {
        // As schoolFigures counts them: of the list's students, those with no record did not write.
        std::map<std::string, int> listed, absent;
        for (const ListedStudent& s : r.classList->students)
            ++listed[s.group];
        for (std::size_t s : r.absent)
            ++absent[r.classList->students[s].group];
        // Indexing alone adds a zeroed entry, so a group whose listed students are all absent
        // still appears.
        for (const auto& [group, count] : absent)
            figures[group];
        for (auto& [group, f] : figures) {
            const auto inList = listed.find(group);
            const auto away = absent.find(group);
            // A group met only in records gets 0 listed and so 0 who wrote, though its grades
            // remain.
            f.listed = inList == listed.end() ? 0 : inList->second;
            f.wrote = *f.listed - (away == absent.end() ? 0 : away->second);
        }
    }
    return figures;
}

std::vector<std::string> sheetGroups(const ClassResults& r)
{
    // The set drops repeats and sorts by string order, giving the same groups as the keys of
    // schoolFiguresByGroup.
    std::set<std::string> groups;
    for (std::size_t a : r.checked.sheet)
        groups.insert(r.reading.records[r.checked.attempts[a].record].group);
    for (std::size_t p : r.checked.unfinished)
        groups.insert(r.checked.problems[p].group);
    if (r.classList)
        for (std::size_t s : r.absent)
            groups.insert(r.classList->students[s].group);
    return {groups.begin(), groups.end()};
}

std::string schoolFiguresText(const SchoolFigures& f)
{
    std::string text = "писали " + std::to_string(f.wrote);
    if (f.listed)
        text += " из " + std::to_string(*f.listed);
    if (f.graded() != f.wrote)
        text += " (оценки у " + std::to_string(f.graded()) + ")";
    text += "; «5» — " + std::to_string(f.grades[5]) + ", «4» — " + std::to_string(f.grades[4]) + ", «3» — " +
            std::to_string(f.grades[3]) + ", «2» — " + std::to_string(f.grades[2]);
    // Stops before the mean and shares, which are NaN with nobody graded.
    if (f.graded() == 0)
        return text;
    text += "; средний балл " + decimal(f.meanGrade(), meanGradeDecimals) + "; успеваемость " +
            decimal(100 * f.passShare(), shareDecimals) + "%; качество " +
            decimal(100 * f.qualityShare(), shareDecimals) + "%";
    return text;
}

}  // namespace studtest::results
