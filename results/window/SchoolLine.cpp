/*
 * Puts the figures counted for a class into lines of text, for one group or for the whole class.
 * schoolLine gives the bare figures, schoolLines sets a title before them, and allSchoolLines
 * makes the same texts for the groups in one go. Callers name a group by its shown text, so
 * groupOf first turns that back into the raw name by which the figures are counted.
 */
#include "SchoolLine.h"

#include <QStringList>

#include "Charts.h"
#include "Tables.h"
#include "results/SchoolFigures.h"

namespace studtest::results::window {

namespace {

QString groupTitle(const QString& group)
{
    return group.isEmpty() ? QStringLiteral("Без группы") : QStringLiteral("Группа ") + group;
}

}  // namespace

std::optional<std::string> groupOf(const ClassResults& r, const QString& shown)
{
    for (const std::string& g : sheetGroups(r))
        if (qtText(g) == shown)
            return g;
    return std::nullopt;
}

QString schoolLine(const ClassResults& r, const std::optional<QString>& group)
{
    if (!group)
        return qtText(schoolFiguresText(schoolFigures(r)));
    const std::optional<std::string> own = groupOf(r, *group);
    // A group no row has (gone with a new reading) has nobody.
    return qtText(schoolFiguresText(own ? schoolFigures(r, own) : SchoolFigures{}));
}

QString schoolLines(const ClassResults& r, const std::optional<QString>& group)
{
    if (group)
        return groupTitle(*group) + QStringLiteral(": ") + schoolLine(r, group);
    const std::vector<std::string> groups = sheetGroups(r);
    QStringList lines;
    // A single group would only repeat the total, so its own line is left out: two groups give
    // three lines, one group gives one. allSchoolLines applies the same two limits, and they must
    // change together or its text will differ from this one.
    if (groups.size() > 1 && groups.size() <= static_cast<std::size_t>(chartGroups))
        for (const std::string& g : groups)
            lines << groupTitle(qtText(g)) + QStringLiteral(": ") + qtText(schoolFiguresText(schoolFigures(r, g)));
    lines << QStringLiteral("Всего: ") + schoolLine(r, std::nullopt);
    return lines.join('\n');
}

SchoolLineTexts allSchoolLines(const ClassResults& r)
{
    SchoolLineTexts texts;
    QStringList lines;
    const std::map<std::string, SchoolFigures> figures = schoolFiguresByGroup(r);
    for (const auto& [group, f] : figures) {
        const QString line = groupTitle(qtText(group)) + QStringLiteral(": ") + qtText(schoolFiguresText(f));
        texts.groups[qtText(group)] = line;
        texts.lines[qtText(group)] = qtText(schoolFiguresText(f));
        if (figures.size() > 1 && figures.size() <= static_cast<std::size_t>(chartGroups))
            lines << line;
    }
    lines << QStringLiteral("Всего: ") + schoolLine(r, std::nullopt);
    texts.all = lines.join('\n');
    return texts;
}

}  // namespace studtest::results::window
