// Scroll and table views read back from offscreen frames: what scrolls shows only
// inside the view, and views inside views show only where both do.
#include "RenderFixture.h"

#include "engine/scene/Layer.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/TableView.h"

using namespace engine;
using namespace render_testing;

namespace {

// Fifty cells of 100 x 30, red and green by turns, each with a colour wider than the view.
class Stripes : public TableViewDataSource {
public:
    Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(100, 30); }
    ssize_t numberOfCellsInTableView(TableView*) override { return 50; }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override
    {
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
        }
        cell->removeAllChildren();
        cell->addChild(LayerColor::create(idx % 2 == 0 ? kRed : kGreen, 160, 30));
        return cell;
    }
};

} // namespace

TEST_F(RenderTest, ATableViewShowsItsCellsOnlyInsideItsView)
{
    Stripes stripes;
    Scene* scene = newScene();
    TableView* table = TableView::create(&stripes, Size(100, 100));
    table->setPosition(50, 25); // the view: (50, 25)..(150, 125)
    scene->addChild(table);
    // Ten units on from the top: cell 0 at (50, 105)..(150, 135) sticks out at the top,
    // cell 3 at (50, 15)..(150, 45) at the bottom.
    table->setContentOffset(table->getContentOffset() + Vec2(0, 10));
    ASSERT_EQ(table->getLiveCellCount(), 4u);

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(100, 110), kRed));
    EXPECT_TRUE(colourNear(picture.at(100, 80), kGreen));
    EXPECT_TRUE(colourNear(picture.at(100, 30), kGreen));  // cell 3, inside the view
    EXPECT_TRUE(colourNear(picture.at(100, 20), kBlack));  // cell 3, below the view
    EXPECT_TRUE(colourNear(picture.at(160, 110), kBlack)); // the cells' colour is wider than the view
    EXPECT_TRUE(colourNear(picture.at(100, 130), kBlack)); // cell 0, above the view
}

TEST_F(RenderTest, ScrollViewsInsideScrollViewsShowOnlyWhereBothViewsAre)
{
    Scene* scene = newScene();
    ScrollView* outer = ScrollView::create(Size(100, 100));
    outer->setPosition(20, 20); // (20, 20)..(120, 120)
    ScrollView* inner = ScrollView::create(Size(100, 100));
    inner->setPosition(40, 40); // (60, 60)..(160, 160) on the screen
    inner->getContainer()->addChild(LayerColor::create(kRed, 300, 300));
    outer->getContainer()->addChild(inner);
    scene->addChild(outer);
    scene->addChild(LayerColor::create(kBlue, 20, 20)); // after both: clipped by neither

    const Picture picture = draw();
    EXPECT_TRUE(colourNear(picture.at(90, 90), kRed));
    EXPECT_TRUE(colourNear(picture.at(130, 90), kBlack));
    EXPECT_TRUE(colourNear(picture.at(90, 130), kBlack));
    EXPECT_TRUE(colourNear(picture.at(40, 40), kBlack));
    EXPECT_TRUE(colourNear(picture.at(10, 10), kBlue));
}
