#include "ResultsWindow.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QStatusBar>

#include "results/CommandLine.h"
#include "speech/Announce.h"
#ifdef STUDTEST_WORKBOOK
#include "results/Workbook.h"
#endif

// What the window reads from and writes to: the folders chosen, the recent ones, the tables,
// the workbook, the printouts.

namespace studtest::results::window {

namespace {

constexpr int recentCount = 8;
const QString recentKey = QStringLiteral("recentFolders");

// What was written, in the status bar for the eye and said to a screen reader, whose focus
// comes back from the file dialog to where it was.
void tellWritten(QMainWindow* window, const QString& text)
{
    window->statusBar()->showMessage(text, 8000);
    speech::speak(window, text);
}

}  // namespace

std::optional<QString> ResultsWindow::exportCsv(const QString& folder, CsvEncoding encoding)
{
    if (!results_)
        return QStringLiteral("нечего записывать: отчёты ещё не прочитаны");
    return window::exportCsv(*results_, folder, encoding);
}

std::optional<QString> ResultsWindow::saveWorkbook(const QString& file)
{
    if (!results_)
        return QStringLiteral("нечего записывать: отчёты ещё не прочитаны");
#ifdef STUDTEST_WORKBOOK
    if (const auto failure = writeWorkbook(*results_, pathOf(file)))
        return qtLines(*failure);
    return std::nullopt;
#else
    return QStringLiteral("%1: эта сборка программы не пишет книг Excel").arg(file);
#endif
}

std::optional<QString> ResultsWindow::saveGradeSheetPdf(const QString& file)
{
    return savePdf(file, Pages::GradeSheet);
}

std::optional<QString> ResultsWindow::saveHistogramPdf(const QString& file)
{
    return savePdf(file, Pages::Histogram);
}

std::optional<QString> ResultsWindow::savePdf(const QString& file, Pages pages)
{
    if (!results_)
        return QStringLiteral("нечего записывать: отчёты ещё не прочитаны");
    return window::savePdf(file, pages, *results_, group(), QDate::currentDate());
}

void ResultsWindow::chooseFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с отчётами группы"),
                                          shownPaths_.isEmpty() ? QDir::homePath() : shownPaths_.first());
    if (!folder.isEmpty())
        open({folder});
}

void ResultsWindow::chooseFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Файлы отчётов"), shownPaths_.isEmpty() ? QDir::homePath() : shownPaths_.first(),
        QStringLiteral("Отчёты (*.rtf);;Все файлы (*)"));
    if (!files.isEmpty())
        open(files);
}

void ResultsWindow::chooseCsvFolder(CsvEncoding encoding)
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка для таблиц CSV"));
    if (folder.isEmpty())
        return;
    if (const auto failure = exportCsv(folder, encoding))
        QMessageBox::warning(this, QStringLiteral("Таблицы CSV"), *failure);
    else
        tellWritten(this, QStringLiteral("Таблицы записаны в %1").arg(folder));
}

void ResultsWindow::chooseWorkbook()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Книга Excel"),
                                                      QDir::home().filePath("results.xlsx"),
                                                      QStringLiteral("Книга Excel (*.xlsx)"));
    if (file.isEmpty())
        return;
    if (const auto failure = saveWorkbook(file))
        QMessageBox::warning(this, QStringLiteral("Книга Excel"), *failure);
    else
        tellWritten(this, QStringLiteral("Записано: %1").arg(file));
}

void ResultsWindow::print(Pages pages)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(pages == Pages::GradeSheet ? QStringLiteral("Печать ведомости")
                                                     : QStringLiteral("Печать распределения"));
    if (dialog.exec() == QDialog::Accepted && results_)
        printPages(printer, pages, *results_, group(), QDate::currentDate());
}

void ResultsWindow::choosePdf(Pages pages)
{
    const bool sheet = pages == Pages::GradeSheet;
    const QString name = sheet ? QStringLiteral("ведомость.pdf") : QStringLiteral("распределение.pdf");
    const QString file = QFileDialog::getSaveFileName(
        this, sheet ? QStringLiteral("Ведомость в PDF") : QStringLiteral("Распределение в PDF"),
        QDir::home().filePath(name), QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    if (const auto failure = sheet ? saveGradeSheetPdf(file) : saveHistogramPdf(file))
        QMessageBox::warning(this, QStringLiteral("PDF"), *failure);
    else
        tellWritten(this, QStringLiteral("Записано: %1").arg(file));
}

void ResultsWindow::rememberFolders(const QStringList& folders)
{
    if (folders.isEmpty())
        return;
    QSettings settings;
    QStringList recent = settings.value(recentKey).toStringList();
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        recent.removeAll(*it);
        recent.prepend(*it);
    }
    while (recent.size() > recentCount)
        recent.removeLast();
    settings.setValue(recentKey, recent);
}

void ResultsWindow::fillRecentMenu()
{
    recent_->clear();
    const QStringList recent = QSettings().value(recentKey).toStringList();
    for (int i = 0; i < recent.size(); ++i) {
        QAction* a = recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(recent[i]));
        connect(a, &QAction::triggered, this, [this, folder = recent[i]] { open({folder}); });
    }
    if (recent.isEmpty())
        recent_->addAction(QStringLiteral("(пока нет)"))->setEnabled(false);
}

}  // namespace studtest::results::window
