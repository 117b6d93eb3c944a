// The autoplayer's toilet player on the real stage, frame by frame as the program
// runs it: a gesture the stage did not take is tried again from what the stage still
// shows, at every step.
#include "StagePlayFixture.h"

#include "desktop/EventLog.h"
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Player.h"
#include "support/EventLogReader.h"

#include <rapidjson/document.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace engine;

namespace {

// The scene is held paused this long from each new step of the stage (a panel's
// slide included), long enough that the player's first gestures land in it.
constexpr double kRefusedSeconds = 3.5;
constexpr double kPlayLimit = 120.0;

class ToiletPlayerTest : public StagePlayFixture {
protected:
    void SetUp() override
    {
        startAt(kToiletIndex);
        stage = stageAt<PoopooLayer>(kToiletIndex);
        ASSERT_NE(stage, nullptr);
        std::string error;
        eventsFile = driver.writablePath() + "events.jsonl";
        events = std::make_unique<desktop::EventLog>();
        ASSERT_TRUE(events->open(eventsFile, &error)) << error;
    }

    // The frames at which each touch began, from the event log.
    std::vector<uint64_t> touchesBegun()
    {
        events.reset(); // written out and closed
        std::vector<uint64_t> frames;
        const std::vector<testing_support::EventLine> lines = testing_support::readEventLog(eventsFile);
        for (const testing_support::EventLine* line : testing_support::eventsOfType(lines, "input")) {
            if (line->text("input") == "touch_began") {
                frames.push_back(line->frame);
            }
        }
        return frames;
    }

    PoopooLayer* stage = nullptr;
    std::unique_ptr<desktop::EventLog> events;
    std::string eventsFile;
};

TEST_F(ToiletPlayerTest, EveryStepIsTriedAgainUntilTheStageTakesIt)
{
    std::unique_ptr<desktop::Player> player = desktop::makeToiletPlayer();
    desktop::Finger finger;
    // Each step the stage moves to, with the frames its touches were refused.
    std::map<int, std::pair<uint64_t, uint64_t>> refused;
    int state = -1;
    uint64_t frame = 1; // the scene entered in frame 1
    for (; frame < desktop::Finger::frames(kPlayLimit) && stage->gameState != PoopooLayer::kFinished;
         ++frame) {
        if (stage->gameState != state) {
            state = stage->gameState;
            refused[state] = {frame, frame + desktop::Finger::frames(kRefusedSeconds)};
        }
        habit->paused = frame < refused[state].second;
        events->setFrame(frame);
        finger.setNow(frame);
        if (finger.free()) {
            player->play(stage, desktop::EventLog::frameTime(frame - 1), finger);
        }
        finger.apply(events.get());
        driver.step();
    }
    habit->paused = false;
    ASSERT_EQ(stage->gameState, PoopooLayer::kFinished) << "stuck in state " << stage->gameState;
    EXPECT_TRUE(driver.advanceUntil([this] { return logCount("endFormat") == 1; }, 6.0));
    EXPECT_EQ(logCount("cardFormat"), 4);

    // Each step that wants a touch had one refused before the one it took.
    const std::vector<uint64_t> begun = touchesBegun();
    for (int step : {PoopooLayer::kCatch, PoopooLayer::kPower, PoopooLayer::kPanel3, PoopooLayer::kPaper,
                     PoopooLayer::kLever}) {
        ASSERT_EQ(refused.count(step), 1u) << "state " << step;
        const auto [from, to] = refused[step];
        const auto inside = std::count_if(begun.begin(), begun.end(), [from = from, to = to](uint64_t at) {
            return at >= from && at < to;
        });
        EXPECT_GE(inside, 1) << "state " << step;
    }
}

} // namespace
