// What the teacher prints or saves as PDF: the grade sheet, per group and sorted by surname,
// and the distribution of correct answers, each headed by the test's caption and the date
// and ended by the totals and a line for the teacher's signature.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "results/ClassResults.h"

class QPrinter;

namespace studtest::results::window {

// The grade sheet as a document's HTML; nothing chosen gives every group.
QString gradeSheetHtml(const ClassResults& results, const std::optional<QString>& group, const QDate& date);
void printGradeSheet(QPrinter& printer, const ClassResults& results, const std::optional<QString>& group,
                     const QDate& date);
void printHistogram(QPrinter& printer, const ClassResults& results, const std::optional<QString>& group,
                    const QDate& date);

}  // namespace studtest::results::window
