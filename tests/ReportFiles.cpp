#include "ReportFiles.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace studtest::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path())
{
    // A name nobody else took: create_directory says whether it made the folder.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("studtest-" + std::to_string(random() % 1000000000));
        if (fs::create_directory(candidate))
            path_ = candidate;
    }
    if (path_.empty())
        throw std::runtime_error("no free scratch directory name");
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    fs::current_path(previous_);
    std::error_code ignored;
    // Tests leave read-only files and folders behind; open them up so they can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void givenReport(std::string_view prefix)
{
    fs::create_directory("Reports");
    writeFile(reportPath, prefix);
}

std::string cp1251(std::string_view utf8)
{
    return systemWindows1251(utf8).value();
}

report::AnswerTexts exampleAnswers()
{
    return {"c",      "c",         "b",         "a",
            "c",      "a",         "b",         "a",
            "d",      "b",         "c",         "d",
            "c",      "d",         "a",         "d",
            "b",      "d",         "4  ",       "d",
            "b",      "c",         "1  3  6  ", "2  4  ",
            "a",      "5  6  7  ", "c",         "1  4  5  6  7  9  11  13  14  15  17  18  20  ",
            "1  3  ", "b"};
}

std::string exampleRecord()
{
    // Every line and its CR LF spelled out, as a teacher's file holds them.
    const std::string_view text = "Тест по дисциплине: \"Зельвантика\". Вариант № 1\r\n"
                                  "ФИО: Примеров Пример Примерович\r\n"
                                  "Группа: 101\r\n"
                                  "№ задания    ответ\r\n"
                                  "    1          c\r\n"
                                  "    2          c\r\n"
                                  "    3          b\r\n"
                                  "    4          a\r\n"
                                  "    5          c\r\n"
                                  "    6          a\r\n"
                                  "    7          b\r\n"
                                  "    8          a\r\n"
                                  "    9          d\r\n"
                                  "   10          b\r\n"
                                  "   11          c\r\n"
                                  "   12          d\r\n"
                                  "   13          c\r\n"
                                  "   14          d\r\n"
                                  "   15          a\r\n"
                                  "   16          d\r\n"
                                  "   17          b\r\n"
                                  "   18          d\r\n"
                                  "   19        4  \r\n"
                                  "   20          d\r\n"
                                  "   21          b\r\n"
                                  "   22          c\r\n"
                                  "   23     1  3  6  \r\n"
                                  "   24     2  4  \r\n"
                                  "   25          a\r\n"
                                  "   26     5  6  7  \r\n"
                                  "   27          c\r\n"
                                  "   28     1  4  5  6  7  9  11  13  14  15  17  18  20  \r\n"
                                  "   29     1  3  \r\n"
                                  "   30          b\r\n"
                                  "Количество правильных ответов: 24\r\n"
                                  "\r\n"
                                  "Ваша оценка: 4 балла\r\n"
                                  "\r\n"
                                  "\r\n";
    return systemWindows1251(text).value();
}

void writeExampleRecord(report::ReportFile& file)
{
    report::OpenReport(file);
    report::WriteReportHeader(file, exampleCaption, "Примеров", "Пример", "Примерович", "101");
    report::WriteAnswerTable(file, exampleAnswers());
    report::WriteResultBlock(file, exampleResult);
}

bool anotherCopyCanOpen()
{
    report::ReportFile other;
    other.bind();
    if (outcome([&] { report::OpenReport(other); }) != "ok")
        return false;
    other.close();
    return true;
}

std::string outcome(const std::function<void()>& step)
{
    try {
        step();
        return "ok";
    } catch (const report::EInOutError& e) {
        return "code " + std::to_string(e.code()) + ": " + e.what();
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

}  // namespace studtest::testing
