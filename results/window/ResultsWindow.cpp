#include "ResultsWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTime>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <set>

#include "Charts.h"
#include "results/CommandLine.h"
#ifdef STUDTEST_WORKBOOK
#include "results/Workbook.h"
#endif
#include "speech/Announce.h"

namespace studtest::results::window {

namespace {

constexpr int recentCount = 8;
constexpr int pollSeconds = 2;
const QString recentKey = QStringLiteral("recentFolders");
const QString attemptKey = QStringLiteral("attempt");
const QString geometryKey = QStringLiteral("geometry");

// A share of the screen it opens on, at least the size every tab is laid out for where the
// screen has room for it.
QSize firstSize(QSize room)
{
    const auto share = [](int whole, double part, int least) {
        return std::clamp(static_cast<int>(whole * part), std::min(least, whole), whole);
    };
    return {share(room.width(), 0.8, 1100), share(room.height(), 0.85, 700)};
}

}  // namespace

ResultsWindow::ResultsWindow(std::optional<AttemptChoice> choice)
    : loader_(this, [this](ClassLoader::Loaded loaded) { onLoaded(std::move(loaded)); })
{
    setWindowTitle(QStringLiteral("Результаты теста"));
    setAcceptDrops(true);
    QSettings settings;
    choice_ =
        choice
            ? *choice
            : choiceNamed(settings.value(attemptKey).toString().toStdString()).value_or(AttemptChoice::First);

    // The tool bar: the group shown and the attempt that counts.
    auto* bar = addToolBar(QStringLiteral("Выбор"));
    bar->setObjectName("choices");
    bar->setMovable(false);
    auto* groupLabel = new QLabel(QStringLiteral("&Группа: "));
    group_ = new QComboBox;
    group_->setObjectName("group");
    group_->setAccessibleName(QStringLiteral("Группа"));
    group_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    group_->addItem(QStringLiteral("все группы"));
    groupLabel->setBuddy(group_);
    bar->addWidget(groupLabel);
    bar->addWidget(group_);
    bar->addSeparator();
    auto* attemptLabel = new QLabel(QStringLiteral("  &Попытка в ведомости: "));
    attempt_ = new QComboBox;
    attempt_->setObjectName("attempt");
    attempt_->setAccessibleName(QStringLiteral("Попытка в ведомости"));
    attempt_->addItem(QStringLiteral("первая"), int(AttemptChoice::First));
    attempt_->addItem(QStringLiteral("последняя"), int(AttemptChoice::Last));
    attempt_->addItem(QStringLiteral("лучшая"), int(AttemptChoice::Best));
    attempt_->setCurrentIndex(attempt_->findData(int(choice_)));
    attemptLabel->setBuddy(attempt_);
    bar->addWidget(attemptLabel);
    bar->addWidget(attempt_);
    connect(group_, &QComboBox::currentIndexChanged, this, [this] {
        tabs_->setGroup(group());
        describeChoices();
        // The tables change behind the focus, which stays on the box: said once, with the count.
        speech::speak(this, (group() ? QStringLiteral("Показана группа ") + group_->currentText()
                                     : QStringLiteral("Показаны все группы")) +
                                QStringLiteral(": учеников %1").arg(studentsShown()));
    });
    connect(attempt_, &QComboBox::currentIndexChanged, this, [this] {
        describeChoices();
        choice_ = static_cast<AttemptChoice>(attempt_->currentData().toInt());
        QSettings().setValue(attemptKey, QString::fromLatin1(choiceName(choice_)));
        reload();
    });

    tabs_ = new ResultsTabs;
    setCentralWidget(tabs_);
    describeChoices();

    progress_ = new QProgressBar;
    progress_->setObjectName("progress");
    progress_->setAccessibleName(QStringLiteral("Чтение отчётов"));
    progress_->setMaximumWidth(240);
    progress_->setRange(0, 0);  // busy: the reading tells no share of its work
    progress_->setTextVisible(false);
    progress_->hide();
    status_ = new QLabel(QStringLiteral("Откройте папку с отчётами (Ctrl+O) или перетащите её в окно."));
    status_->setObjectName("status");
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);

    buildMenus();
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(300);
    connect(&reloadTimer_, &QTimer::timeout, this, [this] { startLoading(); });
    progressDelay_.setSingleShot(true);
    progressDelay_.setInterval(400);
    connect(&progressDelay_, &QTimer::timeout, this, [this] {
        if (loader_.busy())
            showBusy();
    });
    pollTimer_.setInterval(pollSeconds * 1000);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        // A check waits for any reading asked for, which reads the same and more.
        if (!inputs_.empty() && !loader_.busy() && !reloadTimer_.isActive())
            loader_.load(inputs_, choice_, ClassLoader::Read::Check, tabs_->preparation());
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reloadTimer_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reloadTimer_.start(); });

    if (!restoreGeometry(settings.value(geometryKey).toByteArray()))
        resize(firstSize(screen()->availableGeometry().size()));
}

ResultsWindow::~ResultsWindow() = default;

void ResultsWindow::buildMenus()
{
    // Whether an action waits for a class to be read.
    enum class Needs : std::uint8_t { Nothing, Results };
    const auto action = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot,
                               Needs needs = Needs::Nothing) {
        QAction* a = menu->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        if (needs == Needs::Results) {
            a->setEnabled(false);
            needResults_ << a;
        }
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    action(file, QStringLiteral("Открыть &папку…"), QKeySequence::Open, [this] { chooseFolder(); });
    action(file, QStringLiteral("Открыть &файлы отчётов…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
           [this] { chooseFiles(); });
    recent_ = file->addMenu(QStringLiteral("&Недавние папки"));
    connect(recent_, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    fillRecentMenu();
    action(
        file, QStringLiteral("П&еречитать всё"), QKeySequence::Refresh,
        [this] { reload(ClassLoader::Read::Whole); }, Needs::Results);
    file->addSeparator();
    action(file, QStringLiteral("&Список класса…"), QKeySequence(Qt::CTRL | Qt::Key_L),
           [this] { chooseClassList(); });
    action(file, QStringLiteral("&Убрать список класса"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
           [this] { useClassList(QString()); });
    file->addSeparator();
    action(
        file, QStringLiteral("&Таблицы CSV…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { chooseCsvFolder(CsvEncoding::Windows1251); }, Needs::Results);
    action(
        file, QStringLiteral("Таблицы CSV в &UTF-8…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { chooseCsvFolder(CsvEncoding::Utf8); }, Needs::Results);
#ifdef STUDTEST_WORKBOOK
    action(
        file, QStringLiteral("Сохранить &книгу Excel…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
        [this] { chooseWorkbook(); }, Needs::Results);
#endif
    file->addSeparator();
    action(
        file, QStringLiteral("Пе&чать ведомости…"), QKeySequence::Print, [this] { print(Pages::GradeSheet); },
        Needs::Results);
    action(
        file, QStringLiteral("&Ведомость в PDF…"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { choosePdf(Pages::GradeSheet); }, Needs::Results);
    action(
        file, QStringLiteral("Печать &распределения…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this] { print(Pages::Histogram); }, Needs::Results);
    action(
        file, QStringLiteral("Распределение в P&DF…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { choosePdf(Pages::Histogram); }, Needs::Results);
    file->addSeparator();
    action(file, QStringLiteral("В&ыход"), QKeySequence::Quit, [this] { close(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    // A tab's action is named as its tab.
    for (int i = 0; i < tabs_->count(); ++i)
        action(view, tabs_->tabText(i), QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)),
               [this, i] { tabs_->showTab(i); });
    // Window-wide, so that a table's own Ctrl+Tab does not move its cell instead.
    action(view, QStringLiteral("&Следующая вкладка"), QKeySequence(Qt::CTRL | Qt::Key_Tab),
           [this] { tabs_->showTab((tabs_->currentIndex() + 1) % tabs_->count()); });
    action(view, QStringLiteral("П&редыдущая вкладка"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
           [this] { tabs_->showTab((tabs_->currentIndex() + tabs_->count() - 1) % tabs_->count()); })
        // X11 sends Shift+Tab as Backtab.
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    action(view, QStringLiteral("&Упорядочить по столбцу"), QKeySequence(Qt::CTRL | Qt::Key_R),
           [this] { tabs_->sortCurrentTable(); });
    view->addSeparator();
    action(view, QStringLiteral("Выбрать &группу"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        group_->setFocus(Qt::ShortcutFocusReason);
        group_->showPopup();
    });
    action(view, QStringLiteral("Выбрать &попытку"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        attempt_->setFocus(Qt::ShortcutFocusReason);
        attempt_->showPopup();
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    action(help, QStringLiteral("&Клавиши"), QKeySequence::HelpContents, [this] { showKeys(); });
    action(help, QStringLiteral("&О программе"), QKeySequence(), [this] {
        QMessageBox::about(
            this, QStringLiteral("О программе"),
            QStringLiteral("studtest-results %1\n\nПрограмма преподавателя: читает отчёты теста "
                           "(Reports/Report.rtf) всей группы, проверяет каждую запись по ключу "
                           "и подводит итоги. Отчёты только читаются.")
                .arg(QCoreApplication::applicationVersion()));
    });
}

void ResultsWindow::open(const QStringList& paths)
{
    inputs_.clear();
    shownPaths_.clear();
    QStringList folders;
    for (const QString& path : paths) {
        const QString clean = QDir::cleanPath(path);
        shownPaths_ << clean;
        inputs_.push_back(pathOf(clean));
        if (QFileInfo(clean).isDir())
            folders << QFileInfo(clean).absoluteFilePath();
    }
    rememberFolders(folders);
    restoreClassList();
    setWindowTitle(QStringLiteral("Результаты теста — %1").arg(shownPaths_.join(", ")));
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    // A new class: the old rows go.
    tabs_->clearTables();
    results_.reset();
    startLoading(ClassLoader::Read::Whole);
}

void ResultsWindow::reload(ClassLoader::Read read)
{
    if (!inputs_.empty())
        startLoading(read);
}

void ResultsWindow::startLoading(ClassLoader::Read read)
{
    reloadTimer_.stop();
    loader_.load(inputs_, choice_, read, tabs_->preparation(), classList_);
    // A class not shown yet has nothing to show meanwhile: the bar from the first moment.
    // Reading again what is shown, only work longer than a moment shows it.
    if (!results_)
        showBusy();
    else if (!progressDelay_.isActive() && !progress_->isVisible())
        progressDelay_.start();
}

void ResultsWindow::showBusy()
{
    progress_->show();
    status_->setText(QStringLiteral("Чтение отчётов…"));
    status_->setAccessibleName(status_->text());
}

void ResultsWindow::onLoaded(ClassLoader::Loaded loaded)
{
    // What is left of showing the reading before this one, first.
    while (!showing_.empty())
        showNext();
    results_ = std::move(loaded.results);
    ++loads_;
    // Watched anew each time: a file replaced by another is no longer the watched one.
    const QStringList old = watcher_.files() + watcher_.directories();
    const std::set<QString> wanted(loaded.watched.begin(), loaded.watched.end());
    QStringList gone;
    for (const QString& path : old)
        if (!wanted.count(path) || !QFileInfo::exists(path))
            gone << path;
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    QStringList added;
    const QStringList now = watcher_.files() + watcher_.directories();
    for (const QString& path : loaded.watched)
        if (!now.contains(path))
            added << path;
    const bool unwatched = !added.isEmpty() && !watcher_.addPaths(added).isEmpty();
    polling_ = loaded.remote || unwatched;
    if (polling_ && !pollTimer_.isActive())
        pollTimer_.start();
    else if (!polling_)
        pollTimer_.stop();

    // The tables were made on the reading's thread; what is left is to show them, a step at
    // each turn of the event loop.
    if (loaded.show.empty())
        showing_.push_back([this] { tabs_->setResults(results_); });
    for (auto& step : loaded.show)
        showing_.push_back(std::move(step));
    showing_.push_back([this] { shown(); });
    showNext();
}

void ResultsWindow::showNext()
{
    if (showing_.empty())
        return;
    const std::function<void()> step = std::move(showing_.front());
    showing_.pop_front();
    step();
    if (!showing_.empty())
        QTimer::singleShot(0, this, [this, left = showing_.size()] {
            // Unless onLoaded ran the rest meanwhile.
            if (showing_.size() == left)
                showNext();
        });
}

void ResultsWindow::shown()
{
    updateGroups();
    updateStatus();
    for (QAction* action : needResults_)
        action->setEnabled(true);
    if (!loader_.busy()) {
        progressDelay_.stop();
        progress_->hide();
        status_->setAccessibleName(status_->text());
    }
}

std::optional<QString> ResultsWindow::group() const
{
    if (group_->currentIndex() <= 0)
        return std::nullopt;
    return group_->currentData().toString();
}

void ResultsWindow::updateGroups()
{
    const std::optional<QString> chosen = group();
    const Distribution& all = tabs_->distribution();
    {
        const QSignalBlocker blocker(group_);
        group_->clear();
        group_->addItem(QStringLiteral("все группы"));
        for (const QString& name : all.groups)
            group_->addItem(name.isEmpty() ? QStringLiteral("(не указана)") : name, name);
        const int index = chosen ? group_->findData(*chosen) : 0;
        group_->setCurrentIndex(index < 0 ? 0 : index);
    }
    tabs_->setGroup(group());
    describeChoices();
}

void ResultsWindow::describeChoices()
{
    // Over the accessibility bus a box is named by its value: its description says what it
    // chooses and the value again, for the reader that reads the one or the other.
    QString shown = QStringLiteral("Группа: ") + group_->currentText();
    if (results_)
        shown += QStringLiteral(", учеников %1").arg(studentsShown());
    group_->setAccessibleDescription(shown);
    attempt_->setAccessibleDescription(QStringLiteral("Попытка в ведомости: ") + attempt_->currentText());
}

int ResultsWindow::studentsShown() const
{
    int students = 0;
    if (results_)
        for (int count : distributionOf(tabs_->distribution(), group()).total)
            students += count;
    return students;
}

void ResultsWindow::updateStatus()
{
    const ClassResults& r = *results_;
    int incomplete = 0;
    for (const Problem& p : r.checked.problems)
        incomplete += p.kind == ProblemKind::Incomplete;
    QString text = QStringLiteral("Файлов: %1, записей: %2, %3, замечаний: %4")
                       .arg(r.reading.sources.size())
                       .arg(r.reading.records.size())
                       .arg(qtText(studentsText(r)))
                       .arg(r.checked.problems.size());
    if (incomplete)
        text += QStringLiteral(" (неполных записей: %1 — их ещё пишут или они оборваны)").arg(incomplete);
    if (!classListProblem_.isEmpty())
        text += QStringLiteral(". ") + classListProblem_;
    text += QStringLiteral(". Прочитано в %1; %2.")
                .arg(QTime::currentTime().toString("HH:mm:ss"),
                     polling_ ? QStringLiteral("папки проверяются каждые %1 с").arg(pollSeconds)
                              : QStringLiteral("папки отслеживаются"));
    status_->setText(text);
}

QStringList ResultsWindow::recordTexts(int row) const
{
    return tabs_->recordTexts(row);
}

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
        statusBar()->showMessage(QStringLiteral("Таблицы записаны в %1").arg(folder), 8000);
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
        statusBar()->showMessage(QStringLiteral("Записано: %1").arg(file), 8000);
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
        statusBar()->showMessage(QStringLiteral("Записано: %1").arg(file), 8000);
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

QString ResultsWindow::keysText() const
{
    QStringList lines;
    for (const QAction* menu : menuBar()->actions()) {
        for (const QAction* item : menu->menu()->actions()) {
            if (item->shortcut().isEmpty())
                continue;
            QString name = item->text().remove('&');
            if (name.endsWith(QChar(0x2026)))
                name.chop(1);
            // Lower case in the middle of a line, as a name such as "CSV" keeps its own.
            name[0] = name[0].toLower();
            lines << item->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(" — ") + name;
        }
    }
    // Keys of Qt's own, which no action holds.
    lines << QStringLiteral("Tab — к следующему полю, из таблицы тоже")
          << QStringLiteral("В таблице: стрелки — по клеткам, Enter на замечании — запись, как она в файле");
    return lines.join('\n');
}

void ResultsWindow::showKeys()
{
    QMessageBox::information(this, QStringLiteral("Клавиши"), keysText());
}

void ResultsWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl& url : event->mimeData()->urls())
        if (!url.isLocalFile())
            return;
    event->acceptProposedAction();
}

void ResultsWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    open(paths);
}

void ResultsWindow::closeEvent(QCloseEvent* event)
{
    QSettings().setValue(geometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

}  // namespace studtest::results::window
