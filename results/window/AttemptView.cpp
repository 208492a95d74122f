#include "AttemptView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Printing.h"
#include "Tables.h"
#include "Tabs.h"
#include "content/QuestionBank.h"
#include "results/Entry.h"

namespace studtest::results::window {

namespace {

const content::QuestionEntry& questionOf(int q)
{
    return *content::QuestionBank::lookup(q);
}

QString keyTextOf(int q)
{
    const std::optional<std::string>& key = entry::question(q).keyEntry;
    return key ? answerText(q, *key) : qtText(keyText(q));
}

// Who, in which group, how it went and where the record lies: the heading of the view and
// of its pages.
QString studentLine(const ClassResults& r, const Attempt& attempt)
{
    const Record& record = r.reading.records[attempt.record];
    const Person& person = r.checked.persons[attempt.person];
    QString line =
        QStringLiteral("%1, группа %2. Правильных ответов: %3 из %4, оценка «%5». Попытка %6 из %7.")
            .arg(qtText(record.name),
                 record.group.empty() ? QStringLiteral("не указана") : qtText(record.group))
            .arg(attempt.correct)
            .arg(content::QuestionBank::questionCount)
            .arg(attempt.grade)
            .arg(attempt.number)
            .arg(person.attempts.size());
    const std::string started = startedText(record);
    if (!started.empty())
        line += QStringLiteral(" Начата %1, шла %2.").arg(qtText(started), qtText(durationText(record)));
    line += QStringLiteral(" Запись: %1, строка %2.")
                .arg(shownPath(r.reading.sources[record.source].file, commonBase(r)))
                .arg(record.line);
    return line;
}

QString notesLine(const QString& notes)
{
    return notes.isEmpty() ? QStringLiteral("Проверки: замечаний нет.") : QStringLiteral("Проверки нашли:");
}

}  // namespace

QString answerText(int q, std::string_view entry)
{
    if (entry.empty())
        return QStringLiteral("нет ответа");
    const content::QuestionEntry& question = questionOf(q);
    // As the student saw it: an option's letter is its key's mark ("&a) ..."), a lone "&" in it.
    const auto option = [&](std::size_t i) {
        return qtText(question.Options[i]).replace("&&", QChar(1)).remove('&').replace(QChar(1), '&');
    };
    if (question.Kind == content::QuestionKind::SingleChoice) {
        const int index = entry.size() == 1 ? entry::optionOf(entry[0]) : -1;
        if (index >= 0 && static_cast<std::size_t>(index) < question.Options.size())
            return option(static_cast<std::size_t>(index));
    } else if (const auto checked = entry::checkedStatements(entry::question(q), entry)) {
        QStringList lines;
        for (int p = 1; p <= static_cast<int>(question.Options.size()); ++p)
            if (*checked >> (p - 1) & 1U)
                lines << QStringLiteral("%1. %2").arg(p).arg(option(static_cast<std::size_t>(p - 1)));
        return lines.join('\n');
    }
    return QStringLiteral("«%1» (не по форме записи)").arg(qtText(entry));
}

QString attemptHtml(const ClassResults& r, std::size_t a, const QString& notes, const QDate& date)
{
    const Attempt& attempt = r.checked.attempts[a];
    const Record& record = r.reading.records[attempt.record];
    const auto cell = [](const QString& text) {
        return text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
    };
    QString html =
        QStringLiteral("<html><body style=\"font-family: 'Liberation Sans'; font-size: 9pt\">"
                       "<h3 align=\"center\">Попытка ученика</h3><p align=\"center\">%1. Дата: %2.</p>"
                       "<p><b>%3</b></p><p>%4</p>")
            .arg(cell(qtText(content::QuestionBank::caption)), date.toString(QStringLiteral("dd.MM.yyyy")),
                 cell(studentLine(r, attempt)), cell(notesLine(notes)));
    if (!notes.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(cell(relativePaths(notes, commonBase(r))));
    // The header again on each page; the widths leave the verdict its whole word, and the
    // answers and keys, which run to many lines, the most room.
    html += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\" style=\"font-size: 7.5pt\">"
        "<thead><tr><th width=\"3%\">№</th><th width=\"25%\">Задание</th><th width=\"31%\">Ответ ученика</th>"
        "<th width=\"31%\">Ключ</th><th width=\"10%\">Итог</th></tr></thead>");
    for (int q = 1; q <= content::QuestionBank::questionCount; ++q) {
        const std::string_view entry = record.answers[static_cast<std::size_t>(q - 1)];
        const bool right = isCorrect(q, entry);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(q)
                    .arg(cell(qtText(questionOf(q).Prompt)), cell(answerText(q, entry)), cell(keyTextOf(q)),
                         right ? QStringLiteral("верно") : QStringLiteral("<b>неверно</b>"));
    }
    return html + QStringLiteral("</table></body></html>");
}

AttemptView::AttemptView(std::shared_ptr<const ClassResults> results, std::size_t attempt, QString notes,
                         QWidget* parent)
    : QDialog(parent), results_(std::move(results)), attempt_(attempt), notes_(std::move(notes))
{
    const Attempt& a = results_->checked.attempts[attempt_];
    const QString name = qtText(results_->reading.records[a.record].name);
    setObjectName("attemptView");
    setWindowTitle(QStringLiteral("Попытка: %1").arg(name));
    setAccessibleName(windowTitle());
    // Each student's view stays open beside the window and the others.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* heading = new QLabel(studentLine(*results_, a));
    heading->setObjectName("attemptHeading");
    heading->setWordWrap(true);
    heading->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    auto* notesLabel = new QLabel(notesLine(notes_) + (notes_.isEmpty() ? QString() : "\n" + notes_));
    notesLabel->setObjectName("attemptNotes");
    notesLabel->setAccessibleName(QStringLiteral("Что нашли проверки"));
    notesLabel->setWordWrap(true);
    notesLabel->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

    table_ = new QTableWidget(content::QuestionBank::questionCount, ColumnCount);
    table_->setObjectName("attemptAnswers");
    table_->setAccessibleName(QStringLiteral("Ответы по заданиям"));
    table_->setAccessibleDescription(QStringLiteral("По строке на задание: номер, текст задания, ответ "
                                                    "ученика, ключ и итог — верно или неверно"));
    table_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Задание"),
                                       QStringLiteral("Ответ ученика"), QStringLiteral("Ключ"),
                                       QStringLiteral("Итог")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setTabKeyNavigation(false);  // Tab goes on to the buttons
    table_->setWordWrap(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    fillTable();
    // The widths follow the table's own; rows as high as their texts need at the widths
    // they are given, also once the teacher drags a column's edge.
    table_->viewport()->installEventFilter(this);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_,
            [this] { table_->resizeRowsToContents(); });

    onlyWrong_ = new QCheckBox(QStringLiteral("Только &неверные"));
    onlyWrong_->setObjectName("onlyWrong");
    onlyWrong_->setAccessibleName(QStringLiteral("Показывать только неверные ответы"));
    int wrong = 0;
    for (int row = 0; row < table_->rowCount(); ++row)
        wrong += table_->item(row, Verdict)->text() != QStringLiteral("верно");
    auto* wrongCount = new QLabel(QStringLiteral("Неверных ответов: %1 из %2.").arg(wrong).arg(table_->rowCount()));
    wrongCount->setObjectName("wrongCount");
    connect(onlyWrong_, &QCheckBox::toggled, this, [this](bool only) { showOnlyWrong(only); });
    auto* filter = new QHBoxLayout;
    filter->addWidget(onlyWrong_);
    filter->addWidget(wrongCount);
    filter->addStretch(1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* printButton = buttons->addButton(QStringLiteral("&Печать…"), QDialogButtonBox::ActionRole);
    printButton->setObjectName("printAttempt");
    printButton->setToolTip(QStringLiteral("Ctrl+P"));
    QPushButton* pdfButton =
        buttons->addButton(QStringLiteral("&Сохранить в PDF…"), QDialogButtonBox::ActionRole);
    pdfButton->setObjectName("attemptPdf");
    pdfButton->setToolTip(QStringLiteral("Ctrl+S"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(QStringLiteral("Закрыть"));
    // Enter belongs to the table: no button is pressed by it.
    for (QPushButton* button : {printButton, pdfButton, close})
        button->setAutoDefault(false);
    connect(printButton, &QPushButton::clicked, this, [this] { print(); });
    connect(pdfButton, &QPushButton::clicked, this, [this] { choosePdf(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, this, [this] { print(); });
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] { choosePdf(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(notesLabel);
    layout->addLayout(filter);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    const QRect room = screen()->availableGeometry();
    resize(std::min(1000, room.width() - 40), std::min(700, room.height() - 40));
    table_->setFocus();
}

void AttemptView::fillTable()
{
    const Record& record = results_->reading.records[results_->checked.attempts[attempt_].record];
    for (int q = 1; q <= content::QuestionBank::questionCount; ++q) {
        const std::string_view entry = record.answers[static_cast<std::size_t>(q - 1)];
        const bool right = isCorrect(q, entry);
        const QString texts[] = {QString::number(q), qtText(questionOf(q).Prompt), answerText(q, entry),
                                 keyTextOf(q), right ? QStringLiteral("верно") : QStringLiteral("неверно")};
        static_assert(std::size(texts) == ColumnCount);
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(texts[column]);
            if (column == Verdict) {
                // The word tells right from wrong without the colour.
                item->setBackground(right ? QColor(0xd8, 0xf0, 0xd8) : QColor(0xf6, 0xd6, 0xd6));
                item->setForeground(QColor(Qt::black));
                QFont font = item->font();
                font.setBold(!right);
                item->setFont(font);
            }
            if (column == Number || column == Verdict)
                item->setTextAlignment(Qt::AlignCenter);
            else
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            table_->setItem(q - 1, column, item);
        }
    }
}

bool AttemptView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QDialog::eventFilter(watched, event);
}

void AttemptView::fitColumns()
{
    const int width = table_->viewport()->width();
    if (width == fittedWidth_ || width <= 0)
        return;
    fittedWidth_ = width;
    // The number and the verdict as wide as their texts; of the rest, the prompt two fifths,
    // the answer and the key three tenths each, side by side to compare.
    QFont bold = table_->font();
    bold.setBold(true);
    const QFontMetrics metrics(table_->font()), strong(bold);
    const int number = std::max(metrics.horizontalAdvance(QStringLiteral("30")),
                                metrics.horizontalAdvance(QStringLiteral("№"))) + 20;
    const int verdict = strong.horizontalAdvance(QStringLiteral("неверно")) + 24;
    const int rest = std::max(width - number - verdict, 300);
    const QSignalBlocker quiet(table_->horizontalHeader());
    table_->setColumnWidth(Number, number);
    table_->setColumnWidth(Verdict, verdict);
    table_->setColumnWidth(Prompt, rest * 2 / 5);
    table_->setColumnWidth(Given, rest * 3 / 10);
    table_->setColumnWidth(Key, rest - rest * 2 / 5 - rest * 3 / 10);
    table_->resizeRowsToContents();
}

void AttemptView::showOnlyWrong(bool only)
{
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->setRowHidden(row, only && table_->item(row, Verdict)->text() == QStringLiteral("верно"));
}

std::optional<QString> AttemptView::savePdf(const QString& file) const
{
    return savePdfWith(file, [&](QPrinter& printer) { printPages(printer); });
}

void AttemptView::printPages(QPrinter& printer) const
{
    const QDate date = QDate::currentDate();
    const Record& record = results_->reading.records[results_->checked.attempts[attempt_].record];
    // A page that parts from the others still says whose it is.
    printHtml(printer, attemptHtml(*results_, attempt_, notes_, date),
              QStringLiteral("%1, %2").arg(qtText(record.name).simplified(), date.toString(QStringLiteral("dd.MM.yyyy"))));
}

void AttemptView::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать попытки"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printPages(printer);
}

void AttemptView::choosePdf()
{
    const Record& record = results_->reading.records[results_->checked.attempts[attempt_].record];
    const QString name = proposedFileName({QStringLiteral("попытка"), qtText(record.name), qtText(record.group)},
                                          QDate::currentDate(), QStringLiteral("pdf"));
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Попытка в PDF"),
                                                      QDir::home().filePath(name), QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    if (const auto failure = savePdf(file))
        QMessageBox::warning(this, QStringLiteral("PDF"), *failure);
}

// The grade sheet's door to the view: its own row's attempt, with the notes the row shows.
void SheetTab::showAttempt(const QModelIndex& index)
{
    if (!index.isValid() || !model_.results())
        return;
    const std::size_t item = model_.item(proxy_.mapToSource(index).row());
    const ClassResults& r = *model_.results();
    if (item >= r.checked.attempts.size() + r.checked.unfinished.size())
        return;  // a listed student with no record
    if (item >= r.checked.attempts.size()) {
        // A record that breaks off has no answers to show: its lines as the file holds them.
        const Problem& problem = r.checked.problems[r.checked.unfinished[item - r.checked.attempts.size()]];
        showRecords(this, qtText(kindText(problem.kind)) + ": " + qtText(problem.detail),
                    recordTextsOf(r, problem), marksLegend(problem));
        return;
    }
    const QString notes = index.siblingAtColumn(GradeSheetModel::Notes).data(Qt::ToolTipRole).toString();
    auto* view = new AttemptView(model_.sharedResults(), item, notes, this);
    view->show();
}

}  // namespace studtest::results::window
