// The real `story` program on a script, read back through its event log: the video's
// end report reaches the library, which has no game scene to start yet and goes on
// with the scene chain untouched and silent.
#include "support/game/GameDriver.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is passed on so that the child runs with the
// same environment as the test.
extern char** environ;

namespace {

// One line of the event log. The parsed document is kept for text(), and since it can be moved but
// not copied, the same holds for an event.
struct Event {
    double t = 0.0;
    std::string type;
    // Gives an empty string when the key is absent or holds no string. The document must be a JSON
    // object, which runStory checks before it stores an event.
    std::string text(const char* key) const
    {
        return doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
    }
    rapidjson::Document doc;
};

// Runs `story` with `args`; the exit code and the events it logged.
int runStory(const std::vector<std::string>& args, const std::string& folder, std::vector<Event>* events)
{
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), STORY_EXECUTABLE);
    std::vector<char*> argv;
    // The pointers lead into the strings of `copies`, so that vector must be complete by now and
    // stay unchanged until the child is started.
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = folder + "stderr.txt";
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly and does not report it through errno.
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    int status = 0;
    // Waiting for the child's end first means that its log is complete when it is read.
    waitpid(pid, &status, 0);
    std::ifstream log(folder + "events.jsonl");
    for (std::string line; std::getline(log, line);) {
        Event e;
        e.doc.Parse(line.c_str());
        if (!e.doc.IsObject()) {
            ADD_FAILURE() << "not a JSON object: " << line;
            continue;
        }
        e.t = e.doc["t"].GetDouble();
        e.type = e.doc["type"].GetString();
        events->push_back(std::move(e));
    }
    // A death by signal n becomes 128 + n, as in a shell: SIGABRT, 6, gives 134. It cannot be
    // mistaken for the clean 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
