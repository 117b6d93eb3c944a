// The real `story` program on a script, read back through its event log: the video's
// end report reaches the library, which has no game scene to start yet and goes on
// with the scene chain untouched and silent.
#include "support/ChildProcess.h"
#include "support/EventLogReader.h"
#include "support/game/GameDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Event = testing_support::EventLine;

// Runs `story` with `args`; the exit code and the events it logged.
int runStory(const std::vector<std::string>& args, const std::string& folder, std::vector<Event>* events)
{
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), STORY_EXECUTABLE);
    const int code = testing_support::runChild(argv, {}, "/dev/null", folder + "stderr.txt");
    if (code < 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return code;
    }
    *events = testing_support::readEventLog(folder + "events.jsonl");
    return code;
}

TEST(StoryRunTest, AVideoEndWithoutAGameSceneIsIgnoredAndTheChainGoesOnSilently)
{
    testing_support::GameDriver driver; // a fresh writable folder
    const std::string folder = driver.writablePath();
    // The first end report falls into the logo scene, the second into the popup that follows at 1
    // s, so two different scenes have to ignore it.
    std::ofstream(folder + "s.jsonl") << "{\"t\": 0.25, \"type\": \"video_end\"}\n"
                                         "{\"t\": 1.5, \"type\": \"video_end\"}\n"
                                         "{\"t\": 2.0, \"type\": \"quit\"}\n";
    std::vector<Event> events;
    const int code =
        runStory({"--headless", "--assets", driver.assetRoot(), "--writable", folder + "run/", "--events",
                  folder + "events.jsonl", "--script", folder + "s.jsonl", "--quiet"},
                 folder, &events);
    std::ifstream err(folder + "stderr.txt");
    std::stringstream errText;
    errText << err.rdbuf();
    EXPECT_EQ(code, 0) << errText.str();

    std::vector<std::string> timeline; // scenes, native calls and sounds, in order
    for (const Event& e : events) {
        std::ostringstream line;
        if (e.type == "scene") {
            line << "scene " << e.text("name");
        } else if (e.type == "native" && e.text("call") == "nativeCppEndVideo") {
            line << "video end";
        } else if (e.type == "sound") {
            // Silence is checked through this branch: a single sound event would add a line that
            // the expected timeline lacks.
            line << "sound " << e.text("op") << " " << e.text("file");
        } else {
            continue;
        }
        line << " @" << e.t;
        timeline.push_back(line.str());
    }
    EXPECT_EQ(timeline, (std::vector<std::string>{"scene LogoScene @0", "video end @0.25",
                                                  "scene PrivacyPopupScene @1", "video end @1.5"}));
    // Stops the test here if nothing was logged, since back() needs at least one event.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, "exit");
    // The exit comes at the time of the script's quit, so neither video end cut the run short.
    EXPECT_DOUBLE_EQ(events.back().t, 2.0);
}

} // namespace
