#include "Tabs.h"

#include <QAbstractScrollArea>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "Charts.h"
#include "SchoolLine.h"
#include "FrozenTable.h"
#include "RecordDialog.h"
#include "ClassLoader.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"
#include "speech/Announce.h"

namespace studtest::results::window {

namespace {

// A table whose first column (the student's name, the question) stays in view, or a plain one.
QTableView* tableView(const QString& name, const QString& description, const QString& frozenName)
{
    auto* frozen = frozenName.isEmpty() ? nullptr : new FrozenTable;
    QTableView* view = frozen ? frozen : new QTableView;
    view->setObjectName(name);
    view->setAccessibleName(name);
    view->setAccessibleDescription(description);
    view->setSortingEnabled(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    // Tab goes on to the next control; arrows move in the table.
    view->setTabKeyNavigation(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    if (frozen) {
        frozen->frozen()->setObjectName(frozenName);
        frozen->frozen()->setAccessibleName(frozenName);
    }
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

}  // namespace

template <typename Model>
TableTab<Model>::TableTab(int tieColumn, const QString& name, const QString& description,
                          const QString& frozenName)
    : proxy_(tieColumn), view_(tableView(name, description, frozenName))
{
    proxy_.setSourceModel(&model_);
    view_->setModel(&proxy_);
}

template <typename Model> void TableTab<Model>::readRowsWhole()
{
    const QHeaderView* header = view_->horizontalHeader();
    std::vector<int> columns;
    for (int shown = 0; shown < header->count(); ++shown)
        if (const int column = header->logicalIndex(shown); column > 0 && !header->isSectionHidden(column))
            columns.push_back(column);
    model_.readRowsWhole(std::move(columns));
}

template <typename Model> std::vector<int> TableTab<Model>::columnsUsed() const
{
    return {proxy_.sortColumn(), proxy_.tieColumn()};
}

template class TableTab<GradeSheetModel>;
template class TableTab<QuestionsModel>;
template class TableTab<MatrixModel>;
template class TableTab<ProblemsModel>;

// The grade sheet.

SheetTab::SheetTab()
    : TableTab(GradeSheetModel::Name, QStringLiteral("Ведомость"),
               QStringLiteral("Выбранная попытка каждого ученика: правильные ответы из %1, оценка, "
                              "номер попытки, когда, как долго и где она шла и откуда запись")
                   .arg(questionCount),
               QStringLiteral("Ведомость: ученики"))
{
    view_->sortByColumn(GradeSheetModel::Group, Qt::AscendingOrder);
    view_->horizontalHeader()->setSectionResizeMode(GradeSheetModel::Name, QHeaderView::Interactive);
    // In the columns' order, from the name to the place in the file; the notes take the rest.
    constexpr int widths[] = {260, 70, 120, 60, 70, 125, 95, 90, 90, 115};
    static_assert(std::size(widths) == GradeSheetModel::Notes);
    for (int column = 0; column < GradeSheetModel::Notes; ++column)
        view_->setColumnWidth(column, widths[column]);
    // The count and the grade right after the name, then what the checks found, as wide as
    // it needs: the place in the file, last, takes no room from it.
    QHeaderView* header = view_->horizontalHeader();
    for (int column : {GradeSheetModel::Notes, GradeSheetModel::Grade, GradeSheetModel::Correct})
        header->moveSection(header->visualIndex(column), 1);
    fitNotes();
    view_->setAccessibleDescription(view_->accessibleDescription() +
                                    QStringLiteral("; Enter или двойной щелчок открывает попытку ученика"));
    connect(view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { showAttempt(index); });
    readRowsWhole();
    totals_ = new QLabel;
    totals_->setObjectName("totals");
    totals_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    totals_->setFocusPolicy(Qt::StrongFocus);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&proxy_, signal, this, [this] { updateTotals(); fitNotes(); });
    connect(&proxy_, &QAbstractItemModel::dataChanged, this, [this] { updateTotals(); fitNotes(); });
    connect(&proxy_, &QAbstractItemModel::modelReset, this, [this] { updateTotals(); fitNotes(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(totals_);
    updateTotals();
}

void SheetTab::setGroup(const std::optional<QString>& group)
{
    group_ = group;
    proxy_.setGroup(group);
    updateTotals();
}

void SheetTab::fitNotes()
{
    // Each text measured once, however many rows show it: a record's notes and a torn
    // record's kind, set bold where the most severe is.
    QFont bold = view_->font();
    bold.setBold(true);
    const QFontMetrics plain(view_->font()), strong(bold);
    const int icon = view_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_);
    int widest = 0;
    QSet<QString> seen;
    const auto measure = [&](const QString& text, Severity severity) {
        if (!seen.contains(text)) {
            seen.insert(text);
            widest = std::max(widest, (severity == Severity::Serious ? strong : plain).horizontalAdvance(text));
        }
    };
    const TableSnapshot& shown = *model_.snapshot();
    for (const auto& [record, note] : shown.notes)
        measure(note.kinds, note.severity);
    if (shown.results)
        for (std::size_t k : shown.results->checked.unfinished)
            measure(qtText(kindText(shown.results->checked.problems[k].kind)),
                    severityOf(shown.results->checked.problems[k].kind));
    // The icon, the gap after it and the cell's margins; never narrower than its heading, nor
    // wider than half a screen: the tooltip has the rest.
    const int wanted = std::clamp(widest + icon + 24, 230, 640);
    if (view_->columnWidth(GradeSheetModel::Notes) != wanted)
        view_->setColumnWidth(GradeSheetModel::Notes, wanted);
}

void SheetTab::updateTotals()
{
    // Made with each reading, off this thread; only a group no row has is worked out here.
    const TableSnapshot& shown = *model_.snapshot();
    QString text;
    if (!shown.results) {
        text = schoolLines(ClassResults(), group_);
    } else if (!group_) {
        text = shown.schoolLines;
    } else if (const auto found = shown.groupSchoolLines.find(*group_); found != shown.groupSchoolLines.end()) {
        text = found->second;
    } else {
        text = schoolLines(*shown.results, group_);
    }
    if (text != totals_->text()) {
        totals_->setText(text);
        totals_->setAccessibleName(text);
    }
}

// The distribution.

HistogramTab::HistogramTab()
{
    chart_ = chartView(QStringLiteral("Распределение правильных ответов"));
    overview_ = chartView(QStringLiteral("Все задания: доля правильных и D"));
    // What the overview shows, in words a screen reader reads too.
    overviewSummary_ = new QLabel;
    overviewSummary_->setObjectName("overviewSummary");
    overviewSummary_->setWordWrap(true);
    overviewSummary_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    overviewSummary_->setFocusPolicy(Qt::StrongFocus);
    figures_ = new QLabel;
    figures_->setObjectName("figures");
    figures_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    figures_->setFocusPolicy(Qt::StrongFocus);
    auto* charts = new QSplitter(Qt::Vertical);
    charts->addWidget(chart_);
    charts->addWidget(overview_);
    charts->setChildrenCollapsible(false);
    charts->setStretchFactor(0, 11);
    charts->setStretchFactor(1, 9);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(charts, 1);
    layout->addWidget(overviewSummary_);
    layout->addWidget(figures_);
    // The distribution first, then every question, each chart before its words.
    setFocusProxy(chart_);
    setTabOrder(chart_, overview_);
    setTabOrder(overview_, overviewSummary_);
    setTabOrder(overviewSummary_, figures_);
    showClass(ClassResults(), Distribution(), std::nullopt);
}

void HistogramTab::showClass(const ClassResults& r, const Distribution& all, const std::optional<QString>& group)
{
    const Distribution distribution = distributionOf(all, group);
    // A chart is made for the tab shown: a reading in the background makes none.
    shown_ = distribution;
    chart_->setAccessibleDescription(histogramDescription(distribution));

    const QLocale russian(QLocale::Russian);
    const auto figure = [&](double value, int decimals) {
        return std::isnan(value) ? QStringLiteral("—") : russian.toString(value, 'f', decimals);
    };
    const auto figures = [&](const QString& who, const TestStatistics& s) {
        return QStringLiteral("%1: учеников %2, среднее %3, медиана %4, стандартное отклонение %5, "
                              "KR-20 %6, стандартная ошибка измерения %7.")
            .arg(who)
            .arg(s.students)
            .arg(figure(s.mean, 2), figure(s.median, 1), figure(s.standardDeviation, 2), figure(s.kr20, 3),
                 figure(s.standardError, 2));
    };
    QString text;
    if (group) {
        // The group's own figures, worked as the class's are, from its rows on the sheet.
        std::vector<const Record*> sheet;
        std::vector<AnswerMask> right;
        const std::string wanted = group->toStdString();
        for (std::size_t a : r.checked.sheet) {
            const Attempt& attempt = r.checked.attempts[a];
            const Record& record = r.reading.records[attempt.record];
            if (record.group == wanted) {
                sheet.push_back(&record);
                right.push_back(attempt.right);
            }
        }
        overviewShown_ = statisticsOf(sheet, right);
        overviewWho_ = group->isEmpty() ? QStringLiteral("без группы") : QStringLiteral("группа ") + *group;
        text = figures(group->isEmpty() ? QStringLiteral("Без группы") : QStringLiteral("Группа ") + *group,
                       overviewShown_.test) +
               "\n";
    } else {
        overviewShown_ = r.statistics;
        overviewWho_ = QStringLiteral("все группы");
    }
    overview_->setAccessibleDescription(overviewDescription(overviewShown_));
    overviewSummary_->setText(overviewSummary(overviewShown_));
    overviewSummary_->setAccessibleName(overviewSummary_->text());
    chartDue_ = true;
    if (isVisible())
        makeChart();
    figures_->setText(text + figures(QStringLiteral("Весь класс"), r.statistics.test) +
                      QStringLiteral(" Пунктир разделяет оценки."));
}

void HistogramTab::makeChart()
{
    if (!chartDue_)
        return;
    chartDue_ = false;
    QChart* old = chart_->chart();
    chart_->setChart(histogramChart(shown_));
    delete old;
    old = overview_->chart();
    overview_->setChart(overviewChart(overviewShown_, overviewWho_));
    delete old;
}

void HistogramTab::showEvent(QShowEvent* event)
{
    makeChart();
    QWidget::showEvent(event);
}

// The questions.

QuestionsTab::QuestionsTab()
    : TableTab(-1, QStringLiteral("Задания"),
               QStringLiteral("Доля правильных ответов, различающая способность D и корреляция r по "
                              "каждому заданию, с замечаниями о слабых заданиях"),
               QStringLiteral("Задания: номера"))
{
    view_->sortByColumn(QuestionsModel::Number, Qt::AscendingOrder);
    view_->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [column, width] : {std::pair{QuestionsModel::Number, 75},
                                        {QuestionsModel::Kind, 90},
                                        {QuestionsModel::Key, 100},
                                        {QuestionsModel::Facility, 100},
                                        {QuestionsModel::Discrimination, 60},
                                        {QuestionsModel::PointBiserial, 60},
                                        {QuestionsModel::Flags, 200}})
        view_->setColumnWidth(column, width);
    // Each figure's column as wide as its name.
    const auto nameWidth = [this](int column) {
        return view_->horizontalHeader()->fontMetrics().horizontalAdvance(
                   model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
               24;
    };
    view_->setColumnWidth(QuestionsModel::Facility, std::max(view_->columnWidth(QuestionsModel::Facility),
                                                             nameWidth(QuestionsModel::Facility)));
    for (int column = QuestionsModel::DiscriminationIndex; column < QuestionsModel::ColumnCount; ++column)
        view_->setColumnWidth(column, nameWidth(column));
    // What the checks found, beside the number.
    view_->horizontalHeader()->moveSection(view_->horizontalHeader()->visualIndex(QuestionsModel::Flags), 1);
    readRowsWhole();
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateQuestion(); });
    chart_ = chartView(QStringLiteral("Ответы на выбранное задание"));
    // Read-only with a caret, so that a screen reader reads it line by line; a question of
    // many statements has a long text: it scrolls, and the chart keeps its room.
    text_ = new QTextEdit;
    text_->setObjectName("question");
    text_->setAccessibleName(QStringLiteral("Выбранное задание"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    text_->setTabChangesFocus(true);
    text_->setFrameShape(QFrame::NoFrame);
    side_ = new QSplitter(Qt::Vertical);
    side_->addWidget(text_);
    side_->addWidget(chart_);
    side_->setStretchFactor(0, 1);
    side_->setStretchFactor(1, 3);
    auto* splitter = new QSplitter;
    splitter->addWidget(view_);
    splitter->addWidget(side_);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { fitText(); });
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({600, 400});
    // The test's reliability beside its questions, where those who use it look.
    testFigures_ = new QLabel;
    testFigures_->setObjectName("testFigures");
    testFigures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(testFigures_);
}

void QuestionsTab::setResults(std::shared_ptr<const ClassResults> results)
{
    results_ = std::move(results);
    const bool none = !view_->currentIndex().isValid();
    model_.setResults(results_);
    if (none)
        chooseFirst();
    updateQuestion();
    updateTestFigures();
}

void QuestionsTab::updateTestFigures()
{
    const TestStatistics& t = results_->statistics.test;
    const QLocale russian(QLocale::Russian);
    const auto figure = [&](double value, int decimals) {
        return std::isnan(value) ? QStringLiteral("—") : russian.toString(value, 'f', decimals);
    };
    testFigures_->setText(QStringLiteral("Весь класс: учеников %1, KR-20 %2, коэффициент ошибки %3 %, "
                                         "стандартная ошибка измерения %4.")
                              .arg(t.students)
                              .arg(figure(t.kr20, 3), figure(100 * t.errorRatio, 2), figure(t.standardError, 2)));
    testFigures_->setAccessibleName(testFigures_->text());
}

void QuestionsTab::apply(TableUpdate update)
{
    results_ = update.snapshot->results;
    const bool none = !view_->currentIndex().isValid();
    model_.apply(std::move(update));
    if (none)
        chooseFirst();
    updateQuestion();
    updateTestFigures();
}

void QuestionsTab::chooseFirst()
{
    if (proxy_.rowCount() > 0)
        view_->setCurrentIndex(proxy_.index(0, 0));
}

void QuestionsTab::updateQuestion()
{
    const QModelIndex current = view_->currentIndex();
    if (!results_ || !current.isValid() || results_->statistics.questions.empty()) {
        text_->clear();
        return;
    }
    const std::size_t index = model_.item(proxy_.mapToSource(current).row());
    const QuestionStatistics& q = results_->statistics.questions[index];
    QChart* old = chart_->chart();
    chart_->setChart(questionChart(*results_, index));
    delete old;
    chart_->setAccessibleDescription(questionDescription(*results_, index));
    const content::QuestionEntry& entry = *content::QuestionBank::lookup(q.number);
    QString text = QStringLiteral("<b>Задание %1</b> (%2), ключ: <b>%3</b><br>%4")
                       .arg(q.number)
                       .arg(q.multiple ? QStringLiteral("несколько верных утверждений")
                                       : QStringLiteral("один верный вариант"),
                            qtText(keyText(q.number)), qtText(entry.Prompt).toHtmlEscaped());
    // Each option or statement whole, the key's in bold: the chart names them by letter or number.
    for (std::size_t i = 0; i < entry.Options.size(); ++i) {
        const bool key = q.multiple ? i < q.inKey.size() && q.inKey[i] : static_cast<int>(i) == q.key;
        const QString line = (q.multiple ? QString::number(i + 1) : QString(QChar('a' + static_cast<int>(i)))) +
                             " — " + optionText(q.number, i).toHtmlEscaped();
        text += "<br>" + (key ? "<b>" + line + QStringLiteral(" (ключ)</b>") : line);
    }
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
        text += QStringLiteral("<br><b>Замечания:</b> ") + flags.toHtmlEscaped().replace("\n", "; ");
    text_->setHtml(text);
    fitText();
}

void QuestionsTab::fitText()
{
    const int total = side_->height() - side_->handleWidth();
    if (total <= 0)
        return;
    // The chart keeps the room to show its bars and their names; the text takes the rest it needs.
    // Bars a line high each, besides the title, axis and legend.
    const std::size_t index = results_ && view_->currentIndex().isValid()
                                  ? model_.item(proxy_.mapToSource(view_->currentIndex()).row())
                                  : 0;
    const bool known = results_ && index < results_->statistics.questions.size();
    const int bars = known && results_->statistics.questions[index].multiple
                         ? static_cast<int>(results_->statistics.questions[index].checkedCounts.size())
                         : 5;
    const int line = fontMetrics().height();
    const int barLine = bars > manyBars ? line : line * 3 / 2;
    const int chartLeast = std::min(total * 9 / 10, std::max(chart_->minimumHeight(), bars * barLine + 7 * line));
    // The text laid out at the width it has, with the frame and margins round it.
    const int need = static_cast<int>(std::ceil(text_->document()->size().height())) + 2 * text_->frameWidth() +
                     text_->contentsMargins().top() + text_->contentsMargins().bottom();
    const int shown = std::min(need, total - chartLeast);
    side_->setSizes({shown, total - shown});
}

void QuestionsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void QuestionsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitText();
}

// The answers.

MatrixTab::MatrixTab()
    : TableTab(MatrixModel::Name, QStringLiteral("Ответы"),
               QStringLiteral("Ответ каждого ученика на каждое задание: плюс — верно, минус — неверно"),
               QStringLiteral("Ответы: ученики"))
{
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->sortByColumn(MatrixModel::Group, Qt::AscendingOrder);
    view_->setColumnWidth(MatrixModel::Name, 260);
    fitAnswers();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&proxy_, signal, this, [this] { fitAnswers(); });
    connect(&proxy_, &QAbstractItemModel::dataChanged, this, [this] { fitAnswers(); });
    auto* legend = new QLabel(QStringLiteral("«+» — верный ответ, «−» — неверный (жирным), «—» — нет ответа; "
                                             "подсказка над клеткой называет ключ."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(legend);
}

void MatrixTab::fitAnswers()
{
    // Each question's column as wide as its longest answer, bold as a wrong one is shown;
    // each text is measured once, however many gave it.
    QFont bold = view_->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int q = 0; q < questionCount; ++q) {
        int width = 52;
        for (const QString& text : model_.answerTexts(q))
            width = std::max(width, metrics.horizontalAdvance(text) + 16);
        view_->setColumnWidth(MatrixModel::FirstQuestion + q, width);
    }
}

// The problems.

ProblemsTab::ProblemsTab()
    : TableTab(ProblemsModel::Line, QStringLiteral("Замечания"),
               QStringLiteral("Всё, что найдено при чтении и проверке, с файлом и строкой; "
                              "двойной щелчок или Enter показывает запись, как она в файле"),
               QStringLiteral("Замечания: виды"))
{
    view_->setSortingEnabled(true);
    view_->sortByColumn(-1, Qt::AscendingOrder);
    // What, who and what is wrong first, the text of it taking the room left and wrapping;
    // where it lies after it.
    QHeaderView* header = view_->horizontalHeader();
    header->moveSection(header->visualIndex(ProblemsModel::Detail), 2);
    header->setSectionResizeMode(ProblemsModel::Detail, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    view_->setWordWrap(true);
    // Once the view has settled its widths: a stretched column gets its width as the tab is
    // laid out, after the rows change.
    fitTimer_.setSingleShot(true);
    fitTimer_.setInterval(0);
    connect(&fitTimer_, &QTimer::timeout, this, [this] { fitRows(); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&proxy_, signal, &fitTimer_, qOverload<>(&QTimer::start));
    connect(&proxy_, &QAbstractItemModel::modelReset, &fitTimer_, qOverload<>(&QTimer::start));
    connect(&proxy_, &QAbstractItemModel::layoutChanged, &fitTimer_, qOverload<>(&QTimer::start));
    connect(&proxy_, &QAbstractItemModel::dataChanged, &fitTimer_, qOverload<>(&QTimer::start));
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == ProblemsModel::Detail)
            fitTimer_.start();
    });
    view_->viewport()->installEventFilter(this);
    connect(view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { showRecord(index); });
    readRowsWhole();
    auto* hint = new QLabel(
        QStringLiteral("Двойной щелчок или Enter по замечанию показывает запись, как она в файле."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(hint);
}

bool ProblemsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        fitTimer_.start();
    return TableTab::eventFilter(watched, event);
}

void ProblemsTab::fitRows()
{
    // A row per problem is a few dozen in a class; a school's thousands keep one line each,
    // their texts in the tooltips, as sizing each row to its text would take too long.
    constexpr int mostFitted = 3000;
    const QFontMetrics metrics(view_->font());
    int widest = 160, widestKind = 100, widestWhole = 0;
    QSet<QString> seen;
    const int rows = proxy_.rowCount();
    for (int row = 0; row < std::min(rows, mostFitted); ++row) {
        widestKind = std::max(
            widestKind, metrics.horizontalAdvance(proxy_.index(row, ProblemsModel::Kind).data().toString()) + 16);
        // A pair's two students each on a line of their own: the column is as wide as one.
        const QString students = proxy_.index(row, ProblemsModel::Student).data().toString();
        widestWhole = std::max(widestWhole, metrics.horizontalAdvance(students) + 16);
        for (const QString& one : students.split(QStringLiteral(" и ")))
            if (!seen.contains(one)) {
                seen.insert(one);
                widest = std::max(widest, metrics.horizontalAdvance(one) + 16);
            }
    }
    // Where it lies as wide as it needs: the rest is the description's.
    for (int column : {ProblemsModel::Folder, ProblemsModel::File, ProblemsModel::Line, ProblemsModel::Place})
        view_->resizeColumnToContents(column);
    if (view_->columnWidth(ProblemsModel::Kind) != widestKind)
        view_->setColumnWidth(ProblemsModel::Kind, widestKind);
    // On a wide screen a pair on one line, while what is wrong keeps the most room.
    if (widestWhole <= view_->viewport()->width() / 4)
        widest = std::max(widest, widestWhole);
    if (view_->columnWidth(ProblemsModel::Student) != widest)
        view_->setColumnWidth(ProblemsModel::Student, widest);
    if (rows > mostFitted)
        return;
    if (auto* frozen = dynamic_cast<FrozenTable*>(view_))
        frozen->resizeRowsToContents();
    else
        view_->resizeRowsToContents();
}

QStringList ProblemsTab::recordTexts(int row) const
{
    const std::size_t i = model_.item(proxy_.mapToSource(proxy_.index(row, 0)).row());
    return recordTextsOf(*model_.results(), model_.results()->checked.problems[i]);
}

void ProblemsTab::showRecord(const QModelIndex& index)
{
    if (!index.isValid() || !model_.results())
        return;
    const Problem& problem =
        model_.results()->checked.problems[model_.item(proxy_.mapToSource(index).row())];
    showRecords(this,
                index.siblingAtColumn(ProblemsModel::Kind).data().toString() + ": " +
                    index.siblingAtColumn(ProblemsModel::Detail).data().toString(),
                recordTexts(index.row()), marksLegend(problem));
}

// The tabs.

ResultsTabs::ResultsTabs()
{
    setObjectName("tabs");
    setAccessibleName(QStringLiteral("Вкладки"));
    addTab(sheet_ = new SheetTab, QStringLiteral("Ве&домость"));
    addTab(histogram_ = new HistogramTab, QStringLiteral("&Распределение"));
    addTab(questions_ = new QuestionsTab, QStringLiteral("З&адания"));
    addTab(matrix_ = new MatrixTab, QStringLiteral("Отв&еты"));
    addTab(problems_ = new ProblemsTab, QStringLiteral("&Замечания"));
}

void ResultsTabs::setResults(std::shared_ptr<const ClassResults> results)
{
    results_ = results;
    distribution_ = distributionOf(*results, std::nullopt);
    sheet_->setResults(results);
    matrix_->setResults(results);
    questions_->setResults(results);
    problems_->setResults(results);
}

std::function<ResultsTabs::Show(std::shared_ptr<const ClassResults>)> ResultsTabs::preparation()
{
    std::vector<int> sheetColumns = sheet_->columnsUsed();
    sheetColumns.push_back(GradeSheetModel::Grade);  // the totals
    return [this, sheetColumns, matrixColumns = matrix_->columnsUsed(),
            questionsColumns = questions_->columnsUsed(), problemsColumns = problems_->columnsUsed(),
            sheetOrder = sheet_->orderShown(), matrixOrder = matrix_->orderShown(),
            sheet = sheet_->model().snapshot(), matrix = matrix_->model().snapshot(),
            questions = questions_->model().snapshot(),
            problems = problems_->model().snapshot()](std::shared_ptr<const ClassResults> results) -> Show {
        auto update = std::make_shared<std::array<TableUpdate, 4>>();
        (*update)[0] = sheet_->model().prepare(results, sheet, sheetColumns, nullptr, {}, sheetOrder);
        // The answers list the sheet's students, named and grouped as there: their ranks by
        // name and group are the sheet's.
        static_assert(int(MatrixModel::Name) == int(GradeSheetModel::Name) && int(MatrixModel::Group) == int(GradeSheetModel::Group));
        (*update)[1] = matrix_->model().prepare(results, matrix, matrixColumns, (*update)[0].snapshot.get(),
                                                {MatrixModel::Name, MatrixModel::Group}, matrixOrder);
        (*update)[2] = questions_->model().prepare(results, questions, questionsColumns);
        (*update)[3] = problems_->model().prepare(results, problems, problemsColumns);
        auto distribution = std::make_shared<Distribution>(distributionOf(*results, std::nullopt));
        // A table a step, so that a key pressed meanwhile waits for one table at most.
        return Show{[this, results, update, distribution] {
                        results_ = results;
                        distribution_ = std::move(*distribution);
                        sheet_->apply(std::move((*update)[0]));
                    },
                    [this, update] { matrix_->apply(std::move((*update)[1])); },
                    [this, update] {
                        questions_->apply(std::move((*update)[2]));
                        problems_->apply(std::move((*update)[3]));
                    }};
    };
}

void ResultsTabs::clearTables()
{
    const auto empty = std::make_shared<const ClassResults>();
    distribution_ = {};
    sheet_->setResults(empty);
    matrix_->setResults(empty);
    questions_->setResults(empty);
    problems_->setResults(empty);
}

void ResultsTabs::setGroup(const std::optional<QString>& group)
{
    sheet_->setGroup(group);
    matrix_->setGroup(group);
    // Not `results_ ? *results_ : ClassResults()`, which would copy the whole class.
    static const ClassResults none;
    histogram_->showClass(results_ ? *results_ : none, distribution_, group);
}

void ResultsTabs::sortCurrentTable()
{
    auto* view = currentWidget()->findChild<QTableView*>();
    if (!view || !view->isSortingEnabled())
        return;
    const int column = view->currentIndex().isValid() ? view->currentIndex().column() : 0;
    sortByNext(view, column);
    // The rows move behind the focus, which stays on its cell: said once.
    speech::speak(window(), QStringLiteral("Упорядочено по столбцу «%1»: %2")
                                .arg(view->model()->headerData(column, Qt::Horizontal).toString(),
                                     view->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? QStringLiteral("по возрастанию")
                                         : QStringLiteral("по убыванию")));
}

void ResultsTabs::showTab(int index)
{
    setCurrentIndex(index);
    if (QWidget* proxy = currentWidget()->focusProxy())
        proxy->setFocus(Qt::ShortcutFocusReason);
    else if (QWidget* first = currentWidget()->findChild<QAbstractScrollArea*>())
        first->setFocus(Qt::ShortcutFocusReason);
    else
        currentWidget()->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace studtest::results::window
