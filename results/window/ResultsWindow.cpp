#include "ResultsWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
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
#include "speech/Announce.h"

namespace studtest::results::window {

namespace {

constexpr int pollSeconds = 2;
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
        choiceToTell_ = !inputs_.empty();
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
        // The sheet changes behind the box, which keeps the focus.
        if (choiceToTell_)
            speech::speak(this, QStringLiteral("В ведомости %1 попытка каждого ученика").arg(attempt_->currentText()));
        choiceToTell_ = false;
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
