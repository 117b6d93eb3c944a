// What the hardening tests share: the story played by the real `story` program, one
// start at a time, its event log read back as it grows, and a ledger of the settings
// that log says are on disk, checked against the store the next start opens.
//
// The ledger follows the log's `setting` and `flush` lines: every setting written
// before a flush line with ok true is on disk from then on; settings written after the
// last such line may or may not be (the process can die between a commit and its line).
// A store agrees with the ledger when every key holds its last flushed value or one
// written after it, and holds no key the log never wrote.
#pragma once

#include "support/ChildProcess.h"
#include "support/EventLogReader.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace hardening {

// One complete line of an event log, digested to what these runs check.
struct EventLine {
    uint64_t frame = 0;
    std::string type;
    std::string key;   // a setting's key
    std::string value; // a setting's value, a scene's name, what the autoplayer saw, a log line's text
    bool ok = false;   // a flush's result
};

// The digest of one line of the log.
inline EventLine digest(const testing_support::EventLine& full)
{
    EventLine line;
    line.frame = full.frame;
    line.type = full.type;
    line.key = full.text("key");
    if (line.type == "scene") {
        line.value = full.text("name");
    } else if (line.type == "autoplay") {
        line.value = full.text("what") + " " + full.text("name");
    } else if (line.type == "log") {
        line.value = full.text("line");
    } else {
        line.value = full.text("value");
    }
    line.ok = full.flag("ok");
    return line;
}

// Reads the log while its writer runs: each call returns the digests of the lines
// completed since the last one. A line cut off by the writer's death is never returned.
class EventLogTail {
public:
    explicit EventLogTail(std::string path) : _tail(std::move(path)) {}

    std::vector<EventLine> readNew()
    {
        std::vector<EventLine> lines;
        for (const testing_support::EventLine& full : _tail.readNew()) {
            lines.push_back(digest(full));
        }
        return lines;
    }

private:
    testing_support::EventLogTail _tail;
};

// The settings an event log says were written and flushed, over any number of starts.
class SettingsLedger {
public:
    void take(const EventLine& line)
    {
        if (line.type == "setting") {
            _unflushed[line.key].push_back(line.value);
        } else if (line.type == "flush") {
            ++(line.ok ? _flushesOk : _flushesFailed);
            if (line.ok) {
                for (const auto& [key, values] : _unflushed) {
                    _flushed[key] = values.back();
                }
                _unflushed.clear();
            }
        }
    }

    // Failures of `store` to agree (empty when it agrees). With `adopt`, a value written
    // after the last flush that the store turns out to hold counts as flushed from now
    // on, and the unflushed rest is forgotten: what a process that died leaves.
    std::vector<std::string> check(engine::UserDefault* store, bool adopt)
    {
        std::vector<std::string> failures;
        std::set<std::string> keys;
        for (const auto& [key, value] : _flushed) {
            keys.insert(key);
        }
        for (const auto& [key, values] : _unflushed) {
            keys.insert(key);
        }
        for (const std::string& key : store->getKeys()) {
            if (keys.count(key) == 0) {
                failures.push_back("the store holds \"" + key + "\", which the log never wrote");
            }
        }
        std::map<std::string, std::string> held;
        for (const std::string& key : keys) {
            std::vector<std::string> allowed;
            const auto flushed = _flushed.find(key);
            allowed.push_back(flushed == _flushed.end() ? "" : flushed->second);
            if (const auto later = _unflushed.find(key); later != _unflushed.end()) {
                allowed.insert(allowed.end(), later->second.begin(), later->second.end());
            }
            bool found = false;
            for (const std::string& value : allowed) {
                if (holds(store, key, value)) {
                    held[key] = value;
                    found = true;
                    break;
                }
            }
            if (!found) {
                failures.push_back("\"" + key + "\" is \"" + store->getStringForKey(key.c_str(), "(absent)") +
                                   "\", but its last flushed value was \"" + allowed.front() + "\"");
            }
        }
        if (adopt && failures.empty()) {
            _flushed = held;
            _unflushed.clear();
        }
        return failures;
    }

    // The last flushed value of `key`; "" when none.
    std::string flushed(const std::string& key) const
    {
        const auto found = _flushed.find(key);
        return found == _flushed.end() ? "" : found->second;
    }
    int flushesOk() const { return _flushesOk; }
    int flushesFailed() const { return _flushesFailed; }
    size_t flushedKeys() const { return _flushed.size(); }

private:
    // Whether the store holds `value` as the log writes it: "" for absent, "true" and
    // "false" for a bool, a number in its shortest form (a float's), or the text.
    static bool holds(engine::UserDefault* store, const std::string& key, const std::string& value)
    {
        if (value.empty()) {
            return !store->hasKey(key.c_str()) || store->getStringForKey(key.c_str()) == "";
        }
        if (!store->hasKey(key.c_str())) {
            return false;
        }
        if (value == "true" || value == "false") {
            return store->getBoolForKey(key.c_str(), value != "true") == (value == "true");
        }
        if (store->getStringForKey(key.c_str()) == value) {
            return true;
        }
        char* end = nullptr;
        const float number = std::strtof(value.c_str(), &end);
        return end && *end == '\0' &&
               store->getFloatForKey(key.c_str(), number == 0.0f ? 1.0f : 0.0f) == number;
    }

    std::map<std::string, std::string> _flushed;
    std::map<std::string, std::vector<std::string>> _unflushed;
    int _flushesOk = 0;
    int _flushesFailed = 0;
};

// Opens the store kept in `folder` as the game's next start would, runs `use` on it and
// closes it again. The store's own complaints (a file moved aside, a database that does
// not open) are failures of the test.
template <typename Use> void withStoreIn(const std::string& folder, Use&& use)
{
    std::vector<std::string> complaints;
    const int sink = engine::addLogSink([&complaints](const std::string& line) {
        if (line.rfind("UserDefault:", 0) == 0) {
            complaints.push_back(line);
        }
    });
    engine::UserDefault::destroyInstance();
    engine::FileUtils::getInstance()->setWritablePath(folder);
    engine::UserDefault* store = engine::UserDefault::getInstance();
    EXPECT_TRUE(store->isAvailable()) << folder;
    use(store);
    engine::UserDefault::destroyInstance();
    engine::removeLogSink(sink);
    for (const std::string& line : complaints) {
        ADD_FAILURE() << "the store of " << folder << " says: " << line;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
            << "moved aside: " << entry.path();
    }
}

// Copies the store's files (the database and its write-ahead log) from `from` into the
// empty folder `to`, as a killed process left them: its next start rebuilds the log's
// index from the log itself, so the shared-memory file is not needed.
inline void copyStore(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    for (const char* suffix : {"", "-wal"}) {
        const fs::path file = from + engine::UserDefault::kFileName + suffix;
        if (fs::exists(file)) {
            fs::copy_file(file, to + engine::UserDefault::kFileName + suffix,
                          fs::copy_options::overwrite_existing);
        }
    }
}

// One start of the story: its name and the program's arguments after the common ones;
// each ends by itself.
struct StoryStart {
    std::string name;
    std::vector<std::string> args;
};

// The common arguments of a start: headless, quiet, the folder, the event log, the seed.
inline std::vector<std::string> storyArgv(const StoryStart& start, const std::string& writable,
                                          const std::string& events, unsigned seed)
{
    std::vector<std::string> argv = {STORY_EXECUTABLE, "--headless", "--quiet", "--writable",        writable,
                                     "--events",       events,       "--seed",  std::to_string(seed)};
    argv.insert(argv.end(), start.args.begin(), start.args.end());
    return argv;
}

inline const testing_support::EnvironmentChanges& storyEnvironment()
{
    static const testing_support::EnvironmentChanges environment = {{"SDL_VIDEODRIVER", "offscreen"},
                                                                    {"SDL_AUDIODRIVER", "dummy"}};
    return environment;
}

// A script line with its time moved on by `by` seconds; comments and blank lines as they are.
inline std::string laterBy(const std::string& line, double by)
{
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    if (!doc.IsObject() || !doc.HasMember("t") || !doc["t"].IsNumber()) {
        return line;
    }
    doc["t"].SetDouble(doc["t"].GetDouble() + by);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
    doc.Accept(out);
    return buffer.GetString();
}

// The starts of the hardening runs. The story: the autoplayer plays it whole, from the
// logo (the consent on a first start, the title against the demo server the program
// starts) to the replay. Its settings are all written in the front and are the same
// at every start after the first, so a lost flush would hide behind a value written
// again; the habit stages, each opened on its own and played by its script, add a
// setting that changes from start to start: at once the child opens the pause menu,
// switches the sound and plays on (the script comes a second later, the time the game
// stood still). The scripts are written into `folder`. With `strict` the story ends at
// the first file, frame or animation that is missing.
struct StoryStarts {
    StoryStart story;
    std::vector<StoryStart> soundSwitches;
};

inline StoryStarts storyStarts(const std::string& folder, bool strict)
{
    auto tap = [](double t, double x, double y) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "{\"t\": %.2f, \"type\": \"touch_began\", \"x\": %g, \"y\": %g}\n"
                      "{\"t\": %.2f, \"type\": \"touch_ended\", \"x\": %g, \"y\": %g}\n",
                      t, x, y, t + 0.05, x, y);
        return std::string(line);
    };
    auto seconds = [](double t) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", t);
        return std::string(text);
    };
    // Headless and from the logo the autoplayed story ends with its replay.
    StoryStarts starts{{"the autoplayed story", {"--autoplay"}}, {}};
    if (strict) {
        starts.story.args.push_back("--strict");
    }

    struct Stage {
        const char* name;
        const char* script;
        double seconds; // its quit line
    };
    static const Stage kStages[] = {
        {"WakeupLayer", "habit_wakeup", 26.0},  {"WashFaceLayer", "habit_washface", 37.67},
        {"EatLayer", "habit_eat", 16.0},        {"BrushTeethLayer", "habit_brush", 22.65},
        {"PoopooLayer", "habit_toilet", 29.65},
    };
    // The pause menu of a scene 1024 x 614: the option button, then the box's sound and
    // continue buttons about its middle. The game stands still from the option's
    // release to the continue's: one second.
    const std::string switchSound = tap(0.3, 984, 574) + tap(0.8, 511, 295) + tap(1.3, 604, 307);
    constexpr double kStill = 1.0;
    for (const Stage& stage : kStages) {
        std::ifstream original(std::string(STORY_SOURCE_DIR) + "/scripts/" + stage.script + ".jsonl");
        const std::string path = folder + stage.script + ".jsonl";
        std::ofstream script(path);
        script << switchSound;
        for (std::string line; std::getline(original, line);) {
            if (line.find("\"quit\"") == std::string::npos) {
                script << laterBy(line, kStill) << "\n";
            }
        }
        const double end = stage.seconds + kStill + 1.0;
        starts.soundSwitches.push_back(
            {stage.name, {"--start", stage.name, "--script", path, "--seconds", seconds(end)}});
    }
    return starts;
}

// A start that has not ended or been killed by then is stuck.
constexpr auto kStartTimeout = std::chrono::seconds(60);

// When a start dies: at the first log line of a simulated frame (the game runs some
// twenty frames a millisecond headless and its log has lines in most, so the kill
// lands a few frames later), at a point of wall time within the start's run, as a
// crash comes (it also reaches the start-up and the shutdown, where the store opens
// and closes), or the instant its log shows the n-th setting write, while the commit
// that follows is under way.
struct KillMoment {
    int64_t frame = -1;    // at the first line of this frame or later; < 0: not by frame
    double seconds = -1.0; // after the start; < 0: not by time
    int setting = -1;      // at the log's setting line of this index; < 0: not by setting
};

struct StartResult {
    int exitCode = -1;   // 128 + 9 when killed
    bool killed = false; // by this test's SIGKILL, not ended by itself
    double seconds = 0.0;
    std::vector<EventLine> lines;
    bool pendingAtDeath = false; // a setting line with no flush line after it
};

// Runs one start and kills it at `moment` (never, for the default one). Every line the
// log holds when the process is gone goes into the ledger.
inline StartResult playStart(const std::vector<std::string>& argv, const std::string& folder,
                             const std::string& events, KillMoment moment, SettingsLedger* ledger)
{
    StartResult result;
    const auto begun = std::chrono::steady_clock::now();
    const pid_t pid = testing_support::startChild(argv, hardening::storyEnvironment(), folder + "out.txt",
                                                  folder + "err.txt");
    if (pid < 0) {
        ADD_FAILURE() << "story did not start";
        return result;
    }
    hardening::EventLogTail tail(events);
    bool sent = false;
    int settings = 0;
    auto take = [&] {
        for (EventLine& line : tail.readNew()) {
            const bool atFrame = moment.frame >= 0 && line.frame >= static_cast<uint64_t>(moment.frame);
            const bool atSetting = line.type == "setting" && settings++ == moment.setting;
            if ((atFrame || atSetting) && !sent) {
                ::kill(pid, SIGKILL);
                sent = true;
            }
            if (line.type == "setting" || line.type == "flush") {
                result.pendingAtDeath = line.type == "setting";
            }
            ledger->take(line);
            result.lines.push_back(std::move(line));
        }
    };
    const auto deadline = begun + kStartTimeout;
    const auto killAt = begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(moment.seconds));
    int status = 0;
    for (;;) {
        take();
        const auto now = std::chrono::steady_clock::now();
        if (!sent && moment.seconds >= 0.0 && now >= killAt) {
            ::kill(pid, SIGKILL);
            sent = true;
        }
        const pid_t ended = ::waitpid(pid, &status, sent ? 0 : WNOHANG);
        if (ended == pid) {
            break;
        }
        if (now > deadline) {
            ADD_FAILURE() << "the start neither ended nor was killed in time";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // What it wrote between the last look and its death.
    take();
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace hardening
