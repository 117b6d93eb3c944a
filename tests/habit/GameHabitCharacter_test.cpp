// The habit scene's sequencer: its opening, the holders, the change from one stage
// to the next on its timeline, the stages that are not there, and the ending.
#include "HabitFixture.h"

#include "habit/WakeupLayer.h"
#include "habit/WashFaceLayer.h"

#include "engine/actions/Actions.h"
#include "engine/base/FileUtils.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// Watches the habit scene from outside: which card slots are shown, which holders are still its
// children and whether the ending has opened. The tests move time forward in steps placed just
// before and just after an expected moment, so a change that comes early fails as well as one that
// comes late.
class SequencerTest : public HabitFixture {
protected:
    // Reads the ten card slots, tagged 0 to 9. Each must exist, since the lookup is used without a
    // check.
    std::vector<bool> slotsShown() const
    {
        std::vector<bool> shown;
        for (int i = 0; i < 10; ++i) {
            shown.push_back(scene->cardLayer->getChildByTag(i)->isVisible());
        }
        return shown;
    }
    // The expected counterpart of slotsShown(): firstSlots(4) is four times true followed by six
    // times false.
    static std::vector<bool> firstSlots(int n)
    {
        std::vector<bool> shown(10, false);
        for (int i = 0; i < n; ++i) {
            shown[static_cast<size_t>(i)] = true;
        }
        return shown;
    }
    // Only compares addresses and never reads from the node it is given.
    bool isChild(Node* node) const
    {
        for (Node* child : scene->getChildren()) {
            if (child == node) {
                return true;
            }
        }
        return false;
    }
    // The habit ending has been opened: it plays its sound and sets the stage over.
    bool endingOpened() const { return plays("sound/game_base_4.mp3") == 1 && scene->stageOver; }
};

TEST_F(SequencerTest, TheOpeningLeadsToTheFirstStageInItsHolderAtOnce)
{
    startWithOpening();
    EXPECT_NE(scene->coverLayer, nullptr);
    EXPECT_EQ(scene->itemSlotCount, 10);
    // The stage is not created until the opening is over, which is why the test waits for it
    // below.
    EXPECT_EQ(scene->stageAt(0), nullptr);
    driver.advance(3.05);
    driver.tap(Vec2(512, 307));
    ASSERT_TRUE(driver.advanceUntil([&] { return scene->stageAt(0) != nullptr; }, 2.0));
    EXPECT_EQ(scene->resourceFolder, "habit/game5_5/");
    EXPECT_EQ(scene->stageIndex, 0);
    auto* wake = dynamic_cast<WakeupLayer*>(scene->stageAt(0));
    ASSERT_NE(wake, nullptr);
    EXPECT_EQ(wake->delegate, scene);
    EXPECT_EQ(wake->getTag(), 0);
    EXPECT_EQ(plays("habit/game5_5/1/narr_01.mp3"), 1); // started at once
    // Earlier stages lie above later ones, so a stage that ends can fade out over the one already
    // in place beneath it.
    const int holderZ[] = {4, 3, 2, 1, 0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(scene->stageHolders[i], nullptr);
        EXPECT_EQ(scene->stageHolders[i]->getLocalZOrder(), holderZ[i]);
        // Only the first holder is on screen. The others wait one screen width, 1024, to the
        // right.
        EXPECT_FLOAT_EQ(scene->stageHolders[i]->getPositionX(), i == 0 ? 0.0f : 1024.0f);
        EXPECT_EQ(scene->stageCardCounts[i], GameHabitCharacter::kStages[i].slots);
    }
    // The loop above ties the counts to the stage table. These literal values also catch a change
    // in the table itself.
    EXPECT_EQ(std::vector<int>(scene->stageCardCounts, scene->stageCardCounts + 5),
              (std::vector<int>{4, 4, 6, 3, 4}));
    EXPECT_EQ(slotsShown(), firstSlots(4));
}

TEST_F(SequencerTest, TheNextStageIsInPlaceAfterOneSecondBeneathTheFadingOneAndStartsAfterThree)
{
    startStage(0);
    auto* wake = stage<WakeupLayer>();
    ASSERT_NE(wake, nullptr);
    // A card is awarded first so that the emptying of the slots can be seen later. Both stages
    // have four slots, so the slots shown would look the same before and after the switch.
    scene->cardFormat(SpriteFrameCache::getInstance()->getSpriteFrameByName("01.png"), 1000);
    driver.advance(2.1);
    ASSERT_EQ(scene->cardCount, 1);
    scene->stageOver = true; // as the wake-up stage leaves it

    wake->endGame();
    // Everything up to the next advance has happened inside endGame(): the index has moved on, the
    // flag is cleared and the next stage exists, still off screen.
    EXPECT_EQ(logCount("endFormat"), 1);
    EXPECT_EQ(scene->stageIndex, 1);
    EXPECT_FALSE(scene->stageOver);
    Layer* oldHolder = scene->stageHolders[0];
    Layer* newHolder = scene->stageHolders[1];
    auto* wash = dynamic_cast<WashFaceLayer*>(scene->stageAt(1));
    ASSERT_NE(wash, nullptr);
    EXPECT_FLOAT_EQ(newHolder->getPositionX(), 1024.0f);
    EXPECT_GT(oldHolder->getLocalZOrder(), newHolder->getLocalZOrder()); // the old stage is drawn above

    // At 0.95 seconds nothing has moved, and at 1.05 the new holder is in place and the slots are
    // reset, which brackets the one second mark.
    driver.advance(0.95);
    EXPECT_FLOAT_EQ(newHolder->getPositionX(), 1024.0f);
    EXPECT_EQ(scene->cardCount, 1);
    EXPECT_EQ(wake->roomLayer->getChildren().front()->getOpacity(), 255); // not fading yet
    driver.advance(0.1);
    EXPECT_EQ(newHolder->getPosition(), Vec2::ZERO);
    EXPECT_EQ(scene->cardCount, 0); // the slots are switched and emptied
    EXPECT_EQ(slotsShown(), firstSlots(4));

    driver.advance(1.0);
    // About 2.05 seconds in, near the middle of a fade that runs from the first to the third
    // second. A linear fade would be near 121, and the wide limits leave room for frame timing.
    const uint8_t halfway = wake->roomLayer->getChildren().front()->getOpacity();
    EXPECT_GT(halfway, 90);
    EXPECT_LT(halfway, 165);
    EXPECT_TRUE(isChild(oldHolder));
    EXPECT_EQ(plays("habit/game5_5/2/narr_01.mp3"), 0);

    driver.advance(0.95);
    EXPECT_TRUE(isChild(oldHolder));
    EXPECT_EQ(plays("habit/game5_5/2/narr_01.mp3"), 0);
    driver.advance(0.1);
    // The entry is set to null along with the removal, so no pointer to the departed holder stays
    // in the array.
    EXPECT_EQ(scene->stageHolders[0], nullptr);
    EXPECT_EQ(plays("habit/game5_5/2/narr_01.mp3"), 1); // the new stage has begun
    // The narration starts with the stage, but its state is only checked after two more frames.
    driver.step(2);
    EXPECT_EQ(wash->gameState, 1);
}

TEST_F(SequencerTest, ThePicturesOnlyTheFinishedStageShowedAreLetGoOnceItHasGone)
{
    startStage(0);
    auto* wake = stage<WakeupLayer>();
    ASSERT_NE(wake, nullptr);
    // The cache is searched by full path, so the short name has to be resolved first.
    const auto cached = [](const char* file) {
        return TextureCache::getInstance()->getTextureForKey(
                   FileUtils::getInstance()->fullPathForFilename(file)) != nullptr;
    };
    // Makes sure the picture was loaded at all. Otherwise its absence at the end would prove
    // nothing.
    ASSERT_TRUE(cached("habit/game5_5/1/data_card.png"));
    wake->endGame();
    driver.advance(3.05); // faded and gone
    EXPECT_EQ(scene->stageHolders[0], nullptr);
    EXPECT_TRUE(cached("habit/game5_5/1/data_card.png")) << "not before the frame after it went";
    driver.advance(0.1);
    EXPECT_FALSE(cached("habit/game5_5/1/data_card.png"));
    EXPECT_FALSE(cached("habit/game5_5/1/data_item.png"));
    // The stage now playing keeps what it shows.
    EXPECT_TRUE(cached("habit/game5_5/2/data_card.png"));
    EXPECT_TRUE(cached("habit/game5_5/2/data_item.png"));
}

// A stage that fails to be made, as when its pictures are not in the pack.
HabitFormat* noStage(const std::string&)
{
    return nullptr;
}

TEST_F(SequencerTest, StagesThatAreNotThereAreSkippedAndTheEndingFollowsTheLastThatIs)
{
    // Eating is not built yet and the last two cannot be made: after face washing the
    // ending follows.
    static const GameHabitCharacter::StageEntry stages[GameHabitCharacter::kStageCount] = {
        GameHabitCharacter::kStages[0],        GameHabitCharacter::kStages[1],
        {"EatLayer", "3/", nullptr, 2, 6},     {"BrushTeethLayer", "4/", &noStage, 1, 3},
        {"PoopooLayer", "5/", &noStage, 0, 4},
    };
    driver.runScene(GameHabitCharacter::createSceneFromStage(1, stages));
    grabScene();
    auto* wash = stage<WashFaceLayer>();
    ASSERT_NE(wash, nullptr);
    Layer* holder = scene->stageHolders[1];
    holder->retain();
    driver.clearLog();
    wash->endGame();
    EXPECT_EQ(logCount("stage 2 (EatLayer) is not built yet, skipped"), 1);
    EXPECT_EQ(logCount("stage 3 (BrushTeethLayer) could not be created, skipped"), 1);
    EXPECT_EQ(logCount("stage 4 (PoopooLayer) could not be created, skipped"), 1);
    EXPECT_EQ(scene->stageIndex, GameHabitCharacter::kStageCount);
    driver.advance(2.9);
    EXPECT_FALSE(endingOpened());
    driver.advance(0.2);
    EXPECT_TRUE(endingOpened());
    EXPECT_EQ(holder->getParent(), nullptr); // faded and gone
    holder->release();
}

TEST_F(SequencerTest, AfterTheFifthStageTheEndingOpensAtOnceAndItsHolderGoesWithoutAFade)
{
    startStage(0);
    // Whatever class the fifth stage has, its end is reported from holder 4.
    WakeupLayer* last = WakeupLayer::createLayer("habit/game5_5/1/");
    ASSERT_NE(last, nullptr);
    // The delegate, the tag, the holder and the index are set by hand here, so that the stage's
    // end is handled as that of the last one.
    last->delegate = scene;
    scene->stageHolders[4]->addChild(last, 0, GameHabitCharacter::kStageTag);
    scene->stageIndex = 4;
    Layer* holder = scene->stageHolders[4];
    holder->retain();
    scene->cardFormat(SpriteFrameCache::getInstance()->getSpriteFrameByName("01.png"), 1000);
    driver.advance(2.1);
    ASSERT_EQ(scene->cardCount, 1);

    // As the stages end: from a delayed call on the stage, whose holder then goes.
    last->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([last] { last->endGame(); })));
    // The call is due at 0.5 seconds: nothing at 0.45, and at 0.55 the ending is open and the
    // holder gone, without the three seconds that a change between stages takes.
    driver.advance(0.45);
    EXPECT_FALSE(endingOpened());
    driver.advance(0.1);
    EXPECT_TRUE(endingOpened());
    EXPECT_EQ(scene->cardCount, 0);
    EXPECT_EQ(holder->getParent(), nullptr);
    EXPECT_EQ(scene->stageHolders[4], nullptr);
    holder->release();
}

TEST_F(SequencerTest, PlayDoesNotBeginWhileTheStageIsOver)
{
    startStage(0);
    // The number of children serves as the sign that play has begun: with the stage over,
    // gameBegin() must add nothing to the scene.
    const size_t children = scene->getChildrenCount();
    scene->stageOver = true;
    scene->gameBegin();
    EXPECT_EQ(scene->getChildrenCount(), children);
}

} // namespace
