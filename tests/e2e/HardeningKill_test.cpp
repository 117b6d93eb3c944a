// The real `story` program killed with SIGKILL at random moments of the autoplayed
// story, headless: after each kill the next start must find a readable store holding
// every setting of the last flush the event log reported, and must play on from it.
// Between the stories, a habit stage played by its script switches the sound (and is
// killed as well), so that a flush lost to a kill cannot hide behind the same value
// written again. The kills are spread over chains that run in parallel, each with its
// own folder, fixed seeds and a fixed generator of kill moments, so a failure names the
// start and the moment to replay.
#include "e2e/HardeningStory.h"

#include "app/SettingsKeys.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using hardening::EventLine;
using hardening::KillMoment;
using hardening::SettingsLedger;
using hardening::StartResult;
using hardening::StoryStart;

constexpr int kChains = 5;
// Kills in the autoplayed story: 100 in all. The habit stages between are killed too.
constexpr int kStoryKillsPerChain = 20;
bool isPrivacyScene(const EventLine& line)
{
    return line.type == "scene" && line.value == "PrivacyPopupScene";
}

// What every start must show in its own log: a store that opened without complaint,
// and a game that read it. The consent is not asked for again once the log had it
// flushed, and the sound switch, the game's first write of it, turns the flushed
// value over (sound is on when none was kept).
void expectStartPlayedOn(const StartResult& result, const std::string& consent, const std::string& sound)
{
    bool switched = false;
    for (const EventLine& line : result.lines) {
        if (line.type == "log") {
            EXPECT_NE(line.value.rfind("UserDefault:", 0), 0u) << "the store complained: " << line.value;
        }
        if (consent == "true") {
            EXPECT_FALSE(isPrivacyScene(line))
                << "the consent was flushed, yet asked for again at frame " << line.frame;
        }
        if (line.type == "setting" && line.key == SettingsKeys::kIsBackSound && !switched) {
            switched = true;
            EXPECT_EQ(line.value, sound == "false" ? "true" : "false")
                << "the sound was switched from the wrong value; the last flush kept \"" << sound << "\"";
        }
    }
}

class HardeningKillTest : public ::testing::TestWithParam<int> {};

TEST_P(HardeningKillTest, AfterEveryKillTheNextStartFindsEachFlushedSettingAndPlaysOn)
{
    const int chain = GetParam();
    testing_support::ScratchFolder scratch("hardening-kill");
    const std::string& folder = scratch.path();
    ASSERT_FALSE(folder.empty());
    const std::string writable = folder + "writable/";
    std::filesystem::create_directories(writable);
    // The autoplayed story at every other start, a habit stage that switches the sound
    // between them.
    const hardening::StoryStarts starts = hardening::storyStarts(folder, true);
    std::vector<const StoryStart*> kinds = {&starts.story};
    for (const StoryStart& stage : starts.soundSwitches) {
        kinds.push_back(&stage);
    }
    auto kindOf = [&](int n) {
        return n % 2 == 0 ? size_t{0} : 1 + static_cast<size_t>(n / 2) % starts.soundSwitches.size();
    };

    std::mt19937 random(static_cast<unsigned>(2200 + chain));
    SettingsLedger ledger;
    // How long each kind of start takes in wall time when it plays to its end, and how
    // many settings it writes, from its first run.
    std::vector<double> lengths(kinds.size(), -1.0);
    std::vector<int> writes(kinds.size(), 0);
    std::vector<int64_t> lastFrames(kinds.size(), 0);
    int kills = 0;
    int storyKills = 0;
    int killsPending = 0;
    int startsPlayed = 0;
    int soundSwitches = 0;
    std::string frames;
    for (int n = 0; storyKills < kStoryKillsPerChain; ++n) {
        ASSERT_LT(n, 6 * kStoryKillsPerChain) << "too few starts were killed before they ended";
        const size_t which = kindOf(n);
        const StoryStart& start = *kinds[which];
        KillMoment moment;
        if (lengths[which] >= 0.0) {
            const unsigned kind = random() % 4;
            if (kind == 2) {
                moment.seconds = std::uniform_real_distribution<double>(0.0, lengths[which])(random);
            } else if (kind == 3 && writes[which] > 0) {
                moment.setting = static_cast<int>(random() % static_cast<unsigned>(writes[which]));
            } else {
                moment.frame = std::uniform_int_distribution<int64_t>(0, lastFrames[which])(random);
            }
        }
        const unsigned seed = static_cast<unsigned>(chain * 1000 + n);
        const std::string when = moment.frame >= 0       ? "at frame " + std::to_string(moment.frame)
                                 : moment.seconds >= 0.0 ? "after " + std::to_string(moment.seconds) + " s"
                                 : moment.setting >= 0
                                     ? "at its setting line " + std::to_string(moment.setting)
                                     : "not killed: played to its end";
        SCOPED_TRACE("chain " + std::to_string(chain) + ", start " + std::to_string(n) + " (" + start.name +
                     ", --seed " + std::to_string(seed) + "), " + when);
        const std::string consent = ledger.flushed(SettingsKeys::kIsCheckPrivacy);
        const std::string sound = ledger.flushed(SettingsKeys::kIsBackSound);
        const std::string events = folder + "events-" + std::to_string(n) + ".jsonl";
        const StartResult result =
            playStart(hardening::storyArgv(start, writable, events, seed), folder, events, moment, &ledger);
        ++startsPlayed;
        soundSwitches +=
            static_cast<int>(std::count_if(result.lines.begin(), result.lines.end(), [](const EventLine& l) {
                return l.type == "setting" && l.key == SettingsKeys::kIsBackSound;
            }));
        expectStartPlayedOn(result, consent, sound);
        if (result.killed) {
            ++kills;
            storyKills += which == 0 ? 1 : 0;
            killsPending += result.pendingAtDeath ? 1 : 0;
            frames += " " + std::to_string(result.lines.empty() ? 0 : result.lines.back().frame);
        } else {
            EXPECT_EQ(result.exitCode, 0) << testing_support::readTextFile(folder + "err.txt");
            ASSERT_FALSE(result.lines.empty());
            EXPECT_EQ(result.lines.back().type, "exit");
            lengths[which] = result.seconds;
            lastFrames[which] = static_cast<int64_t>(result.lines.back().frame);
            writes[which] =
                static_cast<int>(std::count_if(result.lines.begin(), result.lines.end(),
                                               [](const EventLine& l) { return l.type == "setting"; }));
        }

        // What the next start will open, looked at on a copy so that start still finds
        // the files as the dead process left them.
        const std::string snapshot = folder + "snapshot-" + std::to_string(n) + "/";
        std::filesystem::create_directories(snapshot);
        hardening::copyStore(writable, snapshot);
        hardening::withStoreIn(snapshot, [&](engine::UserDefault* store) {
            for (const std::string& failure : ledger.check(store, true)) {
                ADD_FAILURE() << failure;
            }
        });
        std::filesystem::remove_all(snapshot);
        std::filesystem::remove(events);
        if (HasFailure()) {
            return;
        }
    }

    // The story plays on to the end of a start after the last kill, from the title.
    const std::string events = folder + "events-last.jsonl";
    const StartResult last =
        playStart(hardening::storyArgv(starts.story, writable, events, 4242), folder, events, {}, &ledger);
    EXPECT_EQ(last.exitCode, 0) << testing_support::readTextFile(folder + "err.txt");
    expectStartPlayedOn(last, ledger.flushed(SettingsKeys::kIsCheckPrivacy), "");
    std::vector<std::string> scenes;
    for (const EventLine& line : last.lines) {
        if (line.type == "scene") {
            scenes.push_back(line.value);
        }
    }
    const std::vector<std::string> story = {"LogoScene",       "MainScene",          "PuzzleGameLayer",
                                            "SketchGameLayer", "GameHabitCharacter", "PuzzleGameLayer"};
    EXPECT_EQ(scenes, story);
    ASSERT_FALSE(last.lines.empty());
    EXPECT_EQ(last.lines.back().type, "exit");
    hardening::withStoreIn(writable, [&](engine::UserDefault* store) {
        for (const std::string& failure : ledger.check(store, false)) {
            ADD_FAILURE() << failure;
        }
        EXPECT_TRUE(store->getBoolForKey(SettingsKeys::kIsCheckPrivacy));
    });
    EXPECT_GT(ledger.flushedKeys(), 3u);
    // The switched sound is what tells a lost flush from a value written again.
    EXPECT_GE(soundSwitches, 5);
    std::printf("chain %d: %d kills (%d in the autoplayed story) over %d starts, %d with a setting not yet "
                "flushed; %d flushes logged, %d sound switches; killed in frames%s\n",
                chain, kills, storyKills, startsPlayed, killsPending, ledger.flushesOk(), soundSwitches,
                frames.c_str());
}

INSTANTIATE_TEST_SUITE_P(Chains, HardeningKillTest, ::testing::Range(0, kChains));

} // namespace
