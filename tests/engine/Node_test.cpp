/*
 * Exercises the scene graph's nodes: the order of children, transforms with their caches, opacity,
 * the move on and off the running stage, and the reference counts that keep a detached node alive.
 * The fixture gives a test its own TestDriver; tests about running nodes hand it a scene and step
 * it frame by frame, while the others work on loose nodes. Cached transforms are judged against a
 * chain of nodes built on the spot with the same geometry, so that test needs no worked-out
 * numbers. Where a node changes parents, it is retained before the removal and released after the
 * new parent has it.
 */
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace engine;
using testing_support::TestDriver;

namespace {

// The tolerance is absolute and per component. EXPECT rather than ASSERT lets a wrong x still
// report y, and lets the caller's remaining checks run.
void expectNear(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// A node made now with the geometry `original` has, under copies of its ancestors:
// nothing cached anywhere, so its transforms are what the cached ones must equal.
Node* freshCopyOfChain(const Node* original)
{
    // A property that takes part in a node's transform has to be copied here too; one left out
    // would make a correct cached transform differ from the copy's.
    Node* copy = Node::create();
    copy->setPosition(original->getPosition());
    copy->setAnchorPoint(original->getAnchorPoint());
    copy->setContentSize(original->getContentSize());
    copy->setIgnoreAnchorPointForPosition(original->isIgnoreAnchorPointForPosition());
    copy->setScale(original->getScaleX(), original->getScaleY());
    copy->setRotation(original->getRotation());
    copy->setSkewX(original->getSkewX());
    copy->setSkewY(original->getSkewY());
    // Recursion climbs to the root, and on the way back a copied parent hangs under its own parent
    // before it receives the child. Siblings are not copied, as they have no part in this node's
    // transforms.
    if (original->getParent()) {
        freshCopyOfChain(original->getParent())->addChild(copy);
    }
    return copy;
}

class NodeTest : public ::testing::Test {
protected:
    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
};

TEST_F(NodeTest, ChildrenAreOrderedByZThenInsertion)
{
    auto* parent = Node::create();
    std::vector<Node*> made;
    const int zs[] = {3, -1, 3, 0, -1};
    for (int i = 0; i < 5; ++i) {
        auto* child = Node::create();
        child->setTag(i);
        parent->addChild(child, zs[i]);
    }
    std::vector<int> tags;
    for (Node* child : parent->getChildren()) {
        tags.push_back(child->getTag());
    }
    // Tags 1 and 4 share z -1, then comes 3 with z 0, then 0 and 2 with z 3; equal z keeps the
    // order of adding.
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 3, 0, 2}));

    // A change of z on a child already added must reorder the parent's list: tag 1 goes from first
    // to last.
    parent->getChildByTag(1)->setLocalZOrder(10);
    EXPECT_EQ(parent->getChildren().back()->getTag(), 1);

    std::vector<int> drawn;
    parent->setTag(99);
    parent->visitInDrawOrder([&](Node* n) { drawn.push_back(n->getTag()); });
    // The parent (99) is drawn among its children: after z -1 (tag 4) and before z 0 (tag 3).
    EXPECT_EQ(drawn, (std::vector<int>{4, 99, 3, 0, 2, 1}));
}

TEST_F(NodeTest, InsertionOrderIsTheOrderOfAddingNotOfMaking)
{
    auto* parent = Node::create();
    auto* madeFirst = Node::create();
    auto* madeSecond = Node::create();
    parent->addChild(madeSecond, 0);
    parent->addChild(madeFirst, 0);
    EXPECT_EQ(parent->getChildren().back(), madeFirst);

    // Taken out and added again, a node goes on top of its equals.
    madeSecond->retain();
    // The retain above holds the node while it has no parent; the release waits until addChild has
    // given it a new holder.
    madeSecond->removeFromParent();
    parent->addChild(madeSecond, 0);
    madeSecond->release();
    EXPECT_EQ(parent->getChildren().back(), madeSecond);
}

TEST_F(NodeTest, TransformsPlaceTheAnchorAndTurnClockwise)
{
    auto* parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2.0f);
    auto* child = Node::create();
    child->setContentSize(Size(40, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(10, 0);
    child->setRotation(90.0f); // clockwise: +x of the child points down in the parent
    parent->addChild(child);

    // The child's right edge middle (40, 10) is 20 to the right of its anchor: after turning, 20 below it.
    expectNear(child->convertToWorldSpace(Vec2(40, 10)), Vec2(100 + 2 * 10, 100 - 2 * 20));
    // The way back: (120, 60) less the parent's (100, 100), halved, is (10, -20); less the child's
    // position, (0, -20); turned back, (20, 0); plus the anchor point (20, 10), (40, 10).
    expectNear(child->convertToNodeSpace(Vec2(120, 60)), Vec2(40, 10));
    expectNear(child->convertToNodeSpaceAR(Vec2(120, 100)), Vec2(0, 0));

    // The box is in the parent's coordinates, without the parent's scale: 40 x 20 turned a quarter
    // is 20 wide and 40 high around (10, 0).
    const Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 0.0f, 1e-3f);
    EXPECT_NEAR(box.getMaxX(), 20.0f, 1e-3f);
    EXPECT_NEAR(box.getMinY(), -20.0f, 1e-3f);
    EXPECT_NEAR(box.getMaxY(), 20.0f, 1e-3f);

    child->setRotation(0);
    child->setScale(0.5f, 2.0f);
    const Rect scaled = child->getBoundingBox();
    EXPECT_NEAR(scaled.size.width, 20.0f, 1e-3f);
    EXPECT_NEAR(scaled.size.height, 40.0f, 1e-3f);
    EXPECT_NEAR(scaled.getMidX(), 10.0f, 1e-3f);
}

// The rows are applied in order to the same nodes and not undone, so a later change is checked on
// top of the earlier ones.
TEST_F(NodeTest, CachedTransformsFollowEveryChangeOfTheNodeOrAnAncestorAndEveryNewParent)
{
    auto* root = Node::create();
    auto* parent = Node::create();
    auto* leaf = Node::create();
    auto* other = Node::create();
    root->addChild(parent);
    parent->addChild(leaf);
    root->setPosition(50, 20);
    // An anchor shifts a node by a share of its content size, so without sizes the anchor rows
    // would move nothing.
    parent->setContentSize(Size(80, 40));
    leaf->setContentSize(Size(30, 10));
    other->setPosition(-200, 300);
    other->setRotation(30);

    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"root position", [&] { root->setPosition(70, -10); }},
        {"root rotation", [&] { root->setRotation(25); }},
        {"root ignores its anchor", [&] { root->setIgnoreAnchorPointForPosition(true); }},
        {"parent anchor", [&] { parent->setAnchorPoint(Vec2(0.5f, 1.0f)); }},
        {"parent content size", [&] { parent->setContentSize(Size(120, 60)); }},
        {"parent scale", [&] { parent->setScale(1.5f); }},
        {"parent scale y", [&] { parent->setScaleY(0.25f); }},
        {"parent skew x", [&] { parent->setSkewX(15); }},
        {"parent skew y", [&] { parent->setSkewY(-10); }},
        {"leaf position y", [&] { leaf->setPositionY(12); }},
        {"leaf scale x", [&] { leaf->setScaleX(3); }},
        {"leaf anchor", [&] { leaf->setAnchorPoint(Vec2(1, 0)); }},
        {"parent moves under another node",
         [&] {
             parent->retain();
             parent->removeFromParentAndCleanup(false);
             other->addChild(parent);
             parent->release();
         }},
        {"the new grandparent turns", [&] { other->setRotation(-60); }},
        {"leaf leaves every parent",
         [&] {
             // Autorelease instead of release: the loop still reads the leaf after this change.
             // The row has to stay last, since a parentless leaf no longer follows its former
             // ancestors.
             leaf->retain();
             parent->removeChild(leaf, false);
             leaf->autorelease();
         }},
    };
    // Off both axes, so that a wrong rotation, skew or scale on either axis shows.
    const Vec2 point(7, 3);
    for (const auto& c : changes) {
        // Cached first, so the change has something to make stale.
        leaf->convertToWorldSpace(point);
        leaf->convertToNodeSpace(point);
        leaf->getBoundingBox();
        c.apply();
        // Copied after the change, so it carries the new geometry and the new parents.
        const Node* fresh = freshCopyOfChain(leaf);
        SCOPED_TRACE(c.change);
        expectNear(leaf->convertToWorldSpace(point), fresh->convertToWorldSpace(point));
        expectNear(leaf->convertToNodeSpace(point), fresh->convertToNodeSpace(point));
        const Rect box = leaf->getBoundingBox(), freshBox = fresh->getBoundingBox();
        expectNear(box.origin, freshBox.origin);
        expectNear(Vec2(box.size.width, box.size.height), Vec2(freshBox.size.width, freshBox.size.height));
    }
}

TEST_F(NodeTest, LayersArePlacedByTheirLowerLeftCornerWhateverTheAnchor)
{
    auto* layer = LayerColor::create(Color4B(0, 0, 0, 128), 100, 50);
    layer->setPosition(30, 40);
    // With an anchor of (0.5, 0.5) applied, the box would start at (-20, 15) instead.
    EXPECT_EQ(layer->getBoundingBox(), Rect(30, 40, 100, 50));
    EXPECT_EQ(layer->getOpacity(), 128);
}

TEST_F(NodeTest, OpacityCascadesOnlyWhenTheParentAsks)
{
    auto* parent = Node::create();
    auto* child = Node::create();
    auto* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255); // the child does not cascade
    child->setCascadeOpacityEnabled(true);
    child->setOpacity(128);
    // The child shows 128 * 128 / 255, about 64, and the grandchild, itself at 255, takes that
    // over. The child's own opacity stays 128.
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getOpacity(), 128);
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtreeAndLookupsFindChildren)
{
    auto* scene = Scene::create();
    driver.runScene(scene);
    auto* branch = Node::create();
    auto* leaf = Node::create();
    leaf->setName("leaf");
    branch->addChild(leaf, 0, 7);
    EXPECT_FALSE(leaf->isRunning());
    scene->addChild(branch);
    EXPECT_TRUE(leaf->isRunning());
    EXPECT_EQ(branch->getChildByTag(7), leaf);
    EXPECT_EQ(branch->getChildByName("leaf"), leaf);
    EXPECT_EQ(leaf->getScene(), scene);

    branch->retain();
    // Passing false asks for removal without cleanup, as the branch is to come back and run again.
    branch->removeFromParentAndCleanup(false);
    EXPECT_FALSE(leaf->isRunning());
    EXPECT_EQ(leaf->getScene(), nullptr);
    scene->addChild(branch);
    branch->release();
    EXPECT_TRUE(leaf->isRunning());
}

TEST_F(NodeTest, OffTheStageANodeRunsNothingScheduledBeforeOrWhileAwayUntilItComesBack)
{
    auto* scene = Scene::create();
    driver.runScene(scene);
    auto* before = Node::create();
    auto* away = Node::create();
    int beforeTicks = 0;
    int awayTicks = 0;
    // Scheduled before the node is on the stage; it has to start ticking once the scene takes the
    // node in.
    before->schedule([&](float) { ++beforeTicks; }, 0.0f, "tick");
    scene->addChild(before);
    scene->addChild(away);
    driver.step(2);
    ASSERT_GT(beforeTicks, 0);

    for (Node* node : {before, away}) {
        node->retain();
        node->removeFromParentAndCleanup(false);
    }
    away->schedule([&](float) { ++awayTicks; }, 0.0f, "tick");
    // Read after the removal, so that a tick during the steps away shows as a difference.
    const int ticksWhenLeft = beforeTicks;
    driver.step(3);
    EXPECT_EQ(beforeTicks, ticksWhenLeft);
    EXPECT_EQ(awayTicks, 0);

    for (Node* node : {before, away}) {
        scene->addChild(node);
        node->release();
    }
    driver.step(2);
    EXPECT_GT(beforeTicks, ticksWhenLeft);
    EXPECT_GT(awayTicks, 0);
}

TEST_F(NodeTest, AddingANodeThatHasAParentIsRefusedWithALogLine)
{
    auto* a = Node::create();
    auto* b = Node::create();
    auto* child = Node::create();
    a->addChild(child);
    b->addChild(child);
    // The refusal leaves both sides as they were: the child stays with its first parent and the
    // second gains no entry.
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0u);
    EXPECT_TRUE(driver.logContains("already has a parent"));
}

} // namespace
