/*
 * Drives a Menu with simulated touches and checks clicks, which picture is shown, and whether a
 * touch gets through to what lies underneath. The fixture builds a scene with a touch-counting
 * layer at the bottom and a one-item menu above it. A touch the menu claims raises only the click
 * count on release, while one it declines shows up in the layer's count. Each test gets a fresh
 * fixture, so both counters start at zero.
 */
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>

using namespace engine;
using testing_support::TestDriver;

namespace {

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = Scene::create();
        driver.runScene(scene);
        auto* below = Layer::create();
        scene->addChild(below, 0);
        auto* listener = EventListenerTouchOneByOne::create();
        // The comma expression counts the touch and then returns true, which claims it.
        listener->onTouchBegan = [this](Touch*, Event*) { return ++touchesBelow, true; };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                              below);

        normal = Node::create();
        pressed = Node::create();
        // Bare nodes have no size of their own, so this gives the item an area to hit: 50 either
        // side of its centre across and 25 up and down.
        normal->setContentSize(Size(100, 50));
        pressed->setContentSize(Size(100, 50));
        item = MenuItemSprite::create(normal, pressed, [this](Ref*) { ++clicks; });
        item->setPosition(Vec2(200, 100)); // covers (150..250, 75..125)
        menu = Menu::create(item);
        // With the menu at the origin, the item's position is also its position in the scene, so
        // the tests can use the same coordinates for touches.
        menu->setPosition(Vec2::ZERO);
        scene->addChild(menu, 1);
    }

    TestDriver driver{TestDriver::Options{"/nonexistent/", true, 1}};
    Scene* scene = nullptr;
    Menu* menu = nullptr;
    MenuItemSprite* item = nullptr;
    Node* normal = nullptr;
    Node* pressed = nullptr;
    int clicks = 0;
    int touchesBelow = 0;
};

TEST_F(MenuTest, APressShowsTheSelectedPictureAndClicksOnReleaseOverTheItem)
{
    driver.touchBegan(Vec2(160, 80));
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(normal->isVisible());
    EXPECT_EQ(clicks, 0);
    // The release is at a different point from the press but still inside the item, so a click
    // does not need the finger to stay still.
    driver.touchEnded(Vec2(240, 120));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    EXPECT_EQ(touchesBelow, 0); // the claimed touch was swallowed
}

TEST_F(MenuTest, APressReleasedOutsideTheItemDoesNotClick)
{
    driver.touchBegan(Vec2(200, 100));
    driver.touchMoved(Vec2(400, 400));
    EXPECT_TRUE(normal->isVisible()); // the finger left: no longer shown pressed
    driver.touchEnded(Vec2(400, 400));
    EXPECT_EQ(clicks, 0);
}

TEST_F(MenuTest, DisabledHiddenOrOutsidePressesFallThroughToWhatLiesBelow)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Vec2 at;
    };
    const std::vector<Case> cases = {
        {"outside the item", [] {}, Vec2(10, 10)},
        {"item disabled", [this] { item->setEnabled(false); }, Vec2(200, 100)},
        {"item hidden", [this] { item->setVisible(false); }, Vec2(200, 100)},
        {"menu disabled", [this] { menu->setEnabled(false); }, Vec2(200, 100)},
        {"menu hidden", [this] { menu->setVisible(false); }, Vec2(200, 100)},
    };
    // Each case switches off one thing, so all four flags are restored first; otherwise a case
    // could pass because of the one before it.
    for (const Case& c : cases) {
        item->setEnabled(true);
        item->setVisible(true);
        menu->setEnabled(true);
        menu->setVisible(true);
        c.arrange();
        // The count builds up over the cases, so each compares against its own starting value.
        const int below = touchesBelow;
        driver.tap(c.at);
        EXPECT_EQ(clicks, 0) << c.what;
        EXPECT_EQ(touchesBelow, below + 1) << c.what;
    }
}

TEST_F(MenuTest, ACallbackMayRemoveItsOwnMenu)
{
    item->setCallback([this](Ref*) {
        ++clicks;
        // The menu is removed while it is still delivering the touch, so it and its item must last
        // until that call returns. Afterwards only the layer is left in the scene, and a second
        // tap must not click.
        menu->removeFromParentAndCleanup(true);
    });
    driver.tap(Vec2(200, 100));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    driver.tap(Vec2(200, 100));
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenuTest, TheDisabledPictureShowsWhileDisabled)
{
    Node* disabled = Node::create();
    item->setDisabledImage(disabled);
    item->setEnabled(false);
    EXPECT_TRUE(disabled->isVisible());
    EXPECT_FALSE(normal->isVisible());
    // Enabling the item again has to bring back the normal picture as well as hide the disabled
    // one.
    item->setEnabled(true);
    EXPECT_FALSE(disabled->isVisible());
    EXPECT_TRUE(normal->isVisible());
}

} // namespace
