// The figures a school reports for a class and for each group: how many wrote, the grades'
// counts, the mean grade, успеваемость (the share of grades 3 to 5) and качество (the share of
// 4 and 5). No I/O.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ClassResults.h"

namespace studtest::results {

struct SchoolFigures {
    int wrote = 0;               // students with a record of this test, graded or not
    std::optional<int> listed;   // with a class list: its students (of the group)
    std::array<int, 6> grades{}; // students per grade 2..5 (0 and 1 unused)
    int graded() const { return grades[2] + grades[3] + grades[4] + grades[5]; }
    // Over the graded students; NaN where there is none.
    double meanGrade() const;
    double passShare() const;     // grades 3 to 5
    double qualityShare() const;  // grades 4 and 5
};

// Of the whole class, or of the rows of one group (as the sheet names it, "" for none).
SchoolFigures schoolFigures(const ClassResults& results, const std::optional<std::string>& group = std::nullopt);

// Of each group at once (as the sheet names them), in one pass: a school has thousands.
std::map<std::string, SchoolFigures> schoolFiguresByGroup(const ClassResults& results);

// The groups of the sheet's rows (those with no record too), in the sheet's order.
std::vector<std::string> sheetGroups(const ClassResults& results);

// "писали 28 из 30; «5» — 6, «4» — 10, «3» — 8, «2» — 4; средний балл 3,64; успеваемость
// 85,7%; качество 57,1%". A student whose record breaks off wrote but has no grade: the shares
// are of the graded, which the text then says ("оценки у 27").
std::string schoolFiguresText(const SchoolFigures& figures);

// The decimals the figures are shown with, everywhere.
inline constexpr int meanGradeDecimals = 2;
inline constexpr int shareDecimals = 1;

}  // namespace studtest::results
