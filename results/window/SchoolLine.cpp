#include "SchoolLine.h"

#include <QStringList>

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
    if (groups.size() > 1)
        for (const std::string& g : groups)
            lines << groupTitle(qtText(g)) + QStringLiteral(": ") + qtText(schoolFiguresText(schoolFigures(r, g)));
    lines << QStringLiteral("Всего: ") + schoolLine(r, std::nullopt);
    return lines.join('\n');
}

}  // namespace studtest::results::window
