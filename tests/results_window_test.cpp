// The teacher's window on the offscreen platform, over a class written by the test's own
// screen and report steps: its tables against the library's reading of the same folder, the
// class growing while the window shows it, a record shown as its file holds it, the exports,
// and the keys and names that keyboard users and screen readers rely on.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChartView>
#include <QCollator>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ClassSample.h"
#include "ReportFiles.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"
#include "report/Windows1251.h"
#include "results/Checks.h"
#include "results/SchoolFigures.h"
#include "results/window/Charts.h"
#include "results/window/FrozenTable.h"
#include "results/window/Printing.h"
#include "results/window/RecordDialog.h"
#include "results/window/ResultsWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using namespace studtest::results::window;
using studtest::testing::readFile;
using studtest::testing::ScratchDirectory;

// Runs the event loop while it waits, so the window's timers, file notices and finished loads are
// handled meanwhile; a plain sleep would hold them up. The time given is a limit, not a delay: the
// wait ends as soon as the condition holds, and the result is false if it has not held by then.
template <typename Condition> bool eventually(Condition condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// A string_view need not end in a zero byte, so its length is passed along. The library's strings
// are compared with the cells through this.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The class written once for all the tests; each test reads its own copy.
const fs::path& sample()
{
    // The lambda runs at the first call and its result is kept for the life of the process. The
    // process id in the name keeps runs side by side apart; main builds the same name again to
    // remove the folder, so the two must change together.
    static const fs::path folder = [] {
        const fs::path path =
            fs::temp_directory_path() / ("studtest-window-class-" + std::to_string(::getpid()));
        fs::remove_all(path);
        studtest::testing::writeClassSample(path);
        return path;
    }();
    return folder;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(sample(), "class", fs::copy_options::recursive);
        // The path is made absolute because the tests compare it with the window's title and the
        // remembered folders.
        classPath = QString::fromStdString(fs::absolute("class").string());
        // This comes before the window is built, so it starts from defaults. Otherwise a choice
        // stored by an earlier test, such as "last" under "attempt", could decide which attempts
        // this one shows.
        QSettings().clear();
        window = std::make_unique<ResultsWindow>();
        window->show();
        // A fatal failure in SetUp keeps the test's body from running, so no test measures or
        // clicks a window that is not on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens the class and waits until it is shown.
    void openClass()
    {
        window->open({classPath});
        ASSERT_TRUE(settled(0));
    }
    // Take loads() before the step that starts the reload and pass it here. If it is 3 before, the
    // wait ends at 4 or more with no load running. A count taken after a quick reload has ended
    // would already be 4, and the wait would run to its limit.
    bool settled(int loadsBefore)
    {
        return eventually([&] { return window->loads() > loadsBefore && !window->loading(); });
    }
    // Reads the folder anew, on the test's own thread and without asking the window, so the two
    // results are independent. It matches the window while the files stay as they were when the
    // window read them.
    ClassResults expected(AttemptChoice choice = AttemptChoice::First) const
    {
        return evaluate(readReports({classPath.toStdString()}), choice);
    }
    // Gives null when no child has both this type and this name, so a renamed widget shows up at
    // its first use in a test.
    template <typename T> T* child(const QString& name) const { return window->findChild<T*>(name); }
    QTableView* table(const char* name) const { return child<QTableView>(QString::fromUtf8(name)); }
    // Row `row` of a table as shown, column `column`.
    static QString cell(QTableView* view, int row, int column)
    {
        return view->model()->index(row, column).data().toString();
    }
    // Compares column 0 and returns the first match, or -1 for none. The number holds until the
    // next sort, filter or reload; code that needs the row across a reload keeps a persistent
    // index or looks the name up again.
    int rowOf(QTableView* view, const QString& name) const
    {
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (cell(view, row, 0) == name)
                return row;
        return -1;
    }

    // The last row of the problems of this kind; -1 for none.
    int problemRow(ProblemKind kind) const
    {
        QTableView* problems = table("Замечания");
        int found = -1;
        for (int row = 0; row < problems->model()->rowCount(); ++row)
            if (cell(problems, row, ProblemsModel::Kind) == text(kindText(kind)))
                found = row;
        return found;
    }
    // What the dialog a double click on row `row` of the problems opens shows: each record's pane.
    QStringList recordsShown(int row)
    {
        QTableView* problems = table("Замечания");
        window->activateWindow();
        QStringList shown;
        bool closed = false;
        QTimer::singleShot(300, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            cursorLines.clear();
            colouredLines.clear();
            for (const char* name : {"recordText", "otherRecordText"})
                if (auto* edit = dialog->findChild<QPlainTextEdit*>(name)) {
                    shown << edit->toPlainText();
                    cursorLines << edit->textCursor().block().text();
                    for (const QTextEdit::ExtraSelection& selection : edit->extraSelections())
                        colouredLines << selection.cursor.block().text();
                }
            if (auto* about = dialog->findChild<QLabel*>("recordAbout"))
                aboutShown = about->text();
            dialog->close();
            closed = true;
        });
        problems->scrollTo(problems->model()->index(row, 0));
        const QRect place = problems->visualRect(problems->model()->index(row, ProblemsModel::Kind));
        QTest::mouseClick(problems->viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(problems->viewport(), Qt::LeftButton, {}, place.center());
        EXPECT_TRUE(eventually([&] { return closed; }, 5000)) << "no dialog";
        return shown;
    }

    // What the last dialog of recordsShown showed beside its panes: the line of each pane's
    // cursor, the lines coloured in all panes, the text above them.
    QStringList cursorLines, colouredLines;
    QString aboutShown;

    // Declared before the window and so destroyed after it: members go in reverse order, and the
    // window is gone before its scratch directory is.
    ScratchDirectory scratch;
    QString classPath;
    std::unique_ptr<ResultsWindow> window;
};

TEST_F(Window, ShowsTheClassAsTheLibraryReadsIt)
{
    openClass();
    const ClassResults r = expected();
    QTableView* sheet = table("Ведомость");
    // With a row for each student whose record breaks off (PC03) or is damaged (PC04).
    ASSERT_EQ(r.checked.unfinished.size(), 2u);
    ASSERT_EQ(sheet->model()->rowCount(), static_cast<int>(r.checked.sheet.size() + 2));
    ASSERT_GE(r.reading.records.size(), 25u);

    // By group, then by surname in Russian order ("Ё" with "Е"), each row as the library has it.
    QCollator collator{QLocale(QLocale::Russian)};
    std::array<int, 6> grades{};
    int timed = 0;
    for (int row = 0; row < sheet->model()->rowCount(); ++row) {
        const QString name = cell(sheet, row, GradeSheetModel::Name);
        if (row > 0) {
            const QString group = cell(sheet, row, GradeSheetModel::Group),
                          before = cell(sheet, row - 1, GradeSheetModel::Group);
            EXPECT_TRUE(before < group ||
                        (before == group && collator.compare(cell(sheet, row - 1, 0), name) < 0))
                << name.toStdString();
        }
        if (cell(sheet, row, GradeSheetModel::Correct) == "неполная запись") {
            const auto torn =
                std::find_if(r.checked.unfinished.begin(), r.checked.unfinished.end(),
                             [&](std::size_t p) { return text(r.checked.problems[p].name) == name; });
            ASSERT_NE(torn, r.checked.unfinished.end()) << name.toStdString();
            EXPECT_EQ(cell(sheet, row, GradeSheetModel::Grade), "");
            const QString folder = cell(sheet, row, GradeSheetModel::Folder);
            EXPECT_TRUE(folder.endsWith("PC03") || folder.endsWith("PC04")) << folder.toStdString();
            continue;
        }
        const auto it = std::find_if(r.checked.sheet.begin(), r.checked.sheet.end(), [&](std::size_t a) {
            return text(r.reading.records[r.checked.attempts[a].record].name) == name;
        });
        ASSERT_NE(it, r.checked.sheet.end()) << name.toStdString();
        const Attempt& attempt = r.checked.attempts[*it];
        EXPECT_EQ(cell(sheet, row, GradeSheetModel::Correct),
                  QStringLiteral("%1 из 30").arg(attempt.correct));
        EXPECT_EQ(cell(sheet, row, GradeSheetModel::Grade).toInt(), attempt.grade);
        // When, how long and where, as the index beside the report has them.
        const Record& record = r.reading.records[attempt.record];
        EXPECT_EQ(cell(sheet, row, GradeSheetModel::Started), text(startedText(record)));
        EXPECT_EQ(cell(sheet, row, GradeSheetModel::Duration), text(durationText(record)));
        EXPECT_EQ(cell(sheet, row, GradeSheetModel::Computer),
                  record.written ? text(record.written->computer) : QString());
        timed += !cell(sheet, row, GradeSheetModel::Started).isEmpty();
        ++grades[static_cast<std::size_t>(attempt.grade)];
    }
    EXPECT_GT(timed, 20);
    // The school's line of every group, then the class's, with the grades counted here.
    const QString totals = child<QLabel>("totals")->text();
    EXPECT_TRUE(totals.contains("Группа ИС-21: писали ") && totals.contains("\nГруппа ИС-22: писали "))
        << totals.toStdString();
    EXPECT_TRUE(totals.endsWith("\nВсего: " + text(schoolFiguresText(schoolFigures(r))))) << totals.toStdString();
    EXPECT_TRUE(totals.contains(QStringLiteral("Всего: писали %1 (оценки у %2); «5» — %3, «4» — %4, «3» — %5, «2» — %6;")
                                    .arg(text(studentsText(r)).remove("учеников: "))
                                    .arg(r.checked.sheet.size())
                                    .arg(grades[5])
                                    .arg(grades[4])
                                    .arg(grades[3])
                                    .arg(grades[2])))
        << totals.toStdString();
    const int repeated = rowOf(sheet, studtest::testing::repeatedStudent);
    ASSERT_GE(repeated, 0);
    EXPECT_EQ(cell(sheet, repeated, GradeSheetModel::AttemptNumber), "1 из 2");
    // A repeat is told by its attempt's number, as in grades.csv, not by a note.
    EXPECT_EQ(cell(sheet, repeated, GradeSheetModel::Notes), "");
    EXPECT_NE(cell(sheet, rowOf(sheet, "Белова Мария Андреевна"), GradeSheetModel::Notes),
              "");  // edited (PC05) or copied

    // Every problem, with the kinds the class holds.
    QTableView* problems = table("Замечания");
    ASSERT_EQ(problems->model()->rowCount(), static_cast<int>(r.checked.problems.size()));
    QStringList kinds;
    for (int row = 0; row < problems->model()->rowCount(); ++row)
        kinds << cell(problems, row, ProblemsModel::Kind);
    for (ProblemKind kind : {ProblemKind::Incomplete, ProblemKind::Damaged, ProblemKind::CountMismatch,
                             ProblemKind::Copied, ProblemKind::Repeated})
        EXPECT_TRUE(kinds.contains(text(kindText(kind)))) << kindText(kind);
    // Each names its student, a copy both.
    for (int row = 0; row < problems->model()->rowCount(); ++row) {
        const QString kind = cell(problems, row, ProblemsModel::Kind),
                      student = cell(problems, row, ProblemsModel::Student);
        if (kind == text(kindText(ProblemKind::Copied))) {
            EXPECT_TRUE(student.contains("Белова Мария Андреевна, ИС-21 и ")) << student.toStdString();
        }
        if (kind == text(kindText(ProblemKind::Incomplete))) {
            EXPECT_TRUE(student.endsWith(", ИС-21") || student.endsWith(", ИС-22")) << student.toStdString();
        }
    }

    // The answers: right and wrong told by the sign, the wrong ones bold as well as coloured.
    QTableView* matrix = table("Ответы");
    ASSERT_EQ(matrix->model()->rowCount(), static_cast<int>(r.checked.sheet.size()) + 2);
    // Under the students the key and each question's share right, counted here, whatever the
    // order the table is sorted in; they have no row number.
    const auto rightPercent = [&](int q, const char* only) {
        int right = 0, all = 0;
        for (std::size_t a : r.checked.sheet) {
            const Record& record = r.reading.records[r.checked.attempts[a].record];
            if (only && record.group != only)
                continue;
            ++all;
            right += isCorrect(q, record.answers[static_cast<std::size_t>(q - 1)]);
        }
        return QStringLiteral("%1%").arg(static_cast<int>(std::lround(100.0 * right / all)));
    };
    const auto pinnedRows = [&](const char* only) {
        const int rows = matrix->model()->rowCount();
        ASSERT_GE(rows, 2);
        EXPECT_EQ(cell(matrix, rows - 2, MatrixModel::Name), "Ключ");
        EXPECT_EQ(cell(matrix, rows - 1, MatrixModel::Name), "% правильных");
        EXPECT_EQ(matrix->model()->headerData(rows - 1, Qt::Vertical).toString(), "");
        EXPECT_EQ(matrix->model()->headerData(rows - 3, Qt::Vertical).toInt(), rows - 2);
        for (int q = 1; q <= 30; ++q) {
            EXPECT_EQ(cell(matrix, rows - 2, MatrixModel::FirstQuestion + q - 1), text(keyText(q))) << q;
            EXPECT_EQ(cell(matrix, rows - 1, MatrixModel::FirstQuestion + q - 1), rightPercent(q, only)) << q;
        }
    };
    pinnedRows(nullptr);
    for (Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        matrix->sortByColumn(MatrixModel::FirstQuestion + 4, order);
        pinnedRows(nullptr);
        matrix->sortByColumn(MatrixModel::Name, order);
        pinnedRows(nullptr);
    }
    matrix->sortByColumn(MatrixModel::Group, Qt::AscendingOrder);
    const std::size_t first = r.checked.attempts[r.checked.sheet[0]].record;
    const int row = rowOf(matrix, text(r.reading.records[first].name));
    for (int q = 1; q <= 30; ++q) {
        const QModelIndex index = matrix->model()->index(row, MatrixModel::FirstQuestion + q - 1);
        const bool right = isCorrect(q, r.reading.records[first].answers[static_cast<std::size_t>(q - 1)]);
        EXPECT_EQ(index.data().toString().left(2), right ? "+ " : "− ") << q;
        EXPECT_EQ(index.data(Qt::FontRole).value<QFont>().bold(), !right) << q;
    }

    // The questions: a chosen question's chart tells its counts.
    QTableView* questions = table("Задания");
    ASSERT_EQ(questions->model()->rowCount(), 30);
    // KR-20 and the standard error of measurement with the questions.
    EXPECT_EQ(child<QLabel>("testFigures")->text(),
              QStringLiteral("Весь класс: учеников %1, KR-20 %2, коэффициент ошибки %3 %, стандартная ошибка "
                             "измерения %4.")
                  .arg(r.statistics.test.students)
                  .arg(QLocale(QLocale::Russian).toString(r.statistics.test.kr20, 'f', 3),
                       QLocale(QLocale::Russian).toString(100 * r.statistics.test.errorRatio, 'f', 2),
                       QLocale(QLocale::Russian).toString(r.statistics.test.standardError, 'f', 2)));
    // Each question's flags as the statistics set them, a key to check with its reason beside it.
    int keysToCheck = 0;
    for (int q = 1; q <= 30; ++q) {
        const auto& stats = r.statistics.questions[static_cast<std::size_t>(q - 1)];
        const QString flags = cell(questions, q - 1, QuestionsModel::Flags);
        keysToCheck += stats.checkKey;
        EXPECT_EQ(flags.contains("проверьте ключ: r = "), stats.checkKey) << "question " << q;
        EXPECT_EQ(flags.contains("плохо различает"), stats.weak) << "question " << q;
    }
    // The sample students took the test with its own key: no alarm (the sign of r alone gave some).
    EXPECT_EQ(keysToCheck, 0);
    for (int q : {5, 28}) {  // a single-choice and a multiple-choice question
        questions->setCurrentIndex(questions->model()->index(q - 1, 0));
        auto* chart = child<QChartView>("Ответы на выбранное задание");
        EXPECT_EQ(chart->accessibleDescription(), questionDescription(r, static_cast<std::size_t>(q - 1)));
        EXPECT_EQ(chart->chart()->title(),
                  QStringLiteral("Задание %1: ключ %2").arg(q).arg(text(keyText(q))));
    }
    EXPECT_EQ(child<QChartView>("Распределение правильных ответов")->accessibleDescription(),
              histogramDescription(distributionOf(r, std::nullopt)));

    // One group, then the last attempts.
    auto* group = child<QComboBox>("group");
    group->setCurrentIndex(group->findText("ИС-22"));
    for (int row = 0; row < sheet->model()->rowCount(); ++row)
        EXPECT_EQ(cell(sheet, row, GradeSheetModel::Group), "ИС-22");
    EXPECT_EQ(sheet->model()->rowCount(), 16);  // one with a damaged record
    EXPECT_EQ(matrix->model()->rowCount(), 15 + 2);
    pinnedRows("ИС-22");
    const int loads = window->loads();
    auto* attempt = child<QComboBox>("attempt");
    attempt->setCurrentIndex(attempt->findText("последняя"));
    ASSERT_TRUE(settled(loads));
    EXPECT_EQ(sheet->model()->rowCount(), 16);
    EXPECT_EQ(cell(sheet, rowOf(sheet, studtest::testing::repeatedStudent), GradeSheetModel::AttemptNumber),
              "2 из 2");
    EXPECT_EQ(QSettings().value("attempt").toString(), "last");
}

TEST_F(Window, ARecordBeingWrittenIsIncompleteUntilWholeAndTheTeachersViewStays)
{
    openClass();
    QTableView* sheet = table("Ведомость");
    const int students = sheet->model()->rowCount();
    sheet->sortByColumn(GradeSheetModel::Correct, Qt::DescendingOrder);
    const int chosen = rowOf(sheet, "Белова Мария Андреевна");
    sheet->selectRow(chosen);
    const auto selected = [&] {
        const QModelIndexList rows = sheet->selectionModel()->selectedRows();
        return rows.size() == 1 ? cell(sheet, rows[0].row(), 0) : QString();
    };
    ASSERT_EQ(selected(), "Белова Мария Андреевна");

    const std::string record = studtest::testing::recordOf({"Новенький", "Павел", "Ильич", "ИС-21", 0.99}, 7);
    const fs::path report = fs::path("class") / "PC01" / "Reports" / "Report.rtf";
    const auto append = [&](std::string_view bytes) {
        std::ofstream out(report, std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const auto incompleteOnPc01 = [&] {
        QTableView* problems = table("Замечания");
        for (int row = 0; row < problems->model()->rowCount(); ++row)
            if (cell(problems, row, ProblemsModel::Kind) == text(kindText(ProblemKind::Incomplete)) &&
                cell(problems, row, ProblemsModel::Folder).endsWith("PC01"))
                return true;
        return false;
    };

    // While it is being written, its student's row says so, and keeps its place once whole.
    int loads = window->loads();
    append(std::string_view(record).substr(0, 500));
    ASSERT_TRUE(
        eventually([&] { return window->loads() > loads && !window->loading() && incompleteOnPc01(); }));
    EXPECT_EQ(sheet->model()->rowCount(), students + 1);
    const int torn = rowOf(sheet, "Новенький Павел Ильич");
    ASSERT_GE(torn, 0);
    EXPECT_EQ(cell(sheet, torn, GradeSheetModel::Correct), "неполная запись");
    const QPersistentModelIndex tornRow = sheet->model()->index(torn, 0);

    loads = window->loads();
    append(std::string_view(record).substr(500));
    ASSERT_TRUE(
        eventually([&] { return window->loads() > loads && !window->loading() && !incompleteOnPc01(); }));
    ASSERT_EQ(sheet->model()->rowCount(), students + 1);
    EXPECT_TRUE(
        cell(sheet, rowOf(sheet, "Новенький Павел Ильич"), GradeSheetModel::Correct).endsWith(" из 30"));
    EXPECT_TRUE(tornRow.isValid());
    EXPECT_EQ(sheet->horizontalHeader()->sortIndicatorSection(), GradeSheetModel::Correct);
    EXPECT_EQ(sheet->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    for (int row = 1; row < sheet->model()->rowCount(); ++row)
        EXPECT_GE(sheet->model()->index(row - 1, GradeSheetModel::Correct).data(SortRole).toInt(),
                  sheet->model()->index(row, GradeSheetModel::Correct).data(SortRole).toInt());
    EXPECT_EQ(selected(), "Белова Мария Андреевна");

    // A new PC's folder is found too.
    loads = window->loads();
    fs::create_directories("class/PC11/Reports");
    std::ofstream(fs::path("class/PC11/Reports/Report.rtf"), std::ios::binary)
        << studtest::testing::recordOf({"Последний", "Олег", "Ильич", "ИС-22", 0.5}, 8);
    ASSERT_TRUE(eventually([&] { return rowOf(sheet, "Последний Олег Ильич") >= 0; }));
    EXPECT_EQ(selected(), "Белова Мария Андреевна");

    // The new students come after the key's row in the answers' model: shown, they stay above
    // it, in the model's order as in a sorted one, and the share right counts them.
    QTableView* matrix = table("Ответы");
    ASSERT_TRUE(eventually([&] { return !window->loading() && rowOf(matrix, "Последний Олег Ильич") >= 0; }));
    for (int column : {-1, int(MatrixModel::Name)}) {
        matrix->sortByColumn(column, Qt::AscendingOrder);
        const int rows = matrix->model()->rowCount();
        ASSERT_GE(rows, 4);
        EXPECT_EQ(cell(matrix, rows - 2, MatrixModel::Name), "Ключ") << column;
        EXPECT_EQ(cell(matrix, rows - 1, MatrixModel::Name), "% правильных") << column;
        for (const char* name : {"Новенький Павел Ильич", "Последний Олег Ильич"}) {
            const int row = rowOf(matrix, name);
            EXPECT_TRUE(row >= 0 && row < rows - 2) << name << " in row " << row << " of " << rows;
        }
        EXPECT_TRUE(matrix->model()
                        ->index(rows - 1, MatrixModel::FirstQuestion)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .endsWith(QStringLiteral(" из %1").arg(rows - 2)))
            << column;
    }
}

// A first report may appear in any folder the search goes through, an empty Reports/ kept
// from the last lesson the usual one.
TEST_F(Window, AFirstReportAppearsInAnyFolderOfTheClass)
{
    const struct {
        const char* name;
        fs::path folder;  // there, empty, before the window opens the class
    } cases[] = {
        {"an empty Reports/ of a PC", "class/PC12/Reports"},
        {"an empty Reports/ deeper down", "class/room2/PC13/Reports"},
    };
    // Made before the class is opened, so the window meets them as empty folders, with no report
    // in them to watch.
    for (const auto& test : cases)
        fs::create_directories(test.folder);
    openClass();
    const QString status = child<QLabel>("status")->text();
    EXPECT_TRUE(status.endsWith("папки отслеживаются.")) << status.toStdString();
    QTableView* sheet = table("Ведомость");
    // One number serves both the surname and the record, so the students are "Новый20" and
    // "Новый21" and neither can be taken for the other. It rises after the record is made, when
    // the surname has already been built.
    std::uint32_t seed = 20;
    for (const auto& test : cases) {
        const std::string surname = std::string("Новый") + std::to_string(seed);
        std::ofstream(test.folder / "Report.rtf", std::ios::binary)
            << studtest::testing::recordOf({surname.c_str(), "Пётр", "Ильич", "ИС-21", 0.7}, seed++);
        const QString name = text(surname) + QStringLiteral(" Пётр Ильич");
        EXPECT_TRUE(eventually([&] { return rowOf(sheet, name) >= 0; }, 10000)) << test.name;
    }
}

// A share (here a FUSE mount of the class's folder) reports no change another computer makes:
// the window looks at it every two seconds, and says so.
TEST_F(Window, ARecordWrittenOnAShareAppears)
{
    if (std::system("command -v bindfs >/dev/null") != 0)
        GTEST_SKIP() << "bindfs is missing (./test.sh installs it)";
    fs::create_directory("share");
    if (std::system("bindfs class share 2>bindfs.txt") != 0)
        GTEST_SKIP() << "no FUSE mount here: " << readFile("bindfs.txt");
    struct Unmount {
        ~Unmount() { (void)!std::system("fusermount -u -z share"); }
    } unmount;
    window->open({QString::fromStdString(fs::absolute("share").string())});
    ASSERT_TRUE(settled(0));
    const QString status = child<QLabel>("status")->text();
    EXPECT_TRUE(status.endsWith("папки проверяются каждые 2 с.")) << status.toStdString();
    EXPECT_FALSE(status.contains("отслеживаются")) << status.toStdString();

    QTableView* sheet = table("Ведомость");
    const int students = sheet->model()->rowCount();
    // Written past the mount, as another computer writes to the share's disk.
    std::ofstream(fs::path("class/PC01/Reports/Report.rtf"), std::ios::binary | std::ios::app)
        << studtest::testing::recordOf({"Сетевой", "Павел", "Ильич", "ИС-21", 0.8}, 31);
    ASSERT_TRUE(eventually([&] { return rowOf(sheet, "Сетевой Павел Ильич") >= 0; }, 8000));
    EXPECT_EQ(sheet->model()->rowCount(), students + 1);
}

TEST_F(Window, ALargeClassIsReadOffTheWindowsThreadWithABusyBar)
{
    // 30 000 records in one file, some 23 MB: long enough to see the window answer meanwhile.
    const std::string first = readFile(fs::path("class") / "PC01" / "Reports" / "Report.rtf");
    // Moves past one line end at a time, so after 39 rounds it stands at the start of the second
    // record. The closing line end belongs to the piece, and the copies can be written one after
    // another without a separator.
    std::size_t end = 0;
    for (int line = 0; line < 39; ++line)  // a record's lines
        end = first.find("\r\n", end) + 2;
    const std::string record = first.substr(0, end);
    fs::create_directories("large/Reports");
    {
        // The block around the stream closes it, so the whole file is on the disk before the
        // window opens the folder.
        std::ofstream out("large/Reports/Report.rtf", std::ios::binary);
        for (int i = 0; i < 30000; ++i)
            out << record;
    }
    QElapsedTimer clock;
    int ticks = 0;
    qint64 longestGap = 0, last = 0;
    QTimer timer;
    // The timer lives on the window's thread and ticks when that thread is free to handle events.
    // The longest gap between two ticks is therefore the longest time the window did not answer.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
        ++ticks;
    });
    auto* progress = window->findChild<QProgressBar*>("progress");
    bool barShown = false;
    // The bar is hidden again when the load ends, so it is looked at on each tick and the answer
    // is remembered once it is yes.
    QObject::connect(&timer, &QTimer::timeout, [&] { barShown = barShown || progress->isVisible(); });
    // Started before the timer, because the first tick already asks for the elapsed time.
    clock.start();
    timer.start(20);
    window->open({QString::fromStdString(fs::absolute("large").string())});
    ASSERT_TRUE(settled(0));
    timer.stop();
    const qint64 took = clock.elapsed();
    if (took < 600)
        GTEST_SKIP() << "read in " << took << " ms, too quick to see the bar";
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(progress->isVisible());
    // Loose bounds, to hold on a busy machine. For a read of 2000 ms the timer could tick about
    // 100 times and more than 20 are asked for, with no gap of 1000 ms or longer. Reading on the
    // window's own thread would give hardly a tick and one gap of almost the full time.
    EXPECT_GT(ticks, took / 100) << took << " ms";
    EXPECT_LT(longestGap, took / 2) << took << " ms";
    // The copies are attempts of one student, who has one row however many there are.
    EXPECT_EQ(table("Ведомость")->model()->rowCount(), 1);
}

// A school's records in one report: `students` students in groups of 25, each record as the
// test writes it (the key's count and grade), their answers drawn for a thousand students of
// random ability and given out in turn, so that no two of a group answer alike.
void writeSchool(const fs::path& report, int students)
{
    namespace format = studtest::report::format;
    const auto bytes = [](std::string_view utf8) { return studtest::report::toWindows1251(utf8).value(); };
    const auto field = [](std::string_view text, std::size_t width) {
        return std::string(text.size() < width ? width - text.size() : 0, ' ') + std::string(text);
    };
    std::mt19937 random(7);
    std::vector<std::string> answered;  // from the heading to the end of a record
    for (int s = 0; s < 1000; ++s) {
        Record r;
        const double ability = std::uniform_real_distribution<double>(0.2, 0.95)(random);
        for (int q = 1; q <= questionCount; ++q) {
            const auto* entry = studtest::content::QuestionBank::lookup(q);
            const bool right = std::uniform_real_distribution<double>(0, 1)(random) < ability;
            std::string answer;
            if (entry->Kind == studtest::content::QuestionKind::SingleChoice) {
                answer = std::string(
                    1, static_cast<char>('a' + (right ? entry->Key.option : static_cast<int>(random() % 4))));
            } else {
                for (int p = 1; p <= static_cast<int>(entry->Options.size()); ++p)
                    if (right ? entry->Key.holdsPosition(p) : random() % 3 == 0)
                        answer += std::to_string(p) + "  ";
            }
            r.answers.set(static_cast<std::size_t>(q - 1), answer);
        }
        const int count = scoreOf(r);
        std::string lines = bytes(format::headingNumber) + bytes(format::headingAnswer) + "\r\n";
        for (int q = 1; q <= questionCount; ++q)
            lines += field(std::to_string(q), format::numberWidth) + std::string(format::columnGap) +
                     field(r.answers[static_cast<std::size_t>(q - 1)], format::answerWidth) + "\r\n";
        answered.push_back(lines + bytes(format::countPrefix) + std::to_string(count) + "\r\n\r\n" +
                           bytes(format::gradeText(format::gradeFor(count))) + "\r\n\r\n\r\n");
    }
    const std::string caption = bytes(studtest::content::QuestionBank::caption) + "\r\n",
                      name = bytes(format::namePrefix) + bytes("Ученик"), rest = bytes(" Имя Отчество") + "\r\n",
                      group = bytes(format::groupPrefix);
    fs::create_directories(report.parent_path());
    std::string all;
    for (int s = 0; s < students; ++s)
        all += caption + name + std::to_string(s) + rest + group + std::to_string(s / 25) + "\r\n" +
               answered[static_cast<std::size_t>(s) % answered.size()];
    std::ofstream(report, std::ios::binary) << all;
}

TEST_F(Window, KeysAreActedOnAtOnceWhileAHundredThousandRecordsAreRead)
{
    constexpr int students = 100000;
    writeSchool(fs::path("school") / "PC01" / "Reports" / "Report.rtf", students);
    auto* tabs = child<QTabWidget>("tabs");
    auto* progress = window->findChild<QProgressBar*>("progress");
    QTableView* sheet = table("Ведомость");

    // Keys come from another thread, as the platform's do, each once the one before was
    // acted on: Alt+2 and Alt+1 in turn, each showing its tab.
    std::atomic<bool> reading = true, done = false;
    std::mutex lock;
    std::vector<qint64> waited;  // ms from a key's posting to its tab shown
    std::thread keys([&] {
        for (int k = 0; reading; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::atomic<bool> acted = false;
            QElapsedTimer posted;
            posted.start();
            QMetaObject::invokeMethod(
                window.get(),
                [&, k] {
                    QTest::keyClick(window.get(), k % 2 ? Qt::Key_1 : Qt::Key_2, Qt::AltModifier);
                    if (tabs->currentIndex() == (k % 2 ? 0 : 1)) {
                        const std::lock_guard guard(lock);
                        waited.push_back(posted.elapsed());
                    }
                    acted = true;
                },
                Qt::QueuedConnection);
            while (!acted)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    window->open({QString::fromStdString(fs::absolute("school").string())});
    // Nothing to show yet: the bar says so from the first moment.
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(child<QLabel>("status")->text(), "Чтение отчётов…");
    const bool filled = eventually([&] { return sheet->model()->rowCount() == students; }, 120000);
    const qint64 took = clock.elapsed();
    reading = false;
    EXPECT_TRUE(eventually([&] { return done.load(); }, 5000));  // its last key acted on
    keys.join();
    ASSERT_TRUE(filled) << "the sheet has " << sheet->model()->rowCount() << " rows";
    ASSERT_TRUE(settled(0));
    EXPECT_FALSE(progress->isVisible());
    const std::lock_guard guard(lock);
    ASSERT_GT(waited.size(), static_cast<std::size_t>(took / 100)) << took << " ms";
    const qint64 longest = *std::max_element(waited.begin(), waited.end());
    EXPECT_LT(longest, 100) << "over " << waited.size() << " keys, " << took << " ms";
    RecordProperty("longestWaitMs", static_cast<int>(longest));
    // And the sheet is the school's, in order.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(cell(sheet, 0, GradeSheetModel::Name), "Ученик0 Имя Отчество");
    EXPECT_EQ(cell(sheet, 25, GradeSheetModel::Group), "1");
    // Four thousand groups: only the school's line under the sheet, one group's once it is chosen.
    const QString totals = child<QLabel>("totals")->text();
    EXPECT_TRUE(totals.startsWith(QStringLiteral("Всего: писали %1;").arg(students))) << totals.left(200).toStdString();
    EXPECT_FALSE(totals.contains('\n')) << totals.left(200).toStdString();
    child<QComboBox>("group")->setCurrentText("1");
    EXPECT_TRUE(child<QLabel>("totals")->text().startsWith("Группа 1: писали 25;"))
        << child<QLabel>("totals")->text().toStdString();
}

TEST_F(Window, ADoubleClickOnAProblemShowsTheRecordAsTheFileHoldsIt)
{
    openClass();
    QTableView* problems = table("Замечания");
    const int damaged = problemRow(ProblemKind::Damaged);
    ASSERT_GE(damaged, 0);
    const QString file =
        problems->model()->index(damaged, ProblemsModel::File).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(file.endsWith("/" + cell(problems, damaged, ProblemsModel::File))) << file.toStdString();
    const int line = cell(problems, damaged, ProblemsModel::Line).toInt();

    const QStringList panes = recordsShown(damaged);
    ASSERT_EQ(panes.size(), 1);
    const QString shown = panes.front();
    EXPECT_EQ(panes, window->recordTexts(damaged));

    // The file's own lines, numbered from the record's first (where the mark is is the next test's).
    EXPECT_TRUE(shown.startsWith(file + QStringLiteral(", со строки %1:\n").arg(line))) << shown.toStdString();
    const std::string bytes = readFile(file.toStdString());
    const QStringList fileLines = text(studtest::report::fromWindows1251(bytes).value()).split("\r\n");
    for (int n : {line, line + 1})
        EXPECT_TRUE(shown.contains(QStringLiteral("%1 │ %2\n").arg(n, 6).arg(fileLines[n - 1]))) << n;
}

// The line a problem is about is marked in its record, and the record's view opens there: where
// a record breaks off, where the file ends inside one, a count raised by hand; the rest unmarked.
TEST_F(Window, TheRecordMarksTheLineAtFaultAndOpensOnIt)
{
    openClass();
    QTableView* problems = table("Замечания");
    const auto fileLines = [&](int row) {
        const QString file = problems->model()->index(row, ProblemsModel::File).data(Qt::ToolTipRole).toString();
        return text(studtest::report::fromWindows1251(readFile(file.toStdString())).value()).split("\r\n");
    };
    // Each case: the kind, and where its line lies from the record's first, by the file alone.
    struct Case {
        ProblemKind kind;
        std::function<int(const QStringList& lines, int first)> faultLine;
    };
    const Case cases[] = {
        // PC04's record lacks its 10th line: the line there is the 11th.
        {ProblemKind::Damaged, [](const QStringList&, int first) { return first + 9; }},
        // PC03's ends in the file's last line, which has no line end.
        {ProblemKind::Incomplete, [](const QStringList& lines, int) { return int(lines.size()); }},
        // PC05's count line.
        {ProblemKind::CountMismatch,
         [](const QStringList& lines, int first) {
             for (int n = first; n <= int(lines.size()); ++n)
                 if (lines[n - 1].startsWith(QStringLiteral("Количество правильных ответов:")))
                     return n;
             return -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindText(c.kind));
        const int row = problemRow(c.kind);
        ASSERT_GE(row, 0);
        const int first = cell(problems, row, ProblemsModel::Line).toInt();
        const QStringList lines = fileLines(row);
        const int fault = c.faultLine(lines, first);
        ASSERT_GT(fault, first);
        const QStringList panes = recordsShown(row);
        ASSERT_EQ(panes.size(), 1);
        QStringList marked;
        for (const QString& shownLine : panes.front().split('\n'))
            if (shownLine.startsWith(faultMark))
                marked << shownLine;
        ASSERT_EQ(marked.size(), 1) << panes.front().toStdString();
        EXPECT_TRUE(marked.front().startsWith(QStringLiteral("▶%1 │ %2").arg(fault, 6).arg(lines[fault - 1])))
            << marked.front().toStdString();
        // Coloured as well, and the cursor on it.
        EXPECT_EQ(cursorLines, QStringList{marked.front()});
        EXPECT_EQ(colouredLines, QStringList{marked.front()});
        EXPECT_TRUE(aboutShown.contains(QStringLiteral("«▶»"))) << aboutShown.toStdString();
    }
}

// The sheet's row of a student whose only record broke off opens that record as the file
// holds it, as a problem's row does.
TEST_F(Window, EnterOnARowThatBrokeOffShowsItsRecordAsTheFileHoldsIt)
{
    openClass();
    window->findChild<QTabWidget*>("tabs")->setCurrentIndex(0);
    QTableView* sheet = table("Ведомость");
    int torn = -1;
    for (int row = 0; row < sheet->model()->rowCount(); ++row)
        if (cell(sheet, row, GradeSheetModel::Correct) == "неполная запись")
            torn = row;
    ASSERT_GE(torn, 0);
    QString shown;
    bool closed = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (auto* edit = dialog->findChild<QPlainTextEdit*>("recordText"))
                shown = edit->toPlainText();
            dialog->close();
            closed = true;
        }
    });
    sheet->setFocus();
    sheet->setCurrentIndex(sheet->model()->index(torn, GradeSheetModel::Name));
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return closed; }, 5000)) << "no record shown";
    const QString file =
        sheet->model()->index(torn, GradeSheetModel::Folder).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(shown.startsWith(file + ", со строки ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("│ ФИО: ") + cell(sheet, torn, GradeSheetModel::Name)))
        << shown.toStdString();
}

// With a class list the sheet has a row for every listed student, and the list is the one
// the folder opens with next time; a folder's control characters are written out.
TEST_F(Window, AClassListGivesEachListedStudentARowAndStaysWithTheFolder)
{
    fs::create_directories("class/PC\x1B[31m99");
    fs::copy("class/PC01/Reports", "class/PC\x1B[31m99/Reports", fs::copy_options::recursive);
    openClass();
    bool written = false;
    for (const auto& [name, column] : {std::pair{"Ведомость", int(GradeSheetModel::Folder)},
                                       std::pair{"Замечания", int(ProblemsModel::Detail)}}) {
        QTableView* view = table(name);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString shown = cell(view, row, column);
            EXPECT_FALSE(shown.contains(QChar(0x1B))) << name << " " << row;
            written = written || shown.contains("PC\\x1B[31m99");
        }
    }
    EXPECT_TRUE(written) << "the copied record's folder is not shown written out";

    const ClassResults all = expected();
    std::string group;
    for (std::size_t a : all.checked.sheet)
        if (all.reading.records[all.checked.attempts[a].record].name == studtest::testing::repeatedStudent)
            group = all.reading.records[all.checked.attempts[a].record].group;
    ASSERT_FALSE(group.empty());
    studtest::testing::writeFile("list.csv", studtest::testing::cp1251("Логин;Фамилия;Имя;Отчество;Группа\r\n"
                                                                       "sokolova;Соколова;Анна;Павловна;" +
                                                                       group + "\r\nnobody;Нетов;Нет;;" +
                                                                       group + "\r\n"));
    const int before = window->loads();
    ASSERT_EQ(window->useClassList("list.csv"), std::nullopt);
    ASSERT_TRUE(settled(before));
    QTableView* sheet = table("Ведомость");
    ASSERT_EQ(sheet->model()->rowCount(), 2);
    const int absent = rowOf(sheet, "Нетов Нет");
    ASSERT_GE(absent, 0);
    EXPECT_EQ(cell(sheet, absent, GradeSheetModel::Correct), "не писал(а)");
    EXPECT_EQ(cell(sheet, 1 - absent, GradeSheetModel::Name), text(studtest::testing::repeatedStudent));
    EXPECT_TRUE(child<QLabel>("status")->text().contains("писали 1 из 2"))
        << child<QLabel>("status")->text().toStdString();
    EXPECT_TRUE(window->useClassList("missing.csv").has_value());

    // Another window on the same folder reads it with the list chosen for it.
    window = std::make_unique<ResultsWindow>();
    window->show();
    openClass();
    EXPECT_EQ(window->classListFile(), QFileInfo("list.csv").absoluteFilePath());
    EXPECT_EQ(table("Ведомость")->model()->rowCount(), 2);
    const int loads = window->loads();
    window->useClassList(QString());
    ASSERT_TRUE(settled(loads));
    EXPECT_GT(table("Ведомость")->model()->rowCount(), 2);
}

// Two students of one group with the same wrong answers: each row points at the other, and
// the problem's record shows both records.
TEST_F(Window, APairPointsEachStudentAtTheOther)
{
    const studtest::testing::SampleStudent students[] = {{"Первый", "Пётр", "Ильич", "ИС-21", 0.15},
                                                         {"Второй", "Иван", "Ильич", "ИС-21", 0.15}};
    const fs::path files[] = {"class/PC09/Reports/Report.rtf", "class/PC10/Reports/Report.rtf"};
    for (int i = 0; i < 2; ++i)
        std::ofstream(files[i], std::ios::binary | std::ios::app)
            << studtest::testing::recordOf(students[i], 5);
    openClass();
    const ClassResults& r = *window->results();
    const auto pair = std::find_if(r.checked.problems.begin(), r.checked.problems.end(),
                                   [](const Problem& p) { return p.kind == ProblemKind::ToReview; });
    ASSERT_NE(pair, r.checked.problems.end());
    const Record* records[] = {&r.reading.records[pair->record], &r.reading.records[pair->other]};
    const auto placeOf = [&](const Record& record) {
        return QStringLiteral("%1, строка %2")
            .arg(text(r.reading.sources[record.source].file))
            .arg(record.line);
    };

    QTableView* sheet = table("Ведомость");
    for (int i = 0; i < 2; ++i) {
        const Record& self = *records[i];
        const Record& other = *records[1 - i];
        const int row = rowOf(sheet, text(self.name));
        ASSERT_GE(row, 0) << self.name;
        const QString tip =
            sheet->model()->index(row, GradeSheetModel::Notes).data(Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.contains(placeOf(other))) << self.name << ": " << tip.toStdString();
        EXPECT_FALSE(tip.contains(placeOf(self))) << self.name << ": " << tip.toStdString();
    }

    const int row = problemRow(ProblemKind::ToReview);
    ASSERT_GE(row, 0);
    // Side by side, each in its own pane.
    const QStringList shown = recordsShown(row);
    ASSERT_EQ(shown.size(), 2) << shown.join("\n").toStdString();
    for (int i = 0; i < 2; ++i) {
        const Record& record = *records[i];
        EXPECT_TRUE(shown[i].startsWith(text(r.reading.sources[record.source].file) +
                                        QStringLiteral(", со строки %1:").arg(record.line)))
            << shown[i].toStdString();
        EXPECT_TRUE(shown[i].contains(text(record.name))) << record.name << "\n" << shown[i].toStdString();
        EXPECT_FALSE(shown[i].contains(text(records[1 - i]->name))) << shown[i].toStdString();
    }
    // The answers the checks counted alike and wrong, as their text lists them, marked in both
    // records on their own lines, coloured, and nothing else marked.
    const QRegularExpressionMatch listed =
        QRegularExpression(QStringLiteral("\\(задани[яе] ([0-9, ]+)\\)")).match(text(pair->detail));
    ASSERT_TRUE(listed.hasMatch()) << pair->detail;
    QList<int> expectedQuestions;
    for (const QString& number : listed.captured(1).split(", "))
        expectedQuestions << number.toInt();
    ASSERT_GE(expectedQuestions.size(), 5);
    for (int i = 0; i < 2; ++i) {
        QList<int> markedQuestions;
        QStringList lines = shown[i].split('\n');
        for (const QString& shownLine : lines) {
            EXPECT_FALSE(shownLine.startsWith(faultMark)) << shownLine.toStdString();
            if (!shownLine.startsWith(matchMark))
                continue;
            const int number = shownLine.section(QStringLiteral("│"), 0, 0).mid(1).trimmed().toInt();
            const int question = number - static_cast<int>(records[i]->line) - 3;  // the 5th line is question 1's
            EXPECT_EQ(shownLine.section(QStringLiteral("│ "), 1).section(' ', 0, 0, QString::SectionSkipEmpty),
                      QString::number(question))
                << shownLine.toStdString();
            markedQuestions << question;
            // The same text on the other's line of that question.
            const QString other = shown[1 - i].split('\n').filter(QRegularExpression(
                QStringLiteral("^.%1 │ ").arg(static_cast<int>(records[1 - i]->line) + 3 + question, 6))).value(0);
            EXPECT_EQ(other.section(QStringLiteral("│ "), 1), shownLine.section(QStringLiteral("│ "), 1)) << question;
            EXPECT_TRUE(other.startsWith(matchMark)) << other.toStdString();
        }
        EXPECT_EQ(markedQuestions, expectedQuestions) << i;
    }
    EXPECT_EQ(colouredLines.size(), 2 * expectedQuestions.size());
    EXPECT_TRUE(aboutShown.contains(QStringLiteral("«=»"))) << aboutShown.toStdString();
}

// The remarks as a teacher reads them, at the smallest size and a large one: each column in
// view, no text cut (the description and a pair's names wrap), what is wrong given the room,
// and the file named below its folder, not the folder twice.
TEST_F(Window, TheRemarksReadWholeAtEverySize)
{
    const studtest::testing::SampleStudent students[] = {{"Первый", "Пётр", "Ильич", "ИС-21", 0.15},
                                                         {"Второй", "Иван", "Ильич", "ИС-21", 0.15}};
    const fs::path files[] = {"class/PC09/Reports/Report.rtf", "class/PC10/Reports/Report.rtf"};
    for (int i = 0; i < 2; ++i)
        std::ofstream(files[i], std::ios::binary | std::ios::app)
            << studtest::testing::recordOf(students[i], 5);
    openClass();
    ASSERT_GE(problemRow(ProblemKind::ToReview), 0);
    QTableView* problems = table("Замечания");
    window->findChild<QTabWidget*>("tabs")->setCurrentWidget(problems->parentWidget());
    const int margin = problems->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, problems) + 1;
    for (const QSize size : {QSize(1100, 700), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QTest::qWait(50);  // the rows fit once the widths settle
        ASSERT_EQ(problems->horizontalScrollBar()->maximum(), 0) << "a column off screen";
        const int detail = problems->columnWidth(ProblemsModel::Detail);
        // What is wrong the widest column, at least three tenths of the view.
        EXPECT_GE(10 * detail, 3 * problems->viewport()->width()) << detail;
        for (int column = 0; column < ProblemsModel::ColumnCount; ++column)
            EXPECT_GE(detail, problems->columnWidth(column)) << column;
        for (int row = 0; row < problems->model()->rowCount(); ++row) {
            for (int column = 0; column < ProblemsModel::ColumnCount; ++column) {
                const QString shown = cell(problems, row, column);
                const QRect room(0, 0, problems->columnWidth(column) - 2 * margin, 100000);
                const QRect needs = problems->fontMetrics().boundingRect(room, Qt::TextWordWrap, shown);
                EXPECT_LE(needs.width(), room.width()) << row << " " << column << " " << shown.toStdString();
                EXPECT_LE(needs.height(), problems->rowHeight(row)) << row << " " << column << " " << shown.toStdString();
            }
            // The first column, which stays in view over the rest, beside its own row.
            if (auto* frozen = dynamic_cast<FrozenTable*>(problems))
                EXPECT_EQ(frozen->frozen()->rowHeight(row), problems->rowHeight(row)) << row;
            else
                ADD_FAILURE() << "the remarks keep their first column in view";
            // On the large screen a pair's names on one line.
            if (size.width() >= 1920) {
                EXPECT_LE(problems->fontMetrics().horizontalAdvance(cell(problems, row, ProblemsModel::Student)),
                          problems->columnWidth(ProblemsModel::Student) - 2 * margin)
                    << cell(problems, row, ProblemsModel::Student).toStdString();
            }
            // The folder once: the file below it.
            const QString folder = cell(problems, row, ProblemsModel::Folder), file = cell(problems, row, ProblemsModel::File);
            if (folder.isEmpty())
                continue;
            EXPECT_FALSE(file.contains(folder)) << file.toStdString();
            EXPECT_EQ(problems->model()->index(row, ProblemsModel::File).data(Qt::ToolTipRole).toString(),
                      problems->model()->index(row, ProblemsModel::Folder).data(Qt::ToolTipRole).toString() + "/" + file);
        }
    }
}

// The file below its folder as Windows and Linux write paths; a file outside its folder keeps
// its path.
TEST(RemarksFile, IsNamedBelowItsFolderWhicheverTheSeparator)
{
    auto results = std::make_shared<ClassResults>();
    const std::pair<const char*, const char*> sources[] = {
        {"C:\\Класс 1\\PC03\\Reports\\Report.rtf", "C:\\Класс 1\\PC03"},
        {"/home/t/class/PC04/Reports/Report.rtf", "/home/t/class/PC04"},
        {"/home/t/class/PC05x/Report.rtf", "/home/t/class/PC05"},
    };
    for (const auto& [file, folder] : sources) {
        Source source;
        source.file = file;
        source.folder = folder;
        Problem problem;
        problem.kind = ProblemKind::Garbage;
        problem.source = results->reading.sources.size();
        problem.line = 1;
        results->reading.sources.push_back(source);
        results->checked.problems.push_back(problem);
    }
    ProblemsModel model;
    model.setResults(results);
    ASSERT_EQ(model.rowCount(), 3);
    QStringList files;
    for (int row = 0; row < 3; ++row)
        files << model.index(row, ProblemsModel::File).data().toString();
    EXPECT_EQ(files, (QStringList{"Reports\\Report.rtf", "Reports/Report.rtf", "/home/t/class/PC05x/Report.rtf"}));
}

// The class folder the paths are shown from, as Windows and Linux write them.
TEST(RemarksFile, ThePathsAreShownFromTheClassFolderWhicheverTheSeparator)
{
    const struct {
        std::vector<const char*> folders;
        const char* base;
    } cases[] = {
        {{"/home/t/class/PC03", "/home/t/class/PC04"}, "/home/t/class/"},
        {{"C:\\Класс 1\\PC03", "C:\\Класс 1\\PC04"}, "C:\\Класс 1\\"},
        {{"C:\\Класс 1\\PC03", "C:\\Класс 1\\PC10"}, "C:\\Класс 1\\"},
        {{"/srv/a/PC01", "/srv/ab/PC02"}, "/srv/"},
        {{"C:\\a\\PC01", "C:\\ab\\PC02"}, "C:\\"},
        {{"/srv/a/PC01", "D:\\b\\PC02"}, ""},
    };
    for (const auto& c : cases) {
        ClassResults r;
        for (const char* folder : c.folders) {
            Source source;
            source.folder = folder;
            r.reading.sources.push_back(source);
        }
        EXPECT_EQ(commonBase(r).toStdString(), c.base) << c.folders.front();
    }
}

TEST_F(Window, ExportsTheTablesAndPrintsTheSheetAndTheHistogram)
{
    openClass();
    const ClassResults r = expected();
    ASSERT_EQ(window->exportCsv("out", CsvEncoding::Windows1251), std::nullopt);
    for (const CsvFile& file : csvFiles(r, CsvEncoding::Windows1251))
        EXPECT_EQ(readFile(fs::path("out") / file.name), file.bytes) << file.name;
    EXPECT_NE(window->exportCsv("class/PC01/Reports/Report.rtf/x", CsvEncoding::Utf8), std::nullopt);
#ifdef STUDTEST_WORKBOOK
    ASSERT_EQ(window->saveWorkbook("book.xlsx"), std::nullopt);
    EXPECT_EQ(readFile("book.xlsx").substr(0, 4), "PK\x03\x04");
    EXPECT_NE(readFile("book.xlsx").find("xl/workbook.xml"), std::string::npos);
    EXPECT_TRUE(window->saveWorkbook("nowhere/book.xlsx")
                    .value_or("")
                    .startsWith("nowhere/book.xlsx: книгу не записать"));
    // The menu's action, on a key of its own.
    QList<QKeySequence> keys;
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (!item->shortcut().isEmpty())
                keys << item->shortcut();
    EXPECT_EQ(keys.count(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X)), 1);
#endif

    ASSERT_EQ(window->saveGradeSheetPdf("sheet.pdf"), std::nullopt);
    ASSERT_EQ(window->saveHistogramPdf("histogram.pdf"), std::nullopt);
    EXPECT_EQ(readFile("sheet.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(readFile("histogram.pdf").substr(0, 5), "%PDF-");
    // What went wrong, in Russian.
    EXPECT_EQ(window->saveGradeSheetPdf("nowhere/sheet.pdf").value_or("").toStdString(),
              "nowhere/sheet.pdf: файл PDF не записать: нет такого файла или папки");
    EXPECT_EQ(window->saveHistogramPdf("class").value_or("").toStdString(),
              "class: файл PDF не записать: это папка, а не файл");

    // What the sheet says: the caption, the date, each group with its totals, the signature.
    QTextDocument document;
    const QDate date(2026, 12, 24);
    document.setHtml(gradeSheetHtml(r, std::nullopt, date));
    const QString printed = document.toPlainText();
    EXPECT_TRUE(printed.contains(text(studtest::content::QuestionBank::caption)));
    EXPECT_TRUE(printed.contains("Дата: 24.12.2026"));
    EXPECT_TRUE(printed.contains("Группа: ИС-21") && printed.contains("Группа: ИС-22"));
    std::array<int, 6> all{};
    for (std::size_t a : r.checked.sheet)
        ++all[static_cast<std::size_t>(r.checked.attempts[a].grade)];
    EXPECT_TRUE(printed.contains(QStringLiteral("; «5» — %1, «4» — %2, «3» — %3, «2» — %4; средний балл ")
                                     .arg(all[5])
                                     .arg(all[4])
                                     .arg(all[3])
                                     .arg(all[2])))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains("Всего: " + text(schoolFiguresText(schoolFigures(r))))) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Преподаватель: ____"));
    EXPECT_LT(printed.indexOf("Алексеев"), printed.indexOf("Белова"));

    // Every problem but a repeat (its row says "2 из 2") is listed under the tables, and
    // the row of each student it is about bears its number.
    const QString html = gradeSheetHtml(r, std::nullopt, date);
    const qsizetype list = printed.indexOf("Замечания (");
    ASSERT_GT(list, printed.indexOf("Всего: ")) << printed.toStdString();
    const QString listed = printed.mid(list);
    bool torn = false, edited = false;
    for (const Problem& p : r.checked.problems) {
        if (p.kind == ProblemKind::Repeated)
            continue;
        torn = torn || p.kind == ProblemKind::Incomplete;
        edited = edited || p.kind == ProblemKind::CountMismatch;
        // Its paths from the class's folder, as the tables give them.
        const QString entry = text(kindText(p.kind)) + ": " + text(p.detail).remove(classPath + "/");
        const qsizetype at = listed.indexOf(entry);
        ASSERT_GE(at, 0) << entry.toStdString() << "\n" << listed.toStdString();
        const bool unfinished = std::find(r.checked.unfinished.begin(), r.checked.unfinished.end(),
                                          &p - r.checked.problems.data()) != r.checked.unfinished.end();
        if (p.record == noIndex && !unfinished)
            continue;
        const QString number = listed.left(at).section('\n', -1).section('.', 0, 0);
        const QString name = text(unfinished ? p.name : r.reading.records[p.record].name).toHtmlEscaped();
        const qsizetype row = html.indexOf("<b>" + name + "</b>");
        ASSERT_GE(row, 0) << "the row of " << name.toStdString() << " is not marked";
        const QString marks =
            html.mid(row, html.indexOf("</tr>", row) - row).section("см. ", 1).section('<', 0, 0);
        EXPECT_TRUE(marks.split(", ").contains(number)) << name.toStdString() << ": " << marks.toStdString();
    }
    EXPECT_TRUE(torn && edited);
    EXPECT_FALSE(printed.contains(classPath)) << printed.toStdString();

    document.setHtml(gradeSheetHtml(r, QStringLiteral("ИС-22"), date));
    EXPECT_FALSE(document.toPlainText().contains("ИС-21"));

    // A name prints with its spaces as typed, doubled or leading.
    ClassResults spaced = r;
    for (const std::size_t a : spaced.checked.sheet) {
        spaced.reading.records[spaced.checked.attempts[a].record].name = " Алексеев  Антон";
        break;
    }
    document.setHtml(gradeSheetHtml(spaced, std::nullopt, date));
    EXPECT_TRUE(document.toPlainText().replace(QChar::Nbsp, ' ').contains(" Алексеев  Антон"));
}

TEST(ProposedFileName, WhatItIsWhoseAndTheDateInANameEverySystemTakes)
{
    const QDate date(2027, 1, 5);
    struct Case {
        const char* name;
        QStringList words;
        QString expected;
    } cases[] = {
        {"a group", {"ведомость", "ИС-22"}, "ведомость ИС-22 2027-01-05.pdf"},
        {"no group", {"ведомость"}, "ведомость 2027-01-05.pdf"},
        {"what a path would take for folders", {"ведомость", "ИС/22\\..\\a:b"},
         "ведомость ИС_22_.._a_b 2027-01-05.pdf"},
        {"a shell's and Windows' signs", {"ведомость", "a*b?\"c<d>|e"}, "ведомость a_b__c_d__e 2027-01-05.pdf"},
        {"controls and blanks", {"попытка", " Иванов \t Иван\n", "\x1b[31m"},
         "попытка Иванов _ Иван_ _[31m 2027-01-05.pdf"},
        {"an empty word", {"результаты", ""}, "результаты 2027-01-05.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposedFileName(c.words, date, "pdf").toStdString(), c.expected.toStdString()) << c.name;
    // A group as long as a student cares to type is cut, the date kept.
    const QString longName = proposedFileName({"ведомость", QString(500, QChar(u'Я'))}, date, "pdf");
    EXPECT_LE(longName.size(), 130);
    EXPECT_TRUE(longName.endsWith(" 2027-01-05.pdf")) << longName.toStdString();
}

// What a save dialog of the window proposes, read from the dialog and then cancelled.
QString proposedBy(const std::function<void()>& open)
{
    QString proposed;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            dialog->reject();
        }
    });
    poll.start(50);
    open();
    return proposed;
}

TEST_F(Window, TheSaveDialogsProposeTheGroupAndTheDate)
{
    openClass();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    QAction* sheetPdf = nullptr;
    QAction* workbook = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* item : menu->menu()->actions()) {
            if (item->text() == "&Ведомость в PDF…")
                sheetPdf = item;
            if (item->text() == "Сохранить &книгу Excel…")
                workbook = item;
        }
    ASSERT_TRUE(sheetPdf);
    EXPECT_EQ(proposedBy([&] { sheetPdf->trigger(); }).toStdString(),
              ("ведомость ИС-21 ИС-22 " + today + ".pdf").toStdString());
    auto* group = child<QComboBox>("group");
    group->setCurrentIndex(group->findText("ИС-22"));
    EXPECT_EQ(proposedBy([&] { sheetPdf->trigger(); }).toStdString(),
              ("ведомость ИС-22 " + today + ".pdf").toStdString());
#ifdef STUDTEST_WORKBOOK
    // The workbook holds the whole class, whichever group is shown.
    ASSERT_TRUE(workbook);
    EXPECT_EQ(proposedBy([&] { workbook->trigger(); }).toStdString(),
              ("результаты ИС-21 ИС-22 " + today + ".xlsx").toStdString());
#else
    EXPECT_FALSE(workbook);
#endif
}

TEST(RelativePaths, OnlyAPathThatBeginsWithTheBaseLosesIt)
{
    struct Case {
        const char* name;
        QString text, base, expected;
    } cases[] = {
        {"two paths, one in brackets", "копия: та же, что и в /s/class/PC02/R.rtf (/s/class/PC03/R.rtf, строка 1)",
         "/s/class/", "копия: та же, что и в PC02/R.rtf (PC03/R.rtf, строка 1)"},
        {"the base inside another path", "в /t/s/class/PC01/R.rtf", "/s/class/", "в /t/s/class/PC01/R.rtf"},
        {"a base of the root alone", "задания 1/2 в /PC01/R.rtf", "/", "задания 1/2 в /PC01/R.rtf"},
        {"a path at the start of a line", "/s/class/PC01/R.rtf\n/s/class/PC02/R.rtf", "/s/class/",
         "PC01/R.rtf\nPC02/R.rtf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativePaths(c.text, c.base), c.expected) << c.name;
}

TEST_F(Window, EveryActionHasItsKeysAndEveryTableAndChartItsName)
{
    for (QAction* action : window->menuBar()->actions()) {
        ASSERT_TRUE(action->menu());
        EXPECT_TRUE(action->text().contains('&')) << action->text().toStdString();
        for (QAction* item : action->menu()->actions()) {
            if (!item->isSeparator()) {
                EXPECT_TRUE(item->text().contains('&') || !item->shortcut().isEmpty())
                    << item->text().toStdString();
            }
        }
    }
    // The four tables, and over each the first column kept in view.
    const QList<QTableView*> tables = window->findChildren<QTableView*>();
    EXPECT_EQ(tables.size(), 8);
    for (QTableView* view : tables)
        EXPECT_FALSE(view->accessibleName().isEmpty());
    for (auto* chart : window->findChildren<QChartView*>())
        EXPECT_FALSE(chart->accessibleName().isEmpty());

    // F1 names every action's keys, and each tab is named in the menu as on its tab.
    const QString keys = window->keysText();
    for (QAction* menu : window->menuBar()->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (!item->shortcut().isEmpty()) {
                EXPECT_TRUE(keys.contains(item->shortcut().toString(QKeySequence::NativeText) + " — "))
                    << item->text().toStdString();
            }
        }
    }
    auto* tabs = child<QTabWidget>("tabs");
    const QList<QAction*> menus = window->menuBar()->actions();
    const auto viewMenu =
        std::find_if(menus.begin(), menus.end(), [](QAction* m) { return m->text() == "&Вид"; });
    ASSERT_NE(viewMenu, menus.end());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ((*viewMenu)->menu()->actions().value(i)->text(), tabs->tabText(i));

    openClass();
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_1 + i), Qt::AltModifier);
        EXPECT_EQ(tabs->currentIndex(), i);
        EXPECT_TRUE(tabs->currentWidget()->isAncestorOf(QApplication::focusWidget())) << i;
    }
}

TEST_F(Window, TheNameStaysInViewWithTheMarksBesideItAndAnswersShowWhole)
{
    window->resize(1100, 700);
    openClass();
    for (const char* name : {"Ведомость", "Ответы"}) {
        SCOPED_TRACE(name);
        auto* main = dynamic_cast<FrozenTable*>(table(name));
        ASSERT_TRUE(main);
        QTableView* names = main->frozen();
        window->findChild<QTabWidget*>("tabs")->setCurrentWidget(main->parentWidget());
        QApplication::processEvents();
        ASSERT_TRUE(names->isVisible());
        EXPECT_EQ(names->selectionModel(), main->selectionModel());
        for (int column = 0; column < main->model()->columnCount(); ++column)
            EXPECT_EQ(names->isColumnHidden(column), column != 0) << column;
        // Scrolled to the far right and down, the names still cover the first column, row by row.
        main->horizontalScrollBar()->setValue(main->horizontalScrollBar()->maximum());
        main->verticalScrollBar()->setValue(main->verticalScrollBar()->maximum());
        QApplication::processEvents();
        ASSERT_GT(main->horizontalScrollBar()->maximum(), 0) << "everything fits: nothing to keep in view";
        EXPECT_EQ(names->width(), main->columnWidth(0));
        EXPECT_EQ(names->mapTo(main, QPoint(0, 0)).x(), main->viewport()->mapTo(main, QPoint(0, 0)).x());
        const int last = main->model()->rowCount() - 1;
        const QModelIndex lastName = main->model()->index(last, 0);
        EXPECT_EQ(names->viewport()->mapTo(main, names->visualRect(lastName).topLeft()).y(),
                  main->viewport()->mapTo(main, main->visualRect(lastName.siblingAtColumn(1)).topLeft()).y());
        EXPECT_TRUE(names->viewport()->rect().intersects(names->visualRect(lastName)))
            << names->visualRect(lastName).y() << " " << names->viewport()->height() << " "
            << main->visualRect(lastName).y() << " " << main->viewport()->height();
        // Going left by keys, the current cell comes out from under the names.
        const int lastColumn = main->horizontalHeader()->logicalIndex(main->model()->columnCount() - 1);
        main->setFocus();
        main->setCurrentIndex(main->model()->index(0, lastColumn));
        for (int i = 0; i < main->model()->columnCount() - 2; ++i)
            QTest::keyClick(main, Qt::Key_Left);
        EXPECT_EQ(main->horizontalHeader()->visualIndex(main->currentIndex().column()), 1);
        EXPECT_GE(main->visualRect(main->currentIndex()).left(), names->width());
    }
    // The count and the grade right after the name, then what the checks found.
    QTableView* sheet = table("Ведомость");
    EXPECT_EQ(sheet->horizontalHeader()->visualIndex(GradeSheetModel::Correct), 1);
    EXPECT_EQ(sheet->horizontalHeader()->visualIndex(GradeSheetModel::Grade), 2);
    EXPECT_EQ(sheet->horizontalHeader()->visualIndex(GradeSheetModel::Notes), 3);
    // The notes by severity: an edited record red and bold with the critical icon, a copy grey.
    const auto notes = [&](const char* name) {
        return sheet->model()->index(rowOf(sheet, name), GradeSheetModel::Notes);
    };
    const QModelIndex edited = notes("Павлов Кирилл Андреевич"), copied = notes("Белова Мария Андреевна");
    EXPECT_TRUE(edited.data().toString().startsWith("изменена после записи")) << edited.data().toString().toStdString();
    EXPECT_EQ(edited.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xb0, 0x00, 0x00));
    EXPECT_TRUE(edited.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(copied.data().toString(), "копия");
    EXPECT_EQ(copied.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x60, 0x60, 0x60));
    EXPECT_FALSE(copied.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_GT(edited.data(SortRole).toInt(), copied.data(SortRole).toInt());
    // Every note read whole at this size, beside the name as the sheet opens: its icon and text
    // within its column, the column within the view.
    window->findChild<QTabWidget*>("tabs")->setCurrentIndex(0);
    sheet->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_LE(sheet->columnViewportPosition(GradeSheetModel::Notes) + sheet->columnWidth(GradeSheetModel::Notes),
              sheet->viewport()->width());
    int noted = 0;
    for (int row = 0; row < sheet->model()->rowCount(); ++row) {
        const QModelIndex note = sheet->model()->index(row, GradeSheetModel::Notes);
        if (note.data().toString().isEmpty())
            continue;
        ++noted;
        EXPECT_LE(sheet->sizeHintForIndex(note).width(), sheet->columnWidth(GradeSheetModel::Notes))
            << note.data().toString().toStdString();
    }
    EXPECT_GE(noted, 4);
    EXPECT_EQ(table("Задания")->horizontalHeader()->visualIndex(QuestionsModel::Flags), 1);

    // Every answer shows whole: no column narrower than its longest text, set bold as a wrong one.
    QTableView* answers = table("Ответы");
    QFont bold = answers->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int multiple = 0;
    for (int column = MatrixModel::FirstQuestion; column < answers->model()->columnCount(); ++column) {
        for (int row = 0; row < answers->model()->rowCount(); ++row) {
            const QString shown = cell(answers, row, column);
            multiple += shown.size() > 4;
            EXPECT_LE(metrics.horizontalAdvance(shown), answers->columnWidth(column) - 8)
                << column << " " << shown.toStdString();
        }
    }
    EXPECT_GT(multiple, 0) << "no answer of several statements in the class";
}

TEST_F(Window, EachKeyDoesItsThingFromAFocusedTable)
{
    openClass();
    auto* tabs = child<ResultsTabs>("tabs");
    auto* group = child<QComboBox>("group");
    auto* attempt = child<QComboBox>("attempt");
    QTableView* sheet = table("Ведомость");
    const auto focusedIn = [](QWidget* widget) { return QApplication::focusWidget() == widget; };
    struct Case {
        const char* name;
        QKeyCombination key;
        std::function<bool()> done;
        int from = 0;  // the tab whose table has the focus
    };
    const Case cases[] = {
        {"Alt+3 shows the questions", Qt::ALT | Qt::Key_3,
         [&] { return tabs->currentIndex() == 2 && focusedIn(table("Задания")); }},
        {"Alt+Д shows the sheet", Qt::ALT | Qt::Key(0x414), [&] { return tabs->currentIndex() == 0; }, 2},
        {"Ctrl+Tab shows the next tab", Qt::CTRL | Qt::Key_Tab,
         [&] { return tabs->currentIndex() == 1 && sheet->currentIndex().column() == GradeSheetModel::Correct; }},
        {"Ctrl+Shift+Tab shows the one before", Qt::CTRL | Qt::SHIFT | Qt::Key_Tab,
         [&] { return tabs->currentIndex() == tabs->count() - 1; }},
        {"Ctrl+Shift+Backtab too, as X11 sends it", Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab,
         [&] { return tabs->currentIndex() == tabs->count() - 1; }},
        {"Ctrl+G chooses the group", Qt::CTRL | Qt::Key_G, [&] { return group->view()->isVisible(); }},
        {"Ctrl+T chooses the attempt", Qt::CTRL | Qt::Key_T, [&] { return attempt->view()->isVisible(); }},
        {"Tab leaves the table", Qt::Key_Tab,
         [&] { return tabs->currentIndex() == 0 && QApplication::focusWidget() != sheet; }},
        {"Ctrl+R sorts by the current cell's column", Qt::CTRL | Qt::Key_R,
         [&] {
             return sheet->horizontalHeader()->sortIndicatorSection() == GradeSheetModel::Correct &&
                    sheet->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tabs->showTab(0);
        sheet->sortByColumn(GradeSheetModel::Group, Qt::AscendingOrder);
        sheet->setCurrentIndex(sheet->model()->index(0, 0));
        sheet->setCurrentIndex(sheet->model()->index(0, GradeSheetModel::Correct));
        tabs->showTab(c.from);
        auto* focused = qobject_cast<QTableView*>(QApplication::focusWidget());
        ASSERT_TRUE(focused && tabs->currentWidget()->isAncestorOf(focused));
        // With its text, as a letter beyond ASCII is sent.
        const QString text = c.key.key() >= 0x400 && c.key.key() < 0x500 ? QString(QChar(c.key.key())).toLower() : QString();
        QTest::sendKeyEvent(QTest::Click, focused, c.key.key(), text, c.key.keyboardModifiers());
        EXPECT_TRUE(c.done());
        group->hidePopup();
        attempt->hidePopup();
    }

    // Sorted by the key, the rows are in order, and the same key again turns the order round.
    const auto counts = [&] {
        std::vector<int> shown;
        for (int row = 0; row < sheet->model()->rowCount(); ++row)
            shown.push_back(sheet->model()->index(row, GradeSheetModel::Correct).data(SortRole).toInt());
        return shown;
    };
    const std::vector<int> ascending = counts();
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    QTest::keyClick(sheet, Qt::Key_R, Qt::ControlModifier);
    const std::vector<int> descending = counts();
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
    EXPECT_NE(descending.front(), descending.back());

    // No key does two things: the menus' and tabs' letters and the actions' keys all differ.
    QStringList keys;
    for (QAction* menu : window->menuBar()->actions()) {
        keys << QKeySequence::mnemonic(menu->text()).toString();
        for (QAction* item : menu->menu()->actions())
            for (const QKeySequence& shortcut : item->shortcuts())
                keys << shortcut.toString();
    }
    for (int i = 0; i < tabs->count(); ++i)
        keys << QKeySequence::mnemonic(tabs->tabText(i)).toString();
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy())
            keys << QKeySequence::mnemonic(label->text()).toString();
    keys.removeAll(QString());
    for (const QString& key : keys)
        EXPECT_EQ(keys.count(key), 1) << key.toStdString();
    // Within an open menu, each item's letter is its own.
    for (QAction* menu : window->menuBar()->actions()) {
        QStringList letters;
        for (QAction* item : menu->menu()->actions())
            letters << QKeySequence::mnemonic(item->text()).toString();
        letters.removeAll(QString());
        for (const QString& letter : letters)
            EXPECT_EQ(letters.count(letter), 1) << menu->text().toStdString() << ": " << letter.toStdString();
    }
}

TEST_F(Window, TheFiguresFollowTheGroupAndWhatTooltipsSayReachesTheScreenReader)
{
    openClass();
    const ClassResults r = expected();
    auto* group = child<QComboBox>("group");
    group->setCurrentIndex(group->findText("ИС-22"));
    int students = 0, correct = 0;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        if (r.reading.records[attempt.record].group == "ИС-22") {
            ++students;
            correct += attempt.correct;
        }
    }
    ASSERT_LT(students, r.statistics.test.students);
    const QLocale russian(QLocale::Russian);
    const QString figures = child<QLabel>("figures")->text();
    EXPECT_TRUE(figures.startsWith(QStringLiteral("Группа ИС-22: учеников %1, среднее %2,")
                                       .arg(students)
                                       .arg(russian.toString(double(correct) / students, 'f', 2))))
        << figures.toStdString();
    EXPECT_TRUE(figures.contains(QStringLiteral("Весь класс: учеников %1,").arg(r.statistics.test.students)));
    // The boxes tell their values.
    EXPECT_EQ(group->accessibleDescription(), QStringLiteral("Группа: ИС-22, учеников %1").arg(students));
    EXPECT_TRUE(child<QComboBox>("attempt")->accessibleDescription().endsWith("первая"));

    // A cell's tooltip is its description too: a mark's figures, an answer's key.
    struct Case {
        const char* table;
        int column;
        const char* says;
    };
    for (const Case& c : {Case{"Ведомость", GradeSheetModel::Notes, ": "}, Case{"Ответы", MatrixModel::FirstQuestion, "ключ"},
                          Case{"Задания", QuestionsModel::Flags, ": "}}) {
        SCOPED_TRACE(c.table);
        QTableView* view = table(c.table);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(access && access->tableInterface());
        int told = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString tip = view->model()->index(row, c.column).data(Qt::ToolTipRole).toString();
            QAccessibleInterface* cell = access->tableInterface()->cellAt(row, c.column);
            ASSERT_TRUE(cell);
            const QString description = cell->text(QAccessible::Description);
            EXPECT_EQ(description, tip) << row;
            told += description.contains(c.says);
        }
        EXPECT_GT(told, 0);
    }
    // A long name shows whole in its tooltip.
    QTableView* sheet = table("Ведомость");
    EXPECT_EQ(sheet->model()->index(0, GradeSheetModel::Name).data(Qt::ToolTipRole), cell(sheet, 0, 0));

    // The chart names each bar by the option's letter or the statement's number, the key's
    // marked so, top down as the panel beside it lists their texts whole.
    QTableView* questions = table("Задания");
    for (int q : {5, 28}) {
        SCOPED_TRACE(q);
        questions->setCurrentIndex(questions->model()->index(q - 1, 0));
        const auto* entry = studtest::content::QuestionBank::lookup(q);
        const bool multiple = entry->Kind == studtest::content::QuestionKind::MultipleChoice;
        QStringList expected;
        for (std::size_t i = 0; i < entry->Options.size(); ++i) {
            const QString label = multiple ? QString::number(i + 1) : QString(QChar('a' + static_cast<int>(i)));
            const bool key = multiple ? entry->Key.holdsPosition(static_cast<int>(i + 1))
                                      : static_cast<int>(i) == entry->Key.option;
            expected << (key ? label + " (ключ)" : label);
        }
        if (!multiple)
            expected << "нет ответа";
        std::reverse(expected.begin(), expected.end());  // the axis lists them from the bottom
        auto* chart = child<QChartView>("Ответы на выбранное задание")->chart();
        const auto axes = chart->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        EXPECT_EQ(static_cast<QBarCategoryAxis*>(axes[0])->categories(), expected);
        const QString panel = child<QTextEdit>("question")->toPlainText();
        for (std::size_t i = 0; i < entry->Options.size(); ++i) {
            // Without the option's own accelerator and letter ("&a) "), which the panel has.
            QString whole = text(entry->Options[i]).simplified().remove('&');
            if (whole.size() > 3 && whole[1] == ')')
                whole = whole.mid(3);
            EXPECT_TRUE(panel.contains(whole)) << whole.toStdString();
        }
    }
}

TEST_F(Window, DroppedFoldersAreReadAndRemembered)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(classPath)});
    // The events are sent by hand in the order a real drag has them, entering first, as a drop
    // follows an entry that was accepted.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(settled(0));
    const Checked checked = expected().checked;
    EXPECT_EQ(table("Ведомость")->model()->rowCount(),
              static_cast<int>(checked.sheet.size() + checked.unfinished.size()));
    // The list is compared whole, so the folder must be stored once and as the same path that was
    // dropped.
    EXPECT_EQ(QSettings().value("recentFolders").toStringList(), QStringList{classPath});
    EXPECT_TRUE(window->windowTitle().contains(classPath));

    QMimeData web;
    web.setUrls({QUrl("https://example.org/Report.rtf")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, {});
    // Starts as refused, so it could end as accepted only by the window's own doing. A web address
    // names no local folder to read.
    refused.ignore();
    QApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application is built, which is when Qt picks its platform. A value
    // already set is kept, so the tests can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings go to a folder of the test's own, read before the application starts.
    const fs::path settings =
        fs::temp_directory_path() / ("studtest-window-settings-" + std::to_string(::getpid()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.string()));
    QApplication application(argc, argv);
    // A QSettings made without arguments finds its file by these two names, so they are set before
    // the first test clears the settings.
    QCoreApplication::setOrganizationName("studtest");
    QCoreApplication::setApplicationName("studtest-results");
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    // With an error code the removal does not throw, so a folder that is missing or cannot be
    // removed leaves the tests' result as it was.
    fs::remove_all(settings, ignored);
    fs::remove_all(fs::temp_directory_path() / ("studtest-window-class-" + std::to_string(::getpid())),
                   ignored);
    return status;
}
