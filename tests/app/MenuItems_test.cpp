/*
 * Runs one set of tests over two menu item classes, each made both by constructor and by create,
 * and then tests each class with a missing picture. The fixture puts the item alone in a menu of a
 * running scene, sends touches through the driver, and records the sender of each callback. The
 * item's normal and selected images show which state it is in.
 */
#include "app/MyMenuItem.h"
#include "app/ScaleMenuItem.h"
#include "support/game/GameDriver.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace engine;
using testing_support::GameDriver;

namespace {

// A 64 x 64 frame of a sheet, and a 260 x 110 image file.
const char* const kSheet = "img_game.plist";
const char* const kFrame = "option.png";
const char* const kImage = "start.png";

using Factory = std::function<MenuItemImage*(const MenuItem::Callback&)>;

// The factory returns the common base class, so the tests need not know which class or way of
// creation they are given.
struct ItemCase {
    const char* name;
    Factory make;
    Size size;
};

const ItemCase kItemCases[] = {
    {"MyMenuItemByConstructor", [](const MenuItem::Callback& cb) { return new MyMenuItem(kFrame, cb); },
     Size(64, 64)},
    {"MyMenuItemByCreate", [](const MenuItem::Callback& cb) { return MyMenuItem::create(kFrame, cb); },
     Size(64, 64)},
    {"ScaleMenuItemByConstructor", [](const MenuItem::Callback& cb) { return new ScaleMenuItem(kImage, cb); },
     Size(260, 110)},
    {"ScaleMenuItemByCreate", [](const MenuItem::Callback& cb) { return ScaleMenuItem::create(kImage, cb); },
     Size(260, 110)},
};

class PressableItemTest : public ::testing::TestWithParam<ItemCase> {
protected:
    void SetUp() override
    {
        // Loaded before the item is made, because MyMenuItem names a frame of this sheet and not a
        // file.
        ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet));
        item = GetParam().make([this](Ref* sender) { pressedBy.push_back(sender); });
        ASSERT_NE(item, nullptr);
        item->setPosition(kPlace);
        Menu* menu = Menu::create(item);
        // With the menu at the origin, the item's position is also the point to touch in the
        // scene.
        menu->setPosition(Vec2::ZERO);
        Scene* scene = Scene::create();
        scene->addChild(menu);
        driver.runScene(scene);
    }

    const Vec2 kPlace{300, 200};
    GameDriver driver;
    MenuItemImage* item = nullptr;
    std::vector<Ref*> pressedBy;
};

TEST_P(PressableItemTest, ShowsBothPicturesOfOneSourceAndIsOwnedByItsMenuAlone)
{
    EXPECT_EQ(item->getContentSize(), GetParam().size);
    ASSERT_NE(item->getNormalImage(), nullptr);
    ASSERT_NE(item->getSelectedImage(), nullptr);
    EXPECT_NE(item->getNormalImage(), item->getSelectedImage());
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    EXPECT_FALSE(item->getSelectedImage()->isVisible());
    // The creation reference went to the pool: only the menu keeps the item now.
    EXPECT_EQ(item->getReferenceCount(), 1u);
}

TEST_P(PressableItemTest, HoldingShowsThePictureTenPercentLargerAboutItsCentre)
{
    driver.touchBegan(kPlace);
    ASSERT_TRUE(item->isSelected());
    Node* pressed = item->getSelectedImage();
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());

    const Size size = GetParam().size;
    const Rect box = pressed->getBoundingBox();
    // A 64-point side becomes 70.4 and a 260-point one 286. The box is in the item's own
    // coordinates, so its middle stays at half the item's size only if the picture grows about its
    // centre.
    EXPECT_NEAR(box.size.width, size.width * 1.1f, 1e-3);
    EXPECT_NEAR(box.size.height, size.height * 1.1f, 1e-3);
    EXPECT_NEAR(box.getMidX(), size.width / 2, 1e-3);
    EXPECT_NEAR(box.getMidY(), size.height / 2, 1e-3);
    // Holding alone must not call back; the call comes with the release.
    EXPECT_TRUE(pressedBy.empty());

    driver.touchEnded(kPlace);
    ASSERT_EQ(pressedBy.size(), 1u);
    EXPECT_EQ(pressedBy[0], item);
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    EXPECT_FALSE(item->getSelectedImage()->isVisible());
}

TEST_P(PressableItemTest, ReleasingOutsideCallsNothing)
{
    // A full width from the centre is twice the distance to the edge, so the point is also outside
    // the enlarged picture: for the 64-point item the touch is at x = 364 and the larger edge at
    // about 335.
    const Vec2 outside = kPlace + Vec2(GetParam().size.width, 0);
    driver.touchBegan(kPlace);
    driver.touchMoved(outside);
    // Moving off the item takes away the pressed look before the finger is lifted.
    EXPECT_FALSE(item->getSelectedImage()->isVisible());
    driver.touchEnded(outside);
    EXPECT_TRUE(pressedBy.empty());

    driver.tap(outside);
    EXPECT_TRUE(pressedBy.empty());
}

INSTANTIATE_TEST_SUITE_P(Items, PressableItemTest, ::testing::ValuesIn(kItemCases),
                         [](const ::testing::TestParamInfo<ItemCase>& paramInfo) {
                             return paramInfo.param.name;
                         });

TEST(ScaleMenuItemTest, AMissingImageIsLoggedAndLeavesNoPicturesAndNoCallback)
{
    GameDriver driver;
    // The missing image is intended here, so the driver's strict mode is switched off.
    driver.setStrict(false);
    bool called = false;
    ScaleMenuItem* item = ScaleMenuItem::create("image/none/missing.png", [&](Ref*) { called = true; });
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(driver.logContains("____ ScaleMenuItem, IMAGE IS NOT CONSIST :: image/none/missing.png"));
    EXPECT_EQ(item->getNormalImage(), nullptr);
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    // Called directly, without a touch, to show that the item holds no working callback, not
    // merely that it cannot be hit.
    item->activate();
    EXPECT_FALSE(called);
}

TEST(MyMenuItemTest, AMissingFrameIsReportedAndLeavesNoPicturesAndNoCallback)
{
    GameDriver driver;
    driver.setStrict(false);
    bool called = false;
    MyMenuItem* item = MyMenuItem::create("no_such_frame.png", [&](Ref*) { called = true; });
    ASSERT_NE(item, nullptr);
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(driver.missingAssets().size(), 1u);
    EXPECT_NE(driver.missingAssets()[0].find("no_such_frame.png"), std::string::npos);
    EXPECT_EQ(item->getNormalImage(), nullptr);
    item->activate();
    EXPECT_FALSE(called);
}

} // namespace
