/*
 * Checks which touch and key listeners the dispatcher calls, and in what order, as nodes are
 * stacked, moved, removed or swapped with their scene. The fixture runs one scene; listen() puts a
 * named layer with a listener into it, and each callback appends a line to the shared `events`. A
 * test then sends input through the TestDriver and compares the whole list, so a call too many
 * fails as surely as a missing one.
 */
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::TestDriver;

namespace {

class EventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = Scene::create();
        driver.runScene(scene);
    }

    // A listener on a new layer at z; it claims every touch when `claims` and records what reached it.
    EventListenerTouchOneByOne* listen(const std::string& name, int z, bool claims, bool swallows)
    {
        // The layer is kept under its name so that tests can move or remove it later; names must
        // therefore differ within a test.
        auto* layer = Layer::create();
        scene->addChild(layer, z);
        layers[name] = layer;
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallows);
        // Capturing by value copies `name` and `claims`, which end with this call, while `events`
        // is reached through the fixture itself.
        listener->onTouchBegan = [=](Touch* t, Event*) {
            events.push_back(name + " began " + std::to_string(t->getId()));
            return claims;
        };
        listener->onTouchMoved = [=](Touch*, Event*) { events.push_back(name + " moved"); };
        listener->onTouchEnded = [=](Touch*, Event*) { events.push_back(name + " ended"); };
        // The priority comes from the layer's place in the scene graph, not from the order in
        // which listeners are added.
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                              layer);
        return listener;
    }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Scene* scene = nullptr;
    std::map<std::string, Layer*> layers;
    std::vector<std::string> events;
};

// The layers are added out of z order on purpose of the check: only z 5 can put "top" first, and
// its swallowing claim leaves the other two without even a began.
TEST_F(EventDispatcherTest, TheNodeDrawnOnTopIsAskedFirstAndASwallowingClaimHidesTheTouch)
{
    listen("bottom", 0, true, false);
    listen("top", 5, true, true);
    listen("middle", 2, false, false);
    driver.drag(Vec2(10, 10), Vec2(20, 20), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"top began 0", "top moved", "top ended"}));
}

// "middle" is asked but answers false, so it gets neither the move nor the end. The last argument
// of drag is the touch id seen in the events.
TEST_F(EventDispatcherTest, ANonSwallowingClaimLetsTheTouchGoOnAndOnlyClaimersGetTheRest)
{
    listen("bottom", 0, true, false);
    listen("top", 5, true, false);
    listen("middle", 2, false, false);
    driver.drag(Vec2(10, 10), Vec2(20, 20), 1, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"top began 3", "middle began 3", "bottom began 3",
                                                "top moved", "bottom moved", "top ended", "bottom ended"}));
}

TEST_F(EventDispatcherTest, ListenersOfNodesOutsideTheRunningSceneOrRemovedAreNotAsked)
{
    listen("kept", 0, true, false);
    listen("removed", 1, true, false);
    listen("detached", 2, true, false);
    layers["removed"]->removeFromParentAndCleanup(true);
    // The extra reference keeps the layer and its listener alive outside the scene, so this case
    // differs from the removed layer, which is cleaned up.
    layers["detached"]->retain();
    layers["detached"]->removeFromParentAndCleanup(false);
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(events, (std::vector<std::string>{"kept began 0", "kept ended"}));
    layers["detached"]->release();
}

TEST_F(EventDispatcherTest, AListenerRemovedDuringDispatchIsNotCalledAgain)
{
    auto* first = listen("first", 2, true, false);
    listen("second", 1, true, false);
    // Replaces the callback set by listen(). "second" lies lower and would be asked next, as
    // nothing swallows the touch; only its removal in mid-dispatch keeps it silent.
    first->onTouchBegan = [&](Touch*, Event*) {
        events.push_back("first began");
        layers["second"]->removeFromParentAndCleanup(true);
        return true;
    };
    driver.tap(Vec2(1, 1));
    EXPECT_EQ(events, (std::vector<std::string>{"first began", "first ended"}));
}

TEST_F(EventDispatcherTest, TheOrderAskedFollowsEveryChangeOfTheSceneGraphAndTheListeners)
{
    listen("a", 1, false, false);
    listen("b", 2, false, false);
    // Sends one touch and returns a copy of who was asked. The listeners here all refuse it, so no
    // ended lines mix into the order.
    auto askedOrder = [&] {
        events.clear();
        driver.touchBegan(Vec2(1, 1));
        driver.touchEnded(Vec2(1, 1));
        return events;
    };
    using Order = std::vector<std::string>;
    EXPECT_EQ(askedOrder(), (Order{"b began 0", "a began 0"}));

    layers["a"]->setLocalZOrder(3);
    EXPECT_EQ(askedOrder(), (Order{"a began 0", "b began 0"}));

    // A listener added on a node below the others, then that node lifted above them.
    auto* inner = Layer::create();
    // A child at the default z is drawn after its parent and so asked before it, yet "a" at z 3
    // still comes ahead of the whole branch of b.
    layers["b"]->addChild(inner);
    auto* innerListener = EventListenerTouchOneByOne::create();
    innerListener->onTouchBegan = [&](Touch*, Event*) {
        events.push_back("inner began");
        return false;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(innerListener,
                                                                                          inner);
    EXPECT_EQ(askedOrder(), (Order{"a began 0", "inner began", "b began 0"}));
    // Without this reference the layer could be freed between leaving b and joining a.
    inner->retain();
    inner->removeFromParentAndCleanup(false);
    layers["a"]->addChild(inner, -1); // drawn before a: asked after it
    inner->release();
    // The same list as before, for another reason: inner is now below a but, as part of a's
    // branch, still above b.
    EXPECT_EQ(askedOrder(), (Order{"a began 0", "inner began", "b began 0"}));
    layers["a"]->reorderChild(inner, 1);
    EXPECT_EQ(askedOrder(), (Order{"inner began", "a began 0", "b began 0"}));

    Director::getInstance()->getEventDispatcher()->removeEventListener(innerListener);
    EXPECT_EQ(askedOrder(), (Order{"a began 0", "b began 0"}));

    // Another scene with its own listener: only it is asked.
    auto* next = Scene::create();
    auto* nextListener = EventListenerTouchOneByOne::create();
    nextListener->onTouchBegan = [&](Touch*, Event*) {
        events.push_back("next began");
        return false;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(nextListener, next);
    // The old scene's listeners still exist; they fall silent because their nodes are no longer in
    // the running scene.
    driver.runScene(next);
    EXPECT_EQ(askedOrder(), (Order{"next began"}));
}

TEST_F(EventDispatcherTest, BackKeyReachesKeyboardListenersOnRelease)
{
    std::vector<EventKeyboard::KeyCode> released;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [&](EventKeyboard::KeyCode key, Event*) { released.push_back(key); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    driver.backKey();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], EventKeyboard::KeyCode::KEY_BACK);
    // Both names stand for one value, so a listener that checks for either gets the back key.
    EXPECT_EQ(EventKeyboard::KeyCode::KEY_ESCAPE, EventKeyboard::KeyCode::KEY_BACK);
}

} // namespace
