#include "Tables.h"

#include <QApplication>
#include <QBrush>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "report/ReportFormat.h"
#include "results/Parallel.h"
#include "results/Shown.h"
#include "SchoolLine.h"

namespace studtest::results::window {

QString qtText(std::string_view utf8)
{
    const std::string shown = shownText(utf8);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString qtLines(std::string_view utf8)
{
    QStringList lines;
    for (std::size_t pos = 0; pos <= utf8.size();) {
        const std::size_t end = std::min(utf8.find('\n', pos), utf8.size());
        lines.push_back(qtText(utf8.substr(pos, end - pos)));
        pos = end + 1;
    }
    return lines.join('\n');
}

namespace {

QString number(double value, int decimals)
{
    return std::isnan(value) ? QStringLiteral("—") : QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

QString percent(double share, int decimals)
{
    return std::isnan(share) ? QStringLiteral("—") : number(100 * share, decimals) + QStringLiteral(" %");
}

QVariant sortable(double value)
{
    return std::isnan(value) ? QVariant(-1e9) : QVariant(value);
}

}  // namespace

QString commonBase(const ClassResults& r)
{
    // A folder's path as Windows writes it, or as Linux does.
    const auto lastSeparator = [](const QString& path, qsizetype from) {
        return std::max(path.lastIndexOf('/', from), path.lastIndexOf('\\', from));
    };
    QString base;
    bool first = true;
    for (const Source& source : r.reading.sources) {
        QString folder = qtText(source.folder);
        const qsizetype slash = lastSeparator(folder, -1);
        folder = slash < 0 ? QString() : folder.left(slash + 1);
        if (first) {
            base = folder;
            first = false;
            continue;
        }
        qsizetype same = 0;
        while (same < base.size() && same < folder.size() && base[same] == folder[same])
            ++same;
        // Nothing in common is no base: a search from -1 would look from the end.
        base = same == 0 ? QString() : base.left(lastSeparator(base, same - 1) + 1);
    }
    return base;
}

QString shownPath(std::string_view path, const QString& base)
{
    const QString text = qtText(path);
    return text.startsWith(base) && text.size() > base.size() ? text.mid(base.size()) : text;
}

QString ResultsTable::shownPath(std::string_view path) const
{
    return window::shownPath(path, snapshot_->base);
}

ResultsTable::ResultsTable(QStringList headers)
    : headers_(std::move(headers)), snapshot_(std::make_shared<const TableSnapshot>())
{
}

TableUpdate ResultsTable::prepare(std::shared_ptr<const ClassResults> results,
                                  std::shared_ptr<const TableSnapshot> since, const std::vector<int>& columns,
                                  const TableSnapshot* alike, const std::vector<int>& alikeColumns,
                                  std::optional<TableSnapshot::Order> sorted) const
{
    auto shown = std::make_shared<TableSnapshot>();
    shown->results = std::move(results);
    shown->base = commonBase(*shown->results);
    std::vector<Row> fresh = rowsOf(*shown->results);
    TableUpdate update;
    // Rows that stay keep their places, in their order; the rest come after them.
    std::unordered_map<std::string_view, std::size_t> wanted;
    wanted.reserve(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        wanted.emplace(fresh[i].key, i);
    std::vector<std::size_t> order;
    order.reserve(fresh.size());
    std::vector<char> taken(fresh.size(), 0);
    if (since) {
        for (std::size_t i = 0; i < since->rows.size(); ++i) {
            const auto found = wanted.find(since->rows[i].key);
            if (found == wanted.end() || taken[found->second]) {
                update.gone.push_back(i);
                continue;
            }
            taken[found->second] = 1;
            order.push_back(found->second);
        }
    }
    update.kept = order.size();
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (!taken[i])
            order.push_back(i);
    wanted.clear();
    shown->rows.reserve(fresh.size());
    for (std::size_t i : order)
        shown->rows.push_back(std::move(fresh[i]));
    complete(*shown);
    // A table of the same items and columns has ranked them already.
    if (alike) {
        std::size_t most = 0;
        for (const Row& row : alike->rows)
            most = std::max(most, row.item + 1);
        for (int column : alikeColumns) {
            const auto made = alike->sortValues.find(column);
            if (made == alike->sortValues.end())
                continue;
            std::vector<double> byItem(most, 0.0);
            for (std::size_t row = 0; row < alike->rows.size(); ++row)
                byItem[alike->rows[row].item] = made->second[row];
            std::vector<double>& values = shown->sortValues[column];
            values.reserve(shown->rows.size());
            for (const Row& row : shown->rows)
                values.push_back(row.item < most ? byItem[row.item] : 0.0);
        }
    }
    std::vector<int> wantedColumns = columns;
    if (sorted)
        wantedColumns.insert(wantedColumns.end(), {sorted->column, sorted->tie});
    for (int column : wantedColumns)
        if (column >= 0 && column < headers_.size() && !shown->sortValues.count(column))
            shown->sortValues[column] = valuesOf(*shown, column);
    if (sorted && sorted->column >= 0 && sorted->column < headers_.size()) {
        std::vector<int> rows(shown->rows.size());
        std::iota(rows.begin(), rows.end(), 0);
        const auto ties = sorted->tie >= 0 && sorted->tie != sorted->column && sorted->tie < headers_.size()
                              ? &shown->sortValues.at(sorted->tie)
                              : nullptr;
        sorted->rows = sortedRows(std::move(rows), shown->sortValues.at(sorted->column), ties, sorted->order);
        pinLast(sorted->rows, [&](int row) { return pinnedItem(*shown, shown->rows[static_cast<std::size_t>(row)].item); });
        shown->sorted = std::move(sorted);
    }
    update.snapshot = std::move(shown);
    update.since = std::move(since);
    return update;
}

void ResultsTable::setResults(std::shared_ptr<const ClassResults> results)
{
    apply(prepare(std::move(results), snapshot_, {}));
}

void ResultsTable::apply(TableUpdate update)
{
    if (update.since != snapshot_) {
        std::vector<int> columns;
        for (const auto& [column, values] : update.snapshot->sortValues)
            columns.push_back(column);
        update = prepare(update.snapshot->results, snapshot_, columns);
    }
    // Rows that went, from the end in runs, so that the indexes before stay right.
    for (std::size_t k = update.gone.size(); k > 0;) {
        const std::size_t last = update.gone[--k];
        std::size_t first = last;
        while (k > 0 && update.gone[k - 1] + 1 == first)
            first = update.gone[--k];
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first),
                     items_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        endRemoveRows();
    }
    // Rows that stay take their new items; the rest come at the end, in the results' order.
    snapshot_ = std::move(update.snapshot);
    sortValues_.clear();
    const std::vector<Row>& rows = snapshot_->rows;
    for (std::size_t i = 0; i < update.kept; ++i)
        items_[i] = rows[i].item;
    if (update.kept > 0)
        emit dataChanged(index(0, 0), index(static_cast<int>(update.kept) - 1, columnCount() - 1));
    if (rows.size() > update.kept) {
        beginInsertRows({}, static_cast<int>(update.kept), static_cast<int>(rows.size()) - 1);
        for (std::size_t i = update.kept; i < rows.size(); ++i)
            items_.push_back(rows[i].item);
        endInsertRows();
    }
}

const std::vector<double>& ResultsTable::sortValues(int column) const
{
    if (const auto made = snapshot_->sortValues.find(column); made != snapshot_->sortValues.end())
        return made->second;
    auto& values = sortValues_[column];
    if (values.size() != snapshot_->rows.size())
        values = valuesOf(*snapshot_, column);
    return values;
}

std::vector<double> ResultsTable::valuesOf(const TableSnapshot& shown, int column) const
{
    const std::size_t count = shown.rows.size();
    std::vector<double> values(count, 0.0);
    std::vector<QString> texts(count);
    std::vector<char> isText(count, 0);
    bool anyText = false;
    for (std::size_t row = 0; row < count; ++row) {
        const QVariant value = cell(shown, shown.rows[row].item, column, SortRole);
        if (value.typeId() == QMetaType::QString) {
            texts[row] = value.toString();
            isText[row] = 1;
            anyText = true;
        } else {
            values[row] = value.isValid() ? value.toDouble() : -std::numeric_limits<double>::infinity();
        }
    }
    if (!anyText)
        return values;
    // Texts are ranked by their collation keys, which compare as bytes do: a key for each
    // text once where texts repeat (a group's), for each row where they hardly do (names),
    // made on a few threads.
    QHash<QString, std::size_t> distinct;
    std::vector<std::size_t> textOf(count, noIndex);
    std::vector<QString> unique;
    const bool repeat = [&] {
        QSet<QString> seen;
        std::size_t texted = 0;
        for (std::size_t row = 0; row < count && texted < 1000; ++row)
            if (isText[row]) {
                ++texted;
                seen.insert(texts[row]);
            }
        return static_cast<std::size_t>(seen.size()) * 2 < texted;
    }();
    if (repeat) {
        for (std::size_t row = 0; row < count; ++row) {
            if (!isText[row])
                continue;
            auto found = distinct.find(texts[row]);
            if (found == distinct.end()) {
                found = distinct.insert(texts[row], unique.size());
                unique.push_back(texts[row]);
            }
            textOf[row] = *found;
        }
    } else {
        for (std::size_t row = 0; row < count; ++row)
            if (isText[row]) {
                textOf[row] = unique.size();
                unique.push_back(std::move(texts[row]));
            }
    }
    texts = {};
    std::vector<std::optional<QCollatorSortKey>> keys(unique.size());
    inParts(unique.size(), threadsFor(unique.size(), 8192), [&](std::size_t begin, std::size_t end) {
        QCollator collator{QLocale(QLocale::Russian)};
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (std::size_t i = begin; i < end; ++i)
            keys[i].emplace(collator.sortKey(unique[i]));
    });
    std::vector<std::size_t> byKey(unique.size());
    std::iota(byKey.begin(), byKey.end(), std::size_t{0});
    std::sort(byKey.begin(), byKey.end(),
              [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; });
    std::vector<double> rank(unique.size());
    for (std::size_t k = 0; k < byKey.size(); ++k)
        rank[byKey[k]] = k > 0 && keys[byKey[k - 1]]->compare(*keys[byKey[k]]) == 0 ? rank[byKey[k - 1]]
                                                                                    : static_cast<double>(k);
    for (std::size_t row = 0; row < count; ++row)
        if (textOf[row] != noIndex)
            values[row] = rank[textOf[row]];
    return values;
}

std::vector<ResultsTable::Row> ResultsTable::sheetRows(const ClassResults& r)
{
    std::vector<Row> rows;
    rows.reserve(r.checked.sheet.size());
    for (std::size_t a : r.checked.sheet)
        rows.push_back({r.checked.persons[r.checked.attempts[a].person].key, a});
    return rows;
}

int ResultsTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ResultsTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ResultsTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !snapshot_->results)
        return {};
    if (role == Qt::AccessibleTextRole) {
        if (QVariant spoken = cell(*snapshot_, item(index.row()), index.column(), role); spoken.isValid())
            return spoken;
        role = Qt::DisplayRole;
    }
    if (role == Qt::AccessibleDescriptionRole && index.column() == 0 && !rowColumns_.empty())
        return rowText(index.row());
    // What a tooltip tells (the figures behind a mark, the key of an answer) a screen reader
    // reads as the cell's description.
    if (role == Qt::AccessibleDescriptionRole)
        return cell(*snapshot_, item(index.row()), index.column(), Qt::ToolTipRole);
    QVariant value = cell(*snapshot_, item(index.row()), index.column(), role);
    // A text too long for its column shows whole in its tooltip.
    if (role == Qt::ToolTipRole && !value.isValid()) {
        const QVariant shown = cell(*snapshot_, item(index.row()), index.column(), Qt::DisplayRole);
        if (shown.typeId() == QMetaType::QString)
            value = shown;
    }
    return value;
}

QString ResultsTable::rowText(int row) const
{
    QString text;
    for (int column : rowColumns_) {
        QVariant value = cell(*snapshot_, item(row), column, SpokenRole);
        if (!value.isValid())
            value = cell(*snapshot_, item(row), column, Qt::DisplayRole);
        const QString said = value.toString().simplified();
        if (said.isEmpty())
            continue;
        if (!text.isEmpty())
            text += text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
        text += headers_[column] + QStringLiteral(": ") + said;
    }
    return text;
}

QVariant ResultsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) &&
        section >= 0 && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The grade sheet.

GradeSheetModel::GradeSheetModel()
    : ResultsTable({"Ученик", "Группа", "Правильных", "Оценка", "Попытка", "Начата", "Длительность",
                    "Компьютер", "Папка", "Запись", "Замечания"})
{
}

void GradeSheetModel::complete(TableSnapshot& shown) const
{
    const ClassResults& r = *shown.results;
    // The figures of every group, whichever the window comes to show: here, not on the
    // window's thread, for a school of a hundred thousand.
    SchoolLineTexts lines = allSchoolLines(r);
    shown.schoolLines = std::move(lines.all);
    shown.groupSchoolLines = std::move(lines.groups);
    // Each record's problems, the most severe first (in the order found among equals).
    std::map<std::size_t, std::vector<std::pair<const Problem*, QString>>> found;
    for (const Problem& p : r.checked.problems) {
        const auto [own, pair] = markedRecords(p);
        if (own != noIndex)
            found[own].emplace_back(&p, qtText(p.detail));
        // The problem's text names the second of the pair; its row names the first.
        if (pair != noIndex) {
            const Record& first = r.reading.records[own];
            found[pair].emplace_back(&p, QStringLiteral("в паре с %1 (%2, строка %3)")
                                             .arg(qtText(first.name), qtText(r.reading.sources[first.source].file))
                                             .arg(first.line));
        }
    }
    for (auto& [record, problems] : found) {
        std::stable_sort(problems.begin(), problems.end(), [](const auto& x, const auto& y) {
            return severityOf(x.first->kind) > severityOf(y.first->kind);
        });
        TableSnapshot::Note& note = shown.notes[record];
        note.severity = severityOf(problems.front().first->kind);
        for (const auto& [p, detail] : problems) {
            const QString kind = qtText(kindText(p->kind));
            if (!note.kinds.split(", ").contains(kind))
                note.kinds += (note.kinds.isEmpty() ? "" : ", ") + kind;
            note.details += (note.details.isEmpty() ? "" : "\n") + kind + ": " + detail;
        }
    }
}

std::vector<ResultsTable::Row> GradeSheetModel::rowsOf(const ClassResults& r) const
{
    std::vector<Row> rows = sheetRows(r);
    // Known by the person, as the row of the attempt it becomes once the record is whole.
    for (std::size_t k = 0; k < r.checked.unfinished.size(); ++k) {
        const Problem& p = r.checked.problems[r.checked.unfinished[k]];
        rows.push_back({personKey(p.name, p.group), r.checked.attempts.size() + k});
    }
    // A listed student with no record, known by the login.
    for (std::size_t k = 0; k < r.absent.size(); ++k)
        rows.push_back({"\x1f" + r.classList->students[r.absent[k]].login,
                        r.checked.attempts.size() + r.checked.unfinished.size() + k});
    return rows;
}

QVariant GradeSheetModel::cell(const TableSnapshot& shown, std::size_t item, int column, int role) const
{
    const ClassResults& r = *shown.results;
    if (item >= r.checked.attempts.size() + r.checked.unfinished.size())
        return absentCell(
            r, r.classList->students[r.absent[item - r.checked.attempts.size() - r.checked.unfinished.size()]],
            column, role);
    // An attempt's row, or the row of a record that breaks off, which has no attempt.
    const bool torn = item >= r.checked.attempts.size();
    const Attempt* attempt = torn ? nullptr : &r.checked.attempts[item];
    const Record* record = torn ? nullptr : &r.reading.records[attempt->record];
    const Problem* problem =
        torn ? &r.checked.problems[r.checked.unfinished[item - r.checked.attempts.size()]] : nullptr;
    const std::size_t source = torn ? problem->source : record->source;
    TableSnapshot::Note tornNote;
    const TableSnapshot::Note* note = nullptr;
    if (torn) {
        tornNote = {qtText(kindText(problem->kind)), qtText(kindText(problem->kind)) + ": " + qtText(problem->detail),
                    severityOf(problem->kind)};
        note = &tornNote;
    } else if (const auto found = shown.notes.find(attempt->record); found != shown.notes.end()) {
        note = &found->second;
    }
    if (role == GroupRole)
        return qtText(torn ? problem->group : record->group);
    if (role == GradeRole)
        return torn ? QVariant() : QVariant(attempt->grade);
    if (role == Qt::DisplayRole || role == SortRole) {
        const bool sort = role == SortRole;
        switch (column) {
        case Name:
            return qtText(torn ? problem->name : record->name);
        case Group:
            return qtText(torn ? problem->group : record->group);
        case Folder:
            return source == noIndex ? QString() : window::shownPath(r.reading.sources[source].folder, shown.base);
        case Notes:
            // Sorted by severity, none lowest.
            return sort ? QVariant(note ? 1 + static_cast<int>(note->severity) : 0)
                        : QVariant(note ? note->kinds : QString());
        default:
            break;
        }
        if (torn) {
            if (column == Correct)
                return sort ? QVariant(-1) : QVariant(qtText(kindText(ProblemKind::Incomplete)));
            if (column == Place)
                return sort ? QVariant(qulonglong(problem->line))
                            : QVariant(QStringLiteral("стр. %1").arg(problem->line));
            return sort ? QVariant(-1) : QVariant();
        }
        const int attempts = static_cast<int>(r.checked.persons[attempt->person].attempts.size());
        switch (column) {
        case Correct:
            return sort ? QVariant(attempt->correct)
                        : QVariant(QStringLiteral("%1 из %2").arg(attempt->correct).arg(questionCount));
        case Grade:
            return attempt->grade;
        case AttemptNumber:
            return sort ? QVariant(attempt->number)
                        : QVariant(QStringLiteral("%1 из %2").arg(attempt->number).arg(attempts));
        case Started:
            if (sort)
                return record->written
                           ? QVariant(qlonglong(record->written->started.value_or(record->written->written)))
                           : QVariant(qlonglong(-1));
            return qtText(startedText(*record));
        case Duration:
            return qtText(durationText(*record));
        case Computer:
            return record->written ? qtText(record->written->computer) : QString();
        case Place:
            return sort ? QVariant(record->number)
                        : QVariant(QStringLiteral("№ %1, стр. %2").arg(record->number).arg(record->line));
        }
    }
    if (role == Qt::ToolTipRole || role == SpokenRole) {
        if (column == Notes && note)
            return note->details;
        if (role == SpokenRole)
            return {};
        if ((column == Folder || column == Place) && source != noIndex)
            return qtText(r.reading.sources[source].file);
    }
    if (role == Qt::TextAlignmentRole && (column == Correct || column == Grade || column == AttemptNumber))
        return int(Qt::AlignCenter);
    if (column == Notes && note)
        return severityCell(note->severity, role);
    return {};
}

QVariant severityCell(Severity severity, int role)
{
    switch (role) {
    case Qt::DecorationRole:
        return QApplication::style()->standardIcon(severity == Severity::Serious  ? QStyle::SP_MessageBoxCritical
                                                   : severity == Severity::Review ? QStyle::SP_MessageBoxWarning
                                                                                  : QStyle::SP_MessageBoxInformation);
    case Qt::ForegroundRole:
        // Red, orange, grey: dark enough to read on the row's own background.
        return QBrush(severity == Severity::Serious  ? QColor(0xb0, 0x00, 0x00)
                      : severity == Severity::Review ? QColor(0xb3, 0x5c, 0x00)
                                                     : QColor(0x60, 0x60, 0x60));
    case Qt::FontRole:
        if (severity == Severity::Serious) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant GradeSheetModel::absentCell(const ClassResults& r, const ListedStudent& student, int column,
                                     int role) const
{
    if (role == GroupRole)
        return qtText(student.group);
    if (role == Qt::DisplayRole || role == SortRole) {
        const bool sort = role == SortRole;
        switch (column) {
        case Name:
            return qtText(student.fullName());
        case Group:
            return qtText(student.group);
        case Correct:
            return sort ? QVariant(-2) : QVariant(qtText(absentText));
        case Folder:
            return qtText(student.login);
        default:
            return sort ? QVariant(-1) : QVariant();
        }
    }
    if (role == Qt::ToolTipRole && column == Correct)
        return QStringLiteral("В списке класса (%1, строка %2), а записи нет")
            .arg(qtText(r.classList->file))
            .arg(student.line);
    if (role == Qt::TextAlignmentRole && column == Correct)
        return int(Qt::AlignCenter);
    return {};
}

// The matrix.

namespace {

QStringList matrixHeaders()
{
    QStringList headers{"Ученик", "Группа", "Правильных"};
    for (int q = 1; q <= questionCount; ++q)
        headers << QString::number(q);
    return headers;
}

}  // namespace

MatrixModel::MatrixModel() : ResultsTable(matrixHeaders()) {}

std::vector<ResultsTable::Row> MatrixModel::rowsOf(const ClassResults& r) const
{
    std::vector<Row> rows = sheetRows(r);
    // The key's row and the share right, after every attempt; no person's key begins so.
    rows.push_back({"\x1f\x01key", r.checked.attempts.size()});
    rows.push_back({"\x1f\x02right", r.checked.attempts.size() + 1});
    return rows;
}

void MatrixModel::setGroup(const std::optional<QString>& group)
{
    if (group == group_)
        return;
    group_ = group;
    if (!results())
        return;
    for (int row = 0; row < rowCount(); ++row)
        if (item(row) == results()->checked.attempts.size() + 1)
            emit dataChanged(index(row, FirstQuestion), index(row, columnCount() - 1));
}

bool MatrixModel::pinnedItem(const TableSnapshot& shown, std::size_t item) const
{
    return shown.results && item >= shown.results->checked.attempts.size();
}

QVariant MatrixModel::pinnedCell(const TableSnapshot& shown, bool key, int column, int role) const
{
    if (role == PinnedRole)
        return true;
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::BackgroundRole)
        return QBrush(QColor(0xe8, 0xe8, 0xe8));
    if (role == Qt::ForegroundRole)
        return QBrush(QColor(Qt::black));
    if (role == Qt::TextAlignmentRole && column >= FirstQuestion)
        return int(Qt::AlignCenter);
    // Pinned rows sort nowhere: their sort value is the same in every group, and so never
    // asks for the group shown, which the reading's thread must not read.
    if (role == SortRole)
        return 0;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (column == Name)
        return key ? QStringLiteral("Ключ") : QStringLiteral("% правильных");
    if (column < FirstQuestion)
        return {};
    const int q = column - FirstQuestion + 1;
    if (key)
        return role == Qt::ToolTipRole ? QStringLiteral("Задание %1: ключ %2").arg(q).arg(qtText(keyText(q)))
                                       : qtText(keyText(q));
    // Among the rows shown: the group's, or the whole class's, as counted with the snapshot.
    static const TableSnapshot::RightCounts none;
    const TableSnapshot::RightCounts* counts = &shown.classRight;
    if (group_) {
        const auto found = shown.groupRight.find(*group_);
        counts = found == shown.groupRight.end() ? &none : &found->second;
    }
    const int all = counts->rows;
    const int right = all == 0 ? 0 : counts->right[static_cast<std::size_t>(q - 1)];
    if (all == 0)
        return role == Qt::ToolTipRole ? QVariant() : QVariant(QStringLiteral("—"));
    const int percent = static_cast<int>(std::lround(100.0 * right / all));
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Задание %1: правильных %2 из %3").arg(q).arg(right).arg(all);
    return QStringLiteral("%1%").arg(percent);
}

void MatrixModel::complete(TableSnapshot& shown) const
{
    // Few texts are ever given to a question, however many students: the columns are fitted to them.
    const ClassResults& r = *shown.results;
    shown.answerTexts.assign(questionCount, {});
    inParts(questionCount, threadsFor(shown.rows.size(), 8192), [&](std::size_t begin, std::size_t end) {
        for (std::size_t q = begin; q < end; ++q) {
            std::unordered_set<std::string_view> seen;
            for (const Row& row : shown.rows) {
                if (pinnedItem(shown, row.item))
                    continue;
                const Record& record = r.reading.records[r.checked.attempts[row.item].record];
                if (seen.insert(record.answers[q]).second)
                    shown.answerTexts[q]
                        << cell(shown, row.item, FirstQuestion + static_cast<int>(q), Qt::DisplayRole).toString();
            }
        }
    });
    // Hundreds of sets of statements: only the longest few can be the widest.
    for (QStringList& texts : shown.answerTexts) {
        qsizetype longest = 0;
        for (const QString& text : texts)
            longest = std::max(longest, text.size());
        texts.removeIf([longest](const QString& text) { return text.size() + 1 < longest; });
    }
    // "% правильных" of the whole class and of each group, whichever the window comes to show.
    const auto count = [](TableSnapshot::RightCounts& counts, const Attempt& attempt) {
        if (counts.right.empty())
            counts.right.assign(questionCount, 0);
        ++counts.rows;
        for (std::size_t q = 0; q < static_cast<std::size_t>(questionCount); ++q)
            counts.right[q] += (attempt.right >> q) & 1;
    };
    shown.classRight = {0, std::vector<int>(questionCount, 0)};
    std::unordered_map<std::string_view, TableSnapshot::RightCounts*> byGroup;
    for (const Row& row : shown.rows) {
        if (pinnedItem(shown, row.item))
            continue;
        const Attempt& attempt = r.checked.attempts[row.item];
        count(shown.classRight, attempt);
        const std::string_view group = r.reading.records[attempt.record].group;
        auto found = byGroup.find(group);
        if (found == byGroup.end())
            found = byGroup.emplace(group, &shown.groupRight[qtText(group)]).first;
        count(*found->second, attempt);
    }
}

QStringList MatrixModel::answerTexts(int q) const
{
    const auto& texts = snapshot()->answerTexts;
    return static_cast<std::size_t>(q) < texts.size() ? texts[static_cast<std::size_t>(q)] : QStringList();
}

QVariant MatrixModel::cell(const TableSnapshot& shown, std::size_t a, int column, int role) const
{
    const ClassResults& r = *shown.results;
    if (a >= r.checked.attempts.size())
        return pinnedCell(shown, a == r.checked.attempts.size(), column, role);
    if (role == PinnedRole)
        return false;
    const Attempt& attempt = r.checked.attempts[a];
    const Record& record = r.reading.records[attempt.record];
    if (role == GroupRole)
        return qtText(record.group);
    if (column < FirstQuestion) {
        if (role != Qt::DisplayRole && role != SortRole)
            return {};
        if (column == Name)
            return qtText(record.name);
        if (column == Group)
            return qtText(record.group);
        return attempt.correct;
    }
    const int q = column - FirstQuestion + 1;
    const std::string_view entry = record.answers[static_cast<std::size_t>(q - 1)];
    const bool right = isCorrect(q, entry);
    const QString given = entry.empty() ? QStringLiteral("нет") : qtText(entryText(entry));
    switch (role) {
    case Qt::DisplayRole:
        // The sign tells right from wrong without the colour.
        return (right ? QStringLiteral("+ ") : QStringLiteral("− ")) +
               (entry.empty() ? QStringLiteral("—") : given);
    case SortRole:
        return right ? 1 : 0;
    case Qt::ToolTipRole:
        return QStringLiteral("Задание %1: ответ %2, %3; ключ %4")
            .arg(q)
            .arg(given, right ? QStringLiteral("верно") : QStringLiteral("неверно"), qtText(keyText(q)));
    case Qt::BackgroundRole:
        return QBrush(right ? QColor(0xd8, 0xf0, 0xd8) : QColor(0xf6, 0xd6, 0xd6));
    case Qt::ForegroundRole:
        return QBrush(QColor(Qt::black));
    case Qt::FontRole:
        if (!right) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    }
    return {};
}

// The questions.

QuestionsModel::QuestionsModel()
    : ResultsTable({"Задание", "Тип", "Ключ", "Доля правильных", "D", "r", "Замечания",
                    "Индекс дискриминации", "Эффективность дискриминации", "Эффективный вес",
                    "Случайное угадывание"})
{
}

std::vector<ResultsTable::Row> QuestionsModel::rowsOf(const ClassResults& r) const
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < r.statistics.questions.size(); ++i)
        rows.push_back({std::to_string(r.statistics.questions[i].number), i});
    return rows;
}

namespace {

// The flags as short words for the column, and as sentences for the tooltip.
std::pair<QString, QString> flagsOf(const QuestionStatistics& q)
{
    QStringList words, sentences;
    const auto flag = [&](bool on, const char* word, const char* sentence) {
        if (on) {
            words << word;
            sentences << sentence;
        }
    };
    flag(q.tooHard, "трудное", "Слишком трудное: доля правильных меньше 0,2");
    flag(q.tooEasy, "лёгкое", "Слишком лёгкое: доля правильных больше 0,9");
    flag(q.weak, "плохо различает", "Плохо различает: D меньше 0,2 и эффективность дискриминации меньше 50%");
    if (q.checkKey) {
        // The reason stands beside the word, not only in the tooltip.
        const QString reason = qtText(checkKeyReason(q));
        words << QStringLiteral("проверьте ключ: ") + reason;
        sentences << QStringLiteral("Проверьте ключ: сильные ученики выбирают его реже слабых, больше, чем "
                                    "бывает случайно: ") +
                         reason;
    }
    flag(q.distractor, "отвлекающий ответ", "В верхней группе неверный ответ выбирают чаще ключа");
    return {words.join(", "), sentences.join("\n")};
}

}  // namespace

QVariant QuestionsModel::cell(const TableSnapshot& shown, std::size_t i, int column, int role) const
{
    const QuestionStatistics& q = shown.results->statistics.questions[i];
    const auto [words, sentences] = flagsOf(q);
    if (role == Qt::DisplayRole || role == SortRole) {
        const bool sort = role == SortRole;
        // The figures: each sorts by its value, NaN last, and shows to so many decimals, some
        // as a percentage.
        struct Figure {
            int column;
            double value;
            int decimals;
            bool percentage;
        };
        const Figure figures[] = {{Facility, q.facility, 2, false},
                                  {Discrimination, q.discrimination, 2, false},
                                  {PointBiserial, q.pointBiserial, 2, false},
                                  {DiscriminationIndex, q.discriminationIndex(), 1, false},
                                  {Efficiency, q.discriminativeEfficiency, 1, true},
                                  {EffectiveWeight, q.effectiveWeight, 2, true},
                                  {RandomGuess, q.randomGuessScore, 2, true}};
        for (const Figure& f : figures)
            if (f.column == column)
                return sort ? sortable(f.value)
                            : QVariant(f.percentage ? percent(f.value, f.decimals) : number(f.value, f.decimals));
        switch (column) {
        case Number:
            return q.number;
        case Kind:
            return q.multiple ? QStringLiteral("несколько") : QStringLiteral("один");
        case Key:
            return qtText(keyText(q.number));
        case Flags:
            return sort ? QVariant(static_cast<int>(q.tooHard + q.tooEasy + q.weak + q.checkKey + q.distractor))
                        : QVariant(words);
        }
    }
    if ((role == Qt::ToolTipRole || role == SpokenRole) && column == Flags && !sentences.isEmpty())
        return sentences;
    if (role == Qt::AccessibleTextRole && column == Number)
        return QStringLiteral("Задание %1").arg(q.number);
    if (role == Qt::DecorationRole && column == Flags && !words.isEmpty())
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role == Qt::FontRole && !words.isEmpty()) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole && column != Flags)
        return int(Qt::AlignCenter);
    return {};
}

// The problems.

ProblemsModel::ProblemsModel()
    : ResultsTable({"Вид", "Ученик", "Папка", "Файл", "Строка", "Запись", "Описание"})
{
}

namespace {

// The student of a problem, and the other of a pair or a copy.
QString studentsOf(const Problem& p)
{
    const QString one = qtText(studentText(p)), other = qtText(otherStudentText(p));
    return other.isEmpty() ? one : one + QStringLiteral(" и ") + other;
}

}  // namespace

std::vector<ResultsTable::Row> ProblemsModel::rowsOf(const ClassResults& r) const
{
    // A problem is known by what it says and where; the same twice is told apart by its count.
    std::vector<Row> rows;
    std::unordered_map<std::string, int> seen;
    for (std::size_t i = 0; i < r.checked.problems.size(); ++i) {
        const Problem& p = r.checked.problems[i];
        std::string key = std::to_string(static_cast<int>(p.kind)) + '\n' +
                          (p.source == noIndex ? std::string() : r.reading.sources[p.source].file) + '\n' +
                          std::to_string(p.line) + '\n' + p.detail;
        key += '\n' + std::to_string(seen[key]++);
        rows.push_back({std::move(key), i});
    }
    return rows;
}

QVariant ProblemsModel::cell(const TableSnapshot& shown, std::size_t i, int column, int role) const
{
    const ClassResults& r = *shown.results;
    const Problem& p = r.checked.problems[i];
    const Source* source = p.source == noIndex ? nullptr : &r.reading.sources[p.source];
    if (role == Qt::DisplayRole || role == SortRole) {
        const bool sort = role == SortRole;
        switch (column) {
        case Kind:
            return qtText(kindText(p.kind));
        case Student:
            return studentsOf(p);
        case Folder:
            return source ? window::shownPath(source->folder, shown.base) : QString();
        case File: {
            if (!source)
                return QString();
            // Below its folder, which the column before names, whichever the separator.
            const QString file = qtText(source->file), folder = qtText(source->folder);
            if (!folder.isEmpty() && file.size() > folder.size() + 1 && file.startsWith(folder) &&
                (file[folder.size()] == '/' || file[folder.size()] == '\\'))
                return file.mid(folder.size() + 1);
            return window::shownPath(source->file, shown.base);
        }
        case Line:
            return p.line ? QVariant(static_cast<qulonglong>(p.line)) : (sort ? QVariant(0ULL) : QVariant());
        case Place:
            return p.record != noIndex ? QVariant(r.reading.records[p.record].number)
                                       : (sort ? QVariant(0) : QVariant());
        case Detail:
            // A path in it as the columns show paths; the tooltip has it whole.
            return shown.base.size() < 2 ? qtText(p.detail) : qtText(p.detail).replace(shown.base, QString());
        }
    }
    if (role == Qt::ToolTipRole && column == Detail)
        return qtText(p.detail);
    if (role == Qt::ToolTipRole && column == Student)
        return studentsOf(p);
    if (role == Qt::ToolTipRole && (column == Folder || column == File) && source)
        return qtText(column == Folder ? source->folder : source->file);
    return {};
}

// The proxy.

TableProxy::TableProxy(int tieColumn) : tieColumn_(tieColumn) {}

void TableProxy::setSourceModel(QAbstractItemModel* model)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(model);
    table_ = dynamic_cast<ResultsTable*>(model);
    if (table_) {
        connect(table_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    std::vector<int> shown;
                    for (int row = first; row <= last; ++row)
                        if (proxyOf_[static_cast<std::size_t>(row)] >= 0)
                            shown.push_back(proxyOf_[static_cast<std::size_t>(row)]);
                    removeShown(std::move(shown));
                });
        connect(table_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            for (int& row : rows_)
                if (row > last)
                    row -= last - first + 1;
            reindex();
        });
        connect(table_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            for (int& row : rows_)
                if (row >= first)
                    row += last - first + 1;
            reindex();
            showAccepted();
        });
        connect(table_, &QAbstractItemModel::dataChanged, this, [this] {
            if (!rows_.empty())
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            relayout();
        });
        connect(table_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(table_, &QAbstractItemModel::modelReset, this, [this] {
            refilter();
            endResetModel();
        });
        connect(table_, &QAbstractItemModel::layoutChanged, this, [this] { relayout(); });
        connect(table_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    rows_.clear();
    reindex();
    if (table_)
        for (int row = 0; row < table_->rowCount(); ++row)
            if (accepts(row))
                rows_.push_back(row);
    order();
    reindex();
    endResetModel();
}

bool TableProxy::accepts(int sourceRow) const
{
    if (!group_ || table_->pinned(sourceRow))
        return true;
    return table_->index(sourceRow, 0).data(GroupRole).toString() == *group_;
}

void pinLast(std::vector<int>& rows, const std::function<bool(int)>& pinned)
{
    const auto tail = std::stable_partition(rows.begin(), rows.end(), [&](int row) { return !pinned(row); });
    // Among themselves in the model's order, whatever their sort values.
    std::sort(tail, rows.end());
}

std::vector<int> sortedRows(std::vector<int> rows, const std::vector<double>& values,
                            const std::vector<double>* ties, Qt::SortOrder order)
{
    const auto less = [&](int a, int b) {
        const auto x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
        if (values[x] != values[y])
            return values[x] < values[y];
        return ties && (*ties)[x] < (*ties)[y];
    };
    // Descending turns the whole comparison round, ties included; equal rows keep the model's order.
    std::sort(rows.begin(), rows.end());
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return less(b, a); });
    return rows;
}

void TableProxy::order()
{
    // Rows that came after a pinned row in a later reading still show above it.
    const auto pinned = [this](int row) { return table_->pinned(row); };
    if (!table_ || sortColumn_ < 0 || sortColumn_ >= table_->columnCount()) {
        std::sort(rows_.begin(), rows_.end());
        if (table_)
            pinLast(rows_, pinned);
        return;
    }
    // The order the reading's thread made, where it is the one asked for: the rows shown
    // taken from it as they come.
    const std::optional<TableSnapshot::Order>& made = table_->snapshot()->sorted;
    // (While a reading is shown, the model may hold only the first of its rows yet.)
    const int rows = table_->rowCount();
    if (made && made->column == sortColumn_ && made->order == order_ && made->tie == tieColumn_ &&
        made->rows.size() >= static_cast<std::size_t>(rows)) {
        std::vector<char> shown(static_cast<std::size_t>(rows), 0);
        for (int row : rows_)
            shown[static_cast<std::size_t>(row)] = 1;
        const std::size_t count = rows_.size();
        rows_.clear();
        rows_.reserve(count);
        for (int row : made->rows)
            if (row < rows && shown[static_cast<std::size_t>(row)])
                rows_.push_back(row);
        pinLast(rows_, pinned);
        return;
    }
    const std::vector<double>* ties =
        tieColumn_ >= 0 && tieColumn_ != sortColumn_ ? &table_->sortValues(tieColumn_) : nullptr;
    rows_ = sortedRows(std::move(rows_), table_->sortValues(sortColumn_), ties, order_);
    pinLast(rows_, pinned);
}

void TableProxy::reindex()
{
    proxyOf_.assign(table_ ? static_cast<std::size_t>(table_->rowCount()) : 0, -1);
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (static_cast<std::size_t>(rows_[row]) < proxyOf_.size())
            proxyOf_[static_cast<std::size_t>(rows_[row])] = static_cast<int>(row);
}

void TableProxy::relayout()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(index.isValid() ? rows_[static_cast<std::size_t>(index.row())] : -1);
    order();
    reindex();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << (sources[static_cast<std::size_t>(i)] < 0
                      ? QModelIndex()
                      : createIndex(proxyOf_[static_cast<std::size_t>(sources[static_cast<std::size_t>(i)])],
                                    before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TableProxy::removeShown(std::vector<int> shown)
{
    std::sort(shown.begin(), shown.end());
    for (std::size_t k = shown.size(); k > 0;) {
        const int last = shown[--k];
        int first = last;
        while (k > 0 && shown[k - 1] + 1 == first)
            first = shown[--k];
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    }
    reindex();
}

void TableProxy::showAccepted()
{
    std::vector<int> added;
    for (std::size_t row = 0; row < proxyOf_.size(); ++row)
        if (proxyOf_[row] < 0 && accepts(static_cast<int>(row)))
            added.push_back(static_cast<int>(row));
    if (!added.empty()) {
        beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows_.size() + added.size()) - 1);
        rows_.insert(rows_.end(), added.begin(), added.end());
        reindex();
        endInsertRows();
    }
    relayout();
}

void TableProxy::refilter()
{
    std::vector<int> gone;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (!accepts(rows_[row]))
            gone.push_back(static_cast<int>(row));
    removeShown(std::move(gone));
    showAccepted();
}

void TableProxy::setGroup(const std::optional<QString>& group)
{
    if (group == group_)
        return;
    group_ = group;
    refilter();
}

void TableProxy::sort(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    order_ = order;
    relayout();
}

QModelIndex TableProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TableProxy::parent(const QModelIndex&) const
{
    return {};
}

int TableProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !table_ ? 0 : table_->columnCount();
}

QModelIndex TableProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!table_ || !proxyIndex.isValid() || proxyIndex.row() >= rowCount())
        return {};
    return table_->index(rows_[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex TableProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || static_cast<std::size_t>(sourceIndex.row()) >= proxyOf_.size())
        return {};
    const int row = proxyOf_[static_cast<std::size_t>(sourceIndex.row())];
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant TableProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are numbered as shown, not as the model holds them; a pinned row has no number.
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole)
            return {};
        return table_ && section >= 0 && section < rowCount() && table_->pinned(sourceRow(section))
                   ? QVariant(QString())
                   : QVariant(section + 1);
    }
    return table_ ? table_->headerData(section, orientation, role) : QVariant();
}

}  // namespace studtest::results::window
