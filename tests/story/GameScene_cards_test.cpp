// Item cards flying into the slot row, the visible slots, and the touch effect.
#include "StoryFixture.h"

#include "app/SettingsKeys.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

using namespace engine;

namespace {

// Follows an item card from its popup to its place in the slot row, then checks which slots show
// and how long the touch star lives. showGetItemPopup() puts a light and a large card on a layer
// at z 100; after a second they give way to a card on cardLayer that shrinks as it flies to its
// slot. Slots have the tags 0 to 9 and cards 10 plus their slot, so cardCount decides both the tag
// and the target. startHabit() has to run before card(), which looks in the frame cache it fills.
class CardsTest : public StoryFixture {
protected:
    void startHabit()
    {
        start(10);
        game->resourceFolder = "habit/game5_5/";
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("habit/game5_5/1/data_card.plist");
        SimpleAudioEngine::getInstance()->playBackgroundMusic("sound/play0.mp3", true);
    }
    static SpriteFrame* card(const char* name)
    {
        return SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    }
    Node* popupLayer() const
    {
        // Null also when several layers share z 100, so a result that is not null proves there is
        // exactly one popup.
        const std::vector<Node*> layers = childrenAtZ(game, 100);
        return layers.size() == 1 ? layers.front() : nullptr;
    }
    std::vector<bool> slotsShown() const
    {
        std::vector<bool> shown;
        for (int i = 0; i < 10; ++i) {
            // Needs a scene started with ten slots; a missing tag would give a null pointer here.
            shown.push_back(game->cardLayer->getChildByTag(i)->isVisible());
        }
        return shown;
    }
};

TEST_F(CardsTest, TwoAwardsFillSlotsZeroAndOneAndAfterTheResetTheNextGoesToSlotZero)
{
    startHabit();
    // The number picks the spoken file, here card_1.mp3 in resourceFolder, and not the slot.
    game->showGetItemPopup(card("01.png"), 1);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 0.5f);
    EXPECT_TRUE(played("habit/game5_5/card_1.mp3"));
    EXPECT_TRUE(played("sound/game_base_3.mp3"));
    Node* popup = popupLayer();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->getChildrenCount(), 2u); // the light, then the card
    Node* light = popup->getChildren()[0];
    auto* big = dynamic_cast<Sprite*>(popup->getChildren()[1]);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->isFrameDisplayed(card("01.png")));
    EXPECT_EQ(big->getPosition(), centre());
    EXPECT_EQ(light->getPosition(), centre());
    EXPECT_FLOAT_EQ(big->getScale(), 0.0f);

    driver.advance(1.0); // started between frames: its second ends a frame later
    EXPECT_NE(popupLayer(), nullptr);
    // Of the 60 frames run, 59 count for the light: 59/60 s at 90 degrees a second is 88.5
    // degrees.
    EXPECT_NEAR(light->getRotation(), 360.0f * 59 / 60 / 4, 0.1f); // a turn every 4 s
    driver.step();
    EXPECT_EQ(popupLayer(), nullptr); // the light and the large card vanish at once
    // The count goes up when the flight starts, not when the card lands.
    EXPECT_EQ(game->cardCount, 1);
    Node* first = game->cardLayer->getChildByTag(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getLocalZOrder(), 1);
    EXPECT_FLOAT_EQ(first->getScale(), 1.0f);
    driver.advance(1.0);
    EXPECT_EQ(first->getPosition(), Vec2(40, 574));
    EXPECT_FLOAT_EQ(first->getScale(), 0.15f);

    game->showGetItemPopup(card("02.png"), 2);
    // 123 frames: a second of popup, a second of flight and a few frames for actions that start
    // between frames.
    driver.advance(2.05);
    Node* second = game->cardLayer->getChildByTag(11);
    ASSERT_NE(second, nullptr);
    // Slots are 75 apart, so slot 1 is at 40 + 75 = 115.
    EXPECT_EQ(second->getPosition(), Vec2(115, 574));
    EXPECT_TRUE(static_cast<Sprite*>(second)->isFrameDisplayed(card("02.png")));
    EXPECT_EQ(game->cardCount, 2);

    game->setInitCardLayer();
    EXPECT_EQ(game->cardCount, 0);
    EXPECT_EQ(game->cardLayer->getChildByTag(10), nullptr);
    EXPECT_EQ(game->cardLayer->getChildByTag(11), nullptr);
    EXPECT_EQ(game->cardLayer->getChildrenCount(), 10u); // the slots stay
    // Card number 3 still lands in slot 0, because the reset set the count back to zero.
    game->showGetItemPopup(card("03.png"), 3);
    driver.advance(2.05);
    ASSERT_NE(game->cardLayer->getChildByTag(10), nullptr);
    EXPECT_EQ(game->cardLayer->getChildByTag(10)->getPosition(), Vec2(40, 574));
    // The music stays where the popup put it.
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 0.5f);
}

TEST_F(CardsTest, WithTheSoundOffThePopupIsSilentAndLeavesTheMusicAlone)
{
    // Stored and flushed before the scene starts, so the scene finds the setting in place.
    driver.settings()->setBoolForKey(SettingsKeys::kIsBackSound, false);
    driver.settings()->flush();
    startHabit();
    game->showGetItemPopup(card("04.png"), 4);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 1.0f);
    EXPECT_FALSE(played("habit/game5_5/card_4.mp3"));
    EXPECT_FALSE(played("sound/game_base_3.mp3"));
    driver.advance(2.05);
    // The setting silences the popup but does not stop the card from reaching its slot.
    EXPECT_NE(game->cardLayer->getChildByTag(10), nullptr);
}

TEST_F(CardsTest, HidingAllSlotsThenShowingThreeLeavesExactlySlotsZeroToTwo)
{
    startHabit();
    // Hides the whole row too, so the check below shows that setVisibleCardLayer() brings the
    // layer itself back.
    game->cardLayer->setVisible(false);
    game->setVisibleCardLayer(false, 10);
    game->setVisibleCardLayer(true, 3);
    EXPECT_TRUE(game->cardLayer->isVisible());
    EXPECT_EQ(slotsShown(),
              (std::vector<bool>{true, true, true, false, false, false, false, false, false, false}));
    // The number counts from slot 0 and the other slots are left alone: hiding one slot now clears
    // slot 0 and keeps 1 and 2.
    game->setVisibleCardLayer(false, 1);
    EXPECT_EQ(slotsShown(),
              (std::vector<bool>{false, true, true, false, false, false, false, false, false, false}));
}

TEST_F(CardsTest, TheTouchEffectLeavesNoNodeBehind)
{
    start();
    // Counted before the touch, so the star is the one extra child until it goes.
    const size_t children = game->getChildrenCount();
    driver.touchBegan(Vec2(200, 150));
    const std::vector<Node*> effects = childrenAtZ(game, 98);
    ASSERT_EQ(effects.size(), 1u);
    auto* star = dynamic_cast<Sprite*>(effects.front());
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getPosition(), Vec2(200, 150));
    EXPECT_FLOAT_EQ(star->getScale(), 1.2f);
    EXPECT_TRUE(
        star->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("effectStar0.png")));
    driver.step(13); // 0.22 s: the fifth frame
    EXPECT_TRUE(
        star->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName("effectStar4.png")));
    // 13 + 16 = 29 frames: the star must still be there, and the 30th, at 0.5 s, removes it.
    driver.step(16);
    EXPECT_EQ(game->getChildrenCount(), children + 1);
    driver.step(); // 0.5 s after the touch
    EXPECT_EQ(game->getChildrenCount(), children);
}

} // namespace
