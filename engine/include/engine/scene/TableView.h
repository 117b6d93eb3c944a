// A scroll view that shows a list of cells, one after another along its direction,
// asking its data source for their number, their sizes and, only for the cells that
// come into view, the cells themselves. Only cells in view are alive (children of
// the container); a cell that leaves the view goes to the queue of reusable cells
// (removed from the container without cleanup, its content kept as it is) where the
// data source finds it again with `dequeueCell`. The container takes the size of
// all cells together.
//
// Vertically, cells fill the container from its top down by default (cell 0 at the
// top); `setVerticalFillOrder(BOTTOM_UP)` puts cell 0 at the bottom. Horizontally,
// cell 0 is at the left. When the cells change (`reloadData`, a removal or an
// insertion), the end where cell 0 sits stays where it is on the screen as far as the
// bounds allow, so the cells after a removed one move up to close the gap.
//
// The delegate (not owned, like the data source) hears a cell touched: a touch that
// begins and ends on the same cell without becoming a drag; it also hears the
// highlight while such a touch is down and each cell that is about to be recycled.
// A queued cell keeps its children; a node that the data source moves into another
// cell must leave its old one first (a node with a parent is not added again),
// unless it comes back to its own cell (see dequeueCell). Main thread only.
#pragma once

#include "engine/scene/ScrollView.h"
#include "engine/scene/TableViewCell.h"

#include <sys/types.h>
#include <vector>

namespace engine {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // The size of cell `idx`; by default every cell has the size cellSizeForTable gives.
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t idx)
    {
        (void)idx;
        return cellSizeForTable(table);
    }
    virtual Size cellSizeForTable(TableView* table)
    {
        (void)table;
        return Size::ZERO;
    }
    // The cell to show for `idx`: one from the table's `dequeueCell`, or a new one.
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell)
    {
        (void)table;
        (void)cell;
    }
};

class TableView : public ScrollView {
public:
    enum class VerticalFillOrder { TOP_DOWN, BOTTOM_UP };

    // A vertical table; a null container: the table makes one. The cells are asked
    // for at once, so the data source must be ready to answer.
    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize,
                             Node* container = nullptr);
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { _dataSource = dataSource; }
    TableViewDataSource* getDataSource() const { return _dataSource; }
    // Also the scroll view's delegate, so it hears the scrolling too.
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* getDelegate() const { return _tableDelegate; }

    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return _fillOrder; }
    void setDirection(Direction direction) override;

    // Asks the data source again for everything: the cells in view are recycled and
    // made anew.
    void reloadData();
    // Asks again for the cell at `idx` if it is in view.
    void updateCellAtIndex(ssize_t idx);
    // The data source has a new cell at `idx`: later cells move one place on.
    void insertCellAtIndex(ssize_t idx);
    // The data source has dropped the cell at `idx` (it already answers with one cell
    // fewer): that cell is recycled and the later cells move up to close the gap.
    void removeCellAtIndex(ssize_t idx);
    // A cell from the queue of reusable cells (autoreleased, its children kept), or
    // null. Asked from inside tableCellAtIndex, it gives the queued cell that last
    // showed that index when there is one, so content that stays with its index
    // (and is still that cell's child) finds its own cell again; otherwise the cell
    // that has waited longest.
    TableViewCell* dequeueCell();
    // The live cell showing `idx`, or null.
    TableViewCell* cellAtIndex(ssize_t idx) const;

    // Cells alive (in the container) and waiting in the queue.
    size_t getLiveCellCount() const { return _cellsUsed.size(); }
    size_t getQueuedCellCount() const { return _cellsFreed.size(); }
    // Where cell `idx` sits in the container (its lower-left corner).
    Vec2 offsetFromIndex(ssize_t idx) const;
    // The cell at a point of the container's space, or -1.
    ssize_t indexFromOffset(const Vec2& offset) const;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    TableView();

protected:
    ~TableView() override;

    void didScroll() override;
    void layoutChanged() override;
    void releaseTouch(bool glide) override;
    bool isVertical() const;
    // The offset that shows cell 0 first.
    Vec2 startOffset() const;
    TableViewCell* cellUnder(const Vec2& worldPoint) const;
    // Cell positions and the container's size from the data source; keeps the first
    // cell's end in place.
    void updateContentSize();
    void updateCellPositions();
    // Recycles cells out of view and asks for the ones coming into view.
    void updateVisibleCells();
    void showCell(ssize_t idx);
    void recycle(TableViewCell* cell);
    void unhighlightTouchedCell();
    ssize_t cellCount() const;
    // Distance from the start of the first cell along the direction, for a point of
    // the container.
    float along(const Vec2& containerPoint) const;

    TableViewDataSource* _dataSource = nullptr;  // not owned
    TableViewDelegate* _tableDelegate = nullptr; // not owned
    VerticalFillOrder _fillOrder = VerticalFillOrder::TOP_DOWN;
    // Start of each cell along the direction, and the end of the last: cellCount + 1 entries.
    std::vector<float> _cellsPositions;
    std::vector<TableViewCell*> _cellsUsed;            // retained, children of the container, by index
    std::vector<TableViewCell*> _cellsFreed;           // retained, the queue of reusable cells
    std::vector<ssize_t> _freedIndices;                // per queued cell, the index it last showed (or -1)
    ssize_t _askingFor = TableViewCell::kInvalidIndex; // the index tableCellAtIndex is asked for
    TableViewCell* _touchedCell = nullptr;             // one of _cellsUsed while a tap may land on it
    bool _updating = false;
};

} // namespace engine
