// The window's tables: models over a class's results, one per tab, and the proxy that sorts
// and filters them by group. A new reading keeps every row that is still there in its place
// (rows are matched by a key: the person, the question, the problem), so the views keep the
// teacher's sorting, selection and scroll position while the class grows.
#pragma once

#include <QAbstractTableModel>
#include <QAbstractProxyModel>
#include <QStringList>

#include <array>
#include <functional>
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
    SpokenRole,                   // a cell as its row read whole says it, where it says more
};

// A row of a table: the key it is known by across readings, and what it lists.
struct TableRow {
    std::string key;
    std::size_t item = 0;  // an attempt, a question, a problem: what the model lists
};

// What a table shows of one reading, made whole (off the window's thread for a large class)
// and then handed to the model, which never changes it: a preparation of the next reading
// may read it meanwhile.
struct TableSnapshot {
    std::shared_ptr<const ClassResults> results;
    QString base;                // as commonBase gives it
    std::vector<TableRow> rows;  // in the model's order
    // The sheet's: what the checks found about a record, the kinds and their details, the most
    // severe first.
    struct Note {
        QString kinds, details;
        Severity severity = Severity::Explains;
    };
    std::map<std::size_t, Note> notes;
    // The sheet's: the school's figures under it, with every group shown and for each group.
    QString schoolLines;
    std::map<QString, QString> groupSchoolLines;
    // The answers': each question's answers as shown, each text once.
    std::vector<QStringList> answerTexts;
    // The answers': the rows counted in "% верных" and how many of them got each question
    // right, of the whole class and of each group, so that the group shown picks one.
    struct RightCounts {
        int rows = 0;
        std::vector<int> right;  // by question, from 0
    };
    RightCounts classRight;
    std::map<QString, RightCounts> groupRight;
    // Sort values made beforehand, row by row, for some columns.
    std::map<int, std::vector<double>> sortValues;
    // The rows in one order made beforehand, as a view's proxy asked for it.
    struct Order {
        int column = -1, tie = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        std::vector<int> rows;
    };
    std::optional<Order> sorted;
};

// Rows 0..count-1 by `values` (then `ties`, if any), ascending or descending, equal rows in
// their own order: the order of a table's proxy, made on whichever thread.
std::vector<int> sortedRows(std::vector<int> rows, const std::vector<double>& values,
                            const std::vector<double>* ties, Qt::SortOrder order);
// Moves the rows for which `pinned` holds after the others: those in their own order, the
// pinned ones in the model's.
void pinLast(std::vector<int>& rows, const std::function<bool(int)>& pinned);

// A new reading for a table, matched with the rows of the one it was made against: those
// rows stay in their places, the rows that went are removed, the new ones come at the end.
struct TableUpdate {
    std::shared_ptr<const TableSnapshot> snapshot;
    std::shared_ptr<const TableSnapshot> since;
    std::vector<std::size_t> gone;  // rows of `since` that go, ascending
    std::size_t kept = 0;           // the first rows of `snapshot`: those of `since` that stay
};

class ResultsTable : public QAbstractTableModel {
public:
    explicit ResultsTable(QStringList headers);

    // The results matched with what `since` showed, and the sort values of `columns` made.
    // Reads nothing of the model's own state, so that it runs on any thread.
    // The sort values of `alikeColumns` are taken from `alike`, a table of the same items
    // whose columns of those numbers sort alike.
    // With `order`, the rows are sorted as a proxy would sort them (its column made then too).
    TableUpdate prepare(std::shared_ptr<const ClassResults> results,
                        std::shared_ptr<const TableSnapshot> since, const std::vector<int>& columns,
                        const TableSnapshot* alike = nullptr, const std::vector<int>& alikeColumns = {},
                        std::optional<TableSnapshot::Order> order = std::nullopt) const;
    // Shows an update; one made against another snapshot than the one shown is made again.
    void apply(TableUpdate update);
    void setResults(std::shared_ptr<const ClassResults> results);

    const std::shared_ptr<const TableSnapshot>& snapshot() const { return snapshot_; }
    const ClassResults* results() const { return snapshot_->results.get(); }
    const std::shared_ptr<const ClassResults>& sharedResults() const { return snapshot_->results; }
    // A source's folder as shown: below the folder that holds every source's folder, such as
    // "PC07" for a class opened at its shared folder.
    QString shownPath(std::string_view path) const;
    // The item of row `row` (an attempt, a question, a problem: what the model lists).
    std::size_t item(int row) const { return items_[static_cast<std::size_t>(row)]; }
    // Each row's place in the order of `column`: numbers as they are, texts by their place
    // in Russian order (equal texts, equal places); made once per reading.
    const std::vector<double>& sortValues(int column) const;
    // The column whose text is the row's group; -1 where rows have none.
    virtual int groupColumn() const { return -1; }
    // Whether row `row` stays below the others whatever the order, and shows in every group.
    bool pinned(int row) const { return pinnedItem(*snapshot_, item(row)); }
    virtual bool pinnedItem(const TableSnapshot&, std::size_t) const { return false; }
    // The first cell's description reads its row whole to a screen reader: the cells of
    // `columns` in that order, each after its column's name, the empty ones left out.
    void readRowsWhole(std::vector<int> columns) { rowColumns_ = std::move(columns); }
    QString rowText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    using Row = TableRow;
    // What a snapshot holds beside its rows (the sheet's notes, the answers' texts).
    virtual void complete(TableSnapshot&) const {}
    virtual std::vector<Row> rowsOf(const ClassResults& results) const = 0;
    // The chosen attempt of each person, known by the person.
    static std::vector<Row> sheetRows(const ClassResults& results);
    virtual QVariant cell(const TableSnapshot& shown, std::size_t item, int column, int role) const = 0;

private:
    std::vector<double> valuesOf(const TableSnapshot& shown, int column) const;

    QStringList headers_;
    std::shared_ptr<const TableSnapshot> snapshot_;
    std::vector<std::size_t> items_;  // row by row; those of snapshot_ once an update is shown
    mutable std::map<int, std::vector<double>> sortValues_;  // those the snapshot lacks, as asked
    std::vector<int> rowColumns_;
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
    int groupColumn() const override { return Group; }

protected:
    void complete(TableSnapshot& shown) const override;
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(const TableSnapshot& shown, std::size_t item, int column, int role) const override;

private:
    QVariant absentCell(const ClassResults& r, const ListedStudent& student, int column, int role) const;
};

// Each person's chosen answers against the key; below them the key, and each question's
// share answered right in per cent among the rows of the group shown ("% верных").
class MatrixModel : public ResultsTable {
public:
    enum Column { Name, Group, Correct, FirstQuestion };
    MatrixModel();
    int groupColumn() const override { return Group; }
    // Question q's (from 0) answers as shown, each text once.
    QStringList answerTexts(int q) const;
    // The group whose rows "% верных" counts; nothing counts the whole class. Set and read on
    // the window's thread only: a snapshot holds the counts of every group.
    void setGroup(const std::optional<QString>& group);

protected:
    void complete(TableSnapshot& shown) const override;
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(const TableSnapshot& shown, std::size_t attempt, int column, int role) const override;
    bool pinnedItem(const TableSnapshot& shown, std::size_t item) const override;

private:
    QVariant pinnedCell(const TableSnapshot& shown, bool key, int column, int role) const;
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
    QVariant cell(const TableSnapshot& shown, std::size_t question, int column, int role) const override;
};

// Every problem found, with its source.
class ProblemsModel : public ResultsTable {
public:
    enum Column { Kind, Student, Folder, File, Line, Place, Detail, ColumnCount };
    ProblemsModel();

protected:
    std::vector<Row> rowsOf(const ClassResults& results) const override;
    QVariant cell(const TableSnapshot& shown, std::size_t problem, int column, int role) const override;
};

// Sorts a table by its sort values, equal values by a second column, and keeps only the rows
// of one group when a group is chosen. Every order is worked out from numbers made once per
// reading, so that a class of a hundred thousand sorts in milliseconds; a row that stays
// keeps its selection and its current cell through a sort and a new reading.
class TableProxy : public QAbstractProxyModel {
public:
    explicit TableProxy(int tieColumn = -1);
    void setSourceModel(QAbstractItemModel* model) override;
    // Nothing shows every group.
    void setGroup(const std::optional<QString>& group);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return order_; }
    int tieColumn() const { return tieColumn_; }
    // The model's row shown in row `row`.
    int sourceRow(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool accepts(int sourceRow) const;
    void order();  // rows_ in the order asked
    void reindex();  // proxyOf_ from rows_
    void relayout();
    void removeShown(std::vector<int> rows);  // proxy rows, in any order
    void showAccepted();                      // appends the accepted rows not shown, then sorts
    void refilter();

    ResultsTable* table_ = nullptr;
    int tieColumn_;
    int sortColumn_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    std::optional<QString> group_;
    std::vector<int> rows_;     // the model's row of each row shown
    std::vector<int> proxyOf_;  // the row shown of each of the model's rows, or -1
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
