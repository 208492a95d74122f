// The school's figures as the window and the printed sheet show them, for the group shown
// (as the tables name it) or the whole class.
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string>

#include "results/ClassResults.h"

namespace studtest::results::window {

// The group's name as its records give it, for one the tables show (with its controls written
// out); nothing where no row has it.
std::optional<std::string> groupOf(const ClassResults& results, const QString& shown);
// "писали 28 из 30; «5» — 6, …; средний балл 3,64; успеваемость 85,7%; качество 57,1%".
QString schoolLine(const ClassResults& results, const std::optional<QString>& group);
// For the sheet: the group's line, or with every group shown a line per group and the class's.
// More than chartGroups groups (a school's) show only the class's line with every group shown.
QString schoolLines(const ClassResults& results, const std::optional<QString>& group);
// What schoolLines gives with every group shown, and for each group, in one pass over the class.
struct SchoolLineTexts {
    QString all;
    std::map<QString, QString> groups;  // as schoolLines gives a group's
    std::map<QString, QString> lines;   // as schoolLine gives a group's
};
SchoolLineTexts allSchoolLines(const ClassResults& results);

}  // namespace studtest::results::window
