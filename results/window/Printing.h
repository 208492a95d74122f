// What the teacher prints or saves as PDF: the grade sheet, per group and sorted by surname,
// and the distribution of correct answers, each headed by the test's caption and the date
// and ended by the totals and a line for the teacher's signature; and the CSV tables written
// where the teacher chose. It asks nothing: the window's dialogs choose the printer and places.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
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

// `html` on the printer's pages, across their whole width: a table's row is never split
// between two pages and a heading never ends one, each page that goes on with a table begins
// with the table's header again, and each page's foot bears `foot` with the page's number.
void printHtml(QPrinter& printer, const QString& html, const QString& foot);

// `text` with the paths in it that begin with `base` (commonBase's) given from there, as the
// tables show them.
QString relativePaths(QString text, const QString& base);

// The name a save dialog proposes: `words` (what it is, whose), then the date, as
// "ведомость ИС-22 2027-01-05.pdf"; what a file name cannot hold on Windows or Linux (a
// slash, a colon, a control) given as "_", blanks run together, a long one cut short.
QString proposedFileName(const QStringList& words, const QDate& date, const QString& suffix);

// The pages of a print or a PDF file.
enum class Pages : std::uint8_t { GradeSheet, Histogram };
void printPages(QPrinter& printer, Pages pages, const ClassResults& results,
                const std::optional<QString>& group, const QDate& date);
// The pages as an A4 PDF file in place of `file`; the error's text when it cannot be written.
std::optional<QString> savePdf(const QString& file, Pages pages, const ClassResults& results,
                               const std::optional<QString>& group, const QDate& date);
// What `print` draws, as an A4 PDF file in place of `file`; the error's text when it cannot be
// written.
std::optional<QString> savePdfWith(const QString& file, const std::function<void(QPrinter&)>& print);
// The CSV tables written into `folder`, made if need be; the error's text.
std::optional<QString> exportCsv(const ClassResults& results, const QString& folder, CsvEncoding encoding);

}  // namespace studtest::results::window
