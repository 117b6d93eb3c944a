#include "engine/scene/TableView.h"

#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace engine;
using testing_support::TestDriver;

namespace {

// Cells of 40 x 40 in a view of 100 x 200 at (50, 50): five cells fill the view
// downwards, two and a half across.
const Size kCellSize(40, 40);
const Size kViewSize(100, 200);
const Vec2 kViewOrigin(50, 50);
constexpr int kItemCount = 50;

// A data source in the jigsaw tray's manner: every item is a node of its own that
// moves into whichever cell shows it; a reused cell is emptied first.
class Items : public TableViewDataSource, public TableViewDelegate {
public:
    Items()
    {
        for (int i = 0; i < kItemCount; ++i) {
            Node* item = Node::create();
            item->setTag(1000 + i);
            item->retain();
            items.push_back(item);
        }
    }
    ~Items() override
    {
        for (Node* item : items) {
            item->release();
        }
    }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    Size tableCellSizeForIndex(TableView*, ssize_t) override { return kCellSize; }
    ssize_t numberOfCellsInTableView(TableView*) override { return static_cast<ssize_t>(items.size()); }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override
    {
        TableViewCell* cell = table->dequeueCell();
        if (cell) {
            cell->removeAllChildren();
        } else {
            cell = TableViewCell::create();
            ++cellsMade;
        }
        cell->setTag(static_cast<int>(idx));
        cell->addChild(items[static_cast<size_t>(idx)]);
        asked.push_back(idx);
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }

    // Drops item `idx` as the jigsaw does: out of the model first, then out of the table.
    void remove(TableView* table, ssize_t idx)
    {
        Node* item = items[static_cast<size_t>(idx)];
        items.erase(items.begin() + idx);
        item->release();
        table->removeCellAtIndex(idx);
    }

    std::vector<Node*> items; // retained
    std::vector<ssize_t> asked;
    std::vector<ssize_t> touched;
    int cellsMade = 0;
    int scrolls = 0;
};

// The item a live cell shows, by its tag, or -1.
int itemShown(const TableViewCell* cell)
{
    return cell && cell->getChildrenCount() == 1 ? cell->getChildren()[0]->getTag() - 1000 : -1;
}

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance()->setDesignResolutionSize(400, 400, ResolutionPolicy::EXACT_FIT);
        scene = Scene::create();
        driver.runScene(scene);
        table = TableView::create(&items, kViewSize);
        ASSERT_NE(table, nullptr);
        table->setDelegate(&items);
        table->setPosition(kViewOrigin);
        scene->addChild(table);
        driver.step();
    }

    // The world rectangle of the live cell showing `idx`.
    Rect cellBox(ssize_t idx) const
    {
        TableViewCell* cell = table->cellAtIndex(idx);
        if (!cell) {
            ADD_FAILURE() << "cell " << idx << " is not alive";
            return Rect();
        }
        return Rect(cell->convertToWorldSpace(Vec2::ZERO), kCellSize);
    }

    // Every live cell is a child of the container, shows its own item and sits in view.
    void expectCellsConsistent() const
    {
        const Rect view(kViewOrigin, kViewSize);
        size_t children = 0;
        for (Node* child : table->getContainer()->getChildren()) {
            auto* cell = dynamic_cast<TableViewCell*>(child);
            ASSERT_NE(cell, nullptr);
            ++children;
            EXPECT_EQ(itemShown(cell), items.items[static_cast<size_t>(cell->getIdx())]->getTag() - 1000)
                << "cell " << cell->getIdx();
            const Rect box(cell->convertToWorldSpace(Vec2::ZERO), kCellSize);
            EXPECT_TRUE(box.getMaxY() > view.getMinY() && box.getMinY() < view.getMaxY())
                << "cell " << cell->getIdx() << " is alive but out of view";
        }
        EXPECT_EQ(children, table->getLiveCellCount());
        EXPECT_FALSE(driver.logContains("already has a parent"));
    }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Items items;
    Scene* scene = nullptr;
    TableView* table = nullptr;
};

TEST_F(TableViewTest, OfFiftyCellsOnlyThoseInViewAreAliveAndTheFirstShowsAtTheTop)
{
    EXPECT_EQ(table->getLiveCellCount(), 5u);
    EXPECT_EQ(table->getContainer()->getContentSize(), Size(100, 40 * kItemCount)); // as wide as the view
    EXPECT_EQ(cellBox(0).origin, Vec2(50, 210));
    EXPECT_EQ(cellBox(4).origin, Vec2(50, 50));
    expectCellsConsistent();

    // Half a cell on: the sixth cell peeks in at the bottom.
    table->setContentOffset(table->getContentOffset() + Vec2(0, 20));
    EXPECT_EQ(table->getLiveCellCount(), 6u);
    EXPECT_NE(table->cellAtIndex(5), nullptr);
    expectCellsConsistent();
}

TEST_F(TableViewTest, ADragScrollsTheCellsAndTheCellsThatLeaveAreReused)
{
    const Vec2 start = table->getContentOffset();
    driver.drag(Vec2(100, 100), Vec2(100, 180), 10);
    // Eighty units up with the finger, and a little more gliding already.
    EXPECT_GE(table->getContentOffset().y - start.y, 80.0f);
    EXPECT_EQ(table->getContentOffset().x, start.x);
    driver.advance(2.0);
    EXPECT_FALSE(table->isScrolling());
    EXPECT_GT(table->getContentOffset().y - start.y, 120.0f); // it glided on after the finger left
    expectCellsConsistent();

    // Fling through the whole list: a handful of cells do all the showing.
    for (int i = 0; i < 8; ++i) {
        driver.drag(Vec2(100, 60), Vec2(100, 240), 6);
    }
    driver.advance(3.0);
    EXPECT_EQ(table->getContentOffset(), table->maxContainerOffset()); // the end of the list, at rest
    EXPECT_NE(table->cellAtIndex(kItemCount - 1), nullptr);
    EXPECT_LE(items.cellsMade, 7);
    EXPECT_GT(items.asked.size(), static_cast<size_t>(kItemCount));
    expectCellsConsistent();
}

TEST_F(TableViewTest, RemovingACellClosesTheGapWhetherOrNotTheDataIsReloaded)
{
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reloaded" : "not reloaded");
        const Rect second = cellBox(2);
        const int third = itemShown(table->cellAtIndex(3));
        const int sixth = itemShown(table->cellAtIndex(4)) + 1;
        items.remove(table, 2);
        if (reload) {
            table->reloadData();
        }
        // The later cells moved up one place; a new one came in at the bottom.
        EXPECT_EQ(cellBox(2), second);
        EXPECT_EQ(itemShown(table->cellAtIndex(2)), third);
        EXPECT_EQ(itemShown(table->cellAtIndex(4)), sixth);
        EXPECT_EQ(table->getLiveCellCount(), 5u);
        EXPECT_EQ(table->getContainer()->getContentSize().height, 40.0f * items.items.size());
        expectCellsConsistent();
    }
}

TEST_F(TableViewTest, RemovingCellsAtTheEndOfTheListKeepsTheViewFilled)
{
    table->setContentOffset(table->maxContainerOffset());
    ASSERT_NE(table->cellAtIndex(kItemCount - 1), nullptr);
    const int before = itemShown(table->cellAtIndex(kItemCount - 2));
    items.remove(table, kItemCount - 1);
    table->reloadData();
    // Nothing comes after the last cell: the earlier cells come down instead.
    EXPECT_EQ(table->getContentOffset(), table->maxContainerOffset());
    EXPECT_EQ(itemShown(table->cellAtIndex(kItemCount - 2)), before);
    EXPECT_EQ(cellBox(kItemCount - 2).origin, kViewOrigin);
    expectCellsConsistent();

    // Down to three cells, fewer than fill the view: they rest at its top.
    while (items.items.size() > 3) {
        items.remove(table, 0);
    }
    table->reloadData();
    EXPECT_EQ(table->getLiveCellCount(), 3u);
    EXPECT_EQ(cellBox(0).origin, Vec2(50, 210));
    expectCellsConsistent();
}

TEST_F(TableViewTest, FillOrdersAndDirectionsPlaceCellZeroAtTheirStart)
{
    struct Case {
        const char* what;
        ScrollView::Direction direction;
        TableView::VerticalFillOrder order;
        Vec2 firstCell;  // world lower-left corner of cell 0
        Vec2 secondCell; // and of cell 1
    };
    const Case cases[] = {
        {"top down",
         ScrollView::Direction::VERTICAL,
         TableView::VerticalFillOrder::TOP_DOWN,
         {50, 210},
         {50, 170}},
        {"bottom up",
         ScrollView::Direction::VERTICAL,
         TableView::VerticalFillOrder::BOTTOM_UP,
         {50, 50},
         {50, 90}},
        {"horizontal",
         ScrollView::Direction::HORIZONTAL,
         TableView::VerticalFillOrder::TOP_DOWN,
         {50, 50},
         {90, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table->setVerticalFillOrder(c.order);
        table->setDirection(c.direction);
        EXPECT_EQ(cellBox(0).origin, c.firstCell);
        EXPECT_EQ(cellBox(1).origin, c.secondCell);
        const int next = itemShown(table->cellAtIndex(1));
        items.remove(table, 0);
        EXPECT_EQ(cellBox(0).origin, c.firstCell);
        EXPECT_EQ(itemShown(table->cellAtIndex(0)), next);
    }
}

TEST_F(TableViewTest, ATapTouchesItsCellButADragDoesNot)
{
    driver.tap(Vec2(100, 225)); // cell 0
    driver.tap(Vec2(100, 100)); // cell 3
    EXPECT_EQ(items.touched, (std::vector<ssize_t>{0, 3}));
    driver.drag(Vec2(100, 100), Vec2(100, 150), 5);
    driver.tap(Vec2(20, 100)); // outside the view
    EXPECT_EQ(items.touched.size(), 2u);
}

// The layer holding the table has a listener of its own, as the jigsaw's has: it
// claims every touch and keeps the ones that begin on a cell's item for itself.
TEST_F(TableViewTest, ALayerThatKeepsATouchForItselfStopsTheTableScrollingByIt)
{
    table->retain();
    table->removeFromParentAndCleanup(false);
    Layer* layer = Layer::create();
    scene->addChild(layer);
    layer->addChild(table);
    table->release();
    bool keepTouches = false;
    int layerMoves = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [&](Touch*, Event*) {
        if (keepTouches) {
            table->setTouchEnabled(false);
        }
        return true;
    };
    listener->onTouchMoved = [&](Touch*, Event*) {
        ++layerMoves;
        // Handing scrolling back mid-touch does not give the table this touch again.
        table->setTouchEnabled(true);
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
    driver.step();

    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept by the layer" : "left to the table");
        keepTouches = keep;
        layerMoves = 0;
        const Vec2 start = table->getContentOffset();
        driver.drag(Vec2(100, 100), Vec2(100, 180), 10);
        driver.advance(1.0);
        EXPECT_EQ(layerMoves, 10); // the layer hears the whole touch either way
        if (keep) {
            EXPECT_EQ(table->getContentOffset(), start);
        } else {
            EXPECT_GT(table->getContentOffset().y, start.y + 80.0f);
        }
    }
}

TEST_F(TableViewTest, ALayerAboveThatClaimsTheTouchLeavesTheTableStill)
{
    Layer* above = Layer::create();
    scene->addChild(above, 1);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, above);
    driver.step();
    const Vec2 start = table->getContentOffset();
    driver.drag(Vec2(100, 100), Vec2(100, 180), 10);
    driver.advance(1.0);
    EXPECT_EQ(table->getContentOffset(), start);
    EXPECT_TRUE(items.touched.empty());
}

} // namespace
