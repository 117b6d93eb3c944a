// The eating stage: the foods drawn, the spoon, bites at the mouth, cards with the
// food's card number, and the end five seconds after the sixth food.
#include "StagePlayFixture.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

#include <cstdlib>
#include <set>

using namespace engine;

namespace {

// Starts the habit game at the eating stage and lets one frame pass so that play has begun. If the
// stage is not found, the fatal assertion in SetUp keeps the test body from running with a null
// stage.
class EatTest : public StagePlayFixture {
protected:
    void SetUp() override
    {
        startAt(kEatIndex);
        stage = stageAt<EatLayer>(kEatIndex);
        ASSERT_NE(stage, nullptr);
        driver.step(); // the first frame after the start: playing
    }
    // Compares with the frame held in the shared cache under that name, so the sprite sheet that
    // contains it must already be loaded.
    static bool shows(Sprite* sprite, const std::string& frame)
    {
        return sprite->isFrameDisplayed(SpriteFrameCache::getInstance()->getSpriteFrameByName(frame));
    }
    // Meant to be compared before and after a touch, as effects of earlier touches may still be
    // among the scene's children.
    int touchEffects() const { return static_cast<int>(childrenAtZ(habit, GameScene::kTouchEffectZ)); }
    static size_t childrenAtZ(Node* parent, int z)
    {
        size_t n = 0;
        for (Node* child : parent->getChildren()) {
            n += child->getLocalZOrder() == z ? 1 : 0;
        }
        return n;
    }

    EatLayer* stage = nullptr;
};

// Needs no fixture: foodOf() and bittenFrameName() are static and work from category and number
// alone.
TEST(EatLayerFoodTable, NamesEveryFoodByCategoryWithItsPlateSpoonCardAndCardNumber)
{
    struct Case {
        int category, number;
        const char *plate, *food, *spoon, *card;
        int cardNumber;
        const char* secondBite;
    };
    // Numbers count from 0 while the picture names count from 1, so number 2 of category 2 is
    // 02-3. The card number adds the foods of the earlier categories: 3 + 2 = 5 here, and 3 + 4 +
    // 20 + 4 = 31 for the last row. Plates follow no such rule and are spelled out.
    const Case cases[] = {
        {1, 0, "01-4.png", "01-1.png", "spoon01-1.png", "01-1c.png", 0, "01-1_2.png"},
        {2, 2, "02-5.png", "02-3.png", "spoon02-3.png", "02-3c.png", 5, "02-3_2.png"},
        {2, 3, "02-7.png", "02-4.png", "spoon02-4.png", "02-4c.png", 6, "02-4_2.png"},
        {3, 0, "03-21.png", "03-1.png", "spoon03-1.png", "03-1c.png", 7, "03-1_2.png"},
        {3, 7, "03-25.png", "03-8.png", "spoon03-8.png", "03-8c.png", 14, "03-8_2.png"},
        {3, 19, "03-24.png", "03-20.png", "spoon03-20.png", "03-20c.png", 26, "03-20_2.png"},
        {4, 4, "04-10.png", "04-5.png", "spoon04-5.png", "04-5c.png", 31, "04-5_2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.number));
        const EatLayer::Food food = EatLayer::foodOf(c.category, c.number);
        EXPECT_EQ(food.plate, c.plate);
        EXPECT_EQ(food.food, c.food);
        EXPECT_EQ(food.spoon, c.spoon);
        EXPECT_EQ(food.card, c.card);
        EXPECT_EQ(food.cardNumber, c.cardNumber);
        EXPECT_EQ(EatLayer::bittenFrameName(c.category, c.number, 2), c.secondBite);
    }
    // The card numbers run 0 to 31 over the 32 foods, each once.
    std::set<int> numbers;
    // Foods per category, 32 in all. A change in the food table has to be matched here.
    const int foods[] = {3, 4, 20, 5};
    for (int category = 1; category <= 4; ++category) {
        for (int n = 0; n < foods[category - 1]; ++n) {
            numbers.insert(EatLayer::foodOf(category, n).cardNumber);
        }
    }
    // A set drops repeats, so 32 entries from 32 insertions means no number occurs twice, and with
    // the lowest at 0 and the highest at 31 there can be no gap.
    EXPECT_EQ(numbers.size(), 32u);
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), 31);
    // Category 3 ends at number 19, so 20 is the first number past the end and yields empty names.
    EXPECT_TRUE(EatLayer::foodOf(3, 20).food.empty());
}

TEST_F(EatTest, TheThreeCategory3FoodsAlwaysDifferOverManySeeds)
{
    for (unsigned int seed = 1; seed <= 2000; ++seed) {
        // The seed is set anew for each round and named in the failure message, so a failing draw
        // can be looked at on its own.
        srand(seed);
        stage->initImageData();
        // Slots 2, 3 and 4 all draw from the 20 foods of category 3 and could therefore clash.
        // Slots 0, 1 and 5 each have a category to themselves, with 3, 4 and 5 foods.
        const int a = stage->foodNumber[2], b = stage->foodNumber[3], c = stage->foodNumber[4];
        ASSERT_TRUE(a != b && b != c && a != c) << "seed " << seed << ": " << a << " " << b << " " << c;
        ASSERT_TRUE(a >= 0 && a < 20 && b >= 0 && b < 20 && c >= 0 && c < 20);
        ASSERT_LT(stage->foodNumber[0], 3);
        ASSERT_LT(stage->foodNumber[1], 4);
        ASSERT_LT(stage->foodNumber[5], 5);
        for (int slot = 0; slot < EatLayer::kSlots; ++slot) {
            const EatLayer::Food food =
                EatLayer::foodOf(EatLayer::categoryOfSlot(slot), stage->foodNumber[slot]);
            // The stored frame names must belong to the number drawn for the same slot, or the
            // table would show one food and award the card of another.
            ASSERT_EQ(stage->foodFrameName[slot], food.food);
            ASSERT_EQ(stage->plateFrameName[slot], food.plate);
            ASSERT_EQ(stage->spoonFrameName[slot], food.spoon);
        }
    }
    // The spoon sprites are made afresh each time, six of them, hidden.
    EXPECT_EQ(stage->spoonLayer->getChildrenCount(), 6u);
    EXPECT_FALSE(stage->spoonLayer->isVisible());
}

TEST_F(EatTest, TheTableShowsTheDrawnFoodsOnTheirPlates)
{
    for (int slot = 0; slot < EatLayer::kSlots; ++slot) {
        EXPECT_TRUE(shows(stage->foods[slot], stage->foodFrameName[slot]));
        EXPECT_TRUE(shows(stage->plates[slot], stage->plateFrameName[slot]));
        EXPECT_TRUE(shows(stage->spoons[slot], stage->spoonFrameName[slot]));
        // Anchored at the middle of its bottom edge, so a food placed at its plate's position
        // stands on that point instead of being centred over it.
        EXPECT_EQ(stage->foods[slot]->getAnchorPoint(), Vec2(0.5f, 0.0f));
        EXPECT_EQ(stage->foods[slot]->getPosition(), stage->plates[slot]->getPosition());
    }
    // The vertical positions are written as distances from the top of a 614-unit-high area and
    // turned into upward coordinates: 614 - 570.5 = 43.5.
    EXPECT_EQ(stage->foods[5]->getPosition(), Vec2(648, 614 - 570.5f));
    EXPECT_EQ(stage->skeleton->getPosition(), Vec2(514.5f, 614 - 256.5f));
    EXPECT_EQ(stage->table->getPosition(), Vec2(512, 614 - 495));
    EXPECT_EQ(currentAnimation(stage->skeleton), "1");
}

TEST_F(EatTest, ASpoonReleasedAwayFromTheMouthCostsNoBite)
{
    driver.touchBegan(onFood(stage, 1));
    // Holds the slot of the food being carried, and -1 when the spoon is empty.
    EXPECT_EQ(stage->foodOnSpoon, 1);
    EXPECT_TRUE(stage->spoonLayer->isVisible());
    EXPECT_TRUE(stage->spoons[1]->isVisible());
    EXPECT_EQ(stage->spoonLayer->getPosition(), onFood(stage, 1));
    EXPECT_EQ(plays("snd_spoon.mp3", "3/"), 1);
    // The mouth is within 80 on both axes; 81 off on one axis is not.
    driver.touchMoved(stage->skeletonPosition + Vec2(81, 0));
    driver.touchMoved(stage->skeletonPosition + Vec2(0, -81));
    driver.touchEnded(stage->skeletonPosition + Vec2(0, -81));
    EXPECT_EQ(stage->biteCount[1], 0);
    EXPECT_EQ(stage->foodOnSpoon, -1);
    EXPECT_FALSE(stage->spoonLayer->isVisible());
    EXPECT_FALSE(stage->spoons[1]->isVisible());
    EXPECT_EQ(stage->spoonLayer->getPosition(), Vec2::ZERO);
    // The food still has its whole picture: taking it on the spoon does not change it, only a bite
    // does.
    EXPECT_TRUE(shows(stage->foods[1], stage->foodFrameName[1]));

    // Asked to empty an empty spoon, the stage does nothing.
    stage->removeFoodFromSpoon();
    EXPECT_EQ(stage->foodOnSpoon, -1);
}

TEST_F(EatTest, ASpoonAtTheMouthIsOneBiteAndEmptiesTheSpoon)
{
    driver.advance(2.0); // the hungry sound has started
    ASSERT_TRUE(sounding("snd_hungry.mp3", "3/"));
    driver.touchBegan(onFood(stage, 0));
    // Exactly on the limit of both axes. The point is about 113 from the mouth in a straight line,
    // so the reach is a square and not a circle. The bite happens in this move, before the finger
    // is lifted.
    driver.touchMoved(stage->skeletonPosition + Vec2(80, -80));
    EXPECT_EQ(stage->biteCount[0], 1);
    EXPECT_EQ(stage->foodOnSpoon, -1);
    EXPECT_FALSE(stage->spoonLayer->isVisible());
    EXPECT_FALSE(sounding("snd_hungry.mp3", "3/"));
    EXPECT_EQ(plays("snd_eat.mp3", "3/"), 1);
    EXPECT_TRUE(shows(stage->foods[0], EatLayer::bittenFrameName(1, stage->foodNumber[0], 1)));
    EXPECT_EQ(currentAnimation(stage->skeleton), "2");
    // The rest of the drag feeds nothing more.
    driver.touchMoved(stage->skeletonPosition);
    driver.touchEnded(stage->skeletonPosition);
    EXPECT_EQ(stage->biteCount[0], 1);
    // "2" mixes back into the idle loop queued after it.
    ASSERT_TRUE(driver.advanceUntil([this] { return currentAnimation(stage->skeleton) == "1"; }, 1.0));
    // The idle loop is already the current animation while the blend out of "2" is still running.
    EXPECT_NE(stage->skeleton->getCurrent(0)->getMixingFrom(), nullptr);

    feedBite(stage, 0);
    EXPECT_TRUE(shows(stage->foods[0], EatLayer::bittenFrameName(1, stage->foodNumber[0], 2)));
    // The first two bites change the picture. The third removes the food, leaves its plate and
    // awards the card.
    feedBite(stage, 0);
    EXPECT_FALSE(stage->foodPresent[0]);
    EXPECT_FALSE(stage->foods[0]->isVisible());
    EXPECT_TRUE(stage->plates[0]->isVisible());
    EXPECT_EQ(plays("snd_eat.mp3", "3/"), 2); // the third bite makes no bite sound
    EXPECT_EQ(logCount("cardFormat"), 1);
    // The card sound is named after the food's card number, so food 0 of category 1 plays
    // card_0.mp3.
    EXPECT_EQ(
        plays("card_" + std::to_string(EatLayer::foodOf(1, stage->foodNumber[0]).cardNumber) + ".mp3", ""),
        1);
    EXPECT_EQ(currentAnimation(stage->skeleton), "3");

    // A finished food can no longer be taken.
    driver.touchBegan(onFood(stage, 0));
    EXPECT_EQ(stage->foodOnSpoon, -1);
}

TEST_F(EatTest, SecondFingersAndTouchesWhilePausedAreRefused)
{
    // The second argument is the finger: 1 is a second one, and without it the driver uses the
    // first.
    driver.touchBegan(onFood(stage, 2), 1);
    EXPECT_EQ(stage->foodOnSpoon, -1);
    habit->menuStopCallback(nullptr);
    driver.touchBegan(onFood(stage, 2));
    EXPECT_EQ(stage->foodOnSpoon, -1);
}

TEST_F(EatTest, TheSixthFoodEndsTheStageFiveSecondsLaterWithTouchesRefused)
{
    eatEverything(stage);
    EXPECT_TRUE(stage->allEaten);
    EXPECT_TRUE(habit->stageOver);
    EXPECT_EQ(logCount("cardFormat"), 6);
    EXPECT_EQ(currentAnimation(stage->skeleton), "3");
    EXPECT_TRUE(stage->skeleton->getCurrent(0)->getLoop());
    // The last bite was in the last move; the end is 300 frames after it.
    const int effects = touchEffects();
    driver.touchBegan(stage->skeletonPosition); // refused: no touch effect
    EXPECT_EQ(touchEffects(), effects);
    driver.touchEnded(stage->skeletonPosition);
    // Five seconds are 300 frames. The end comes on the 297th step from here, so three of them
    // have already passed by this point.
    driver.step(296);
    EXPECT_EQ(logCount("endFormat"), 0);
    EXPECT_EQ(plays("snd_happy.mp3", "3/"), 1);
    driver.step();
    EXPECT_EQ(logCount("endFormat"), 1);
}

} // namespace
