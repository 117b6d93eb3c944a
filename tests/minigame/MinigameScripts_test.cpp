// The scripts that play the mini-game scenes through, run by the real `story`
// program headless: the puzzle script ends in the sketch scene, the sketch script in
// the scene after it.
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"
#include "support/TestDriver.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// What one headless run left behind, gathered after the program has ended. exitCode starts at -1,
// so a StoryRun that was never filled in cannot pass for a successful one.
struct StoryRun {
    int exitCode = -1;
    std::string err;
    std::vector<std::string> scenes; // in the order they entered
    std::vector<std::string> sounds; // files started
};

// Builds the command line, runs the program to its end and reads its event log back into lists.
// The folder is put before the file names with no separator, so it must end in one for the files
// to land inside it.
StoryRun story(const std::string& folder, const std::string& start, const std::string& script, double seconds)
{
    // The seed is fixed so that each run starts from the same one, and the server is a loopback
    // address, so no outside host is involved. The seconds go through std::to_string: 42 is passed
    // as "42.000000".
    const std::vector<std::string> argv = {STORY_EXECUTABLE,
                                           "--headless",
                                           "--quiet",
                                           "--seed",
                                           "1",
                                           "--server",
                                           "http://127.0.0.1:9",
                                           "--assets",
                                           testing_support::TestDriver::defaultAssetRoot(),
                                           "--writable",
                                           folder + "w",
                                           "--events",
                                           folder + "e.jsonl",
                                           "--start",
                                           start,
                                           "--script",
                                           std::string(STORY_SOURCE_DIR) + "/scripts/" + script,
                                           "--seconds",
                                           std::to_string(seconds)};
    StoryRun run;
    run.exitCode = testing_support::runChild(argv, {}, "/dev/null", folder + "stderr.txt");
    run.err = testing_support::readTextFile(folder + "stderr.txt");
    // Sound lines count only when their op is "play", so the totals checked below are starts; a
    // sound logged with another op adds nothing.
    for (const testing_support::EventLine& line : testing_support::readEventLog(folder + "e.jsonl")) {
        if (line.type == "scene") {
            run.scenes.push_back(line.text("name"));
        } else if (line.type == "sound" && line.text("op") == "play") {
            run.sounds.push_back(line.text("file"));
        }
    }
    return run;
}

int count(const std::vector<std::string>& items, const std::string& item)
{
    int n = 0;
    for (const std::string& i : items) {
        n += i == item ? 1 : 0;
    }
    return n;
}

TEST(MinigameScriptsTest, ThePuzzleScriptPlacesEveryPieceAndReachesTheSketchScene)
{
    testing_support::ScratchFolder folder("puzzle-script-");
    ASSERT_FALSE(folder.path().empty());
    const StoryRun run = story(folder.path(), "PuzzleGameLayer", "puzzle.jsonl", 42);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole list is compared, so a third scene, or a second entry into either one, within the
    // 42 seconds fails as well.
    EXPECT_EQ(run.scenes, (std::vector<std::string>{"PuzzleGameLayer", "SketchGameLayer"}));
    EXPECT_EQ(count(run.sounds, "game_temo/snd_cold.mp3"), 1);
    EXPECT_EQ(count(run.sounds, "sound/ui_base_4.mp3"), 9); // one sparkle per piece
    EXPECT_EQ(count(run.sounds, "game_temo/narr_3.mp3"), 1);
}

TEST(MinigameScriptsTest, TheSketchScriptUncoversTheTargetAndLeavesTheSketchScene)
{
    testing_support::ScratchFolder folder("sketch-script-");
    ASSERT_FALSE(folder.path().empty());
    const StoryRun run = story(folder.path(), "SketchGameLayer", "sketch.jsonl", 12);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.scenes.size(), 2u);
    EXPECT_EQ(run.scenes[0], "SketchGameLayer");
    // Which scene follows depends on whether the build has the habit scene, so the test asks only
    // for a different one.
    EXPECT_NE(run.scenes[1], "SketchGameLayer");
    EXPECT_EQ(count(run.sounds, "minigame_assets/sound/game_base_7.mp3"), 1);
}

} // namespace
