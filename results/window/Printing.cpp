#include "Printing.h"

#include <QChart>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>

#include "Charts.h"
#include "SchoolLine.h"
#include "ClassLoader.h"
#include "Tables.h"
#include "content/QuestionBank.h"
#include "results/SystemText.h"

namespace studtest::results::window {

namespace {

const QString signatureLine =
    QStringLiteral("Преподаватель: ______________________ / ______________________ /");

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// A name as the student typed it: HTML would fold its runs of spaces into one.
QString typedText(const QString& text)
{
    QString html = text.toHtmlEscaped();
    for (qsizetype at = 0; (at = html.indexOf(' ', at)) >= 0; ++at)
        if (at == 0 || html[at - 1] == ' ' || html.mid(at - 6, 6) == QStringLiteral("&nbsp;"))
            html.replace(at, 1, QStringLiteral("&nbsp;"));
    return html;
}

QString caption()
{
    return qtText(content::QuestionBank::caption);
}

QString attemptText(AttemptChoice choice)
{
    switch (choice) {
    case AttemptChoice::Last:
        return QStringLiteral("последняя");
    case AttemptChoice::Best:
        return QStringLiteral("лучшая");
    default:
        return QStringLiteral("первая");
    }
}

// A row of the printed sheet: a person's chosen attempt, a record that breaks off, or a
// listed student with no record.
struct PrintedRow {
    const Attempt* attempt = nullptr;
    std::size_t unfinished = noIndex;  // into the problems
    QString name, group;
    bool absent = false;
};

// The problems a grade sheet lists under its tables, numbered, and the numbers of each row's.
struct SheetProblems {
    std::map<const PrintedRow*, QStringList> ofRow;  // a row: its problems' numbers
    QStringList lines;                               // "1. ..." in the order of the numbers
};

// What the teacher signs must show every problem of the students shown: each row marked
// with its problems' numbers, as markedRecords decides; a problem of no row (a damaged record,
// a file not read) is listed too, unless it names a student of another group.
SheetProblems sheetProblems(const ClassResults& r, const std::vector<const PrintedRow*>& rows,
                            const std::optional<QString>& group, const QString& base)
{
    std::multimap<std::size_t, std::size_t> byRecord;  // record -> problem
    std::vector<bool> ofARecord(r.checked.problems.size(), false);
    for (std::size_t i = 0; i < r.checked.problems.size(); ++i)
        for (const std::size_t record : markedRecords(r.checked.problems[i]))
            if (record != noIndex) {
                byRecord.emplace(record, i);
                ofARecord[i] = true;
            }
    SheetProblems sheet;
    std::map<std::size_t, int> numbers;
    const auto numberOf = [&](std::size_t i) {
        const auto [it, added] = numbers.emplace(i, static_cast<int>(numbers.size()) + 1);
        if (added) {
            const Problem& p = r.checked.problems[i];
            QString line = QStringLiteral("%1. ").arg(it->second);
            if (!p.name.empty())
                line += qtText(studentText(p)) + QStringLiteral(" — ");
            line += qtText(kindText(p.kind)) + QStringLiteral(": ") + qtText(p.detail);
            if (p.record == noIndex && p.source != noIndex)
                line += QStringLiteral(" (%1, строка %2)")
                            .arg(shownPath(r.reading.sources[p.source].folder, base))
                            .arg(p.line);
            sheet.lines << line;
        }
        return QString::number(it->second);
    };
    for (const PrintedRow* row : rows) {
        if (row->unfinished != noIndex) {
            sheet.ofRow[row] << numberOf(row->unfinished);
            continue;
        }
        if (row->absent)
            continue;
        for (auto [it, end] = byRecord.equal_range(row->attempt->record); it != end; ++it)
            sheet.ofRow[row] << numberOf(it->second);
    }
    // A repeat attempt is no problem of the sheet: its row says which attempt it shows.
    for (std::size_t i = 0; i < r.checked.problems.size(); ++i) {
        const Problem& p = r.checked.problems[i];
        if (!ofARecord[i] && p.kind != ProblemKind::Repeated &&
            (!group || p.name.empty() || qtText(p.group) == *group))
            numberOf(i);
    }
    return sheet;
}

}  // namespace

QString gradeSheetHtml(const ClassResults& r, const std::optional<QString>& group, const QDate& date)
{
    // The rows by group, each group sorted by name.
    std::vector<PrintedRow> all;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        const Record& record = r.reading.records[attempt.record];
        all.push_back({&attempt, noIndex, qtText(record.name), qtText(record.group)});
    }
    for (std::size_t p : r.checked.unfinished) {
        const Problem& problem = r.checked.problems[p];
        all.push_back({nullptr, p, qtText(problem.name), qtText(problem.group)});
    }
    if (r.classList)
        for (std::size_t s : r.absent) {
            const ListedStudent& student = r.classList->students[s];
            all.push_back({nullptr, noIndex, qtText(student.fullName()), qtText(student.group), true});
        }
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setNumericMode(true);
    std::map<QString, std::vector<const PrintedRow*>> groups;
    for (const PrintedRow& row : all)
        if (!group || row.group == *group)
            groups[row.group].push_back(&row);
    const QString base = commonBase(r);
    QStringList order;
    for (const auto& entry : groups)
        order << entry.first;
    std::sort(order.begin(), order.end(), collator);
    std::vector<const PrintedRow*> shown;
    for (const QString& name : order) {
        std::vector<const PrintedRow*>& rows = groups[name];
        std::stable_sort(rows.begin(), rows.end(), [&](const PrintedRow* x, const PrintedRow* y) {
            return collator.compare(x->name, y->name) < 0;
        });
        shown.insert(shown.end(), rows.begin(), rows.end());
    }
    const SheetProblems problems = sheetProblems(r, shown, group, base);
    // Every group's figures in one pass: a school's sheet has thousands.
    const SchoolLineTexts figures = allSchoolLines(r);
    const auto groupLine = [&](const QString& name) {
        const auto found = figures.lines.find(name);
        return found != figures.lines.end() ? found->second : schoolLine(r, name);
    };

    QString html = QStringLiteral("<html><body style=\"font-family: 'Liberation Sans'; font-size: 10pt\">");
    html += QStringLiteral("<h2 align=\"center\">Ведомость</h2><p align=\"center\"><b>%1</b></p>")
                .arg(caption().toHtmlEscaped());
    html += QStringLiteral("<p>Дата: %1. Попытка в ведомости: %2.</p>")
                .arg(dateText(date), attemptText(r.choice));
    for (const QString& name : order) {
        html += QStringLiteral("<h3>Группа: %1</h3>")
                    .arg(name.isEmpty() ? QStringLiteral("не указана") : name.toHtmlEscaped());
        // The header row comes again on every page the table runs on.
        html += QStringLiteral(
                    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                    "<thead><tr style=\"font-size: 9pt\"><th width=\"5%\">№</th><th width=\"30%\">Ученик</th>"
                    "<th width=\"17%\">Правильных<br>из %1</th><th width=\"11%\">Оценка</th>"
                    "<th width=\"12%\">Попытка</th><th width=\"9%\">Папка</th>"
                    "<th width=\"16%\">Замечания</th></tr></thead>")
                    .arg(questionCount);
        int number = 0;
        for (const PrintedRow* row : groups[name]) {
            const auto marks = problems.ofRow.find(row);
            // A marked row stands out in print too: its name in bold, the numbers beside it.
            const bool marked = marks != problems.ofRow.end();
            QString correct, grade, attempt, folder, torn, absent;
            if (row->absent) {
                correct = grade = attempt = QStringLiteral("—");
                absent = qtText(absentText);
            } else if (row->attempt) {
                const Attempt& a = *row->attempt;
                correct = QString::number(a.correct);
                grade = QString::number(a.grade);
                attempt =
                    QStringLiteral("%1 из %2").arg(a.number).arg(r.checked.persons[a.person].attempts.size());
                folder = shownPath(r.reading.sources[r.reading.records[a.record].source].folder, base);
            } else {
                // No grade: the record breaks off.
                const Problem& p = r.checked.problems[row->unfinished];
                correct = grade = attempt = QStringLiteral("—");
                torn = qtText(kindText(ProblemKind::Incomplete)) + QStringLiteral(", ");
                if (p.source != noIndex)
                    folder = shownPath(r.reading.sources[p.source].folder, base);
            }
            html += QStringLiteral("<tr><td align=\"right\">%1</td><td>%2</td><td align=\"center\">%3</td>"
                                   "<td align=\"center\">%4</td><td align=\"center\">%5</td><td>%6</td>"
                                   "<td>%7</td></tr>")
                        .arg(++number)
                        .arg(marked ? "<b>" + typedText(row->name) + "</b>" : typedText(row->name), correct,
                             grade, attempt, folder.toHtmlEscaped(),
                             marked ? QStringLiteral("<b>%1см. %2</b>").arg(torn, marks->second.join(", "))
                                    : absent);
        }
        html += QStringLiteral("</table><p>Итого: %1.</p>").arg(groupLine(name).toHtmlEscaped());
    }
    if (order.isEmpty())
        html += QStringLiteral("<p>Нет ни одной записи.</p>");
    else if (order.size() > 1)
        html += QStringLiteral("<p><b>Всего: %1.</b></p>").arg(schoolLine(r, group).toHtmlEscaped());
    if (!problems.lines.isEmpty()) {
        html += QStringLiteral("<h3>Замечания (%1)</h3><div style=\"font-size: 9pt\">")
                    .arg(problems.lines.size());
        for (const QString& line : problems.lines)
            html += QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped());
        html += QStringLiteral("</div>");
    }
    html += QStringLiteral("<p>&nbsp;</p><p>%1</p><p>Дата: %2</p></body></html>")
                .arg(signatureLine, dateText(date));
    return html;
}

void printGradeSheet(QPrinter& printer, const ClassResults& r, const std::optional<QString>& group,
                     const QDate& date)
{
    QTextDocument document;
    document.setHtml(gradeSheetHtml(r, group, date));
    document.print(&printer);
}

void printHistogram(QPrinter& printer, const ClassResults& r, const std::optional<QString>& group,
                    const QDate& date)
{
    QPainter painter(&printer);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF area(0, 0, page.width(), page.height());
    const double line = printer.resolution() / 4.0;  // a quarter of an inch
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(11);
    painter.setFont(font);

    double y = 0;
    const auto text = [&](const QString& s, Qt::Alignment alignment = Qt::AlignLeft) {
        const QRectF box(0, y, area.width(), line * 2);
        QRectF used;
        painter.drawText(box, int(alignment) | Qt::TextWordWrap, s, &used);
        y += std::max(used.height(), line) + line * 0.3;
    };
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSizeF(13);
    painter.setFont(bold);
    text(QStringLiteral("Распределение правильных ответов"), Qt::AlignHCenter);
    painter.setFont(font);
    text(caption(), Qt::AlignHCenter);
    text(QStringLiteral("Дата: %1. Группа: %2. Попытка: %3.")
             .arg(dateText(date),
                  group ? (group->isEmpty() ? QStringLiteral("не указана") : *group) : QStringLiteral("все"),
                  attemptText(r.choice)));

    const Distribution distribution = distributionOf(r, group);
    QGraphicsScene scene;
    QChart* chart = histogramChart(distribution);
    scene.addItem(chart);  // the scene owns it
    const QRectF chartBox(0, y, area.width(), area.height() * 0.55);
    // Laid out at a screen's size and scaled, so that its texts keep their proportions.
    const QSizeF laidOut(1000, 1000 * chartBox.height() / chartBox.width());
    chart->resize(laidOut);
    chart->setAnimationOptions(QChart::NoAnimation);
    scene.setSceneRect(QRectF(QPointF(0, 0), laidOut));
    scene.render(&painter, chartBox, scene.sceneRect());
    y += chartBox.height() + line;

    int students = 0, mean = 0;
    for (int c = 0; c <= questionCount; ++c) {
        students += distribution.total[static_cast<std::size_t>(c)];
        mean += c * distribution.total[static_cast<std::size_t>(c)];
    }
    const QLocale russian(QLocale::Russian);
    text(QStringLiteral("Учеников: %1; среднее число правильных: %2.")
             .arg(students)
             .arg(students ? russian.toString(double(mean) / students, 'f', 1) : QStringLiteral("—")));
    text(QStringLiteral("Итого: %1.").arg(schoolLine(r, group)));
    y += line;
    text(signatureLine);
    text(QStringLiteral("Дата: %1").arg(dateText(date)));
}

void printPages(QPrinter& printer, Pages pages, const ClassResults& results,
                const std::optional<QString>& group, const QDate& date)
{
    if (pages == Pages::GradeSheet)
        printGradeSheet(printer, results, group, date);
    else
        printHistogram(printer, results, group, date);
}

std::optional<QString> savePdf(const QString& file, Pages pages, const ClassResults& results,
                               const std::optional<QString>& group, const QDate& date)
{
    return savePdfWith(file, [&](QPrinter& printer) { printPages(printer, pages, results, group, date); });
}

std::optional<QString> savePdfWith(const QString& file, const std::function<void(QPrinter&)>& print)
{
    QFile::remove(file);
    // The printer tells no reason when it cannot write: the file is made once here for it.
    errno = 0;
    if (!std::ofstream(pathOf(file), std::ios::binary)) {
        const int error = errno;
        return QStringLiteral("%1: файл PDF не записать: %2")
            .arg(file, error ? qtText(reasonText(error)) : QStringLiteral("причина неизвестна"));
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(18, 15, 15, 15), QPageLayout::Millimeter);
    print(printer);
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0 || printer.printerState() == QPrinter::Error)
        return QStringLiteral("%1: файл PDF не записать").arg(file);
    return std::nullopt;
}

std::optional<QString> exportCsv(const ClassResults& results, const QString& folder, CsvEncoding encoding)
{
    if (const auto failure = writeCsvFiles(results, encoding, pathOf(folder)))
        return qtLines(*failure);
    return std::nullopt;
}

}  // namespace studtest::results::window
