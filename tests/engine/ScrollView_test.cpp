/*
 * Drives a vertical ScrollView with simulated touches and checks where its container ends up:
 * gliding after release, springing back past an end, sliding to a set offset, and ignoring touches
 * that are not its own. The fixture builds a running scene with the view in it, and the tests
 * alternate between driver touches, stepped time and reads of the content offset. The offset runs
 * from -200, with the container's top in view, to 0 at its bottom, so an upward drag raises it.
 */
#include "engine/scene/ScrollView.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using testing_support::TestDriver;

namespace {

// Keeps the offset at each notification, so a test can see the way the container took and not just
// its end.
class Offsets : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView* view) override { seen.push_back(view->getContentOffset()); }
    std::vector<Vec2> seen;
};

// A view of 100 x 100 at (50, 50) onto a container three times as high, scrolling
// vertically, at rest at the container's bottom (offset 0, its largest).
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance()->setDesignResolutionSize(400, 400, ResolutionPolicy::EXACT_FIT);
        scene = Scene::create();
        driver.runScene(scene);
        view = ScrollView::create(Size(100, 100));
        // A fatal failure here ends SetUp, and gtest then skips the test body, so the tests can
        // use the view without checking it.
        ASSERT_NE(view, nullptr);
        view->setContainerSize(Size(100, 300));
        view->setDirection(ScrollView::Direction::VERTICAL);
        view->setPosition(Vec2(50, 50));
        view->setDelegate(&offsets);
        scene->addChild(view);
        // One frame with the view in place before the first touch is sent.
        driver.step();
    }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Offsets offsets;
    Scene* scene = nullptr;
    ScrollView* view = nullptr;
};

TEST_F(ScrollViewTest, ReleasedTheContainerGlidesOnSlowingDownUntilItStops)
{
    // The smallest offset is 100 - 300 = -200, which leaves the whole range free for an upward
    // drag.
    view->setContentOffset(view->minContainerOffset());
    driver.drag(Vec2(100, 60), Vec2(100, 100), 4); // 10 units a frame, upwards
    const float released = view->getContentOffset().y;
    // Forty units with the finger, and at most one frame of gliding by the release.
    EXPECT_GE(released, -200.0f + 40.0f);
    EXPECT_LE(released, -200.0f + 40.0f + 10.0f);
    EXPECT_TRUE(view->isScrolling());
    driver.step();
    const float first = view->getContentOffset().y - released;
    driver.step();
    const float second = view->getContentOffset().y - released - first;
    // The drag moved 10 units a frame; slowed by 5 % the first frame of gliding covers about 9.5.
    EXPECT_GT(first, 8.0f);
    EXPECT_LT(second, first);
    // Long enough for the glide to die out. From about -160 it would run past 0, so the end stops
    // it there exactly.
    driver.advance(3.0);
    EXPECT_FALSE(view->isScrolling());
    // Ten units a frame slowing by 5 % a frame carry it about 200 units, to the end.
    EXPECT_NEAR(view->getContentOffset().y, 0.0f, 1e-3f);
    EXPECT_EQ(view->getContentOffset().x, 0.0f); // only along its direction
}

TEST_F(ScrollViewTest, PastItsEndTheContainerFollowsAtHalfSpeedAndSpringsBackUnlessNotBounceable)
{
    for (const bool bounceable : {true, false}) {
        SCOPED_TRACE(bounceable ? "bounceable" : "not bounceable");
        view->setBounceable(bounceable);
        // Both rounds use the same view, so each starts again from the end, where any upward drag
        // goes out of bounds.
        view->setContentOffset(Vec2::ZERO);
        driver.touchBegan(Vec2(100, 60));
        for (int i = 1; i <= 10; ++i) {
            driver.touchMoved(Vec2(100, 60.0f + 6.0f * static_cast<float>(i)));
        }
        // Sixty units of finger past the end: thirty of container, or none.
        EXPECT_FLOAT_EQ(view->getContentOffset().y, bounceable ? 30.0f : 0.0f);
        driver.touchEnded(Vec2(100, 120));
        // Time for the spring back; the round that is not bounceable has nothing to undo.
        driver.advance(1.0);
        EXPECT_FALSE(view->isScrolling());
        EXPECT_EQ(view->getContentOffset(), Vec2::ZERO);
    }
}

TEST_F(ScrollViewTest, AnAnimatedOffsetSlidesThereAndAPlainOneJumps)
{
    view->setContentOffset(Vec2(0, -150));
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -150));

    offsets.seen.clear();
    view->setContentOffset(Vec2(0, -50), true);
    // The animated call moves nothing by itself; the slide begins with the frames that follow.
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -150));
    // One frame more than the slide lasts, so that it has ended when the offset is read.
    driver.advance(ScrollView::kBounceDuration + 1.0f / 60.0f);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -50));
    ASSERT_GE(offsets.seen.size(), 10u); // the delegate heard it on its way
    // The record was cleared before the slide, so its first entries belong to the way up from -150
    // to -50.
    EXPECT_GT(offsets.seen[1].y, offsets.seen[0].y);

    view->setContentOffsetInDuration(Vec2(0, -100), 1.0f);
    driver.advance(0.5);
    EXPECT_LT(view->getContentOffset().y, -50.0f);
    EXPECT_GT(view->getContentOffset().y, -100.0f);
    // 0.5 + 0.55 s is a little over the full second.
    driver.advance(0.55);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -100));

    // Not bounceable, an offset out of bounds is brought into them.
    view->setBounceable(false);
    view->setContentOffset(Vec2(0, -500));
    // -500 is brought up to the lower bound, -200.
    EXPECT_EQ(view->getContentOffset(), view->minContainerOffset());
}

TEST_F(ScrollViewTest, OnlyATouchBeginningInTheVisibleEnabledViewScrollsIt)
{
    struct Case {
        const char* what;
        Vec2 from;
        bool hidden;
        bool enabled;
        bool scrolls;
    };
    // The view covers 50 to 150 on both axes. So x 30 misses it on the left and y 160 misses it
    // above, though the container, 300 high, reaches up there.
    const Case cases[] = {
        {"inside", {100, 60}, false, true, true},           {"beside the view", {30, 60}, false, true, false},
        {"above the view", {100, 160}, false, true, false}, {"parent hidden", {100, 60}, true, true, false},
        {"touch disabled", {100, 60}, false, false, false},
    };
    Node* parent = Node::create();
    view->retain();
    // The view is retained while it changes parents. It needs a parent of its own here so that one
    // case can hide the parent and leave the view itself visible.
    view->removeFromParentAndCleanup(false);
    parent->addChild(view);
    view->release();
    scene->addChild(parent);
    driver.step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case at the lower bound, with room for the 30 units of drag, whatever the
        // case before it did.
        view->setContentOffset(view->minContainerOffset());
        parent->setVisible(!c.hidden);
        view->setTouchEnabled(c.enabled);
        driver.drag(c.from, c.from + Vec2(0, 30), 3);
        driver.advance(1.0);
        // Asks whether the view moved at all; how far it went depends on the glide.
        EXPECT_EQ(view->getContentOffset() != view->minContainerOffset(), c.scrolls);
    }
}

} // namespace
