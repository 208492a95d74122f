// The steps that write one record of the report: open, header, answer table, result block
// and close, in Windows-1251 with CR LF. They neither judge answers nor read the window.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ReportFile.h"
#include "ReportFormat.h"

namespace studtest::report {

using AnswerTexts = std::array<std::string_view, format::answerCount>;  // [0] is question 1

void OpenReport(ReportFile& file);

// Lines 1 to 3: the window's caption, the name and the group, as given (UTF-8).
void WriteReportHeader(ReportFile& file, std::string_view caption, std::string_view surname,
                       std::string_view firstName, std::string_view patronymic, std::string_view group);

// The heading and one row per question, number and recorded answer in their fields.
void WriteAnswerTable(ReportFile& file, const AnswerTexts& answers);

// The result text whole, a line end and an empty line; then the file is closed.
void WriteResultBlock(ReportFile& file, std::string_view resultText);

}  // namespace studtest::report
