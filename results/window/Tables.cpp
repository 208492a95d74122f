#include "Tables.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "report/ReportFormat.h"
#include "results/Shown.h"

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
    QString base;
    bool first = true;
    for (const Source& source : r.reading.sources) {
        QString folder = qtText(source.folder);
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash < 0 ? QString() : folder.left(slash + 1);
        if (first) {
            base = folder;
            first = false;
            continue;
        }
        qsizetype same = 0;
        while (same < base.size() && same < folder.size() && base[same] == folder[same])
            ++same;
        base = base.left(base.lastIndexOf('/', same - 1) + 1);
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
    return window::shownPath(path, base_);
}

ResultsTable::ResultsTable(QStringList headers) : headers_(std::move(headers)) {}

void ResultsTable::setResults(std::shared_ptr<const ClassResults> results)
{
    prepare(*results);
    base_ = commonBase(*results);
    std::vector<Row> fresh = rowsOf(*results);
    std::unordered_map<std::string, std::size_t> wanted;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        wanted.emplace(fresh[i].key, i);

    // Rows that went: removed from the end, so the indexes before stay right.
    for (std::size_t i = rows_.size(); i-- > 0;) {
        if (!wanted.count(rows_[i].key)) {
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
            endRemoveRows();
        }
    }
    // Rows that stay take their new item; the rest come at the end, in the results' order.
    std::unordered_map<std::string, std::size_t> kept;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].item = fresh[wanted.at(rows_[i].key)].item;
        kept.emplace(rows_[i].key, i);
    }
    results_ = std::move(results);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    std::vector<Row> added;
    for (Row& row : fresh)
        if (!kept.count(row.key))
            added.push_back(std::move(row));
    if (!added.empty()) {
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(added.size()) - 1);
        for (Row& row : added)
            rows_.push_back(std::move(row));
        endInsertRows();
    }
}

std::vector<ResultsTable::Row> ResultsTable::sheetRows(const ClassResults& r)
{
    std::vector<Row> rows;
    for (std::size_t a : r.checked.sheet)
        rows.push_back({r.checked.persons[r.checked.attempts[a].person].key, a});
    return rows;
}

int ResultsTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ResultsTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !results_)
        return {};
    if (role == Qt::AccessibleTextRole)
        role = Qt::DisplayRole;
    // What a tooltip tells (the figures behind a mark, the key of an answer) a screen reader
    // reads as the cell's description.
    if (role == Qt::AccessibleDescriptionRole)
        return cell(item(index.row()), index.column(), Qt::ToolTipRole);
    QVariant value = cell(item(index.row()), index.column(), role);
    // A text too long for its column shows whole in its tooltip.
    if (role == Qt::ToolTipRole && !value.isValid()) {
        const QVariant shown = cell(item(index.row()), index.column(), Qt::DisplayRole);
        if (shown.typeId() == QMetaType::QString)
            value = shown;
    }
    return value;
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
                    "Компьютер", "Папка", "Запись", "Отметки"})
{
}

void GradeSheetModel::prepare(const ClassResults& r)
{
    notes_.clear();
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
        Note& note = notes_[record];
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

QVariant GradeSheetModel::cell(std::size_t item, int column, int role) const
{
    const ClassResults& r = *results();
    if (item >= r.checked.attempts.size() + r.checked.unfinished.size())
        return absentCell(
            r.classList->students[r.absent[item - r.checked.attempts.size() - r.checked.unfinished.size()]],
            column, role);
    // An attempt's row, or the row of a record that breaks off, which has no attempt.
    const bool torn = item >= r.checked.attempts.size();
    const Attempt* attempt = torn ? nullptr : &r.checked.attempts[item];
    const Record* record = torn ? nullptr : &r.reading.records[attempt->record];
    const Problem* problem =
        torn ? &r.checked.problems[r.checked.unfinished[item - r.checked.attempts.size()]] : nullptr;
    const std::size_t source = torn ? problem->source : record->source;
    Note tornNote;
    const Note* note = nullptr;
    if (torn) {
        tornNote = {qtText(kindText(problem->kind)), qtText(kindText(problem->kind)) + ": " + qtText(problem->detail),
                    severityOf(problem->kind)};
        note = &tornNote;
    } else if (const auto found = notes_.find(attempt->record); found != notes_.end()) {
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
            return source == noIndex ? QString() : shownPath(r.reading.sources[source].folder);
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
    if (role == Qt::ToolTipRole) {
        if (column == Notes && note)
            return note->details;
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

QVariant GradeSheetModel::absentCell(const ListedStudent& student, int column, int role) const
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
            .arg(qtText(results()->classList->file))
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
    group_ = group;
    if (!results())
        return;
    for (int row = 0; row < rowCount(); ++row)
        if (item(row) == results()->checked.attempts.size() + 1)
            emit dataChanged(index(row, FirstQuestion), index(row, columnCount() - 1));
}

QVariant MatrixModel::pinnedCell(bool key, int column, int role) const
{
    const ClassResults& r = *results();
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
    if (role != Qt::DisplayRole && role != SortRole && role != Qt::ToolTipRole)
        return {};
    if (column == Name)
        return key ? QStringLiteral("Ключ") : QStringLiteral("% верных");
    if (column < FirstQuestion)
        return {};
    const int q = column - FirstQuestion + 1;
    if (key)
        return role == Qt::ToolTipRole ? QStringLiteral("Задание %1: ключ %2").arg(q).arg(qtText(keyText(q)))
                                       : qtText(keyText(q));
    // Among the rows shown: the group's, or the whole class's.
    int right = 0, all = 0;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        if (group_ && qtText(r.reading.records[attempt.record].group) != *group_)
            continue;
        ++all;
        right += (attempt.right >> (q - 1)) & 1;
    }
    if (all == 0)
        return role == Qt::ToolTipRole ? QVariant() : QVariant(QStringLiteral("—"));
    const int percent = static_cast<int>(std::lround(100.0 * right / all));
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Задание %1: верно %2 из %3").arg(q).arg(right).arg(all);
    return role == SortRole ? QVariant(percent) : QVariant(QStringLiteral("%1%").arg(percent));
}

QVariant MatrixModel::cell(std::size_t a, int column, int role) const
{
    const ClassResults& r = *results();
    if (a >= r.checked.attempts.size())
        return pinnedCell(a == r.checked.attempts.size(), column, role);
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
    : ResultsTable({"Задание", "Тип", "Ключ", "Доля верных", "D", "r", "Отметки", "Индекс дискриминации",
                    "Эффективность дискриминации", "Эффективный вес", "Случайное угадывание"})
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
    flag(q.tooHard, "трудное", "Слишком трудное: доля верных меньше 0,2");
    flag(q.tooEasy, "лёгкое", "Слишком лёгкое: доля верных больше 0,9");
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

QVariant QuestionsModel::cell(std::size_t i, int column, int role) const
{
    const QuestionStatistics& q = results()->statistics.questions[i];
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
    if (role == Qt::ToolTipRole && column == Flags && !sentences.isEmpty())
        return sentences;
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

QVariant ProblemsModel::cell(std::size_t i, int column, int role) const
{
    const ClassResults& r = *results();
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
            return source ? shownPath(source->folder) : QString();
        case File:
            return source ? shownPath(source->file) : QString();
        case Line:
            return p.line ? QVariant(static_cast<qulonglong>(p.line)) : (sort ? QVariant(0ULL) : QVariant());
        case Place:
            return p.record != noIndex ? QVariant(r.reading.records[p.record].number)
                                       : (sort ? QVariant(0) : QVariant());
        case Detail:
            return qtText(p.detail);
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

TableProxy::TableProxy(int tieColumn) : tieColumn_(tieColumn), collator_(QLocale(QLocale::Russian))
{
    setSortRole(SortRole);
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void TableProxy::setGroup(const std::optional<QString>& group)
{
    if (group == group_)
        return;
    group_ = group;
    invalidateRowsFilter();
}

QVariant TableProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are numbered as shown, not as the model holds them; a pinned row has no number.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return index(section, 0).data(PinnedRole).toBool() ? QVariant(QString()) : QVariant(section + 1);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

int TableProxy::compare(const QVariant& a, const QVariant& b) const
{
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return collator_.compare(a.toString(), b.toString());
    const QPartialOrdering order = QVariant::compare(a, b);
    return order == QPartialOrdering::Less ? -1 : order == QPartialOrdering::Greater ? 1 : 0;
}

bool TableProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Pinned rows stay below the others in either order, in the model's order among themselves.
    const bool leftPinned = left.data(PinnedRole).toBool(), rightPinned = right.data(PinnedRole).toBool();
    if (leftPinned || rightPinned) {
        if (leftPinned && rightPinned)
            return (left.row() < right.row()) == (sortOrder() == Qt::AscendingOrder);
        return rightPinned == (sortOrder() == Qt::AscendingOrder);
    }
    const int order = compare(left.data(SortRole), right.data(SortRole));
    if (order != 0 || tieColumn_ < 0 || left.column() == tieColumn_)
        return order < 0;
    const QModelIndex l = left.siblingAtColumn(tieColumn_), r = right.siblingAtColumn(tieColumn_);
    return compare(l.data(SortRole), r.data(SortRole)) < 0;
}

bool TableProxy::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    if (!group_)
        return true;
    const QModelIndex index = sourceModel()->index(row, 0, parent);
    return index.data(PinnedRole).toBool() || index.data(GroupRole).toString() == *group_;
}

}  // namespace studtest::results::window
