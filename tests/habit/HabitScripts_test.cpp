// The scripts that play each habit stage through, run by the real `story` program on
// the generated pack: every card of the stage is awarded and the stage reports its
// end, read back from the event log.
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct Played {
    int exitCode = -1;
    std::vector<double> cards; // when each card was awarded
    std::vector<double> ends;  // when the stage reported its end
};

Played play(const std::string& start, const std::string& script)
{
    testing_support::ScratchFolder folder{"habit-script"};
    const std::string events = folder.path() + "e.jsonl";
    const std::vector<std::string> argv = {
        STORY_EXECUTABLE, "--headless",
        "--assets",       testing_support::TestDriver::defaultAssetRoot(),
        "--writable",     folder.path(),
        "--server",       "http://127.0.0.1:9",
        "--seed",         "1",
        "--start",        start,
        "--script",       std::string(STORY_SOURCE_DIR) + "/scripts/" + script,
        "--events",       events,
        "--seconds",      "90"};
    Played played;
    played.exitCode =
        testing_support::runChild(argv, {}, folder.path() + "out.txt", folder.path() + "err.txt");
    const std::vector<testing_support::EventLine> lines = testing_support::readEventLog(events);
    for (const testing_support::EventLine* line : testing_support::eventsOfType(lines, "log")) {
        const std::string text = line->text("line");
        if (text == "cardFormat") {
            played.cards.push_back(line->t);
        } else if (text == "endFormat") {
            played.ends.push_back(line->t);
        }
    }
    return played;
}

TEST(HabitScriptsTest, TheWakeUpScriptPlaysTheStageThrough)
{
    const Played played = play("WakeupLayer", "habit_wakeup.jsonl");
    EXPECT_EQ(played.exitCode, 0);
    ASSERT_EQ(played.cards.size(), 4u);
    ASSERT_EQ(played.ends.size(), 1u);
    EXPECT_NEAR(played.ends[0] - played.cards[3], 4.0, 0.05);
}

TEST(HabitScriptsTest, TheFaceWashingScriptPlaysTheStageThrough)
{
    const Played played = play("WashFaceLayer", "habit_washface.jsonl");
    EXPECT_EQ(played.exitCode, 0);
    ASSERT_EQ(played.cards.size(), 4u);
    ASSERT_EQ(played.ends.size(), 1u);
    EXPECT_NEAR(played.ends[0] - played.cards[3], 4.0, 0.05);
}

} // namespace
