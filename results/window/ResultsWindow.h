// The teacher's window: a class's reports read (off the user-interface thread, with a progress
// bar for long work) and shown in five tabs: the grade sheet, the distribution of correct
// answers, the item analysis, the answers of each student and the problems found. It watches
// the folders it shows and reads again as PCs finish; the tables keep their rows, so the
// teacher's sorting and selection stay. It never writes to a report.
#pragma once

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ClassLoader.h"
#include "Printing.h"
#include "Tabs.h"
#include "results/ClassResults.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;

namespace studtest::results::window {

class ResultsWindow : public QMainWindow {
public:
    explicit ResultsWindow(std::optional<AttemptChoice> choice = std::nullopt);
    ~ResultsWindow() override;

    // Reads these folders and files in place of what was shown; folders go to the recent ones.
    void open(const QStringList& paths);
    // Reads the same inputs again: what the reports gained since, or every file whole.
    void reload(ClassLoader::Read read = ClassLoader::Read::Gained);

    const ClassResults* results() const { return results_.get(); }
    bool loading() const { return loader_.busy() || reloadTimer_.isActive() || !showing_.empty(); }
    int loads() const { return loads_; }  // readings shown so far

    // The window's exports, as its actions make them once a place is chosen; an error's text.
    std::optional<QString> exportCsv(const QString& folder, CsvEncoding encoding);
    std::optional<QString> saveGradeSheetPdf(const QString& file);
    std::optional<QString> saveHistogramPdf(const QString& file);
    std::optional<QString> saveWorkbook(const QString& file);

    // The group shown in the grade sheet, the answers and the distribution; nothing for all.
    std::optional<QString> group() const;
    // The records as the file holds them, for the problem in row `row` of the problems.
    QStringList recordTexts(int row) const;
    // What F1 shows: every action's keys and name, then the keys of the tables themselves.
    QString keysText() const;

    // The class list for the folders shown, read from `file` and remembered for them, the
    // class read again with it; an error's text, and the list stays as it was. An empty name
    // forgets the list.
    std::optional<QString> useClassList(const QString& file);
    const QString& classListFile() const { return classListFile_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();

    void startLoading(ClassLoader::Read read = ClassLoader::Read::Gained);
    void onLoaded(ClassLoader::Loaded loaded);
    // Runs the next step of showing a reading, and the one after at the next turn of the loop.
    void showNext();
    void shown();  // what follows the last step
    void updateGroups();
    // The group and attempt shown, in the boxes' descriptions.
    void describeChoices();
    int studentsShown() const;  // on the sheet of the group shown
    void updateStatus();
    void showBusy();
    void rememberFolders(const QStringList& folders);
    void fillRecentMenu();
    void chooseFolder();
    void chooseFiles();
    void chooseCsvFolder(CsvEncoding encoding);
    void chooseWorkbook();
    void print(Pages pages);
    void choosePdf(Pages pages);
    std::optional<QString> savePdf(const QString& file, Pages pages);
    void showKeys();
    void chooseClassList();
    // The list remembered for the folders shown, or none.
    void restoreClassList();
    QString classListKey() const;

    std::vector<std::filesystem::path> inputs_;
    QStringList shownPaths_;
    AttemptChoice choice_ = AttemptChoice::First;
    std::shared_ptr<const ClassResults> results_;
    int loads_ = 0;
    std::optional<ClassList> classList_;
    QString classListFile_;
    QString classListProblem_;  // why the list remembered for the folders could not be read

    ResultsTabs* tabs_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* attempt_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* recent_ = nullptr;
    QList<QAction*> needResults_;  // actions that need a reading

    QFileSystemWatcher watcher_;
    // Where the system does not report changes (a share, or no more watches to be had) the
    // reports and folders are looked at every two seconds instead.
    bool polling_ = false;
    bool choiceToTell_ = false;  // the attempt rule changed: said once the sheet shows it
    QTimer pollTimer_;
    QTimer reloadTimer_;    // changes come in bursts: one reading after the last
    QTimer progressDelay_;  // the bar only for work longer than a moment
    // The steps of showing a reading not yet run, the last the window's own.
    std::deque<std::function<void()>> showing_;
    ClassLoader loader_;
};

}  // namespace studtest::results::window
