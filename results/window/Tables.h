// The window's tables: models over a class's results, one per tab, and the proxy that sorts
// and filters them by group. A new reading keeps every row that is still there in its place
// (rows are matched by a key: the person, the question, the problem), so the views keep the
// teacher's sorting, selection and scroll position while the class grows.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "results/ClassResults.h"
#include "results/Severity.h"

namespace studtest::results::window {

// Roles beside Qt's own.
enum Role {
    SortRole = Qt::UserRole + 1,  // what a column sorts by: a number, or a text
    GroupRole,                    // the row's group, for the filter
    GradeRole,                    // the row's grade, for the totals
    PinnedRole,                   // true on a row that stays below the others, in every group
};

class ResultsTable : public QAbstractTableModel {
public:
    explicit ResultsTable(QStringList headers);

    void setResults(std::shared_ptr<const ClassResults> results);
    const ClassResults* results() const { return results_.get(); }
    const std::shared_ptr<const ClassResults>& sharedResults() const { return results_; }
    // A source's folder as shown: below the folder that holds every source's folder, such as
    // "PC07" for a class opened at its shared folder.
    QString shownPath(std::string_view path) const;
    // The item of row `row` (an attempt, a question, a problem: what the model lists).
    std::size_t item(int row) const { return rows_[static_cast<std::size_t>(row)].item; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    struct Row {
        std::string key;
        std::size_t item = 0;
    };
    // Called with each new results before their rows are taken.
    virtual void prepare(const ClassResults&) {}
    virtual std::vector<Row> rowsOf(const ClassResults& results) const = 0;
    // The chosen attempt of each person, known by the person.
    static std::vector<Row> sheetRows(const ClassResults& results);
    virtual QVariant cell(std::size_t item, int column, int role) const = 0;

private:
    QStringList headers_;
    QString base_;
    std::shared_ptr<const ClassResults> results_;
    std::vector<Row> rows_;
};

// The grade sheet: the chosen attempt of each person, a row "неполная запись" without a
// grade for each person whose only record breaks off, and with a class list a row "не
// писал(а)" for each listed student with no record. Its item is the attempt, or for the
// others the number of attempts plus their place among the rows after them.
class GradeSheetModel : public ResultsTable {
public:
    enum Column {
        Name,
        Group,
        Correct,
        Grade,
        AttemptNumber,
        Started,
        Duration,
        Computer,
        Folder,
        Place,
        Notes,
        ColumnCount
    };
    GradeSheetModel();

protected:
    void prepare(const ClassResults& results) override;
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(std::size_t item, int column, int role) const override;

private:
    QVariant absentCell(const ListedStudent& student, int column, int role) const;
    // What the checks found about a record: the kinds, and their details, the most severe first.
    struct Note {
        QString kinds, details;
        Severity severity = Severity::Explains;
    };
    std::map<std::size_t, Note> notes_;
};

// Each person's chosen answers against the key; below them the key, and each question's
// share answered right in per cent among the rows of the group shown ("% верных").
class MatrixModel : public ResultsTable {
public:
    enum Column { Name, Group, Correct, FirstQuestion };
    MatrixModel();
    void setGroup(const std::optional<QString>& group);

protected:
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(std::size_t attempt, int column, int role) const override;

private:
    QVariant pinnedCell(bool key, int column, int role) const;
    std::optional<QString> group_;
};

// The item analysis, one row per question.
class QuestionsModel : public ResultsTable {
public:
    enum Column {
        Number,
        Kind,
        Key,
        Facility,
        Discrimination,
        PointBiserial,
        Flags,
        // The figures of the best-known learning platform's report, under its names.
        DiscriminationIndex,
        Efficiency,
        EffectiveWeight,
        RandomGuess,
        ColumnCount
    };
    QuestionsModel();

protected:
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(std::size_t question, int column, int role) const override;
};

// Every problem found, with its source.
class ProblemsModel : public ResultsTable {
public:
    enum Column { Kind, Student, Folder, File, Line, Place, Detail, ColumnCount };
    ProblemsModel();

protected:
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(std::size_t problem, int column, int role) const override;
};

// Sorts by SortRole, texts in Russian order, equal values by a second column; keeps only
// the rows of one group when a group is chosen.
class TableProxy : public QSortFilterProxyModel {
public:
    explicit TableProxy(int tieColumn = -1);
    // Nothing shows every group.
    void setGroup(const std::optional<QString>& group);

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    int compare(const QVariant& a, const QVariant& b) const;

    int tieColumn_;
    std::optional<QString> group_;
    QCollator collator_;
};

// A note's icon, colour and weight by its severity (red, orange, grey), for a cell's role.
QVariant severityCell(Severity severity, int role);

// Texts shared by the tables and what is printed, with controls written out by their codes
// (shownText); qtLines keeps the line ends of a text made of lines.
QString qtText(std::string_view utf8);
QString qtLines(std::string_view utf8);
// The folder that holds every source's folder, with its closing slash: what the tables and
// the printed sheet leave out of a path ("PC07" for a class opened at its shared folder).
QString commonBase(const ClassResults& results);
// The path without `base` in front.
QString shownPath(std::string_view path, const QString& base);

}  // namespace studtest::results::window
