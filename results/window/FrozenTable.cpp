#include "FrozenTable.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>

namespace studtest::results::window {

namespace {

bool sameRow(const QModelIndex& current, const QModelIndex& previous)
{
    return current.isValid() && previous.isValid() && current.row() == previous.row();
}

// The cover tells a screen reader of a new row, and of nothing else: Qt's own events would
// tell the cover's cell of the current column, which it hides, as the focus, and a reader
// would read that row as the cover shows it, the first cell alone.
class Cover : public QTableView {
public:
    explicit Cover(QWidget* parent) : QTableView(parent) {}

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QAbstractItemView::currentChanged(current, previous);
        if (!QAccessible::isActive() || !current.isValid() || sameRow(current, previous) ||
            !parentWidget()->hasFocus())
            return;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
        QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
        if (QAccessibleInterface* cell = cells ? cells->cellAt(current.row(), 0) : nullptr) {
            QAccessibleEvent focus(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);  // the main view tells it
    }
};

}  // namespace

FrozenTable::FrozenTable() : frozen_(new Cover(this))
{
    // Only the main view takes the focus and sorts: the cover shows its first column.
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    frozen_->setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->stackUnder(frozen_);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section == 0) {
            frozen_->setColumnWidth(0, size);
            place();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The cover's header sorts as the main one does, and shows the same order.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (isSortingEnabled())
            sortByNext(this, section);
    });
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        frozen_->horizontalHeader()->setSortIndicatorShown(section == 0);
        frozen_->horizontalHeader()->setSortIndicator(section, order);
    });
}

void FrozenTable::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    frozen_->setModel(model);
    frozen_->setSelectionModel(selectionModel());
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setAlternatingRowColors(alternatingRowColors());
    frozen_->setWordWrap(false);
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    frozen_->horizontalHeader()->setHighlightSections(false);
    frozen_->setColumnWidth(0, columnWidth(0));
    showOnlyFirstColumn();
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { showOnlyFirstColumn(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showOnlyFirstColumn(); });
    // A click on the cover puts the current cell there, as on the main view.
    connect(frozen_, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& index) { setCurrentIndex(index); });
    connect(frozen_, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
    connect(frozen_, &QAbstractItemView::activated, this, &QAbstractItemView::activated);
    place();
}

void FrozenTable::resizeRowsToContents()
{
    QTableView::resizeRowsToContents();
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row)
        if (frozen_->rowHeight(row) != rowHeight(row))
            frozen_->setRowHeight(row, rowHeight(row));
}

void FrozenTable::showOnlyFirstColumn()
{
    if (!model())
        return;
    for (int column = 1; column < model()->columnCount(); ++column)
        frozen_->setColumnHidden(column, true);
}

void FrozenTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    place();
}

void FrozenTable::updateGeometries()
{
    QTableView::updateGeometries();
    place();
}

void FrozenTable::place()
{
    if (!frozen_)
        return;
    // Only when it changes: setting it sizes every row anew, the rows fitted to their texts too.
    if (frozen_->verticalHeader()->defaultSectionSize() != verticalHeader()->defaultSectionSize())
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                         viewport()->height() + horizontalHeader()->height());
}

void FrozenTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (sameRow(current, previous))
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);  // the cover tells a new row
}

QModelIndex FrozenTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // A cell that would pass under the cover scrolls out from under it.
    if (action == MoveLeft && current.column() > 0 &&
        visualRect(current).topLeft().x() < frozen_->columnWidth(0)) {
        const int shift = visualRect(current).topLeft().x() - frozen_->columnWidth(0);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift);
    }
    return current;
}

void FrozenTable::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The first column is always in view: its cells scroll only up and down.
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.column() == 0)
        horizontalScrollBar()->setValue(across);
}

void sortByNext(QTableView* view, int column)
{
    const QHeaderView* header = view->horizontalHeader();
    const bool again = header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder;
    view->sortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

}  // namespace studtest::results::window
