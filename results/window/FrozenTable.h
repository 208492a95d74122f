// A table whose first column stays in view while the rest scrolls under it: a second view over
// the same model and selection lies over the first column and scrolls only up and down.
// To a screen reader a new row is told by the cover's cell of the first column alone, whose
// description can read the row whole; a new column in the same row by the main view's cell.
#pragma once

#include <QTableView>

namespace studtest::results::window {

class FrozenTable : public QTableView {
public:
    FrozenTable();
    void setModel(QAbstractItemModel* model) override;
    // Rows made as high as their texts: the cover's rows follow, which a resize to contents
    // does not tell it of.
    void resizeRowsToContents();
    // The view that holds the first column, for the tests and the screen reader's name.
    QTableView* frozen() const { return frozen_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void showOnlyFirstColumn();
    void place();

    QTableView* frozen_ = nullptr;
};

// Sorts `view` by `column`: ascending, or descending when it already is so, as a click on its
// header does.
void sortByNext(QTableView* view, int column);

}  // namespace studtest::results::window
