#include "Printing.h"

#include <QChart>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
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

// The group chosen, as a page names it.
QString groupText(const std::optional<QString>& group)
{
    if (!group)
        return QStringLiteral("все группы");
    return group->isEmpty() ? QStringLiteral("группа не указана") : QStringLiteral("группа %1").arg(*group);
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
            line += qtText(kindText(p.kind)) + QStringLiteral(": ") + relativePaths(qtText(p.detail), base);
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


// Where `printHtml` breaks a page that Qt's own layout would break badly: before a heading
// or a table (its `index` among the headings or tables), or before a table's row (`row`
// counted from its first row under the header).
struct PageBreak {
    enum Kind : std::uint8_t { Heading, Table, Row } kind = Heading;
    int index = 0;
    int row = 0;
};

// The place of the `index`th match of `pattern` in `html`, or -1.
qsizetype nthMatch(const QString& html, const QRegularExpression& pattern, int index)
{
    QRegularExpressionMatchIterator it = pattern.globalMatch(html);
    for (int i = 0; it.hasNext(); ++i) {
        const QRegularExpressionMatch match = it.next();
        if (i == index)
            return match.capturedStart();
    }
    return -1;
}

// `html` with the break made: a heading or a table told to begin a page, or a table ended
// before the row and begun again on the next page with its header.
QString withBreak(QString html, const PageBreak& at)
{
    static const QRegularExpression heading(QStringLiteral("<h[1-6][ >]"));
    static const QRegularExpression table(QStringLiteral("<table[ >]"));
    const QString breakBefore = QStringLiteral(" style=\"page-break-before: always\"");
    const qsizetype start = nthMatch(html, at.kind == PageBreak::Heading ? heading : table, at.index);
    if (start < 0)
        return html;
    const qsizetype nameEnd = start + (at.kind == PageBreak::Heading ? 3 : 6);
    if (at.kind != PageBreak::Row)
        return html.insert(nameEnd, breakBefore);
    const qsizetype tagEnd = html.indexOf('>', start) + 1;
    const qsizetype end = html.indexOf(QStringLiteral("</table>"), tagEnd);
    qsizetype body = tagEnd;
    QString header;
    const qsizetype head = html.indexOf(QStringLiteral("<thead"), tagEnd);
    const qsizetype firstRow = html.indexOf(QStringLiteral("<tr"), tagEnd);
    if (head >= 0 && head < firstRow) {
        body = html.indexOf(QStringLiteral("</thead>"), head) + 8;
        header = html.mid(head, body - head);
    }
    qsizetype row = body;
    for (int i = 0; i <= at.row; ++i) {
        row = html.indexOf(QStringLiteral("<tr"), i == 0 ? row : row + 3);
        if (row < 0 || (end >= 0 && row > end))
            return html;
    }
    QString opening = html.mid(start, tagEnd - start);
    opening.insert(6, breakBefore);
    return html.insert(row, QStringLiteral("</table>") + opening + header);
}

// The first place where the document's pages break badly, if any: a row across two pages,
// a table's header or a heading alone at a page's foot. What cannot be mended (a row taller
// than a page, a heading at the top of one already) is left as it is.
std::optional<PageBreak> badBreak(QTextDocument& document, qreal pageHeight, qreal room)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const auto pageOf = [&](qreal y) { return static_cast<int>(std::floor(y / pageHeight)); };
    const auto broken = [&](qreal top, qreal bottom) {
        return pageOf(top) != pageOf(bottom - 1) && bottom - top <= room &&
               top - pageOf(top) * pageHeight > 1;
    };
    int headings = -1, tables = -1;
    int heading = -1;  // the heading right before (none: -1), and where it begins
    qreal headingTop = 0;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            ++tables;
            const int header = table->format().headerRowCount();
            // A row runs from where the one above ends: Qt moves a row's text to the next
            // page, but not the row's frame.
            qreal above = layout->frameBoundingRect(table).top();
            for (int row = 0; row < table->rows(); ++row) {
                qreal bottom = std::numeric_limits<qreal>::lowest();
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    if (cell.isValid() && cell.row() == row && cell.column() == column)
                        bottom = std::max(bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
                }
                if (bottom == std::numeric_limits<qreal>::lowest())
                    continue;
                const qreal top = above;
                above = bottom;
                if (row < header)
                    continue;
                // The first row takes the header and the heading above with it.
                if (row == header) {
                    const qreal start = heading >= 0 ? headingTop : layout->frameBoundingRect(table).top();
                    if (broken(start, bottom))
                        return heading >= 0 ? PageBreak{PageBreak::Heading, heading} : PageBreak{PageBreak::Table, tables};
                } else if (broken(top, bottom)) {
                    return PageBreak{PageBreak::Row, tables, row - header};
                }
            }
            heading = -1;
            continue;
        }
        const QTextBlock block = it.currentBlock();
        if (block.blockFormat().headingLevel() > 0) {
            ++headings;
            heading = headings;
            headingTop = layout->blockBoundingRect(block).top();
        } else if (heading >= 0 && !block.text().trimmed().isEmpty()) {
            if (broken(headingTop, layout->blockBoundingRect(block).bottom()))
                return PageBreak{PageBreak::Heading, heading};
            heading = -1;
        }
    }
    return std::nullopt;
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
    // Each column as wide as its texts where the page has room, so that a name keeps to one
    // line; a word no page holds (nothing keeps a student from typing one) gets fixed widths,
    // which break it, in place of a table wider than the page.
    bool fixedWidths = false;
    for (const PrintedRow* row : shown)
        for (const QString& word : row->name.split(' '))
            fixedWidths = fixedWidths || word.size() > 40;
    const auto widths = [&](std::initializer_list<int> percents) {
        QStringList columns;
        for (const int percent : percents)
            columns << (fixedWidths ? QStringLiteral(" width=\"%1%\"").arg(percent) : QString());
        return columns;
    };
    const QStringList width = widths({5, 30, 17, 11, 12, 9, 16});
    for (const QString& name : order) {
        html += QStringLiteral("<h3>Группа: %1</h3>")
                    .arg(name.isEmpty() ? QStringLiteral("не указана") : name.toHtmlEscaped());
        // The header row comes again on every page the table runs on.
        html += QStringLiteral(
                    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                    "<thead><tr style=\"font-size: 9pt\"><th%1>№</th><th%2>Ученик</th>"
                    "<th%3>Правильных<br>из %8</th><th%4>Оценка</th>"
                    "<th%5>Попытка</th><th%6>Папка</th>"
                    "<th%7>Замечания</th></tr></thead>")
                    .arg(width[0], width[1], width[2], width[3], width[4], width[5], width[6])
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

QString proposedFileName(const QStringList& words, const QDate& date, const QString& suffix)
{
    QString name;
    for (const QString& word : words)
        name += word + ' ';
    name += date.toString(QStringLiteral("yyyy-MM-dd"));
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            QStringLiteral("\\/:*?\"<>|").contains(c))
            c = '_';
    // A name of a few words: a group's name may be as long as a student cares to type.
    name = name.simplified();
    if (name.size() > 120)
        name = name.left(60) + QStringLiteral("…") + name.right(59);
    return name + '.' + suffix;
}

QString relativePaths(QString text, const QString& base)
{
    // A base of "/" alone would take the slash out of "1/2".
    if (base.size() < 2)
        return text;
    for (qsizetype at = 0; (at = text.indexOf(base, at)) >= 0;) {
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '(' || text[at - 1] == '\n')
            text.remove(at, base.size());
        else
            at += base.size();
    }
    return text;
}

void printHtml(QPrinter& printer, const QString& source, const QString& foot)
{
    // Laid out on a page of the printer's size at a screen's resolution, as Qt's own print
    // does, and drawn scaled; but on the page's whole width: Qt's print would add margins of
    // its own inside the page's.
    constexpr qreal dpi = 96;
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    device.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    const qreal scaleX = printer.logicalDpiX() / dpi, scaleY = printer.logicalDpiY() / dpi;
    const qreal width = printer.width() / scaleX, height = printer.height() / scaleY;
    QFont footFont(QStringLiteral("Liberation Sans"));
    footFont.setPointSizeF(8);
    const qreal footHeight = QFontMetricsF(footFont, &device).height() * 2;
    QString html = source;
    QTextDocument document;
    const auto layOut = [&] {
        document.setHtml(html);
        document.documentLayout()->setPaintDevice(&device);
        document.setDocumentMargin(0);
        QTextFrameFormat root = document.rootFrame()->frameFormat();
        root.setBottomMargin(footHeight);
        document.rootFrame()->setFrameFormat(root);
        document.setPageSize(QSizeF(width, height));
    };
    layOut();
    // Each mend moves what follows it; a page each at most, and a few to spare.
    for (int mends = 0; mends < 3 * document.pageCount() + 10; ++mends) {
        const std::optional<PageBreak> bad = badBreak(document, height, height - footHeight);
        if (!bad)
            break;
        html = withBreak(html, *bad);
        layOut();
    }

    QPainter painter(&printer);
    painter.scale(scaleX, scaleY);
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            printer.newPage();
        painter.save();
        painter.translate(0, -page * height);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * height, width, height - footHeight);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.save();
        // The foot in the printer's own units, where its font's points are the page's.
        painter.resetTransform();
        painter.setFont(footFont);
        const QRectF footBox(0, (height - footHeight) * scaleY, width * scaleX, footHeight * scaleY);
        painter.drawText(footBox, Qt::AlignLeft | Qt::AlignBottom, foot);
        painter.drawText(footBox, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("стр. %1 из %2").arg(page + 1).arg(pages));
        painter.restore();
    }
}

void printGradeSheet(QPrinter& printer, const ClassResults& r, const std::optional<QString>& group,
                     const QDate& date)
{
    printHtml(printer, gradeSheetHtml(r, group, date),
              QStringLiteral("Ведомость, %1, %2").arg(groupText(group), dateText(date)));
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
