#include "ClassSample.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "report/Windows1251.h"

namespace studtest::testing {

namespace fs = std::filesystem;

namespace {

// Runs `body` with `folder` as the current directory.
template <typename Body> void inFolder(const fs::path& folder, Body body)
{
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    try {
        body();
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
}

void append(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot append to " + file.string());
}

Answer drawn(int q, double ability, std::mt19937& random)
{
    const auto& key = question(q).Key;
    const bool right = std::uniform_real_distribution<>(0, 1)(random) < ability;
    Answer answer;
    if (!isMultiple(q)) {
        answer.option = right ? key.option : (key.option + 1 + static_cast<int>(random() % 3)) % 4;
        return answer;
    }
    const int statements = static_cast<int>(question(q).Options.size());
    const int changed = right ? 0 : 1 + static_cast<int>(random() % statements);
    for (int p = 1; p <= statements; ++p)
        if (key.holdsPosition(p) != (p == changed))
            answer.positions.push_back(p);
    if (answer.positions.empty())
        answer.positions = {1, 1};  // checked and unchecked again: no answer
    return answer;
}

}  // namespace

void takeTest(const fs::path& folder, const SampleStudent& student, std::uint32_t seed)
{
    inFolder(folder, [&] {
        std::mt19937 random(seed);
        TestWindow w;
        w.Fam.setText(student.surname);
        w.Ima.setText(student.name);
        w.Otch.setText(student.patronymic);
        w.gruppa.setText(student.group);
        w.startTest();
        for (int q = 1; q <= 30; ++q) {
            if (q > 1)
                w.clickQuestion(q);
            give(w, drawn(q, student.ability, random));
        }
        w.pressDalee();
        if (!w.errors.empty())
            throw std::runtime_error("the report was not written: " + w.errors.front());
    });
}

std::string recordOf(const SampleStudent& student, std::uint32_t seed)
{
    // A name of its own: test programs run side by side.
    const fs::path scratch = fs::temp_directory_path() / ("studtest-sample-" + std::to_string(seed) + "-" +
                                                          std::to_string(std::random_device()()));
    takeTest(scratch, student, seed);
    std::string bytes = readFile(scratch / reportPath);
    fs::remove_all(scratch);
    return bytes;
}

namespace {

const SampleStudent late{"Митрофанов", "Олег", "Борисович", "ИС-22", 0.7};
constexpr std::uint32_t lateSeed = 100;

}  // namespace

std::string lateRecord()
{
    return recordOf(late, lateSeed);
}

void writeClassSample(const fs::path& root)
{
    const std::vector<SampleStudent> students = {
        {"Алексеев", "Дмитрий", "Игоревич", "ИС-21", 0.95},
        {"Белова", "Мария", "Андреевна", "ИС-21", 0.85},
        {"Васильев", "Пётр", "Олегович", "ИС-21", 0.6},
        {"Григорьева", "Елена", "Викторовна", "ИС-21", 0.75},
        {"Давыдов", "Артём", "Сергеевич", "ИС-21", 0.4},
        {"Ёлкина", "Ольга", "Николаевна", "ИС-21", 0.9},
        {"Жуков", "Иван", "Петрович", "ИС-21", 0.7},
        {"Зайцева", "Дарья", "Алексеевна", "ИС-21", 0.8},
        {"Ильин", "Максим", "Юрьевич", "ИС-21", 0.55},
        {"Ковалёва", "Софья", "Денисовна", "ИС-21", 0.65},
        {"Лебедев", "Никита", "Романович", "ИС-21", 0.3},
        {"Морозова", "Алина", "Ильинична", "ИС-21", 0.85},
        {"Новиков", "Егор", "Владимирович", "ИС-21", 0.75},
        {"Орлова", "Виктория", "Павловна", "ИС-21", 0.7},
        {"Павлов", "Кирилл", "Андреевич", "ИС-21", 0.6},
        {"Романова", "Полина", "Евгеньевна", "ИС-22", 0.9},
        {"Соколова", "Анна", "Павловна", "ИС-22", 0.5},
        {"Тарасов", "Глеб", "Михайлович", "ИС-22", 0.8},
        {"Уварова", "Ксения", "Олеговна", "ИС-22", 0.7},
        {"Фёдоров", "Матвей", "Ильич", "ИС-22", 0.65},
        {"Харитонова", "Вера", "Сергеевна", "ИС-22", 0.95},
        {"Цветков", "Роман", "Дмитриевич", "ИС-22", 0.45},
        {"Чернова", "Юлия", "Александровна", "ИС-22", 0.8},
        {"Шарапов", "Денис", "Васильевич", "ИС-22", 0.75},
        {"Щукина", "Таисия", "Игоревна", "ИС-22", 0.6},
        {"Эмиров", "Тимур", "Рустамович", "ИС-22", 0.85},
        {"Юдина", "Арина", "Максимовна", "ИС-22", 0.7},
        {"Яковлев", "Лев", "Антонович", "ИС-22", 0.55},
        {"Абрамова", "Злата", "Кирилловна", "ИС-22", 0.9},
        {"Быков", "Семён", "Георгиевич", "ИС-22", 0.35},
    };
    const auto pc = [&root](int n) { return root / ((n < 10 ? "PC0" : "PC") + std::to_string(n)); };
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < students.size(); ++i)
        takeTest(pc(1 + static_cast<int>(i % 10)), students[i], seed++);

    // Still being written, or cut off by a crash.
    append(pc(3) / reportPath, lateRecord().substr(0, 400));
    // A line lost from the middle of a record.
    std::string damaged = recordOf({"Кузнецов", "Ян", "Олегович", "ИС-21", 0.6}, 101);
    std::size_t tenth = 0;
    for (int line = 1; line < 10; ++line)
        tenth = damaged.find("\r\n", tenth) + 2;
    damaged.erase(tenth, damaged.find("\r\n", tenth) + 2 - tenth);
    append(pc(4) / reportPath, damaged);
    // Edited by hand: the second record on PC05 given a better result.
    {
        std::string report = readFile(pc(5) / reportPath);
        const std::string count = report::toWindows1251("Количество правильных ответов: ").value();
        // GCC 12 at -O3 takes the text taken out of the optional for one that may be
        // uninitialised (-Wmaybe-uninitialized); value() has thrown if there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        const std::size_t at = report.find(count, report.find(count) + 1) + count.size();
#pragma GCC diagnostic pop
        const std::size_t end = report.find("\r\n", at);
        const int edited = std::min(30, std::stoi(report.substr(at, end - at)) + 6);
        report.replace(at, end - at, std::to_string(edited));
        const std::size_t grade = report.find("\r\n\r\n", at) + 4;
        const std::string gradeText =
            report::toWindows1251(report::format::gradeText(report::format::gradeFor(edited))).value();
        report.replace(grade, report.find("\r\n", grade) - grade, gradeText);
        writeFile(pc(5) / reportPath, report);
    }
    // Copied between PCs.
    {
        const std::string report = readFile(pc(2) / reportPath);
        const std::string caption = report.substr(0, report.find("\r\n") + 2);
        append(pc(7) / reportPath, report.substr(0, report.find(caption, 1)));
    }
    // A second attempt.
    takeTest(pc(8), {"Соколова", "Анна", "Павловна", "ИС-22", 0.85}, 102);
}

}  // namespace studtest::testing
