// One student's attempt opened from the grade sheet, on the offscreen platform: by Enter and
// by a double click on the row, each question's prompt, answer and key by their texts against
// the question bank, right or wrong as the answers' table has it, the checks' notes, the PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <filesystem>

#include "ClassSample.h"
#include "WindowLoading.h"
#include "ReportFiles.h"
#include "content/QuestionBank.h"
#include "results/window/AttemptView.h"
#include "results/window/ResultsWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using namespace studtest::results::window;
using studtest::content::QuestionBank::lookup;
using studtest::testing::readFile;
using studtest::testing::ScratchDirectory;

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What an answer must read as, worked from the bank alone: the option as its button shows it
// ("c) ...", without the mark of its key), or each statement after its number, a line each.
QString expectedText(int q, std::string_view entry)
{
    const auto& question = *lookup(q);
    if (entry.empty())
        return "нет ответа";
    if (question.Kind == studtest::content::QuestionKind::SingleChoice)
        return utf8(question.Options[static_cast<std::size_t>(entry[0] - 'a')]).remove('&');
    QStringList lines;
    for (const QString& number : utf8(entry).split(' ', Qt::SkipEmptyParts))
        lines << number + ". " + utf8(question.Options[static_cast<std::size_t>(number.toInt() - 1)]);
    return lines.join('\n');
}

QString expectedKey(int q)
{
    const auto& question = *lookup(q);
    if (question.Kind == studtest::content::QuestionKind::SingleChoice)
        return utf8(question.Options[static_cast<std::size_t>(question.Key.option)]).remove('&');
    QStringList lines;
    for (int p = 1; p <= static_cast<int>(question.Options.size()); ++p)
        if (question.Key.holdsPosition(p))
            lines << QString::number(p) + ". " + utf8(question.Options[static_cast<std::size_t>(p - 1)]);
    return lines.join('\n');
}

class AttemptViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        studtest::testing::writeClassSample("class");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(studtest::testing::openAndWait(window, "class"));
        sheet = window.findChild<QTableView*>("Ведомость");
        ASSERT_TRUE(sheet);
    }
    void TearDown() override
    {
        for (AttemptView* view : window.findChildren<AttemptView*>())
            delete view;
    }
    int sheetRow(const std::string& name) const
    {
        for (int row = 0; row < sheet->model()->rowCount(); ++row)
            if (sheet->model()->index(row, GradeSheetModel::Name).data().toString() == utf8(name))
                return row;
        return -1;
    }
    // The views open, newest last.
    QList<AttemptView*> views() const { return window.findChildren<AttemptView*>(); }

    ScratchDirectory scratch;
    ResultsWindow window;
    QTableView* sheet = nullptr;
};

TEST_F(AttemptViewTest, EnterOrADoubleClickOnARowShowsThatStudentsAttempt)
{
    const ClassResults& r = *window.results();
    // The record whose count was raised by hand: a known attempt with a note.
    const auto edited = std::find_if(r.checked.problems.begin(), r.checked.problems.end(),
                                     [](const Problem& p) { return p.kind == ProblemKind::CountMismatch; });
    ASSERT_NE(edited, r.checked.problems.end());
    std::size_t attempt = noIndex;
    for (std::size_t a : r.checked.sheet)
        if (r.checked.attempts[a].record == edited->record)
            attempt = a;
    ASSERT_NE(attempt, noIndex);
    const Record& record = r.reading.records[edited->record];
    const int row = sheetRow(record.name);
    ASSERT_GE(row, 0);

    // Enter on the selected row.
    sheet->setFocus();
    const QRect place = sheet->visualRect(sheet->model()->index(row, GradeSheetModel::Name));
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, place.center());
    ASSERT_TRUE(views().isEmpty()) << "a click alone opens nothing";
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_EQ(views().size(), 1);
    AttemptView* view = views().front();
    EXPECT_EQ(view->attempt(), attempt);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->windowTitle().contains(utf8(record.name)));

    // Each question by its texts, and right or wrong as the answers' table shows it.
    auto* answers = view->findChild<QTableWidget*>("attemptAnswers");
    ASSERT_TRUE(answers);
    EXPECT_FALSE(answers->accessibleName().isEmpty());
    ASSERT_EQ(answers->rowCount(), studtest::content::QuestionBank::questionCount);
    QTableView* matrix = window.findChild<QTableView*>("Ответы");
    int matrixRow = -1;
    for (int m = 0; m < matrix->model()->rowCount(); ++m)
        if (matrix->model()->index(m, MatrixModel::Name).data().toString() == utf8(record.name))
            matrixRow = m;
    ASSERT_GE(matrixRow, 0);
    int right = 0;
    for (int q = 1; q <= answers->rowCount(); ++q) {
        const auto shown = [&](int column) { return answers->item(q - 1, column)->text(); };
        const std::string_view entry = record.answers[static_cast<std::size_t>(q - 1)];
        EXPECT_EQ(shown(AttemptView::Number), QString::number(q));
        EXPECT_EQ(shown(AttemptView::Prompt), utf8(lookup(q)->Prompt)) << q;
        EXPECT_EQ(shown(AttemptView::Given), expectedText(q, entry)) << q;
        EXPECT_EQ(shown(AttemptView::Key), expectedKey(q)) << q;
        if (lookup(q)->Kind == studtest::content::QuestionKind::SingleChoice && !entry.empty()) {
            EXPECT_TRUE(shown(AttemptView::Given).startsWith(QString(QChar(entry[0])) + ") ")) << q;
        }
        const bool matrixRight = matrix->model()
                                     ->index(matrixRow, MatrixModel::FirstQuestion + q - 1)
                                     .data()
                                     .toString()
                                     .startsWith("+");
        EXPECT_EQ(shown(AttemptView::Verdict), matrixRight ? "верно" : "неверно") << q;
        right += matrixRight;
    }
    EXPECT_EQ(right, r.checked.attempts[attempt].correct);
    EXPECT_TRUE(
        view->findChild<QLabel*>("attemptHeading")->text().contains(QStringLiteral("%1 из 30").arg(right)));
    const QString notes = view->findChild<QLabel*>("attemptNotes")->text();
    EXPECT_TRUE(notes.contains(utf8(kindText(ProblemKind::CountMismatch)) + ": " + utf8(edited->detail)))
        << notes.toStdString();

    // By keyboard: Enter on a question presses no button (the print dialog stays shut), Esc
    // closes the view, after the second one below.
    bool dialogOpened = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogOpened = true;
            modal->close();
        }
    });
    QTest::keyClick(answers, Qt::Key_Return);
    QTest::qWait(400);
    EXPECT_FALSE(dialogOpened);

    // Its pages, for this student alone.
    ASSERT_EQ(view->savePdf("attempt.pdf"), std::nullopt);
    EXPECT_EQ(readFile("attempt.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(view->savePdf("nowhere/attempt.pdf").value_or("").toStdString(),
              "nowhere/attempt.pdf: файл PDF не записать: нет такого файла или папки");
    QTextDocument printed;
    printed.setHtml(attemptHtml(r, attempt, notes, QDate(2026, 12, 24)));
    const QString pages = printed.toPlainText();
    EXPECT_TRUE(pages.contains(utf8(record.name)) && pages.contains("Дата: 24.12.2026"));
    EXPECT_TRUE(pages.contains(utf8(lookup(30)->Prompt)));
    EXPECT_EQ(pages.count("неверно"), 30 - right);
    for (const Record& other : r.reading.records)
        if (other.name != record.name) {
            EXPECT_FALSE(pages.contains(utf8(other.name))) << other.name;
        }

    // A double click on another row opens that student's beside the first.
    const int repeated = sheetRow(studtest::testing::repeatedStudent);
    ASSERT_GE(repeated, 0);
    const QRect other = sheet->visualRect(sheet->model()->index(repeated, GradeSheetModel::Name));
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, other.center());
    QTest::mouseDClick(sheet->viewport(), Qt::LeftButton, {}, other.center());
    ASSERT_EQ(views().size(), 2);
    EXPECT_TRUE(views().back()->windowTitle().contains(utf8(studtest::testing::repeatedStudent)));
    EXPECT_TRUE(views().front()->isVisible());
    const QPointer<AttemptView> second = views().back();
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 2000));
    EXPECT_EQ(views().size(), 1);
}

// The view as a teacher reads it, at the window's smallest size and on a large screen: the prompt no wider than the
// answer and the key together, every text whole in rows no taller than their texts; and "only
// the wrong ones", reached by Shift+Tab from the table, shows exactly the answers the answers' table marks wrong.
TEST_F(AttemptViewTest, TheAnswersShareTheWidthAndOnlyTheWrongOnesShowOnAsking)
{
    const int row = sheetRow(studtest::testing::repeatedStudent);
    ASSERT_GE(row, 0);
    sheet->setFocus();
    sheet->setCurrentIndex(sheet->model()->index(row, GradeSheetModel::Name));
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_EQ(views().size(), 1);
    AttemptView* view = views().front();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    auto* answers = view->findChild<QTableWidget*>("attemptAnswers");
    ASSERT_TRUE(answers);
    const int margin = answers->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, answers) + 1;
    for (const QSize size : {QSize(1100, 700), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        QApplication::processEvents();
        const int room = answers->viewport()->width();
        int total = 0;
        for (int column = 0; column < AttemptView::ColumnCount; ++column)
            total += answers->columnWidth(column);
        EXPECT_LE(total, room);
        EXPECT_GE(total, room - AttemptView::ColumnCount);  // and the width used
        EXPECT_LE(answers->columnWidth(AttemptView::Prompt),
                  answers->columnWidth(AttemptView::Given) + answers->columnWidth(AttemptView::Key));
        EXPECT_LE(100 * answers->columnWidth(AttemptView::Prompt), 45 * room);
        for (int column : {AttemptView::Given, AttemptView::Key})
            EXPECT_GE(100 * answers->columnWidth(column), 25 * room) << column;
        for (int q = 0; q < answers->rowCount(); ++q) {
            int tallest = 0;
            for (int column = 0; column < AttemptView::ColumnCount; ++column) {
                const QFontMetrics metrics(answers->item(q, column)->font());
                const QRect space(0, 0, answers->columnWidth(column) - 2 * margin, 100000);
                const QRect needs = metrics.boundingRect(space, Qt::TextWordWrap, answers->item(q, column)->text());
                EXPECT_LE(needs.width(), space.width()) << q + 1 << " " << column;
                tallest = std::max(tallest, needs.height());
            }
            EXPECT_GE(answers->rowHeight(q), tallest) << q + 1;
            EXPECT_LE(answers->rowHeight(q), tallest + 2 * answers->fontMetrics().height() / 3) << q + 1;
        }
    }

    // Right or wrong as the answers' table has it.
    QTableView* matrix = window.findChild<QTableView*>("Ответы");
    int matrixRow = -1;
    for (int m = 0; m < matrix->model()->rowCount(); ++m)
        if (matrix->model()->index(m, MatrixModel::Name).data().toString() == utf8(studtest::testing::repeatedStudent))
            matrixRow = m;
    ASSERT_GE(matrixRow, 0);
    QList<int> wrong;
    for (int q = 1; q <= answers->rowCount(); ++q)
        if (!matrix->model()->index(matrixRow, MatrixModel::FirstQuestion + q - 1).data().toString().startsWith("+"))
            wrong << q;
    ASSERT_FALSE(wrong.isEmpty());
    ASSERT_LT(wrong.size(), answers->rowCount());
    const auto shownQuestions = [&] {
        QList<int> shown;
        for (int q = 1; q <= answers->rowCount(); ++q)
            if (!answers->isRowHidden(q - 1))
                shown << q;
        return shown;
    };
    auto* onlyWrong = view->findChild<QCheckBox*>("onlyWrong");
    ASSERT_TRUE(onlyWrong);
    EXPECT_FALSE(onlyWrong->accessibleName().isEmpty());
    EXPECT_FALSE(onlyWrong->isChecked());
    EXPECT_EQ(shownQuestions().size(), answers->rowCount());
    EXPECT_TRUE(view->findChild<QLabel*>("wrongCount")->text().contains(QStringLiteral("%1 из 30").arg(wrong.size())));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    answers->setFocus();
    // Above the table, the stop before it.
    QTest::keyClick(answers, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), onlyWrong);
    QTest::keyClick(onlyWrong, Qt::Key_Space);
    EXPECT_TRUE(onlyWrong->isChecked());
    EXPECT_EQ(shownQuestions(), wrong);
    QTest::keyClick(onlyWrong, Qt::Key_Space);
    EXPECT_EQ(shownQuestions().size(), answers->rowCount());
}

// The row of a record that breaks off has no answers to show: Enter shows its lines instead
// (what they show is the window test's).
TEST_F(AttemptViewTest, ARecordThatBreaksOffOpensNoAttemptButItsLines)
{
    int torn = -1;
    for (int row = 0; row < sheet->model()->rowCount(); ++row)
        if (sheet->model()->index(row, GradeSheetModel::Correct).data().toString() == "неполная запись")
            torn = row;
    ASSERT_GE(torn, 0);
    bool shown = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = dialog->findChild<QPlainTextEdit*>("recordText") != nullptr;
            dialog->close();
        }
    });
    sheet->setFocus();
    sheet->setCurrentIndex(sheet->model()->index(torn, GradeSheetModel::Name));
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000)) << "the record's lines are not shown";
    EXPECT_TRUE(views().isEmpty());
}

TEST(AttemptText, EntriesTheWriterNeverWritesStandAsTheyAre)
{
    int single = 0, multiple = 0;
    for (int q = 1; q <= studtest::content::QuestionBank::questionCount; ++q)
        (lookup(q)->Kind == studtest::content::QuestionKind::SingleChoice ? single : multiple) = q;
    ASSERT_TRUE(single && multiple);
    // Each case: its name, the question, the entry and what it reads as.
    const auto reads = [](const char* name, int q, const std::string& entry, const QString& shown) {
        EXPECT_EQ(answerText(q, entry), shown) << name;
    };
    reads("no answer", multiple, "", "нет ответа");
    reads("a letter past the options", single, "e", "«e» (не по форме записи)");
    reads("two letters", single, "ab", "«ab» (не по форме записи)");
    reads("statements out of order", multiple, "3  1  ", "«3  1  » (не по форме записи)");
    reads("a statement without its end", multiple, "1", "«1» (не по форме записи)");
    reads("one statement", multiple, "2  ", "2. " + utf8(lookup(multiple)->Options[1]));
    reads("an option", single, "b", utf8(lookup(single)->Options[1]).remove('&'));
}

}  // namespace
