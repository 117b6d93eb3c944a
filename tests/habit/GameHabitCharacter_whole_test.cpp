// The whole habit scene played by touch, from its opening picture to the habit
// ending: each stage played through by the script that plays it alone, replayed from
// the frame the stage begins, with the cards each stage awards and the slots shown
// while it runs.
#include "StagePlayFixture.h"

#include "desktop/ScriptRunner.h"

#include "engine/scene/Layer.h"

#include <vector>

using namespace engine;

namespace {

struct StagePlan {
    const char* script;
    int cards;
    int slots;
};

// The stages in their order, with the script that plays each.
const StagePlan kPlan[GameHabitCharacter::kStageCount] = {
    {"habit_wakeup.jsonl", 4, 4}, {"habit_washface.jsonl", 4, 4}, {"habit_eat.jsonl", 6, 6},
    {"habit_brush.jsonl", 3, 3},  {"habit_toilet.jsonl", 4, 4},
};

class WholeHabitTest : public StagePlayFixture {
protected:
    std::vector<desktop::ScriptInput> load(const char* file)
    {
        std::vector<desktop::ScriptInput> inputs;
        std::string error;
        EXPECT_TRUE(desktop::loadScript(std::string(STORY_SOURCE_DIR) + "/scripts/" + file, &inputs, &error))
            << error;
        return inputs;
    }
    // The script's inputs from its frame 2, the first update of its stage (a stage
    // started alone has its first update in the scene's second frame), until its quit.
    void replayFromFirstUpdate(const std::vector<desktop::ScriptInput>& inputs)
    {
        uint64_t frame = 2;
        for (const desktop::ScriptInput& input : inputs) {
            using Type = desktop::ScriptInput::Type;
            if (input.type == Type::Quit) {
                return;
            }
            while (frame < input.frame) {
                driver.step();
                ++frame;
            }
            const EventTouch::EventCode code = input.type == Type::TouchBegan   ? EventTouch::EventCode::BEGAN
                                               : input.type == Type::TouchMoved ? EventTouch::EventCode::MOVED
                                               : input.type == Type::TouchEnded
                                                   ? EventTouch::EventCode::ENDED
                                                   : EventTouch::EventCode::CANCELLED;
            Director::getInstance()->queueTouch(code, input.id, Vec2(input.x, input.y));
        }
    }
    int visibleSlots() const
    {
        int shown = 0;
        for (int i = 0; i < GameHabitCharacter::kItemSlots; ++i) {
            Node* slot = habit->cardLayer->getChildByTag(i);
            shown += slot && slot->isVisible() ? 1 : 0;
        }
        return shown;
    }
};

TEST_F(WholeHabitTest, FromTheOpeningThroughTheFiveStagesToTheHabitEnding)
{
    useHabitDesignSize();
    driver.runScene(GameHabitCharacter::createScene());
    habit = dynamic_cast<GameHabitCharacter*>(driver.runningScene()->getChildren().front());
    ASSERT_NE(habit, nullptr);
    ASSERT_NE(habit->coverLayer, nullptr);
    driver.advance(3.1); // the opening picture takes a tap after 3 s
    driver.tap(Vec2(512, 307));

    for (int index = 0; index < GameHabitCharacter::kStageCount; ++index) {
        SCOPED_TRACE(kPlan[index].script);
        ASSERT_TRUE(driver.advanceUntil(
            [&] {
                HabitFormat* stage = habit->stageIndex == index ? habit->stageAt(index) : nullptr;
                return stage && stage->gameState != 0;
            },
            10.0));
        EXPECT_EQ(visibleSlots(), kPlan[index].slots);
        EXPECT_EQ(habit->cardCount, 0);
        const int cardsBefore = logCount("cardFormat");
        const int endsBefore = logCount("endFormat");

        replayFromFirstUpdate(load(kPlan[index].script));
        // The cards in the slots just before the end (the last stage's end clears them at once).
        int collected = habit->cardCount;
        ASSERT_TRUE(driver.advanceUntil(
            [&] {
                const bool ended = logCount("endFormat") == endsBefore + 1;
                collected = ended ? collected : habit->cardCount;
                return ended;
            },
            10.0));
        EXPECT_EQ(logCount("cardFormat") - cardsBefore, kPlan[index].cards);
        EXPECT_EQ(collected, kPlan[index].cards);
    }

    // The habit ending: its picture, its sound and music, its narration, and no stage left.
    const auto played = [this](const std::string& file) {
        return std::count_if(
            driver.audioLog().begin(), driver.audioLog().end(),
            [&](const AudioLogEntry& entry) { return entry.op == AudioOp::Play && entry.file == file; });
    };
    EXPECT_TRUE(habit->stageOver);
    EXPECT_EQ(habit->cardCount, 0);
    EXPECT_EQ(played("sound/game_base_4.mp3"), 1);
    EXPECT_EQ(played("sound/end_2.mp3"), 1);
    int endingLayers = 0;
    for (Node* child : habit->getChildren()) {
        endingLayers +=
            child->getLocalZOrder() == GameScene::kCoverZ && child->getChildrenCount() > 0 ? 1 : 0;
    }
    EXPECT_EQ(endingLayers, 1);
    for (int index = 0; index < GameHabitCharacter::kStageCount; ++index) {
        EXPECT_EQ(habit->stageAt(index), nullptr);
    }
    driver.advance(1.6);
    EXPECT_EQ(played("habit/game5_5/narr_ed.mp3"), 1);
}

} // namespace
