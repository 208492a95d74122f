// The class list and the ties of records to the folders they lie in: a list as spreadsheets
// save it, a record counted for its folder's student only, a listed student who wrote nothing
// on the sheet, and the same with real students' folders, each made by its own user.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ClassSample.h"
#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "content/QuestionBank.h"
#include "results/ClassList.h"
#include "results/ClassResults.h"
#include "results/TableWriter.h"
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PosixFaults.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using studtest::testing::cp1251;

// The students of a list, a line each: "login|surname|first name|patronymic|group".
std::string studentsOf(const std::variant<ClassList, std::string>& parsed)
{
    // A failed parse becomes text too, so one string comparison serves both the good lists and the
    // rejected ones.
    if (const auto* why = std::get_if<std::string>(&parsed))
        return "error: " + *why;
    std::string text;
    for (const ListedStudent& s : std::get<ClassList>(parsed).students)
        text += s.login + "|" + s.surname + "|" + s.firstName + "|" + s.patronymic + "|" + s.group + "\n";
    return text;
}

TEST(ClassList, IsReadAsSpreadsheetsSaveIt)
{
    // `name` is only printed when a case fails. `bytes` is the file exactly as saved, so its
    // encoding and line ends are part of the input.
    struct Case {
        const char* name;
        std::string bytes;
        std::string students;
    };
    const Case cases[] = {
        {"UTF-8 with a byte-order mark, \";\", the header",
         "\xEF\xBB\xBFЛогин;Фамилия;Имя;Отчество;Группа\r\nivanov;Иванов;Иван;Иванович;ИС-21\r\n"
         "petrova;Петрова;Анна;;ИС-22\r\n",
         "ivanov|Иванов|Иван|Иванович|ИС-21\npetrova|Петрова|Анна||ИС-22\n"},
        {"Windows-1251, \",\", no header, quotes and blanks",
         cp1251("ivanov,Иванов,Иван,Иванович,\"ИС-21, вечер\"\n\n  petrova , Петрова,Анна\n"),
         "ivanov|Иванов|Иван|Иванович|ИС-21, вечер\npetrova|Петрова|Анна||\n"},
        {"a login that cannot name a folder", "Логин;Фамилия;Имя\n../x;Иванов;Иван\n",
         "error: строка 2: логин «../x» не годится в имя папки (пустой, с «/», «\\», управляющим знаком или "
         "«-» в начале)"},
        {"a login twice", "a;Иванов;Иван\na;Петров;Пётр\n", "error: строка 2: логин «a» уже есть в списке"},
        {"no first name", "a;Иванов\n", "error: строка 1: нет фамилии или имени"},
        {"the template as it is", classListTemplate(CsvEncoding::Windows1251),
         "error: в списке нет ни одного ученика"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(studentsOf(parseClassList(test.bytes)), test.students) << test.name;
    // Only the UTF-8 template starts with a byte-order mark. Both must end their line with CRLF,
    // since the comparison is byte for byte.
    EXPECT_EQ(classListTemplate(CsvEncoding::Utf8), "\xEF\xBB\xBFЛогин;Фамилия;Имя;Отчество;Группа\r\n");
    EXPECT_EQ(classListTemplate(CsvEncoding::Windows1251), cp1251("Логин;Фамилия;Имя;Отчество;Группа\r\n"));
}

// A record of the built-in test with `right` answers right, the rest left blank.
Record recordOf(std::string name, std::size_t source, int right, int number = 1)
{
    // `source` is an index into `Reading::sources`, so the order in which a test lists its folders
    // decides whose folder the record lies in.
    Record r;
    r.source = source;
    r.number = number;
    r.line = static_cast<std::uint64_t>(1 + 39 * (number - 1));
    r.caption = std::string(studtest::content::QuestionBank::caption);
    r.name = std::move(name);
    r.group = "101";
    // Questions are numbered from 1 but answer slots from 0, so question 1 fills slot 0. With
    // `right` at 24, slots 0 to 23 hold the key's answers.
    for (int q = 1; q <= right; ++q)
        r.answers.set(static_cast<std::size_t>(q - 1), studtest::testing::keyEntry(q));
    // The stored result agrees with the answers set above, and the grade is derived from it rather
    // than passed in. The tests below expect 24 to give 4, 20 to give 3 and 11 to give 2.
    r.count = right;
    r.grade = studtest::report::format::gradeFor(right);
    return r;
}

// The folder's name and its owner are passed separately, so a test can stage a folder that bears
// one student's login and belongs to another.
Source folderOf(const std::string& name, const std::string& owner, bool namesUser = false)
{
    return Source{"class/" + name + "/Reports/Report.rtf", "class/" + name, 1000, owner, namesUser};
}

// The cells of a table, row by row, as it writes them.
class Cells final : public TableWriter {
public:
    // Header cells go into the same buffer as ordinary ones, so the header becomes row 0 and
    // `sheetOf` starts at row 1.
    void header(std::string_view text, ColumnRole) override { row_.emplace_back(text); }
    void text(std::string_view utf8) override { row_.emplace_back(utf8); }
    void number(long long value) override { row_.push_back(std::to_string(value)); }
    void number(double value, int) override { row_.push_back(std::to_string(value)); }
    // An empty cell still takes its place in the row; otherwise the columns after it would shift
    // and fixed indexes would read the wrong ones.
    void empty() override { row_.emplace_back(); }
    // The row is moved out, which leaves the buffer in an unspecified state; clearing it makes the
    // next row start empty.
    void endRow() override { rows.push_back(std::move(row_)), row_.clear(); }
    std::vector<std::vector<std::string>> rows;

private:
    // Cells of the row being written; they reach `rows` only at `endRow`.
    std::vector<std::string> row_;
};

// The sheet's rows as "name: correct, grade, notes", and the problems as "kind: detail".
std::string sheetOf(const ClassResults& r)
{
    Cells cells;
    writeTable(r, Table::Grades, cells);
    std::string text;
    for (std::size_t row = 1; row < cells.rows.size(); ++row) {
        // Cells are picked by position: 1 is the name, 3 the correct answers, 5 the grade and 16
        // the notes. A change in the columns of `Table::Grades` must be carried over here.
        const std::vector<std::string>& c = cells.rows[row];
        text += c[1] + ": " + c[3] + ", " + c[5] + ", " + c[16] + "\n";
    }
    return text;
}

std::string problemsOf(const ClassResults& r)
{
    // Problems keep the order `evaluate` gives them, so tests that compare the whole text check
    // that order as well.
    std::string text;
    for (const Problem& p : r.checked.problems)
        text += std::string(kindText(p.kind)) + ": " + p.detail + "\n";
    return text;
}

ClassList listOf(std::vector<ListedStudent> students)
{
    // The list is built directly, without the parser, so these tests do not depend on how a file
    // is read.
    ClassList list;
    list.students = std::move(students);
    return list;
}

// In the classroom: a weak record in a classmate's folder in the victim's name, a folder made
// first in another's name, a record in another name in a student's own folder.
TEST(Ties, WithAListEachRecordCountsForItsFoldersStudentAlone)
{
    Reading reading;
    // Indexes 0 to 4 in this order are what the records and the torn entry below refer to. Folders
    // "aaa" and "sidorov" both belong to petrov, which sets up the two kinds of misplaced record.
    reading.sources = {folderOf("ivanov", "ivanov"), folderOf("aaa", "petrov"), folderOf("petrov", "petrov"),
                       folderOf("sidorov", "petrov"), folderOf("kozlov", "kozlov")};
    // The last record is the second one in petrov's own folder, but in another name: the owner
    // fits and the name does not.
    reading.records = {recordOf("Иванов Иван Иванович", 0, 24), recordOf("Иванов Иван Иванович", 1, 11),
                       recordOf("Петров Пётр Петрович", 2, 20), recordOf("Сидоров Сидор Сидорович", 3, 5),
                       recordOf("Кто-то Другой", 2, 30, 2)};
    // A record broken off in kozlov's folder is only a problem, with no entry in `records`. It
    // still has to give him a row with a note and no result, unlike a student who wrote nothing.
    Problem torn;
    torn.kind = ProblemKind::Damaged;
    torn.source = 4;
    torn.line = 1;
    torn.name = "Козлов Олег Ильич";
    torn.group = "101";
    torn.detail = "запись обрывается";
    reading.problems = {torn};
    const ClassList list = listOf({{"ivanov", "Иванов", "Иван", "Иванович", "101"},
                                   {"petrov", "Петров", "Пётр", "Петрович", "101"},
                                   {"sidorov", "Сидоров", "Сидор", "Сидорович", "101"},
                                   {"kozlov", "Козлов", "Олег", "Ильич", "101"},
                                   {"orlova", "Орлова", "Ольга", "", "101"}});
    const ClassResults r = evaluate(reading, AttemptChoice::First, list);
    // Ivanov keeps his own 24, not the 11 from "aaa". Sidorov's row says he did not write, because
    // the record in his name lies in a folder petrov owns.
    EXPECT_EQ(sheetOf(r), "Иванов Иван Иванович: 24, 4, \n"
                          "Козлов Олег Ильич: , , повреждённая запись: запись обрывается\n"
                          "Орлова Ольга: , , не писал(а)\n"
                          "Петров Пётр Петрович: 20, 3, \n"
                          "Сидоров Сидор Сидорович: , , не писал(а)\n");
    // The problem found while reading comes first, then the rejected records in reading order, so
    // `problems[1]` below is the one from "aaa".
    EXPECT_EQ(
        problemsOf(r),
        "повреждённая запись: запись обрывается\n"
        "не в своей папке: запись ученика ivanov не в его папке, а в class/aaa (владелец petrov); "
        "запись не засчитана\n"
        "чужая папка: папка class/sidorov принадлежит пользователю petrov, а не ученику sidorov; запись "
        "не засчитана\n"
        "не то имя: в папке ученика petrov запись на имя «Кто-то Другой»; запись не засчитана\n");
    EXPECT_EQ(r.checked.problems[1].otherName, "Иванов Иван Иванович (ivanov)");
    // The three are Ivanov, Petrov and Kozlov, whose torn record counts as having written.
    EXPECT_EQ(studentsText(r), "писали 3 из 5");
    EXPECT_EQ(markedRecords(r.checked.problems[1])[0], noIndex) << "a record on no row marks none";

    // Copies the teacher made all have one owner, who tells nothing: folders and names still do.
    Reading copies = reading;
    for (Source& source : copies.sources)
        source.owner = "teacher";
    // With one owner throughout, the owner no longer speaks against the sidorov folder, so that
    // record counts and 3 of 5 becomes 4 of 5. The record in "aaa" is still refused, since that
    // folder is not ivanov's.
    const ClassResults copied = evaluate(copies, AttemptChoice::First, list);
    EXPECT_EQ(studentsText(copied), "писали 4 из 5");
    EXPECT_EQ(problemsOf(copied).find("чужая папка"), std::string::npos) << problemsOf(copied);
    EXPECT_NE(problemsOf(copied).find("не в своей папке"), std::string::npos) << problemsOf(copied);
    // Only the first line of the summary is compared. Of the five records two count, Ivanov's and
    // Petrov's; the torn one is not among the five, yet its student is among the three who wrote.
    EXPECT_EQ(summaryText(r).substr(0, summaryText(r).find('\n')),
              "Файлов отчётов: 5, записей: 5 (этого теста: 2, попыток без копий: 2, писали 3 из 5)");
}

TEST(Ties, WithAListOneSharedReportIsMatchedByName)
{
    Reading reading;
    // The folder "class" is nobody's login, so only the names in the records can tie them to the
    // list.
    reading.sources = {Source{"class/Reports/Report.rtf", "class", 1000, "teacher", {}}};
    // The first name differs from the list in case and spacing and must still match; the sheet
    // then shows it as the record spells it. The second name is on no list and is refused.
    reading.records = {recordOf("иванов  Иван Иванович", 0, 24), recordOf("Незнамов Некто", 0, 30, 2)};
    const ClassResults r = evaluate(
        reading, AttemptChoice::First,
        listOf({{"ivanov", "Иванов", "Иван", "Иванович", ""}, {"petrov", "Петров", "Пётр", "Петрович", ""}}));
    // The list gives no group: the one who wrote nothing has none, and comes first.
    EXPECT_EQ(sheetOf(r), "Петров Пётр Петрович: , , не писал(а)\nиванов  Иван Иванович: 24, 4, \n");
    EXPECT_EQ(problemsOf(r),
              "нет в списке класса: ученика с таким именем нет в списке класса; запись не засчитана\n");
    EXPECT_EQ(studentsText(r), "писали 1 из 2");
}

TEST(Ties, WithoutAListTheFoldersOwnerTellsStudentsApart)
{
    Reading reading;
    // The last argument marks a folder named after a user. "aaa" is not, so its owner raises no
    // objection there, while "sidorov" owned by petrov is refused.
    reading.sources = {folderOf("ivanov", "ivanov", true), folderOf("aaa", "petrov"),
                       folderOf("petrov", "petrov", true), folderOf("sidorov", "petrov", true)};
    reading.records = {recordOf("Иванов Иван Иванович", 0, 24), recordOf("Иванов Иван Иванович", 1, 11),
                       recordOf("Петров Пётр Петрович", 2, 20), recordOf("Сидоров Сидор Сидорович", 3, 5)};
    reading.sources[1].modified = 10;  // the weak one dated earlier: no longer the victim's first attempt
    const ClassResults r = evaluate(reading, AttemptChoice::First);
    const std::string same = "одно имя у двух владельцев: то же имя в папке ";
    // Two owners under one name make two rows, each with its own result and a note pointing at the
    // other's folder.
    EXPECT_EQ(sheetOf(r),
              "Иванов Иван Иванович: 24, 4, " + same +
                  "class/ivanov (владелец ivanov) и в папках других владельцев: class/aaa (владелец "
                  "petrov); это разные строки ведомости\n"
                  "Иванов Иван Иванович: 11, 2, " +
                  same +
                  "class/aaa (владелец petrov) и в папках других владельцев: class/ivanov (владелец "
                  "ivanov); это разные строки ведомости\n"
                  "Петров Пётр Петрович: 20, 3, \n");
    EXPECT_NE(problemsOf(r).find("чужая папка: папка class/sidorov названа по пользователю sidorov, а "
                                 "принадлежит petrov; запись не засчитана\n"),
              std::string::npos)
        << problemsOf(r);
    // The three are the two Ivanovs and Petrov; Sidorov's record does not count.
    EXPECT_EQ(studentsText(r), "учеников: 3");

    // Folders of one owner, as copies the teacher made or one report for all: names alone.
    for (Source& source : reading.sources)
        source.owner = "teacher";
    // The total is again three, but of different people: the two Ivanov records merge into one
    // person with two attempts, and Sidorov's record counts now that its owner is the same as
    // everyone's.
    const ClassResults copies = evaluate(reading, AttemptChoice::First);
    EXPECT_EQ(studentsText(copies), "учеников: 3");
    EXPECT_EQ(copies.checked.persons[0].attempts.size(), 2u);
}

#ifndef _WIN32
// Ids that no account on this system has: three students.
std::optional<std::array<uid_t, 3>> unusedIds()
{
    // Tries 62001 to 62003 first, then moves up by 10. When no such three are free the caller
    // skips the test instead of acting as a real account.
    for (uid_t base = 62000; base < 65000; base += 10)
        if (!::getpwuid(base + 1) && !::getpwuid(base + 2) && !::getpwuid(base + 3) && !::getgrgid(base))
            return std::array<uid_t, 3>{base + 1, base + 2, base + 3};
    return std::nullopt;
}

// Makes `folder` with a report of `student`'s attempt in it, as the user `uid`.
std::string writeAs(uid_t uid, const fs::path& folder, const studtest::testing::SampleStudent& student,
                    std::uint32_t seed)
{
    // The record's text is made before the child process starts, so the child only has to change
    // its user and write.
    const std::string record = studtest::testing::recordOf(student, seed);
    // Giving up root with `setuid` cannot be undone, so it is done in a child and the test itself
    // stays root for the next student. The returned text tells the caller how it went.
    return studtest::testing::inChildProcess([&] {
        const gid_t group = uid;
        // The order matters: groups and the group id can be set only while still root, so `setuid`
        // comes last. `setgroups` also drops root's extra groups, which the child would otherwise
        // keep.
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0)
            return std::string("could not become the student");
        ::umask(027);
        // Both the folder and "Reports" are created after the switch of user, so they belong to
        // `uid`; that ownership is what the test is about.
        fs::create_directories(folder / "Reports");
        studtest::testing::writeFile(folder / "Reports/Report.rtf", record);
        return std::string("written");
    });
}

// The classroom as students leave it: each folder made by its own user, one made by a
// classmate in the victim's name, one made first in the name of a student yet to come.
TEST(Ties, RealStudentsFoldersAreTiedToTheirOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "students of their own need root to become them";
    const auto ids = unusedIds();
    if (!ids)
        GTEST_SKIP() << "no unused ids for three students";
    const auto [victim, classmate, late] = *ids;
    studtest::testing::ScratchDirectory scratch;
    // The mode is set separately because the umask would cut it down at creation. With 01777 any
    // user can make a folder here, but the sticky bit keeps one from removing or renaming
    // another's.
    fs::create_directory("class");
    ::chmod("class", 01777);
    const studtest::testing::SampleStudent victimStudent{"Жертвова", "Вера", "Петровна", "101", 0.95};
    const studtest::testing::SampleStudent classmateStudent{"Хитров", "Олег", "Ильич", "101", 0.5};
    const studtest::testing::SampleStudent lateStudent{"Поздняков", "Иван", "Ильич", "101", 0.8};
    // These are assertions that stop the test, since everything below relies on all four folders
    // being there.
    ASSERT_EQ(writeAs(victim, "class/" + std::to_string(victim), victimStudent, 1), "written");
    ASSERT_EQ(writeAs(classmate, "class/" + std::to_string(classmate), classmateStudent, 2), "written");
    ASSERT_EQ(writeAs(classmate, "class/aaa", {"Жертвова", "Вера", "Петровна", "101", 0.05}, 3), "written");
    // The classmate takes the late student's folder name and writes in that student's name, so
    // only the owner gives it away.
    ASSERT_EQ(writeAs(classmate, "class/" + std::to_string(late), lateStudent, 4), "written");
    // The classmate's record in the victim's name is dated an hour back, so going by name and date
    // alone it would be her first attempt.
    const auto old = fs::last_write_time("class/aaa/Reports/Report.rtf") - std::chrono::hours(1);
    fs::last_write_time("class/aaa/Reports/Report.rtf", old);

    const Reading reading = readReports({"class"});
    ASSERT_EQ(reading.records.size(), 4u);
    const std::string aaa = (fs::path("class") / "aaa").string();
    // The victim owns just the folder named after her id; the other three belong to the classmate.
    // Owners are expected as plain numbers because these ids have no account name.
    for (const Source& source : reading.sources)
        EXPECT_EQ(
            source.owner,
            std::to_string(fs::path(source.folder).filename() == std::to_string(victim) ? victim : classmate))
            << source.folder;
    // The login is the id as text, the same text the student's folder is named with.
    const auto listed = [](uid_t uid, const studtest::testing::SampleStudent& s) {
        return ListedStudent{std::to_string(uid), s.surname, s.name, s.patronymic, s.group};
    };
    const ClassList list = listOf(
        {listed(victim, victimStudent), listed(classmate, classmateStudent), listed(late, lateStudent)});
    const ClassResults r = evaluate(reading, AttemptChoice::First, list);
    std::map<std::string, int> correct;
    // A sheet entry is an index into `attempts`, and an attempt holds an index into `records`; the
    // name is reached through both.
    for (std::size_t a : r.checked.sheet)
        correct[r.reading.records[r.checked.attempts[a].record].name] = r.checked.attempts[a].correct;
    // Points into `r.reading`, so it is valid as long as `r` is kept unchanged.
    const Record* own = nullptr;
    for (const Record& record : r.reading.records)
        if (record.counted && record.name == "Жертвова Вера Петровна")
            own = &record;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(r.reading.sources[own->source].folder, (fs::path("class") / std::to_string(victim)).string());
    EXPECT_EQ(correct["Жертвова Вера Петровна"], scoreOf(*own));
    // Only the victim and the classmate have a result; the late student has none, as the record in
    // that name was refused.
    EXPECT_EQ(correct.size(), 2u);
    EXPECT_EQ(studentsText(r), "писали 2 из 3");
    const std::string problems = problemsOf(r);
    EXPECT_NE(problems.find("не в своей папке: запись ученика " + std::to_string(victim) +
                            " не в его папке, а в " + aaa + " (владелец " + std::to_string(classmate) + ")"),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("чужая папка: папка " + (fs::path("class") / std::to_string(late)).string() +
                            " принадлежит пользователю " + std::to_string(classmate) + ", а не ученику " +
                            std::to_string(late)),
              std::string::npos)
        << problems;

    // Without the list the owners still tell the victim from the one who wrote in her name.
    const ClassResults unlisted = evaluate(reading, AttemptChoice::First);
    // Each of the four records gets its own row: the victim's and the one from "aaa" share a name
    // but not an owner.
    EXPECT_EQ(unlisted.checked.sheet.size(), 4u);
    EXPECT_NE(problemsOf(unlisted).find("одно имя у двух владельцев"), std::string::npos);
    for (std::size_t a : unlisted.checked.sheet) {
        const Record& record = unlisted.reading.records[unlisted.checked.attempts[a].record];
        // `own->source` comes from the earlier evaluation, but both were made from the same
        // `reading`, so the index means the same folder. Her record must be attempt 1 although the
        // one in "aaa" is older, which shows the two were not merged.
        if (record.name == "Жертвова Вера Петровна" && record.source == own->source) {
            EXPECT_EQ(unlisted.checked.attempts[a].number, 1);
        }
    }
}
#endif

}  // namespace
