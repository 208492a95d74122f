// The window's five tabs, each its own widget with its table or chart and how it follows a
// new reading, and the tab widget that holds them. They read no file but the record a problem
// names, and know nothing of the menus or of where the reading comes from.
#pragma once

#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Charts.h"
#include "RecordDialog.h"
#include "Tables.h"
#include "results/ClassResults.h"

class QChartView;
class QLabel;
class QSplitter;
class QTableView;
class QTextEdit;

namespace studtest::results::window {

// A tab over one of the tables: its model, the proxy that sorts and filters it, and its view,
// named for the screen reader.
template <typename Model> class TableTab : public QWidget {
public:
    void setResults(std::shared_ptr<const ClassResults> results) { model_.setResults(std::move(results)); }
    // The columns whose sort values a new reading should bring made: those the view sorts,
    // breaks ties and totals by.
    std::vector<int> columnsUsed() const;
    // The order its view shows, for a new reading to bring made.
    TableSnapshot::Order orderShown() const
    {
        return {proxy_.sortColumn(), proxy_.tieColumn(), proxy_.sortOrder(), {}};
    }
    const Model& model() const { return model_; }
    void apply(TableUpdate update) { model_.apply(std::move(update)); }

protected:
    // With `frozenName`, the first column stays in view, in a view of that name.
    TableTab(int tieColumn, const QString& name, const QString& description, const QString& frozenName = {});
    // A screen reader reads a new row whole, in the columns' order as shown.
    void readRowsWhole();

    Model model_;
    TableProxy proxy_;
    QTableView* view_ = nullptr;
};

// Each person's chosen attempt, with the totals per grade of the rows shown.
class SheetTab : public TableTab<GradeSheetModel> {
public:
    SheetTab();
    void setGroup(const std::optional<QString>& group);

private:
    void updateTotals();
    // The notes' column as wide as its widest note, so that the most severe is read whole.
    void fitNotes();
    // Enter or a double click: the row's attempt question by question, in a window of its own.
    void showAttempt(const QModelIndex& index);

    QLabel* totals_ = nullptr;
    std::optional<QString> group_;
};

// The distribution of correct answers of the group shown and every question's share right and
// D in that group, and the whole class's figures.
class HistogramTab : public QWidget {
public:
    HistogramTab();
    // `all` is the class's distribution.
    void showClass(const ClassResults& results, const Distribution& all, const std::optional<QString>& group);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeChart();

    QChartView* chart_ = nullptr;
    QChartView* overview_ = nullptr;
    QLabel* overviewSummary_ = nullptr;
    QLabel* figures_ = nullptr;
    Distribution shown_;
    Statistics overviewShown_;
    QString overviewWho_;
    bool chartDue_ = false;
};

// The item analysis; the chosen question's text and chart beside it.
class QuestionsTab : public TableTab<QuestionsModel> {
public:
    QuestionsTab();
    // The first question is chosen when none is.
    void setResults(std::shared_ptr<const ClassResults> results);
    void apply(TableUpdate update);

private:
    void chooseFirst();
    void updateQuestion();
    void updateTestFigures();  // the class's KR-20 and the rest under the table
    // The question's text given the height it needs, as far as the chart keeps its own.
    void fitText();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<const ClassResults> results_;
    QSplitter* side_ = nullptr;
    QChartView* chart_ = nullptr;
    QTextEdit* text_ = nullptr;
    QLabel* testFigures_ = nullptr;
};

// Each person's answers against the key.
class MatrixTab : public TableTab<MatrixModel> {
public:
    MatrixTab();
    void setGroup(const std::optional<QString>& group)
    {
        model_.setGroup(group);
        proxy_.setGroup(group);
    }

private:
    void fitAnswers();
};

// Every problem found; Enter or a double click shows its record as the file holds it.
class ProblemsTab : public TableTab<ProblemsModel> {
public:
    ProblemsTab();
    // The records of the problem in row `row` as shown, each as the file holds it: one, the
    // two of a pair or copy, or the problem's text where it is about no record's lines.
    QStringList recordTexts(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRecord(const QModelIndex& index);
    // The student's column as wide as one student (a pair on two lines where the screen is
    // narrow), and each row as high as its wrapped texts.
    void fitRows();

    QTimer fitTimer_;
};

// The five tabs, in the order of their titles; a tab's title is its name in the menu.
class ResultsTabs : public QTabWidget {
public:
    ResultsTabs();

    // A new reading in the tables, which keep the rows still there; setGroup follows it.
    void setResults(std::shared_ptr<const ClassResults> results);
    // What makes the tables of a new reading on another thread, from what they show now
    // (taken here, on the window's thread), and what then shows them on the window's thread.
    using Show = std::vector<std::function<void()>>;  // each step short, in order
    std::function<Show(std::shared_ptr<const ClassResults>)> preparation();
    // A new class: the tables' old rows go.
    void clearTables();
    // The group chosen: the sheet, the answers and the distribution show it.
    void setGroup(const std::optional<QString>& group);
    // Sorts the table shown by the column of its current cell: ascending, or descending when
    // it already is so.
    void sortCurrentTable();
    // Shows tab `index` with its table or chart focused.
    void showTab(int index);

    QStringList recordTexts(int row) const { return problems_->recordTexts(row); }
    // The distribution of the whole class shown, made with its tables.
    const Distribution& distribution() const { return distribution_; }

private:
    std::shared_ptr<const ClassResults> results_;
    Distribution distribution_;
    SheetTab* sheet_ = nullptr;
    HistogramTab* histogram_ = nullptr;
    QuestionsTab* questions_ = nullptr;
    MatrixTab* matrix_ = nullptr;
    ProblemsTab* problems_ = nullptr;
};

}  // namespace studtest::results::window
