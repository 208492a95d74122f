// What the teacher reads in the window before and around the tables: F1's list of keys against
// the keys the window and the attempt's window really have, the first screen before any class,
// and the one name each thing has across the window, its print and the files it writes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassSample.h"
#include "WindowLoading.h"
#include "ReportFiles.h"
#include "results/window/AttemptView.h"
#include "results/window/FirstStart.h"
#include "results/window/Printing.h"
#include "results/window/ResultsWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using namespace studtest::results::window;
using studtest::testing::ScratchDirectory;

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString native(const QKeySequence& keys)
{
    return keys.toString(QKeySequence::NativeText);
}

class WindowTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        studtest::testing::writeClassSample("class");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        for (AttemptView* view : window.findChildren<AttemptView*>())
            delete view;
    }
    void openClass()
    {
        ASSERT_TRUE(studtest::testing::openAndWait(window, "class"));
    }
    // The attempt of the sheet's first row, opened by Enter as the teacher opens it.
    AttemptView* openAttempt()
    {
        window.findChild<QTabWidget*>("tabs")->setCurrentIndex(0);
        auto* sheet = window.findChild<QTableView*>("Ведомость");
        sheet->setFocus();
        sheet->setCurrentIndex(sheet->model()->index(0, 0));
        QTest::keyClick(sheet, Qt::Key_Return);
        const QList<AttemptView*> views = window.findChildren<AttemptView*>();
        return views.isEmpty() ? nullptr : views.back();
    }

    ScratchDirectory scratch;
    ResultsWindow window;
};

TEST_F(WindowTexts, F1NamesEveryKeyOfTheWindowAndOfTheAttemptsWindow)
{
    openClass();
    const QString keys = window.keysText();
    const auto listed = [&](const QKeySequence& sequence) { return keys.contains(native(sequence)); };

    // Every action's keys, in a menu or not, and every shortcut of the window's own.
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(keys.contains(native(action->shortcut()) + " — "))
                << action->text().toStdString() << ": " << native(action->shortcut()).toStdString();
        }
    }
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        EXPECT_TRUE(listed(shortcut->key())) << native(shortcut->key()).toStdString();

    // The attempt's window: its shortcuts, its actions' and its buttons' letters.
    AttemptView* view = openAttempt();
    ASSERT_TRUE(view);
    int found = 0;
    for (const QShortcut* shortcut : view->findChildren<QShortcut*>()) {
        EXPECT_TRUE(listed(shortcut->key())) << "the attempt's " << native(shortcut->key()).toStdString();
        ++found;
    }
    for (const QAction* action : view->findChildren<QAction*>()) {
        for (const QKeySequence& sequence : action->shortcuts()) {
            EXPECT_TRUE(listed(sequence)) << "the attempt's " << action->text().toStdString();
        }
    }
    for (const QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        if (button->shortcut().isEmpty())
            continue;
        EXPECT_TRUE(listed(button->shortcut())) << "the attempt's button " << button->text().toStdString()
                                                << ": " << native(button->shortcut()).toStdString();
        ++found;
    }
    EXPECT_GE(found, 2) << "the attempt's window has keys to print and to save";

    // The keys the tables act on themselves.
    for (const char* line : {"Enter в ведомости", "Enter на замечании", "Esc", "Tab"})
        EXPECT_TRUE(keys.contains(QString::fromUtf8(line))) << line;
}

TEST_F(WindowTexts, TheFirstScreenSaysWhereTheReportsAreUntilAClassIsOpened)
{
    auto* first = window.findChild<FirstStart*>("firstStart");
    auto* tabs = window.findChild<QTabWidget*>("tabs");
    ASSERT_TRUE(first);
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(tabs->isVisible());

    // Where the reports are and each way to open them, by the keys and names the window has.
    const QString text = first->text();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators("Reports/Report.rtf"))) << text.toStdString();
    QString recentName;
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* item : menu->menu()->actions()) {
            if (item->menu() && item->text().remove('&') == QStringLiteral("Недавние папки"))
                recentName = item->text().remove('&');
            if (item->text().remove('&').startsWith(QStringLiteral("Открыть"))) {
                EXPECT_TRUE(text.contains(native(item->shortcut()))) << item->text().toStdString();
            }
        }
    ASSERT_FALSE(recentName.isEmpty());
    EXPECT_TRUE(text.contains(recentName));
    EXPECT_TRUE(text.contains(QStringLiteral("перетащить папку")));

    // At the window's first size the text is whole, not cut to the lines its narrowest width has.
    window.resize(1100, 700);
    QApplication::processEvents();
    auto* body = first->findChild<QLabel*>("firstStartText");
    ASSERT_TRUE(body);
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
    EXPECT_GE(body->width(), 500);
    EXPECT_LE(body->mapTo(&window, QPoint(0, body->height())).y(), window.height());

    // The focus starts on the button that opens a folder, and the screen reader hears it with
    // all the screen says.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000));
    auto* open = first->findChild<QPushButton*>("firstStartOpen");
    ASSERT_TRUE(open);
    EXPECT_EQ(QApplication::focusWidget(), open);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(open);
    ASSERT_TRUE(heard);
    EXPECT_TRUE(heard->text(QAccessible::Name).contains(QStringLiteral("Открыть папку")));
    EXPECT_EQ(heard->text(QAccessible::Description), text);
    // Tab reaches the recent folders and the text, which the keyboard can read through.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first->findChild<QPushButton*>("firstStartRecent"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), body);

    // A class read: the tabs in its place, and it stays gone.
    openClass();
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(tabs->isVisible());
    window.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.loading(); }, 20000));
    EXPECT_FALSE(first->isVisible());
}

// The words a line break of `html` falls inside, laid out as its PDF is: on A4's width less
// the window's margins, at the resolution the printing lays its pages out in, with no margin
// of the document's own.
std::vector<std::string> brokenWords(const QString& html)
{
    QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 15, 15),
                     QPageLayout::Millimeter);
    constexpr qreal dpi = 96;
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    device.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    QTextDocument document;
    document.setHtml(html);
    document.documentLayout()->setPaintDevice(&device);
    document.setDocumentMargin(0);
    const QRectF paint = page.paintRect(QPageLayout::Inch);
    document.setPageSize(QSizeF(paint.width() * dpi, paint.height() * dpi));
    document.size();  // laid out whole
    std::vector<std::string> broken;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const int end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
            if (end > 0 && end < text.size() && text[end - 1].isLetterOrNumber() &&
                text[end].isLetterOrNumber())
                broken.push_back(text.toStdString());
        }
    }
    return broken;
}

TEST_F(WindowTexts, ThePrintedSheetBreaksNoWord)
{
    openClass();
    const QString html = gradeSheetHtml(*window.results(), std::nullopt, QDate(2027, 1, 5));
    EXPECT_EQ(brokenWords(html), std::vector<std::string>{});
}

// Every text the teacher reads about the class: tabs, headers, cells and their tips, labels,
// charts, menus, names for the screen reader, the printed sheet and attempt, the CSV files'
// headers and the workbook's sheets.
QStringList everyText(ResultsWindow& window, AttemptView* view, const fs::path& csv)
{
    QStringList texts;
    auto* tabs = window.findChild<QTabWidget*>("tabs");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);  // the tab's chart and texts are made when it is shown
        QApplication::processEvents();
        texts << tabs->tabText(i).remove('&');
    }
    for (QWidget* root : {static_cast<QWidget*>(&window), static_cast<QWidget*>(view)}) {
        for (QWidget* widget : root->findChildren<QWidget*>())
            texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
        for (QLabel* label : root->findChildren<QLabel*>())
            texts << QTextDocument(label->text()).toPlainText() << label->text();
        for (QAction* action : root->findChildren<QAction*>())
            texts << action->text().remove('&');
        for (QChartView* chart : root->findChildren<QChartView*>())
            texts << chart->chart()->title();
        for (QTableView* table : root->findChildren<QTableView*>()) {
            const QAbstractItemModel* model = table->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    texts << model->headerData(column, Qt::Horizontal, role).toString();
                for (int row : {0, model->rowCount() - 2, model->rowCount() - 1})
                    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                        texts << model->index(row, column).data(role).toString();
            }
        }
    }
    const ClassResults& results = *window.results();
    texts << gradeSheetHtml(results, std::nullopt, QDate(2027, 1, 5));
    texts << attemptHtml(results, view->attempt(), QString(), QDate(2027, 1, 5));
    EXPECT_EQ(window.exportCsv(QString::fromStdString(csv.string()), CsvEncoding::Utf8), std::nullopt);
    for (const auto& entry : fs::directory_iterator(csv)) {
        QFile file(QString::fromStdString(entry.path().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        texts << QString::fromUtf8(file.readLine());  // the header
    }
    for (Table table : allTables)
        texts << utf8(tableTitle(table));
    return texts;
}

TEST_F(WindowTexts, EachThingHasOneNameInTheWindowItsPrintAndItsFiles)
{
    openClass();
    window.resize(1100, 700);
    AttemptView* view = openAttempt();
    ASSERT_TRUE(view);
    const QString all = everyText(window, view, fs::absolute("csv")).join('\n');

    // The old name, as a whole word, is gone; the new one names the thing somewhere. Case
    // counts where it tells the thing: "Верных" was the printed count's header, while "несколько
    // верных утверждений" still says what a question asks for.
    const struct {
        const char* old;
        const char* now;
        bool anyCase;
    } names[] = {
        {"Вопросы", "Задания", true},              // the tab and the workbook's sheet
        {"Вопрос", "Задание", true},               // a question, as the student's screen calls it
        {"Отметки", "Замечания", true},            // what was found on a row or a question
        {"Верных", "Правильных", false},           // the count, as the student's result line says
        {"% верных", "% правильных", true},        // the answers' bottom row
        {"Доля верных", "Доля правильных", true},  // a question's share right
    };
    for (const auto& name : names) {
        const QRegularExpression old(
            QStringLiteral("(?<!\\w)%1(?!\\w)").arg(QRegularExpression::escape(utf8(name.old))),
            QRegularExpression::UseUnicodePropertiesOption |
                (name.anyCase ? QRegularExpression::CaseInsensitiveOption
                              : QRegularExpression::NoPatternOption));
        const QRegularExpressionMatch match = old.match(all);
        EXPECT_FALSE(match.hasMatch())
            << name.old
            << " in: " << all.mid(std::max<qsizetype>(0, match.capturedStart() - 60), 140).toStdString();
        EXPECT_TRUE(all.contains(utf8(name.now))) << name.now;
    }
}

}  // namespace
