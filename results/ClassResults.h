// A whole class read, checked and summed up, and what the teacher takes away from it: the
// CSV tables and the short summary. It never touches a report.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Checks.h"
#include "ClassList.h"
#include "Csv.h"
#include "ReportReader.h"
#include "Statistics.h"
#include "TableWriter.h"

namespace studtest::results {

struct ClassResults {
    Reading reading;
    Checked checked;
    Statistics statistics;  // over the grade sheet
    AttemptChoice choice = AttemptChoice::First;
    // The class list the records were tied to, and its students with no row on the sheet
    // ("не писал(а)"), into its students.
    std::optional<ClassList> classList;
    std::vector<std::size_t> absent;
};

// With a list, a record counts for a listed student only (see Ownership.h).
ClassResults evaluate(Reading reading, AttemptChoice choice, std::optional<ClassList> list = std::nullopt);

// How many students the sheet has: "учеников: 34" (those known only by a record that breaks
// off among them), or with a class list "писали 28 из 30".
std::string studentsText(const ClassResults& results);

// What the sheet says of a listed student who left no record.
inline constexpr std::string_view absentText = "не писал(а)";

// The kind of a problem, as the teacher reads it.
std::string_view kindText(ProblemKind kind);

// The records whose grade-sheet row a problem marks, the first its own, the second the other
// of a pair to review; noIndex where there is none. A problem of no record, of another test
// or of a record tied to no student marks none, nor does a repeat attempt, whose row already
// shows which attempt it is of how many; a copy marks the record it copies, which is the one
// on the sheet.
std::array<std::size_t, 2> markedRecords(const Problem& problem);

// When the record's attempt began, in local time ("25.12.2026 09:30"), and how long it took
// ("12:05", minutes and seconds): from the index, empty where it gives none.
std::string startedText(const Record& record);
std::string durationText(const Record& record);
// The student of a problem, "name, group", and of the other of a pair or copy; empty for none.
std::string studentText(const Problem& problem);
std::string otherStudentText(const Problem& problem);

// An answer entry as the teacher reads it: "c", "1 3 6", or "" for none.
std::string entryText(std::string_view entry);
// The key of question q (1..30) in the same form.
std::string keyText(int q);
// The decimals of a question's share answered right, in per cent ("% правильных").
inline constexpr int rightShareDecimals = 0;

// The tables the teacher takes away, in the order of their files.
enum class Table { Grades, Matrix, Questions, Test, Problems };
inline constexpr Table allTables[] = {Table::Grades, Table::Matrix, Table::Questions, Table::Test,
                                      Table::Problems};
// The name of its file, without ".csv": "grades" and so on.
std::string_view tableName(Table table);
// Its title, as the window names its tab and the workbook its sheet: "Ведомость" and so on.
std::string_view tableTitle(Table table);
// Writes the table, header rows and all, into the writer of a format.
void writeTable(const ClassResults& results, Table table, TableWriter& writer);

struct CsvFile {
    std::string name;
    std::string bytes;
};
// grades.csv, matrix.csv, questions.csv, test.csv and problems.csv.
std::vector<CsvFile> csvFiles(const ClassResults& results, CsvEncoding encoding);
// Writes each into `folder`, making it if need be, each replacing its file whole; the files
// that failed, a line each naming the file and why. The others are written all the same.
std::optional<std::string> writeCsvFiles(const std::vector<CsvFile>& files,
                                         const std::filesystem::path& folder);
// The same for csvFiles(results, encoding), each file written as soon as it is made.
std::optional<std::string> writeCsvFiles(const ClassResults& results, CsvEncoding encoding,
                                         const std::filesystem::path& folder);

// Records read, problems found and the grade totals, a few lines of text.
std::string summaryText(const ClassResults& results);

}  // namespace studtest::results
