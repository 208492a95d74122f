// What the teacher takes away: CSV cells as spreadsheets read them, the tables of a small
// class byte for byte, the summary, and the files written into a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClassSample.h"
#include "ReportFiles.h"
#include "report/ReportIndex.h"
#include "report/Windows1251.h"
#include "results/ClassResults.h"
#include "results/Checks.h"
#include "results/Csv.h"
#include "text/Utf8.h"
#include "results/Shown.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using studtest::testing::cp1251;
using studtest::testing::exampleRecord;
using studtest::testing::readFile;
using studtest::testing::ScratchDirectory;
using studtest::testing::writeFile;

TEST(Csv, CellsAreQuotedGuardedAndWrittenWithADecimalComma)
{
    struct Case {
        const char* name;
        void (*fill)(CsvTable&);
        std::string_view bytes;  // UTF-8
    };
    const Case cases[] = {
        {"plain text and numbers",
         [](CsvTable& t) {
             t.text("Иванов");
             t.number(24LL);
             t.number(0.7161, 2);
         },
         "Иванов;24;0,72\r\n"},
        {"a separator and a quote are quoted",
         [](CsvTable& t) {
             t.text("a;b");
             t.text("say \"hi\"");
         },
         "\"a;b\";\"say \"\"hi\"\"\"\r\n"},
        {"what a spreadsheet would run as a formula",
         [](CsvTable& t) {
             t.text("=1+2");
             t.text("+7");
             t.text("-x");
             t.text("@SUM(A1)");
             t.text("a=1");
         },
         "'=1+2;'+7;'-x;'@SUM(A1);a=1\r\n"},
        {"controls, marks of direction and what is no UTF-8 are written out by their codes",
         [](CsvTable& t) {
             t.text("two\nlines");
             t.text("\tx");
             t.text("PC\x1B[2J01");
             t.text("\xE2\x80\xAE"
                    "cba");
             t.text("bad\xFF");
             // Two-byte ones among two-byte letters: a C1 control and the Arabic letter mark.
             t.text("Я\xC2\x85Я\xD8\x9CЯ");
         },
         "two\\x0Alines;\\x09x;PC\\x1B[2J01;\\u202Ecba;bad\\xFF;Я\\x85Я\\u061CЯ\r\n"},
        {"numbers stay numbers, a missing figure is an empty cell",
         [](CsvTable& t) {
             t.number(-3LL);
             t.number(-0.25, 2);
             t.number(-0.001, 2);
             t.number(std::nan(""), 2);
             t.empty();
         },
         "-3;-0,25;0,00;;\r\n"},
    };
    for (const Case& test : cases) {
        CsvTable table;
        test.fill(table);
        table.endRow();
        EXPECT_EQ(table.bytes(CsvEncoding::Utf8), "\xEF\xBB\xBF" + std::string(test.bytes)) << test.name;
        EXPECT_EQ(table.bytes(CsvEncoding::Windows1251), cp1251(test.bytes)) << test.name;
    }
    CsvTable path;
    path.text("/home/учитель/日本/Report.rtf");
    EXPECT_EQ(path.bytes(CsvEncoding::Windows1251), cp1251("/home/учитель/?\?/Report.rtf"));
}

// A class of two files: Примеров with 24, his record copied to PC02, and a torn record.
ClassResults smallClass()
{
    fs::create_directories("class/PC01/Reports");
    fs::create_directories("class/PC02/Reports");
    writeFile("class/PC01/Reports/Report.rtf", exampleRecord());
    writeFile("class/PC02/Reports/Report.rtf", exampleRecord() + exampleRecord().substr(0, 100));
    // PC01's record begun at 09:30:00 and written 12 minutes 5 seconds later.
    namespace index = studtest::report::index;
    writeFile("class/PC01/Reports/" + std::string(index::indexName),
              index::line({0, exampleRecord().size(), index::checkOf(exampleRecord()), 1'798'104'600,
                           1'798'105'325, "PC01"}));
    // 24 December 2026, 10:00:00 UTC.
    for (const char* file : {"class/PC01/Reports/Report.rtf", "class/PC02/Reports/Report.rtf"})
        fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                      std::chrono::sys_seconds{std::chrono::seconds{1'798'106'400}}));
    return evaluate(readReports({"class"}), AttemptChoice::First);
}

// The text with each "/" as this system separates the parts of a path.
std::string native(std::string text)
{
    std::replace(text.begin(), text.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return text;
}

// Sets the time zone the C library's local time follows; nothing unsets it.
void setTimeZone(const char* tz)
{
#ifdef _WIN32
    ::_putenv_s("TZ", tz ? tz : "");
    ::_tzset();
#else
    tz ? ::setenv("TZ", tz, 1) : ::unsetenv("TZ");
    ::tzset();
#endif
}

class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setTimeZone("UTC");
    }
    void TearDown() override { setTimeZone(hadTz_ ? savedTz_.c_str() : nullptr); }
    ScratchDirectory scratch_;

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST(Text, ACellTooLongForASpreadsheetIsCutWithAMark)
{
    EXPECT_EQ(cutToCell("Иванов", 6), "Иванов");
    const std::string cut = cutToCell(std::string(40000, 'x') + "Я");
    EXPECT_EQ(characterCount(cut), cellLimit);
    EXPECT_TRUE(cut.starts_with(std::string(32000, 'x')));
    EXPECT_TRUE(cut.ends_with(" … [обрезано: всего 40001 знаков]")) << cut.substr(32700);
    // Never inside a character.
    std::string cyrillic;
    for (int i = 0; i < 100; ++i)
        cyrillic += "Я";
    const std::string cutCyrillic = cutToCell(cyrillic, 60);
    EXPECT_EQ(characterCount(cutCyrillic), 60u);
    EXPECT_FALSE(needsEscaping(cutCyrillic));
}

// Answers and keys as the window and the tables show them.
TEST(Text, EntriesAndKeysAsTheTeacherReadsThem)
{
    EXPECT_EQ(entryText("c"), "c");
    EXPECT_EQ(entryText("1  3  6  "), "1 3 6");
    EXPECT_EQ(entryText("11  "), "11");
    EXPECT_EQ(entryText(""), "");
    EXPECT_EQ(keyText(1), "c");
    EXPECT_EQ(keyText(23), "1 3 6");
}

TEST_F(Export, TheGradeSheetAndTheProblemsOfASmallClass)
{
    const std::vector<CsvFile> files = csvFiles(smallClass(), CsvEncoding::Windows1251);
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].name, "grades.csv");
    EXPECT_EQ(
        files[0].bytes,
        cp1251(native(
            "№;Ученик;Группа;Правильных;Из;Оценка;Попытка;Попыток;Начата;Длительность;Компьютер;Папка;"
            "Файл;Запись;Строка;Изменён;Замечания\r\n"
            "1;Примеров Пример Примерович;101;24;30;4;1;1;24.12.2026 09:30;12:05;PC01;class/PC01;"
            "class/PC01/Reports/Report.rtf;1;1;"
            "24.12.2026 10:00:00;копия: та же запись, что и в class/PC01/Reports/Report.rtf, строка 1\r\n")));
    EXPECT_EQ(files[4].name, "problems.csv");
    EXPECT_EQ(
        files[4].bytes,
        cp1251(native(
            "Вид;Ученик;Папка;Файл;Строка;Запись;Описание;Второй ученик;Вторая папка;Второй файл;Вторая "
            "строка;Вторая запись\r\n"
            "неполная запись;Примеров Пример Примерович, 101;class/PC02;class/PC02/Reports/Report.rtf;40;;"
            "файл кончается посреди записи, начатой на строке 40 (её ещё пишут, или запись "
            "оборвалась);;;;;\r\n"
            "копия;Примеров Пример Примерович, 101;class/PC02;class/PC02/Reports/Report.rtf;1;1;та же "
            "запись, что и в class/PC01/Reports/Report.rtf, строка 1;Примеров Пример Примерович, 101;"
            "class/PC01;class/PC01/Reports/Report.rtf;1;1\r\n")));
}

TEST_F(Export, TheMatrixQuestionsAndTestFigures)
{
    const std::vector<CsvFile> files = csvFiles(smallClass(), CsvEncoding::Utf8);
    std::string header = "\xEF\xBB\xBFУченик;Группа;Попытка;Правильных";
    // Two appends, not ";" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
    for (int q = 1; q <= 30; ++q)
        header.append(";").append(std::to_string(q));
    for (int q = 1; q <= 30; ++q)
        header.append(";Ответ ").append(std::to_string(q));
    const std::string& matrix = files[1].bytes;
    EXPECT_EQ(matrix.substr(0, matrix.find("\r\n")), header);
    const std::size_t rowStart = matrix.find("\r\n") + 2;
    const std::string row = matrix.substr(rowStart, matrix.find("\r\n", rowStart) + 2 - rowStart);
    EXPECT_TRUE(row.starts_with("Примеров Пример Примерович;101;1;24;1;1;")) << row;
    // Questions 28 to 30 as the teacher reads them.
    EXPECT_TRUE(row.ends_with(";1 4 5 6 7 9 11 13 14 15 17 18 20;1 3;b\r\n")) << row;
    // Apart under the students, after an empty row and the header again: the key, and each
    // question's share right in per cent, here the one student's 1 or 0.
    std::string rights;
    for (std::size_t at = row.find(";24;") + 4, q = 0; q < 30; ++q, at += 2)
        rights += row[at] == '1' ? ";100" : ";0";
    EXPECT_EQ(matrix.substr(rowStart + row.size()),
              "\r\n" + header.substr(3) + "\r\n" + "Ключ;;;" + std::string(31, ';') +
                  "c;c;b;b;c;a;b;a;d;d;c;d;c;d;c;d;b;d;4;d;b;c;1 3 6;2 4 5;a;5 6 7;b;"
                  "1 4 5 6 7 9 11 13 14 15 17 18 20;1 3 6;b\r\n" +
                  "% правильных;;;" + rights + std::string(30, ';') + "\r\n");

    const std::string& questions = files[2].bytes;
    EXPECT_EQ(std::count(questions.begin(), questions.end(), '\n'), 31);
    EXPECT_TRUE(
        questions.starts_with("\xEF\xBB\xBFЗадание;Тип;Ключ;Доля правильных;D;Индекс дискриминации (r · "
                              "100);Эффективность дискриминации, %;Эффективный вес, %;Случайное "
                              "угадывание, %;a;"))
        << questions.substr(0, 300);
    const std::string q28 = questions.substr(questions.find("\r\n28;") + 2);
    EXPECT_TRUE(q28.starts_with("28;несколько ответов;")) << q28.substr(0, 200);

    EXPECT_TRUE(
        files[3].bytes.starts_with("\xEF\xBB\xBFПоказатель;Значение\r\nУчеников;1\r\nСреднее;24,00\r\n"
                                   "Медиана;24,0\r\nСтандартное отклонение;0,00\r\nKR-20;\r\n"
                                   "Коэффициент ошибки, %;\r\n"))
        << files[3].bytes;
    EXPECT_NE(files[3].bytes.find("\r\n24;1;4\r\n"), std::string::npos);
}

TEST_F(Export, AnEmptyProblemListIsItsHeaderAndTheFilesAreWritten)
{
    fs::create_directories("one/Reports");
    writeFile("one/Reports/Report.rtf", exampleRecord());
    const ClassResults results = evaluate(readReports({"one"}), AttemptChoice::First);
    EXPECT_EQ(summaryText(results),
              "Файлов отчётов: 1, записей: 1 (этого теста: 1, попыток без копий: 1, учеников: 1)\n"
              "Замечаний: 0\n"
              "Оценки (попытка: первая): писали 1; «5» — 0, «4» — 1, «3» — 0, «2» — 0; "
              "средний балл 4,00; успеваемость 100,0%; качество 100,0%\n");
    EXPECT_EQ(writeCsvFiles(csvFiles(results, CsvEncoding::Windows1251), "out/csv"), std::nullopt);
    for (const char* name : {"grades.csv", "matrix.csv", "questions.csv", "test.csv"})
        EXPECT_TRUE(fs::is_regular_file(fs::path("out/csv") / name)) << name;
    EXPECT_EQ(readFile("out/csv/problems.csv"),
              cp1251("Вид;Ученик;Папка;Файл;Строка;Запись;Описание;Второй ученик;Вторая папка;Второй "
                     "файл;Вторая строка;Вторая запись\r\n"));

    writeFile("a file", "");
    const std::optional<std::string> failure =
        writeCsvFiles(csvFiles(results, CsvEncoding::Utf8), "a file/csv");
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->starts_with("a file/csv: папку не создать")) << *failure;
}

// The sheet in its order, by group and then by name, whatever the order of the files; a
// student whose only record broke off is a row of his own, with no grade.
TEST_F(Export, TheSheetIsInGroupAndNameOrderWithARowForARecordThatBrokeOff)
{
    const auto named = [](std::string_view name, std::string_view group) {
        std::string record = exampleRecord();
        const std::string oldName = cp1251("Примеров Пример Примерович");
        record.replace(record.find(oldName), oldName.size(), cp1251(name));
        record.replace(record.find(cp1251("Группа: 101")), cp1251("Группа: 101").size(),
                       cp1251("Группа: " + std::string(group)));
        return record;
    };
    fs::create_directories("class/PC01/Reports");
    fs::create_directories("class/PC02/Reports");
    fs::create_directories("class/PC03/Reports");
    writeFile("class/PC01/Reports/Report.rtf", named("Яковлев Яков", "102"));
    writeFile("class/PC02/Reports/Report.rtf", named("Андреев Андрей", "102"));
    writeFile("class/PC03/Reports/Report.rtf", named("Борисов Борис", "101").substr(0, 200));
    const ClassResults results = evaluate(readReports({"class"}), AttemptChoice::First);
    const std::string sheet = csvFiles(results, CsvEncoding::Utf8)[0].bytes;
    // The student known only by the record that broke off is counted among the three.
    EXPECT_EQ(studentsText(results), "учеников: 3");
    std::vector<std::string> rows;
    for (std::size_t at = sheet.find("\r\n") + 2; at < sheet.size(); at = sheet.find("\r\n", at) + 2)
        rows.push_back(sheet.substr(at, sheet.find(";;", at) - at).substr(0, 60));
    ASSERT_EQ(rows.size(), 3u) << sheet;
    EXPECT_EQ(rows[0], "1;Борисов Борис;101") << sheet;
    EXPECT_TRUE(rows[1].starts_with("2;Андреев Андрей;102;24;30;4")) << sheet;
    EXPECT_TRUE(rows[2].starts_with("3;Яковлев Яков;102;24;30;4")) << sheet;
    const std::string broken = sheet.substr(sheet.find("1;Борисов"));
    EXPECT_TRUE(broken.starts_with("1;Борисов Борис;101;;;;;;;;;" +
                                   native("class/PC03;class/PC03/Reports/Report.rtf") + ";;1;"))
        << broken;
    EXPECT_LT(broken.find(";неполная запись: файл кончается"), broken.find("\r\n")) << broken;
}

// A school's tables are written in parts on a few threads and each file as soon as it is
// made: the same bytes as one writer writing row after row, the sheet in the order of the
// persons' keys (group, then name), the files those bytes.
TEST_F(Export, ASchoolWrittenInPartsIsWrittenAsInOne)
{
    constexpr int students = 33000;  // two parts of the sheet and of the answers
    const std::string record = exampleRecord();
    const std::string oldName = cp1251("Примеров Пример Примерович"), oldGroup = cp1251("Группа: 101");
    std::string files[2];
    std::vector<std::pair<std::string, std::string>> people;  // name, group
    for (int s = 0; s < students; ++s) {
        // Groups that begin one another ("1", "10", "100"), each of one student: no pair to review.
        const std::string name = "Ученик" + std::to_string(students - s) + " Имя", group = std::to_string(s);
        std::string named = record;
        named.replace(named.find(oldName), oldName.size(), cp1251(name));
        named.replace(named.find(oldGroup), oldGroup.size(), cp1251("Группа: " + group));
        files[s % 2] += named;
        people.emplace_back(name, group);
    }
    // And a record that breaks off: a row of its own, known by its name line.
    std::string torn = record.substr(0, 200);
    torn.replace(torn.find(oldName), oldName.size(), cp1251("Оборванный Ученик"));
    files[1] += torn;
    people.emplace_back("Оборванный Ученик", "101");
    fs::create_directories("class/PC01/Reports");
    fs::create_directories("class/PC02/Reports");
    writeFile("class/PC01/Reports/Report.rtf", files[0]);
    writeFile("class/PC02/Reports/Report.rtf", files[1]);
    const ClassResults results = evaluate(readReports({"class"}), AttemptChoice::First);
    ASSERT_EQ(results.checked.sheet.size(), static_cast<std::size_t>(students));

    // One writer, row after row.
    struct InOne : CsvTable {
        std::unique_ptr<TableWriter> part() const override { return nullptr; }
    };
    const auto inOne = [&](Table table, CsvEncoding encoding) {
        InOne one;
        writeTable(results, table, one);
        return one.bytes(encoding);
    };
    ASSERT_EQ(writeCsvFiles(results, CsvEncoding::Windows1251, "out"), std::nullopt);
    const std::vector<CsvFile> made = csvFiles(results, CsvEncoding::Utf8);
    for (std::size_t k = 0; k < std::size(allTables); ++k) {
        EXPECT_EQ(readFile(fs::path("out") / made[k].name), inOne(allTables[k], CsvEncoding::Windows1251))
            << made[k].name;
        EXPECT_EQ(made[k].bytes, inOne(allTables[k], CsvEncoding::Utf8)) << made[k].name;
    }
    std::stable_sort(people.begin(), people.end(), [](const auto& a, const auto& b) {
        return personKey(a.second, a.first) < personKey(b.second, b.first);
    });
    const std::string& sheet = made[0].bytes;
    std::size_t at = sheet.find("\r\n") + 2;
    for (std::size_t row = 0; row < people.size(); ++row, at = sheet.find("\r\n", at) + 2) {
        const std::string expected =
            std::to_string(row + 1) + ";" + people[row].first + ";" + people[row].second + ";";
        ASSERT_EQ(sheet.compare(at, expected.size(), expected), 0)
            << "row " << row + 1 << ": " << sheet.substr(at, 60) << " where " << expected;
    }
}

// Each file is written on its own and replaces the old one whole: one that cannot be
// written is named, and the others are written all the same.
TEST_F(Export, EachFileIsWrittenOnItsOwnAndReplacedWhole)
{
    const ClassResults results = smallClass();
    fs::create_directories("out/grades.csv/held open");  // a folder where a file should go
    writeFile("out/matrix.csv", "old");
    std::error_code error;
    fs::create_hard_link("out/matrix.csv", "out/held", error);  // as a spreadsheet holds it
    const std::optional<std::string> failure = writeCsvFiles(csvFiles(results, CsvEncoding::Utf8), "out");
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->starts_with(native("out/grades.csv: файл не записать: "))) << *failure;
    EXPECT_EQ(failure->find('\n'), std::string::npos) << *failure;
    for (const char* name : {"matrix.csv", "questions.csv", "test.csv", "problems.csv"})
        EXPECT_TRUE(readFile(fs::path("out") / name).starts_with("\xEF\xBB\xBF")) << name;
    if (!error) {
        EXPECT_EQ(readFile("out/held"), "old");
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("out"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grades.csv", "held", "matrix.csv", "problems.csv",
                                               "questions.csv", "test.csv"}));
}

TEST_F(Export, TheSummaryCountsProblemsAndGrades)
{
    EXPECT_EQ(summaryText(smallClass()),
              "Файлов отчётов: 2, записей: 2 (этого теста: 2, попыток без копий: 1, учеников: 1)\n"
              "Замечаний: 2 (неполная запись — 1, копия — 1)\n"
              "Оценки (попытка: первая): писали 1; «5» — 0, «4» — 1, «3» — 0, «2» — 0; "
              "средний балл 4,00; успеваемость 100,0%; качество 100,0%\n");
}

// Students of equal counts at the edge of the top and bottom 27% are taken in the grade
// sheet's order, by group and name, so that no figure hangs on what the PCs' folders are
// called: a class of 37 on as many PCs, read, then read again with the folders renamed in
// the reverse order.
TEST_F(Export, RenamingThePCsFoldersChangesNoFigure)
{
    constexpr int students = 37;
    const auto folder = [](int pc) { return fs::path("class") / ("PC" + std::to_string(100 + pc)); };
    for (int s = 0; s < students; ++s) {
        studtest::testing::SampleStudent student{"Ученик" + std::to_string(s), "Имя", "Отчество",
                                                 s % 2 ? "ИС-21" : "ИС-22", 0.55 + 0.01 * (s % 5)};
        studtest::testing::takeTest(folder(s), student, static_cast<std::uint32_t>(1000 + s));
    }
    const auto figures = [] {
        const std::vector<CsvFile> files =
            csvFiles(evaluate(readReports({"class"}), AttemptChoice::First), CsvEncoding::Utf8);
        return files[2].bytes + files[3].bytes;  // questions.csv and test.csv
    };
    const std::string before = figures();
    for (int s = 0; s < students; ++s)
        fs::rename(folder(s), fs::path("class") / std::string("x").append(std::to_string(s)));
    for (int s = 0; s < students; ++s)
        fs::rename(fs::path("class") / std::string("x").append(std::to_string(s)), folder(students - 1 - s));
    EXPECT_EQ(figures(), before);
}

// Every header and text cell of every table, each character strictly in Windows-1251: a
// character it lacks would be a "?" in the files a Russian-locale spreadsheet opens. Over the
// sample class (a torn record, a damaged one, one edited by hand, a copy, a repeat attempt)
// and a pair who gave the same answers.
TEST_F(Export, EveryHeaderAndCellIsWrittenInWindows1251)
{
    class Strict : public TableWriter {
    public:
        void header(std::string_view text, ColumnRole) override { this->text(text); }
        void text(std::string_view utf8) override
        {
            for (std::size_t pos = 0; pos < utf8.size();) {
                const std::optional<char32_t> c = studtest::text::nextCodePoint(utf8, pos);
                if (!c || !studtest::report::windows1251Byte(*c)) {
                    lacking.emplace_back(utf8);
                    return;
                }
            }
        }
        void number(long long) override {}
        void number(double, int) override {}
        void empty() override {}
        void endRow() override {}
        std::vector<std::string> lacking;
    };
    studtest::testing::writeClassSample("class");
    const studtest::testing::SampleStudent pair{"Парин", "Пётр", "Петрович", "ИС-21", 0.45};
    studtest::testing::takeTest("class/PC11", pair, 77);
    studtest::testing::takeTest("class/PC12", {"Парина", "Павла", "Петровна", "ИС-21", 0.45}, 77);
    const ClassResults results = evaluate(readReports({"class"}), AttemptChoice::First);
    std::vector<ProblemKind> kinds;
    for (const Problem& p : results.checked.problems)
        kinds.push_back(p.kind);
    for (ProblemKind kind : {ProblemKind::Incomplete, ProblemKind::Damaged, ProblemKind::CountMismatch,
                             ProblemKind::Copied, ProblemKind::Repeated, ProblemKind::ToReview})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kindText(kind);
    for (const Table table : allTables) {
        Strict strict;
        writeTable(results, table, strict);
        EXPECT_EQ(strict.lacking, std::vector<std::string>{}) << tableName(table);
    }
    Strict kindTexts;
    for (int kind = 0; kind <= static_cast<int>(ProblemKind::OrderUnknown); ++kind)
        kindTexts.text(kindText(static_cast<ProblemKind>(kind)));
    EXPECT_EQ(kindTexts.lacking, std::vector<std::string>{});
}

}  // namespace
