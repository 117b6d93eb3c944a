/*
 * Lays cells out in a row or column inside a scroll view and keeps only those in sight as live
 * cells. updateContentSize asks the data source for sizes, turns them into running positions and
 * sizes the container; didScroll then has updateVisibleCells recycle cells that left the view and
 * ask the data source for those that came in. Recycled cells wait in a queue beside the index they
 * last showed, and dequeueCell hands them back. The table holds one reference to a cell, live or
 * queued. While _updating is set, calls from the data source cannot restart the work.
 */
#include "engine/scene/TableView.h"

#include "engine/base/Log.h"
#include "engine/scene/Touch.h"

#include <algorithm>

namespace engine {

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize, Node* container)
{
    auto* table = new TableView();
    if (!table->initWithViewSize(viewSize, container)) {
        table->release();
        return nullptr;
    }
    table->autorelease();
    // Set only after the base setup, whose size change would otherwise ask for cells through
    // layoutChanged while the table is half built. The start offset comes last because it depends
    // on the container size that the reload works out.
    table->_dataSource = dataSource;
    table->reloadData();
    table->moveContainer(table->startOffset());
    return table;
}

TableView::TableView() = default;

TableView::~TableView()
{
    for (TableViewCell* cell : _cellsUsed) {
        cell->release();
    }
    for (TableViewCell* cell : _cellsFreed) {
        cell->release();
    }
}

bool TableView::initWithViewSize(const Size& viewSize, Node* container)
{
    if (!ScrollView::initWithViewSize(viewSize, container)) {
        return false;
    }
    ScrollView::setDirection(Direction::VERTICAL);
    return true;
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    _tableDelegate = delegate;
    ScrollView::setDelegate(delegate);
}

// Only HORIZONTAL runs along x; BOTH and NONE are laid out as a column too.
bool TableView::isVertical() const
{
    return _direction != Direction::HORIZONTAL;
}

Vec2 TableView::startOffset() const
{
    // Where cell 0 shows first: at the top for a table filled from the top down.
    if (isVertical() && _fillOrder == VerticalFillOrder::TOP_DOWN) {
        // A view 200 high over 1000 of cells starts at -800, with the container's top at the
        // view's top.
        return clampedOffset(minContainerOffset());
    }
    return clampedOffset(Vec2::ZERO);
}

void TableView::setVerticalFillOrder(VerticalFillOrder order)
{
    if (order == _fillOrder) {
        return;
    }
    _fillOrder = order;
    reloadData();
    moveContainer(startOffset());
}

void TableView::setDirection(Direction direction)
{
    if (direction == _direction) {
        return;
    }
    ScrollView::setDirection(direction);
    if (_dataSource) {
        reloadData();
        moveContainer(startOffset());
    }
}

// --- cells and where they sit -------------------------------------------------------

ssize_t TableView::cellCount() const
{
    if (!_dataSource) {
        return 0;
    }
    return std::max<ssize_t>(0, _dataSource->numberOfCellsInTableView(const_cast<TableView*>(this)));
}

// Stores one entry more than there are cells: cell i spans entry i to entry i + 1, and the last
// entry is the total. Sizes of 40 and 60 give 0, 40 and 100. Negative sizes count as zero, which
// keeps the list ascending for the binary search in indexFromOffset.
void TableView::updateCellPositions()
{
    const ssize_t count = cellCount();
    _cellsPositions.assign(static_cast<size_t>(count) + 1, 0.0f);
    float position = 0.0f;
    for (ssize_t i = 0; i < count; ++i) {
        _cellsPositions[static_cast<size_t>(i)] = position;
        const Size size = _dataSource->tableCellSizeForIndex(this, i);
        position += std::max(0.0f, isVertical() ? size.height : size.width);
    }
    _cellsPositions[static_cast<size_t>(count)] = position;
}

void TableView::updateContentSize()
{
    const Size before = getContainerSize();
    updateCellPositions();
    const float total = _cellsPositions.back();
    _container->setContentSize(isVertical() ? Size(_contentSize.width, total)
                                            : Size(total, _contentSize.height));
    const Size after = getContainerSize();
    Vec2 offset = getContentOffset();
    // Growing from 500 to 600 turns an offset of -300 into -400, so the top edge stays at 200.
    if (isVertical() && _fillOrder == VerticalFillOrder::TOP_DOWN) {
        // Cell 0 is at the container's top: keep the top where it is on the screen.
        offset.y += before.height - after.height;
    }
    // During a drag the offset may lie past the bounds, and clamping it would tear the container
    // away from the finger.
    if (!_dragging) {
        offset = clampedOffset(offset);
    }
    // Set directly and not through moveContainer, so that no scroll callback runs before the live
    // cells are placed; the callers follow up with didScroll.
    _container->setPosition(offset);
    for (TableViewCell* cell : _cellsUsed) {
        cell->setPosition(offsetFromIndex(cell->getIdx()));
    }
}

// In a table filled from the top, the position is the cell's lower edge, measured up from the
// container's bottom: with sizes 40 and 60, cell 0 sits at 60 and cell 1 at 0. An index outside
// the table gives zero.
Vec2 TableView::offsetFromIndex(ssize_t idx) const
{
    if (idx < 0 || static_cast<size_t>(idx) + 1 >= _cellsPositions.size()) {
        return Vec2::ZERO;
    }
    const float start = _cellsPositions[static_cast<size_t>(idx)];
    if (!isVertical()) {
        return Vec2(start, 0.0f);
    }
    if (_fillOrder == VerticalFillOrder::BOTTOM_UP) {
        return Vec2(0.0f, start);
    }
    const float end = _cellsPositions[static_cast<size_t>(idx) + 1];
    return Vec2(0.0f, _container->getContentSize().height - end);
}

float TableView::along(const Vec2& containerPoint) const
{
    if (!isVertical()) {
        return containerPoint.x;
    }
    if (_fillOrder == VerticalFillOrder::BOTTOM_UP) {
        return containerPoint.y;
    }
    return _container->getContentSize().height - containerPoint.y;
}

ssize_t TableView::indexFromOffset(const Vec2& offset) const
{
    if (_cellsPositions.size() < 2) {
        return -1;
    }
    const float distance = along(offset);
    if (distance < 0.0f || distance >= _cellsPositions.back()) {
        return -1;
    }
    // The last cell starting at or before the point.
    const auto after = std::upper_bound(_cellsPositions.begin(), _cellsPositions.end() - 1, distance);
    // With starts at 0 and 40, a distance of 39 gives index 0 and 40 gives 1. Where cells share a
    // start because one has no size, the last of them is chosen.
    return static_cast<ssize_t>(after - _cellsPositions.begin()) - 1;
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const
{
    for (TableViewCell* cell : _cellsUsed) {
        if (cell->getIdx() == idx) {
            return cell;
        }
    }
    return nullptr;
}

// --- showing and recycling ----------------------------------------------------------

void TableView::updateVisibleCells()
{
    if (_updating || !_dataSource || _cellsPositions.size() < 2) {
        return;
    }
    _updating = true;
    // The stretch of the container the view shows, measured along the direction.
    const Vec2 offset = getContentOffset();
    // A scale of zero is read as one to avoid dividing by zero.
    const float sx = _container->getScaleX() != 0.0f ? _container->getScaleX() : 1.0f;
    const float sy = _container->getScaleY() != 0.0f ? _container->getScaleY() : 1.0f;
    const Vec2 low(-offset.x / sx, -offset.y / sy);
    const Vec2 high((_contentSize.width - offset.x) / sx, (_contentSize.height - offset.y) / sy);
    float from = along(low);
    float to = along(high);
    // A table filled from the top measures against the y axis, so the ends come out reversed: 1000
    // of cells at offset -800 in a view of 200 give 200 and 0.
    if (from > to) {
        std::swap(from, to);
    }
    const ssize_t count = static_cast<ssize_t>(_cellsPositions.size()) - 1;
    // Cells that reach into the view; one that only touches its edge is out.
    ssize_t first = count;
    ssize_t last = -1;
    for (ssize_t i = 0; i < count; ++i) {
        const float start = _cellsPositions[static_cast<size_t>(i)];
        const float end = _cellsPositions[static_cast<size_t>(i) + 1];
        if (end > from && start < to && end > start) {
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
    // recycle erases from _cellsUsed, so the loop runs over a copy. Recycling comes before
    // showing, so that the cells just freed are in the queue when the data source calls
    // dequeueCell.
    const std::vector<TableViewCell*> used = _cellsUsed;
    for (TableViewCell* cell : used) {
        if (cell->getIdx() < first || cell->getIdx() > last) {
            recycle(cell);
        }
    }
    for (ssize_t i = first; i <= last; ++i) {
        if (!cellAtIndex(i)) {
            showCell(i);
        }
    }
    _updating = false;
}

void TableView::showCell(ssize_t idx)
{
    _askingFor = idx;
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    _askingFor = TableViewCell::kInvalidIndex;
    // The index stays empty, and the next updateVisibleCells asks for it again while it is in
    // view.
    if (!cell) {
        log("TableView: the data source gave no cell for index %zd", idx);
        return;
    }
    if (std::find(_cellsUsed.begin(), _cellsUsed.end(), cell) != _cellsUsed.end()) {
        log("TableView: the data source gave the cell of index %zd again for index %zd", cell->getIdx(), idx);
        return;
    }
    // A queued cell handed back without dequeueCell leaves the queue all the same.
    const auto queued = std::find(_cellsFreed.begin(), _cellsFreed.end(), cell);
    if (queued != _cellsFreed.end()) {
        _freedIndices.erase(_freedIndices.begin() + (queued - _cellsFreed.begin()));
        _cellsFreed.erase(queued);
    } else {
        // dequeueCell gave the queue's reference to the autorelease pool, so the table takes a new
        // one here; a cell still queued brings its reference along.
        cell->retain();
    }
    cell->setIdx(idx);
    cell->setPosition(offsetFromIndex(idx));
    if (cell->getParent() != _container) {
        if (cell->getParent()) {
            cell->removeFromParentAndCleanup(false);
        }
        _container->addChild(cell);
    }
    const auto place = std::upper_bound(_cellsUsed.begin(), _cellsUsed.end(), idx,
                                        [](ssize_t i, const TableViewCell* c) { return i < c->getIdx(); });
    _cellsUsed.insert(place, cell);
}

void TableView::recycle(TableViewCell* cell)
{
    if (_tableDelegate) {
        _tableDelegate->tableCellWillRecycle(this, cell);
    }
    if (cell == _touchedCell) {
        unhighlightTouchedCell();
    }
    const auto used = std::find(_cellsUsed.begin(), _cellsUsed.end(), cell);
    // The delegate was called above and may have recycled this cell itself; queueing it twice
    // would count one reference twice.
    if (used == _cellsUsed.end()) {
        return;
    }
    _cellsUsed.erase(used);
    // The retain moves from the live cells to the queue.
    _cellsFreed.push_back(cell);
    // Read before reset, so the queue remembers the index whatever reset does to the cell. Both
    // lists are matched by position and must grow and shrink together.
    _freedIndices.push_back(cell->getIdx());
    cell->reset();
    if (cell->getParent() == _container) {
        _container->removeChild(cell, false);
    }
}

TableViewCell* TableView::dequeueCell()
{
    if (_cellsFreed.empty()) {
        return nullptr;
    }
    // The cell that last showed the index asked for, if it waits here: content that
    // stays with its index (and is still the child of that cell) finds it again.
    size_t pick = 0;
    if (_askingFor != TableViewCell::kInvalidIndex) {
        const auto own = std::find(_freedIndices.begin(), _freedIndices.end(), _askingFor);
        if (own != _freedIndices.end()) {
            pick = static_cast<size_t>(own - _freedIndices.begin());
        }
    }
    TableViewCell* cell = _cellsFreed[pick];
    _cellsFreed.erase(_cellsFreed.begin() + static_cast<std::ptrdiff_t>(pick));
    _freedIndices.erase(_freedIndices.begin() + static_cast<std::ptrdiff_t>(pick));
    // Hands the queue's reference to the autorelease pool, which keeps the cell alive until
    // showCell retains it.
    cell->autorelease();
    return cell;
}

void TableView::reloadData()
{
    if (_updating) {
        log("TableView: reloadData from inside the data source is ignored");
        return;
    }
    const std::vector<TableViewCell*> used = _cellsUsed;
    for (TableViewCell* cell : used) {
        recycle(cell);
    }
    if (!_dataSource) {
        return;
    }
    updateContentSize();
    didScroll();
}

void TableView::updateCellAtIndex(ssize_t idx)
{
    if (_updating || !_dataSource) {
        return;
    }
    if (TableViewCell* cell = cellAtIndex(idx)) {
        // Leaves the index without a cell, so updateVisibleCells asks the data source for it anew.
        // Sizes are not asked for again.
        recycle(cell);
        updateVisibleCells();
    }
}

// The data source must already count the new cell. Live and queued indices from idx up move by
// one, which leaves idx without a cell: after an insert at 2, cells 2 and 3 become 3 and 4, and
// didScroll asks for a new cell 2 if it is in view.
void TableView::insertCellAtIndex(ssize_t idx)
{
    if (_updating || !_dataSource || idx < 0 || idx >= cellCount()) {
        return;
    }
    for (TableViewCell* cell : _cellsUsed) {
        if (cell->getIdx() >= idx) {
            cell->setIdx(cell->getIdx() + 1);
        }
    }
    for (ssize_t& former : _freedIndices) {
        if (former >= idx) {
            ++former;
        }
    }
    updateContentSize();
    didScroll();
}

void TableView::removeCellAtIndex(ssize_t idx)
{
    // The data source counts one cell fewer already, so `idx` may be one past its last.
    if (_updating || !_dataSource || idx < 0 || idx > cellCount()) {
        return;
    }
    if (TableViewCell* cell = cellAtIndex(idx)) {
        // Queued before the indices are shifted, so that the loop over _freedIndices also clears
        // this cell's index; otherwise it would be matched with the next cell, which moves down to
        // idx.
        recycle(cell);
    }
    for (TableViewCell* cell : _cellsUsed) {
        if (cell->getIdx() > idx) {
            cell->setIdx(cell->getIdx() - 1);
        }
    }
    for (ssize_t& former : _freedIndices) {
        if (former == idx) {
            former = TableViewCell::kInvalidIndex; // it shows nothing any more
        } else if (former > idx) {
            --former;
        }
    }
    updateContentSize();
    didScroll();
}

void TableView::layoutChanged()
{
    if (_dataSource && !_updating) {
        updateContentSize();
        didScroll();
    }
}

void TableView::didScroll()
{
    updateVisibleCells();
    ScrollView::didScroll();
}

// --- touch ------------------------------------------------------------------------

TableViewCell* TableView::cellUnder(const Vec2& worldPoint) const
{
    return cellAtIndex(indexFromOffset(_container->convertToNodeSpace(worldPoint)));
}

void TableView::unhighlightTouchedCell()
{
    // Cleared before the callback, so that a delegate calling back in does not unhighlight the
    // same cell twice.
    TableViewCell* cell = _touchedCell;
    _touchedCell = nullptr;
    if (cell && _tableDelegate) {
        _tableDelegate->tableCellUnhighlight(this, cell);
    }
}

bool TableView::onTouchBegan(Touch* touch, Event* event)
{
    if (!ScrollView::onTouchBegan(touch, event)) {
        return false;
    }
    _touchedCell = cellUnder(touch->getLocation());
    if (_touchedCell && _tableDelegate) {
        _tableDelegate->tableCellHighlight(this, _touchedCell);
    }
    return true;
}

void TableView::onTouchMoved(Touch* touch, Event* event)
{
    ScrollView::onTouchMoved(touch, event);
    if (_touchMoved && _touchedCell) {
        unhighlightTouchedCell();
    }
}

void TableView::onTouchEnded(Touch* touch, Event* event)
{
    if (!_dragging || touch->getId() != _touchId) {
        return;
    }
    // Worked out before the base class handles the end, because that leads to releaseTouch, which
    // clears _touchedCell. A tap needs the finger to lift over the cell it began on without having
    // turned into a drag.
    TableViewCell* tapped = _touchedCell && !_touchMoved && cellUnder(touch->getLocation()) == _touchedCell
                                ? _touchedCell
                                : nullptr;
    // The delegate may remove the table or reload it.
    retain();
    if (tapped) {
        tapped->retain();
    }
    ScrollView::onTouchEnded(touch, event);
    if (tapped) {
        if (_tableDelegate) {
            _tableDelegate->tableCellTouched(this, tapped);
        }
        tapped->release();
    }
    release();
}

void TableView::onTouchCancelled(Touch* touch, Event* event)
{
    // A cancelled touch scrolls like an ended one but touches no cell.
    ScrollView::onTouchCancelled(touch, event);
}

// Takes the highlight away however the touch ends: lifted, cancelled, touch disabled or the view
// leaving its scene.
void TableView::releaseTouch(bool glide)
{
    unhighlightTouchedCell();
    ScrollView::releaseTouch(glide);
}

} // namespace engine
