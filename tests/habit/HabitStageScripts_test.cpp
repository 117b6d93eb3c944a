// The scripts under scripts/ that play the later habit stages through with
// `story --start <stage> --script`: read by the desktop program's own script parser
// and replayed frame by frame on the stage, in strict mode.
#include "StagePlayFixture.h"

#include "desktop/ScriptRunner.h"

#include <vector>

using namespace engine;

namespace {

struct StageScript {
    const char* file;
    int stage;
    int cards;
};

class HabitStageScriptTest : public StagePlayFixture, public ::testing::WithParamInterface<StageScript> {
protected:
    // Applies every input at its frame, as the program does, until the script's quit.
    void replay(const std::vector<desktop::ScriptInput>& inputs)
    {
        uint64_t frame = 1; // the scene entered in frame 1, as `story --start` runs it
        for (const desktop::ScriptInput& input : inputs) {
            while (frame < input.frame) {
                driver.step();
                ++frame;
            }
            using Type = desktop::ScriptInput::Type;
            if (input.type == Type::Quit) {
                return;
            }
            ASSERT_TRUE(input.type == Type::TouchBegan || input.type == Type::TouchMoved ||
                        input.type == Type::TouchEnded || input.type == Type::TouchCancelled)
                << "line " << input.line << ": these scripts only touch";
            const EventTouch::EventCode code = input.type == Type::TouchBegan   ? EventTouch::EventCode::BEGAN
                                               : input.type == Type::TouchMoved ? EventTouch::EventCode::MOVED
                                               : input.type == Type::TouchEnded
                                                   ? EventTouch::EventCode::ENDED
                                                   : EventTouch::EventCode::CANCELLED;
            Director::getInstance()->queueTouch(code, input.id, Vec2(input.x, input.y));
        }
    }
};

TEST_P(HabitStageScriptTest, PlaysTheStageThroughToItsEnd)
{
    const StageScript& script = GetParam();
    std::vector<desktop::ScriptInput> inputs;
    std::string error;
    ASSERT_TRUE(
        desktop::loadScript(std::string(STORY_SOURCE_DIR) + "/scripts/" + script.file, &inputs, &error))
        << error;
    ASSERT_FALSE(inputs.empty());
    ASSERT_EQ(inputs.back().type, desktop::ScriptInput::Type::Quit);

    startAt(script.stage);
    replay(inputs);
    EXPECT_EQ(logCount("cardFormat"), script.cards);
    EXPECT_EQ(logCount("endFormat"), 1);
}

INSTANTIATE_TEST_SUITE_P(LaterStages, HabitStageScriptTest,
                         ::testing::Values(StageScript{"habit_eat.jsonl", 2, 6},
                                           StageScript{"habit_brush.jsonl", 3, 3},
                                           StageScript{"habit_toilet.jsonl", 4, 4}));

} // namespace
