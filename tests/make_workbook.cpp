// Writes, under the folder named, the sample class (see ClassSample.h) with one more student
// whose name begins with "=" and one whose name is longer than a cell holds, then its CSV files in UTF-8
// (csv/) and its workbook (results.xlsx), for the workbook's checks to read back.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "ClassSample.h"
#include "ReportFiles.h"
#include "results/ClassResults.h"
#include "results/ReportReader.h"
#include "results/Workbook.h"

namespace fs = std::filesystem;
using namespace studtest::results;

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_workbook FOLDER\n");
        return 2;
    }
    try {
        const fs::path folder = fs::absolute(argv[1]);
        studtest::testing::writeClassSample(folder / "class");
        // A name a spreadsheet would take for a formula, were it not a text cell.
        std::string record = studtest::testing::exampleRecord();
        for (const auto& [from, to] : {std::pair{"Примеров Пример Примерович", "=1+1 Формулов Фёдор"},
                                       std::pair{"Группа: 101", "Группа: ИС-22"}}) {
            const std::string old = studtest::testing::cp1251(from);
            record.replace(record.find(old), old.size(), studtest::testing::cp1251(to));
        }
        fs::create_directories(folder / "class/PC11/Reports");
        studtest::testing::writeFile(folder / "class/PC11/Reports/Report.rtf", record);
        // A name longer than a cell holds, which no limit keeps a student from typing, in a
        // folder whose name would steer a terminal.
        std::string longName = studtest::testing::exampleRecord();
        const std::string name = studtest::testing::cp1251("Примеров Пример Примерович");
        longName.replace(longName.find(name), name.size(), std::string(40000, '\xDF'));
        const std::string group = studtest::testing::cp1251("Группа: 101");
        longName.replace(longName.find(group), group.size(), studtest::testing::cp1251("Группа: ИС-21"));
        fs::create_directories(folder / "class/PC\x1B[31m12/Reports");
        studtest::testing::writeFile(folder / "class/PC\x1B[31m12/Reports/Report.rtf", longName);

        const ClassResults results = evaluate(readReports({folder / "class"}), AttemptChoice::First);
        if (const auto failure = writeCsvFiles(csvFiles(results, CsvEncoding::Utf8), folder / "csv")) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            return 1;
        }
        if (const auto failure = writeWorkbook(results, folder / "results.xlsx")) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_workbook: %s\n", e.what());
        return 1;
    }
    return 0;
}
