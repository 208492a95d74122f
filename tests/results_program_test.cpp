// The command line of studtest-results: help and version, its exit codes, the summary,
// errors on standard error naming the path, and the CSV files it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ReportFiles.h"

namespace {

namespace fs = std::filesystem;
using studtest::testing::cp1251;
using studtest::testing::exampleRecord;
using studtest::testing::readFile;
using studtest::testing::ScratchDirectory;
using studtest::testing::writeFile;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Run without a display, as on a server or in CI: whatever needs no window still works.
Outcome run(const std::string& arguments, const std::string& environment = "")
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environment + " " +
                                std::string(STUDTEST_RESULTS_PROGRAM) + " " + arguments +
                                " 2>stderr.txt </dev/null";
    Outcome result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile("stderr.txt");
    return result;
}

TEST(Program, CommandLine)
{
    ScratchDirectory scratch;
    fs::create_directories("class/PC01/Reports");
    writeFile("class/PC01/Reports/Report.rtf", exampleRecord());
    const std::string summary =
        "Файлов отчётов: 1, записей: 1 (этого теста: 1, попыток без копий: 1, учеников: 1)\n"
        "Замечаний: 0\n"
        "Оценки (попытка: первая): писали 1; «5» — 0, «4» — 1, «3» — 0, «2» — 0; "
              "средний балл 4,00; успеваемость 100,0%; качество 100,0%\n";
    const std::string noScreen =
        "studtest-results: нет экрана для окна; без окна: --export ПАПКА или --summary с папками\n";
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string out;  // the start of what it prints
        std::string err;
    };
    const Case cases[] = {
        {"help", "--help", 0, "Использование: studtest-results [ПАРАМЕТРЫ] [ПАПКА|ФАЙЛ...]\n", ""},
        {"version", "--version", 0, "studtest-results 0.1\n", ""},
        {"a class, summed up", "--summary class", 0, summary, ""},
        {"the summary asked for", "--summary --attempt best class", 0,
         "Файлов отчётов: 1, записей: 1 (этого теста: 1, попыток без копий: 1, учеников: 1)\nЗамечаний: 0\n"
         "Оценки (попытка: лучшая): писали 1; «5» — 0, «4» — 1, «3» — 0, «2» — 0; "
              "средний балл 4,00; успеваемость 100,0%; качество 100,0%\n",
         ""},
        {"a missing folder is named, the rest is read", "--summary class nowhere", 1,
         "Файлов отчётов: 1, записей: 1 (этого теста: 1, попыток без копий: 1, учеников: 1)\n"
         "Замечаний: 1 (не прочитано — 1)\n",
         "studtest-results: nowhere: нет такого файла или папки\n"},
        {"nothing named for the summary", "--summary", 2, "",
         "studtest-results: не названо ни одной папки или файла с отчётами\nСправка: studtest-results "
         "--help\n"},
        {"the window without a display", "class", 1, "", noScreen},
        {"the empty window without a display", "", 1, "", noScreen},
        {"an unknown option", "--colour class", 2, "",
         "studtest-results: неизвестный параметр: --colour\nСправка: studtest-results --help\n"},
        {"an option without its value", "class --export", 2, "",
         "studtest-results: у параметра --export нет значения\nСправка: studtest-results --help\n"},
        {"a value given to a switch", "--summary=yes class", 2, "",
         "studtest-results: у параметра --summary не бывает значения\nСправка: studtest-results --help\n"},
        {"a workbook without its file", "class --xlsx", 2, "",
         "studtest-results: у параметра --xlsx нет значения\nСправка: studtest-results --help\n"},
        {"a wrong choice of attempt", "--attempt worst class", 2, "",
         "studtest-results: --attempt: нужно first, last или best, а не worst\nСправка: studtest-results "
         "--help\n"},
        {"export only", "--export out class", 0, "", ""},
        {"values after an equals sign, a path after --", "--export=out1 --attempt=last -- class", 0, "", ""},
        {"export and summary in UTF-8", "--export out8 --utf8 --summary class", 0, summary, ""},
#ifdef STUDTEST_WORKBOOK
        {"a workbook and the summary", "--xlsx book.xlsx --summary class", 0, summary, ""},
#else
        {"a workbook where the build has none", "--xlsx book.xlsx class", 1, "",
         "studtest-results: --xlsx: эта сборка программы не пишет книг Excel\n"},
#endif
    };
    for (const Case& test : cases) {
        const Outcome r = run(test.arguments);
        EXPECT_EQ(r.status, test.status) << test.name;
        EXPECT_EQ(r.out.substr(0, test.out.size()), test.out) << test.name;
        if (test.out.empty()) {
            EXPECT_EQ(r.out, "") << test.name;
        }
        EXPECT_EQ(r.err, test.err) << test.name;
    }
    for (const char* name : {"grades.csv", "matrix.csv", "questions.csv", "test.csv", "problems.csv"}) {
        EXPECT_FALSE(readFile(fs::path("out1") / name).empty()) << name;
        EXPECT_FALSE(readFile(fs::path("out") / name).starts_with("\xEF\xBB\xBF")) << name;
        EXPECT_TRUE(readFile(fs::path("out8") / name).starts_with("\xEF\xBB\xBF")) << name;
    }
    writeFile("taken", "");
    const Outcome blocked = run("--export taken/csv class");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_TRUE(blocked.err.starts_with("studtest-results: taken/csv: папку не создать")) << blocked.err;
#ifdef STUDTEST_WORKBOOK
    // A zip whose first part names the workbook's parts, as a spreadsheet opens it.
    const std::string book = readFile("book.xlsx");
    EXPECT_TRUE(book.starts_with("PK\x03\x04"));
    EXPECT_NE(book.find("xl/workbook.xml"), std::string::npos);
    // A workbook that cannot be written is named; the CSV files beside it are written all the same.
    const Outcome noBook = run("--xlsx taken/book.xlsx --export both class");
    EXPECT_EQ(noBook.status, 1);
    EXPECT_TRUE(noBook.err.starts_with("studtest-results: taken/book.xlsx: книгу не записать")) << noBook.err;
    EXPECT_FALSE(readFile("both/grades.csv").empty());
#endif
}

// A folder's name reaches the terminal and the tables written out, never as the bytes that
// would steer the terminal; one cell longer than a spreadsheet takes costs the workbook nothing.
TEST(Program, NamesAreWrittenOutAndALongCellLosesNoWorkbook)
{
    ScratchDirectory scratch;
    fs::create_directories("class/PC\x1B]0;owned\x07/Reports");
    fs::create_directories("class/PC\x1B[2J/Reports");  // a folder without its report
    std::string record = exampleRecord();
    const std::string name = cp1251("Примеров Пример Примерович");
    record.replace(record.find(name), name.size(), std::string(40000, '\xDF'));
    writeFile("class/PC\x1B]0;owned\x07/Reports/Report.rtf", record);
    writeFile("class/PC\x1B[2J/Reports/Report.rtf", "");
    fs::remove("class/PC\x1B[2J/Reports/Report.rtf");
    fs::create_directory("class/PC\x1B[2J/Reports/Report.rtf");

    const Outcome r = run("--summary --export out --utf8 class missing\x1B[31m");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("studtest-results: class/PC\\x1B[2J/Reports/Report.rtf: пропущен: это папка"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("studtest-results: missing\\x1B[31m: нет такого файла или папки\n"),
              std::string::npos)
        << r.err;
    const std::string grades = readFile("out/grades.csv");
    EXPECT_EQ(grades.find('\x1B'), std::string::npos);
    EXPECT_NE(grades.find(";\"class/PC\\x1B]0;owned\\x07\";"), std::string::npos) << grades.substr(0, 400);
    EXPECT_NE(readFile("out/problems.csv").find("слишком длинный текст;"), std::string::npos);
#ifdef STUDTEST_WORKBOOK
    const Outcome book = run("--xlsx book.xlsx class");
    EXPECT_EQ(book.status, 1) << "the folder without its report is still named";
    EXPECT_EQ(book.err.find("книгу не записать"), std::string::npos) << book.err;
    EXPECT_TRUE(readFile("book.xlsx").starts_with("PK\x03\x04"));
#endif
}

// The class list: its template written, the summary counted against it, and a list that
// cannot be read stops the command, named.
TEST(Program, AClassListCountsWhoWroteOfTheWholeClass)
{
    ScratchDirectory scratch;
    fs::create_directories("class/PC01/Reports");
    writeFile("class/PC01/Reports/Report.rtf", exampleRecord());
    const Outcome made = run("--class-template lists/class.csv");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(readFile("lists/class.csv"), cp1251("Логин;Фамилия;Имя;Отчество;Группа\r\n"));
    EXPECT_EQ(run("--class-template utf8.csv --utf8").status, 0);
    EXPECT_EQ(readFile("utf8.csv"), "\xEF\xBB\xBFЛогин;Фамилия;Имя;Отчество;Группа\r\n");

    writeFile("lists/class.csv",
              readFile("lists/class.csv") +
                  cp1251("primerov;Примеров;Пример;Примерович;101\r\nnetov;Нетов;Нет;;101\r\n"));
    const Outcome counted = run("--summary --class lists/class.csv --export out --utf8 class");
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_TRUE(counted.out.starts_with(
        "Файлов отчётов: 1, записей: 1 (этого теста: 1, попыток без копий: 1, писали 1 из 2)\n"))
        << counted.out;
    EXPECT_NE(readFile("out/grades.csv").find("1;Нетов Нет;101;;;;;;;;;;;;;;не писал(а)\r\n"),
              std::string::npos)
        << readFile("out/grades.csv");

    const Outcome missing = run("--summary --class nowhere.csv class");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "studtest-results: nowhere.csv: список класса не прочесть: нет такого файла или папки\n");
}

// What the command does without a window loads no library of the window's (the loader names
// every library it opens, at the start and later).
TEST(Program, TheCommandWithoutAWindowLoadsNoGuiLibrary)
{
    ScratchDirectory scratch;
    fs::create_directories("class/PC01/Reports");
    writeFile("class/PC01/Reports/Report.rtf", exampleRecord());
    for (const char* arguments :
         {"--version", "--summary class", "--export out class", "--xlsx book.xlsx class"}) {
        const Outcome r = run(arguments, "LD_DEBUG=files");
        EXPECT_EQ(r.status, 0) << arguments;
        ASSERT_NE(r.err.find("calling init"), std::string::npos) << arguments << ": the loader told nothing";
        for (const char* library : {"libQt6", "libGL", "libxcb", "libX11"})
            EXPECT_EQ(r.err.find(library), std::string::npos) << arguments << " loads " << library;
    }
}

// The window is a program of its own, which the command becomes.
TEST(Program, TheCommandStartsTheWindowProgram)
{
    ScratchDirectory scratch;
    fs::create_directories("class/PC01/Reports");
    writeFile("class/PC01/Reports/Report.rtf", exampleRecord());
    std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen",
                                         "XDG_RUNTIME_DIR=" + fs::current_path().string(),
                                         "HOME=" + fs::current_path().string()};
    std::vector<char*> env;
    for (std::string& variable : environment)
        env.push_back(variable.data());
    env.push_back(nullptr);
    std::string program = STUDTEST_RESULTS_PROGRAM, folder = "class";
    char* argv[] = {program.data(), folder.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv, env.data()), 0);
    const fs::path exe = "/proc/" + std::to_string(child) + "/exe";
    std::string running;
    for (int i = 0; i < 200 && running.find("-window") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code error;
        running = fs::read_symlink(exe, error).filename().string();
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(running, "studtest-results-window");

    // A command copied away from its window program says what is missing.
    fs::create_directory("bin");
    fs::copy_file(STUDTEST_RESULTS_PROGRAM, "bin/studtest-results");
    const std::string command = "QT_QPA_PLATFORM=offscreen bin/studtest-results class 2>&1";
    std::string said;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, got);
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1);
    EXPECT_EQ(said, "studtest-results: окно не открыть: " +
                        (fs::current_path() / "libexec/studtest-results/studtest-results-window").string() +
                        ": нет такого файла или папки\n");
}

}  // namespace
