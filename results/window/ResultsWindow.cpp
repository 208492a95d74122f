#include "ResultsWindow.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <set>

#include "Charts.h"
#include "Printing.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"
#include "report/Windows1251.h"
#include "results/ReportReader.h"

namespace studtest::results::window {

namespace fs = std::filesystem;

namespace {

constexpr int recentCount = 8;
const QString recentKey = QStringLiteral("recentFolders");
const QString attemptKey = QStringLiteral("attempt");
const QString geometryKey = QStringLiteral("geometry");

const char* choiceName(AttemptChoice choice)
{
    return choice == AttemptChoice::Last ? "last" : choice == AttemptChoice::Best ? "best" : "first";
}

std::optional<AttemptChoice> choiceNamed(const QString& name)
{
    if (name == "first")
        return AttemptChoice::First;
    if (name == "last")
        return AttemptChoice::Last;
    if (name == "best")
        return AttemptChoice::Best;
    return std::nullopt;
}

QTableView* tableView(const QString& name, const QString& description)
{
    auto* view = new QTableView;
    view->setObjectName(name);
    view->setAccessibleName(name);
    view->setAccessibleDescription(description);
    view->setSortingEnabled(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    return view;
}

QChartView* chartView(const QString& name)
{
    auto* view = new QChartView;
    view->setObjectName(name);
    view->setAccessibleName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFocusPolicy(Qt::StrongFocus);  // a screen reader reaches it with Tab
    view->setMinimumSize(320, 240);
    return view;
}

// A record's lines as the file holds them: numbered, with the bytes that are no text shown
// by their codes and a line end other than CR LF named.
QString shownLines(const std::vector<std::string>& lines, std::uint64_t first, std::uint64_t marked)
{
    QString out;
    std::uint64_t number = first;
    for (const std::string& line : lines) {
        std::string_view bytes = line;
        QString end;
        if (bytes.ends_with("\r\n"))
            bytes.remove_suffix(2);
        else if (bytes.ends_with("\n")) {
            bytes.remove_suffix(1);
            end = QStringLiteral("  [конец строки без CR]");
        } else {
            end = QStringLiteral("  [нет конца строки]");
        }
        QString text;
        for (unsigned char byte : bytes) {
            const std::optional<char32_t> c =
                byte >= 0x20 ? report::windows1251CodePoint(byte) : std::nullopt;
            if (c && byte != 0x7F)
                text += QString::fromUcs4(&*c, 1);
            else
                text += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar('0')).toUpper().replace("\\X", "\\x");
        }
        out += QStringLiteral("%1%2 │ %3%4\n")
                   .arg(number == marked ? QStringLiteral("▶") : QStringLiteral(" "))
                   .arg(number, 6)
                   .arg(text, end);
        ++number;
    }
    return out;
}

}  // namespace

ResultsWindow::ResultsWindow(std::optional<AttemptChoice> choice)
    : loader_(this, [this](ClassLoader::Loaded loaded) { onLoaded(std::move(loaded)); })
{
    setWindowTitle(QStringLiteral("Результаты теста"));
    setAcceptDrops(true);
    QSettings settings;
    choice_ =
        choice ? *choice : choiceNamed(settings.value(attemptKey).toString()).value_or(AttemptChoice::First);

    sheetProxy_.setSourceModel(&sheet_);
    matrixProxy_.setSourceModel(&matrix_);
    questionsProxy_.setSourceModel(&questions_);
    problemsProxy_.setSourceModel(&problems_);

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
        sheetProxy_.setGroup(group());
        matrixProxy_.setGroup(group());
        updateTotals();
        updateHistogram();
    });
    connect(attempt_, &QComboBox::currentIndexChanged, this, [this] {
        choice_ = static_cast<AttemptChoice>(attempt_->currentData().toInt());
        QSettings().setValue(attemptKey, choiceName(choice_));
        reload();
    });

    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabs");
    tabs_->setAccessibleName(QStringLiteral("Вкладки"));
    tabs_->addTab(buildSheetTab(), QStringLiteral("&Ведомость"));
    tabs_->addTab(buildHistogramTab(), QStringLiteral("&Распределение"));
    tabs_->addTab(buildQuestionsTab(), QStringLiteral("В&опросы"));
    tabs_->addTab(buildMatrixTab(), QStringLiteral("Отв&еты"));
    tabs_->addTab(buildProblemsTab(), QStringLiteral("&Замечания"));
    setCentralWidget(tabs_);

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
        if (loader_.busy()) {
            progress_->show();
            status_->setText(QStringLiteral("Чтение отчётов…"));
        }
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reloadTimer_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reloadTimer_.start(); });

    if (!restoreGeometry(settings.value(geometryKey).toByteArray()))
        resize(1100, 700);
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
    action(
        file, QStringLiteral("&Таблицы CSV…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { chooseCsvFolder(CsvEncoding::Windows1251); }, Needs::Results);
    action(
        file, QStringLiteral("Таблицы CSV в &UTF-8…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { chooseCsvFolder(CsvEncoding::Utf8); }, Needs::Results);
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
    const QStringList names{QStringLiteral("&Ведомость"), QStringLiteral("&Распределение"),
                            QStringLiteral("В&опросы"), QStringLiteral("Отв&еты"),
                            QStringLiteral("&Замечания")};
    for (int i = 0; i < names.size(); ++i)
        action(view, names[i], QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), [this, i] {
            tabs_->setCurrentIndex(i);
            if (QWidget* first = tabs_->currentWidget()->findChild<QAbstractScrollArea*>())
                first->setFocus(Qt::ShortcutFocusReason);
            else
                tabs_->currentWidget()->setFocus(Qt::ShortcutFocusReason);
        });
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

QWidget* ResultsWindow::buildSheetTab()
{
    sheetView_ =
        tableView(QStringLiteral("Ведомость"),
                  QStringLiteral("Выбранная попытка каждого ученика: правильные ответы из %1, оценка, "
                                 "номер попытки и откуда запись")
                      .arg(questionCount));
    sheetView_->setModel(&sheetProxy_);
    sheetView_->sortByColumn(GradeSheetModel::Group, Qt::AscendingOrder);
    sheetView_->horizontalHeader()->setSectionResizeMode(GradeSheetModel::Name, QHeaderView::Interactive);
    sheetView_->setColumnWidth(GradeSheetModel::Name, 300);
    sheetView_->setColumnWidth(GradeSheetModel::Folder, 160);
    sheetView_->setColumnWidth(GradeSheetModel::Place, 130);
    sheetView_->horizontalHeader()->setStretchLastSection(true);
    totals_ = new QLabel;
    totals_->setObjectName("totals");
    totals_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    totals_->setFocusPolicy(Qt::StrongFocus);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&sheetProxy_, signal, this, [this] { updateTotals(); });
    connect(&sheetProxy_, &QAbstractItemModel::dataChanged, this, [this] { updateTotals(); });
    connect(&sheetProxy_, &QAbstractItemModel::modelReset, this, [this] { updateTotals(); });
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sheetView_);
    layout->addWidget(totals_);
    updateTotals();
    return page;
}

QWidget* ResultsWindow::buildHistogramTab()
{
    histogram_ = chartView(QStringLiteral("Распределение правильных ответов"));
    figures_ = new QLabel;
    figures_->setObjectName("figures");
    figures_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    figures_->setFocusPolicy(Qt::StrongFocus);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(histogram_, 1);
    layout->addWidget(figures_);
    updateHistogram();
    return page;
}

QWidget* ResultsWindow::buildQuestionsTab()
{
    questionsView_ =
        tableView(QStringLiteral("Вопросы"),
                  QStringLiteral("Доля верных ответов, различающая способность D и корреляция r по "
                                 "каждому заданию, с отметками о слабых заданиях"));
    questionsView_->setModel(&questionsProxy_);
    questionsView_->sortByColumn(QuestionsModel::Number, Qt::AscendingOrder);
    questionsView_->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [column, width] : {std::pair{QuestionsModel::Number, 75},
                                        {QuestionsModel::Kind, 90},
                                        {QuestionsModel::Key, 100},
                                        {QuestionsModel::Facility, 100},
                                        {QuestionsModel::Discrimination, 60},
                                        {QuestionsModel::PointBiserial, 60}})
        questionsView_->setColumnWidth(column, width);
    connect(questionsView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateQuestion(); });
    questionChart_ = chartView(QStringLiteral("Ответы на выбранное задание"));
    questionText_ = new QLabel;
    questionText_->setObjectName("question");
    questionText_->setWordWrap(true);
    questionText_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    questionText_->setFocusPolicy(Qt::StrongFocus);
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(questionText_);
    sideLayout->addWidget(questionChart_, 1);
    auto* splitter = new QSplitter;
    splitter->addWidget(questionsView_);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(splitter);
    return page;
}

QWidget* ResultsWindow::buildMatrixTab()
{
    matrixView_ =
        tableView(QStringLiteral("Ответы"),
                  QStringLiteral("Ответ каждого ученика на каждое задание: плюс — верно, минус — неверно"));
    matrixView_->setSelectionBehavior(QAbstractItemView::SelectItems);
    matrixView_->setModel(&matrixProxy_);
    matrixView_->sortByColumn(MatrixModel::Group, Qt::AscendingOrder);
    matrixView_->setColumnWidth(MatrixModel::Name, 260);
    for (int q = 0; q < questionCount; ++q)
        matrixView_->setColumnWidth(MatrixModel::FirstQuestion + q, 52);
    auto* legend = new QLabel(QStringLiteral("«+» — верный ответ, «−» — неверный (жирным), «—» — нет ответа; "
                                             "подсказка над клеткой называет ключ."));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(matrixView_);
    layout->addWidget(legend);
    return page;
}

QWidget* ResultsWindow::buildProblemsTab()
{
    problemsView_ = tableView(QStringLiteral("Замечания"),
                              QStringLiteral("Всё, что найдено при чтении и проверке, с файлом и строкой; "
                                             "двойной щелчок или Enter показывает запись, как она в файле"));
    problemsView_->setModel(&problemsProxy_);
    problemsView_->setSortingEnabled(true);
    problemsView_->sortByColumn(-1, Qt::AscendingOrder);
    problemsView_->setColumnWidth(ProblemsModel::Kind, 170);
    problemsView_->setColumnWidth(ProblemsModel::Folder, 220);
    problemsView_->setColumnWidth(ProblemsModel::File, 260);
    problemsView_->horizontalHeader()->setStretchLastSection(true);
    connect(problemsView_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { showRecord(index); });
    auto* hint = new QLabel(
        QStringLiteral("Двойной щелчок или Enter по замечанию показывает запись, как она в файле."));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(problemsView_);
    layout->addWidget(hint);
    return page;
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
    setWindowTitle(QStringLiteral("Результаты теста — %1").arg(shownPaths_.join(", ")));
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    // A new class: the old rows go.
    const auto empty = std::make_shared<const ClassResults>();
    for (ResultsTable* model :
         std::initializer_list<ResultsTable*>{&sheet_, &matrix_, &questions_, &problems_})
        model->setResults(empty);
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
    loader_.load(inputs_, choice_, read);
    if (!progressDelay_.isActive() && !progress_->isVisible())
        progressDelay_.start();
}

void ResultsWindow::onLoaded(ClassLoader::Loaded loaded)
{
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
    if (!added.isEmpty())
        watcher_.addPaths(added);

    const QModelIndex currentQuestion = questionsView_->currentIndex();
    for (ResultsTable* model :
         std::initializer_list<ResultsTable*>{&sheet_, &matrix_, &questions_, &problems_})
        model->setResults(results_);
    if (!currentQuestion.isValid() && questionsProxy_.rowCount() > 0)
        questionsView_->setCurrentIndex(questionsProxy_.index(0, 0));
    updateGroups();
    updateTotals();
    updateHistogram();
    updateQuestion();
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
    const Distribution all = distributionOf(*results_, std::nullopt);
    {
        const QSignalBlocker blocker(group_);
        group_->clear();
        group_->addItem(QStringLiteral("все группы"));
        for (const QString& name : all.groups)
            group_->addItem(name.isEmpty() ? QStringLiteral("(не указана)") : name, name);
        const int index = chosen ? group_->findData(*chosen) : 0;
        group_->setCurrentIndex(index < 0 ? 0 : index);
    }
    sheetProxy_.setGroup(group());
    matrixProxy_.setGroup(group());
}

void ResultsWindow::updateTotals()
{
    std::array<int, 6> perGrade{};
    for (int row = 0; row < sheetProxy_.rowCount(); ++row) {
        const int grade = sheetProxy_.index(row, 0).data(GradeRole).toInt();
        if (grade >= 2 && grade <= 5)
            ++perGrade[static_cast<std::size_t>(grade)];
    }
    totals_->setText(QStringLiteral("Итого по оценкам: ") + gradeTotalsText(perGrade));
    totals_->setAccessibleName(totals_->text());
}

void ResultsWindow::updateHistogram()
{
    if (!histogram_)
        return;
    const ClassResults empty;
    const ClassResults& r = results_ ? *results_ : empty;
    const Distribution distribution = distributionOf(r, group());
    QChart* old = histogram_->chart();
    histogram_->setChart(histogramChart(distribution));
    delete old;
    histogram_->setAccessibleDescription(histogramDescription(distribution));

    const TestStatistics& s = r.statistics.test;
    const QLocale russian(QLocale::Russian);
    const auto figure = [&](double value, int decimals) {
        return std::isnan(value) ? QStringLiteral("—") : russian.toString(value, 'f', decimals);
    };
    figures_->setText(
        QStringLiteral("Весь класс: учеников %1, среднее %2, медиана %3, стандартное отклонение %4, "
                       "KR-20 %5, стандартная ошибка измерения %6. Пунктир разделяет оценки.")
            .arg(s.students)
            .arg(figure(s.mean, 2), figure(s.median, 1), figure(s.standardDeviation, 2), figure(s.kr20, 3),
                 figure(s.standardError, 2)));
}

void ResultsWindow::updateQuestion()
{
    const QModelIndex current = questionsView_->currentIndex();
    if (!results_ || !current.isValid() || results_->statistics.questions.empty()) {
        questionText_->clear();
        return;
    }
    const std::size_t index = questions_.item(questionsProxy_.mapToSource(current).row());
    const QuestionStatistics& q = results_->statistics.questions[index];
    QChart* old = questionChart_->chart();
    questionChart_->setChart(questionChart(*results_, index));
    delete old;
    questionChart_->setAccessibleDescription(questionDescription(*results_, index));
    const content::QuestionEntry& entry = *content::QuestionBank::lookup(q.number);
    QString text = QStringLiteral("<b>Задание %1</b> (%2), ключ: <b>%3</b><br>%4")
                       .arg(q.number)
                       .arg(q.multiple ? QStringLiteral("несколько верных утверждений")
                                       : QStringLiteral("один верный вариант"),
                            qtText(keyText(q.number)), qtText(entry.Prompt).toHtmlEscaped());
    if (q.multiple && !q.commonWrongSets.empty()) {
        QStringList sets;
        for (const auto& [set, count] : q.commonWrongSets)
            sets << QStringLiteral("%1 — %2")
                        .arg(set.empty() ? QStringLiteral("нет ответа") : qtText(entryText(set)))
                        .arg(count);
        text += QStringLiteral("<br>Частые неверные наборы: ") + sets.join("; ");
    }
    const QString flags = current.siblingAtColumn(QuestionsModel::Flags).data(Qt::ToolTipRole).toString();
    if (!flags.isEmpty())
        text += QStringLiteral("<br><b>Отметки:</b> ") + flags.toHtmlEscaped().replace("\n", "; ");
    questionText_->setText(text);
}

void ResultsWindow::updateStatus()
{
    const ClassResults& r = *results_;
    int incomplete = 0;
    for (const Problem& p : r.checked.problems)
        incomplete += p.kind == ProblemKind::Incomplete;
    QString text = QStringLiteral("Файлов: %1, записей: %2, учеников: %3, замечаний: %4")
                       .arg(r.reading.sources.size())
                       .arg(r.reading.records.size())
                       .arg(r.checked.persons.size())
                       .arg(r.checked.problems.size());
    if (incomplete)
        text += QStringLiteral(" (неполных записей: %1 — их ещё пишут или они оборваны)").arg(incomplete);
    text += QStringLiteral(". Прочитано в %1; папки отслеживаются.")
                .arg(QTime::currentTime().toString("HH:mm:ss"));
    status_->setText(text);
}

QString ResultsWindow::recordText(int row) const
{
    const std::size_t i = problems_.item(problemsProxy_.mapToSource(problemsProxy_.index(row, 0)).row());
    const ClassResults& r = *results_;
    const Problem& p = r.checked.problems[i];
    if (p.source == noIndex)
        return qtText(p.detail);
    QString text;
    const auto show = [&](std::size_t record, std::uint64_t line) {
        const Source& source =
            r.reading.sources[record == noIndex ? p.source : r.reading.records[record].source];
        const std::uint64_t first = record == noIndex ? line : r.reading.records[record].line;
        text += QStringLiteral("%1, со строки %2:\n").arg(qtText(source.file)).arg(first);
        const std::vector<std::string> lines = readLines(pathOf(qtText(source.file)), first,
                                                         static_cast<std::size_t>(report::format::lineCount));
        text += lines.empty() ? QStringLiteral("(файл не прочесть)\n") : shownLines(lines, first, p.line);
    };
    show(p.record, p.line);
    if (p.other != noIndex) {
        text += "\n";
        show(p.other, 0);
    }
    return text;
}

void ResultsWindow::showRecord(const QModelIndex& index)
{
    if (!index.isValid() || !results_)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Запись в файле"));
    auto* text = new QPlainTextEdit(recordText(index.row()));
    text->setObjectName("recordText");
    text->setAccessibleName(QStringLiteral("Запись, как она в файле"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFont(QStringLiteral("Liberation Mono")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(index.siblingAtColumn(ProblemsModel::Kind).data().toString() + ": " +
                                 index.siblingAtColumn(ProblemsModel::Detail).data().toString()));
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(760, 640);
    dialog.exec();
}

std::optional<QString> ResultsWindow::exportCsv(const QString& folder, CsvEncoding encoding)
{
    if (!results_)
        return QStringLiteral("нечего записывать: отчёты ещё не прочитаны");
    if (const auto failure = writeCsvFiles(csvFiles(*results_, encoding), pathOf(folder)))
        return qtText(*failure);
    return std::nullopt;
}

namespace {

std::optional<QString> pdfFailure(const QPrinter& printer, const QString& file)
{
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0 || printer.printerState() == QPrinter::Error)
        return QStringLiteral("%1: файл PDF не записать").arg(file);
    return std::nullopt;
}

void toPdf(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(18, 15, 15, 15), QPageLayout::Millimeter);
}

}  // namespace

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
    QFile::remove(file);
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, file);
    printOn(printer, pages);
    return pdfFailure(printer, file);
}

void ResultsWindow::printOn(QPrinter& printer, Pages pages) const
{
    if (pages == Pages::GradeSheet)
        printGradeSheet(printer, *results_, group(), QDate::currentDate());
    else
        printHistogram(printer, *results_, group(), QDate::currentDate());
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

void ResultsWindow::print(Pages pages)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(pages == Pages::GradeSheet ? QStringLiteral("Печать ведомости")
                                                     : QStringLiteral("Печать распределения"));
    if (dialog.exec() == QDialog::Accepted && results_)
        printOn(printer, pages);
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

void ResultsWindow::showKeys()
{
    QMessageBox::information(
        this, QStringLiteral("Клавиши"),
        QStringLiteral("Ctrl+O — открыть папку, Ctrl+Shift+O — файлы отчётов, F5 — перечитать\n"
                       "Alt+1…Alt+5 — вкладки, Ctrl+Tab — следующая вкладка\n"
                       "Ctrl+G — группа, Ctrl+T — какая попытка идёт в ведомость\n"
                       "Ctrl+E — таблицы CSV, Ctrl+Shift+E — они же в UTF-8\n"
                       "Ctrl+P — печать ведомости, Ctrl+S — ведомость в PDF\n"
                       "Ctrl+Shift+P — печать распределения, Ctrl+Shift+S — распределение в PDF\n"
                       "В таблице: стрелки — по клеткам, Enter на замечании — запись, как она в файле\n"
                       "Ctrl+Q — выход"));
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
