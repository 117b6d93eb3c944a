// Narration: the process-wide queue, its end at a file that cannot play, and the
// sound setting; and the intro video.
#include "StoryFixture.h"

#include "app/NativeEntries.h"
#include "app/ScenePointers.h"
#include "app/SettingsKeys.h"
#include "story/NarrationQueue.h"

#include "engine/audio/AudioBackend.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <fstream>

using namespace engine;

namespace {

// About 3.0 s, 2.2 s and 2.8 s long.
const std::string kFirst = "habit/game5_5/1/narr_01.mp3";
const std::string kSecond = "habit/game5_5/1/narr_01_1.mp3";
const std::string kThird = "habit/game5_5/1/narr_02.mp3";

class NarrationTest : public StoryFixture {
protected:
    // A file that exists but is no sound.
    std::string brokenFile()
    {
        // The temporary stream closes at the end of the next statement, so the text is on disk
        // before the path is handed to the queue.
        const std::string path = driver.writablePath() + "broken.mp3";
        std::ofstream(path) << "this is not an mp3 file";
        return path;
    }
    // When each file started on the audio clock, from `t0`.
    std::vector<std::pair<std::string, double>> startsSince(double t0) const
    {
        // The log is not cut at t0: a start logged earlier would still be returned, with a
        // negative time. A test that counts starts therefore clears the log first or begins with
        // none of its own. The Engine filter leaves out what other players started, such as
        // background music.
        std::vector<std::pair<std::string, double>> starts;
        for (const AudioLogEntry& entry : driver.audioLog()) {
            if (entry.op == AudioOp::Play && entry.player == AudioPlayer::Engine) {
                starts.emplace_back(entry.file, entry.time - t0);
            }
        }
        return starts;
    }
};

TEST_F(NarrationTest, AQueueOfThreeFilesPlaysThemInOrderEachAfterThePreviousEnds)
{
    start();
    driver.clearLog();
    const double t0 = AudioBackend::time();
    const std::string files[] = {kFirst, kSecond, kThird};
    game->playEffects(files, 3);
    EXPECT_EQ(narrCnt, 3);
    EXPECT_TRUE(driver.logContains("path[i] === " + kFirst));
    EXPECT_TRUE(driver.logContains("path[i] === " + kSecond));
    EXPECT_TRUE(driver.logContains("path[i] === " + kThird));

    // The three files last about 3.0 + 2.2 + 2.8 = 8.0 s, so 9 s covers the whole queue and the
    // frames lost between files.
    driver.advance(9.0);
    const auto starts = startsSince(t0);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].first, kFirst);
    EXPECT_EQ(starts[1].first, kSecond);
    EXPECT_EQ(starts[2].first, kThird);
    EXPECT_NEAR(starts[0].second, 0.0, 1e-6);
    // Each starts in the frame where the one before ends.
    for (size_t i = 1; i < 3; ++i) {
        // The silence between two files: with a start at 0 and a length of 3.0 s, a next start at
        // 3.01 s gives a gap of 0.01 s. It may not be negative, which would be an overlap, and
        // must stay under one frame; the tiny negative allowance is for rounding.
        const double gap =
            starts[i].second - starts[i - 1].second - AudioBackend::get()->duration(files[i - 1]);
        EXPECT_GE(gap, -1e-6) << i;
        EXPECT_LT(gap, 1.0 / 60) << i;
    }
    // The index has moved past the last entry and equals the count.
    EXPECT_EQ(narrIdx, 3);
    EXPECT_TRUE(driver.playingSounds().empty());
}

TEST_F(NarrationTest, AFileThatCannotPlayEndsTheQueue)
{
    start();
    const double t0 = AudioBackend::time();
    const std::string files[] = {kFirst, brokenFile(), kThird};
    game->playEffects(files, 3);
    // The first file ends at about 3 s, so a queue that skipped the broken file would have started
    // the third one well within these 6 s.
    driver.advance(6.0);
    const auto starts = startsSince(t0);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, kFirst);
    // The index stays on the broken entry, and the file behind it is never reached.
    EXPECT_EQ(narrIdx, 1);

    // Broken at the head: nothing plays at all.
    const std::string head[] = {brokenFile(), kFirst};
    game->playEffects(head, 2);
    driver.advance(4.0);
    // The log was not cleared, so the one start is still that of the first queue.
    EXPECT_EQ(startsSince(t0).size(), 1u);
}

TEST_F(NarrationTest, TheQueueHoldsAtMostTenFiles)
{
    start();
    std::vector<std::string> files(12, kSecond);
    // These names belong to no file and differ from the rest, so an entry taken from past the
    // tenth would show.
    files[10] = "beyond the queue";
    files[11] = "beyond the queue";
    game->playEffects(files.data(), 12);
    EXPECT_EQ(narrCnt, 10);
    EXPECT_TRUE(driver.logContains("NarrationQueue: a queue of 12 files holds 10"));
    EXPECT_EQ(narrPath[9], kSecond);

    // The delayed start copies at once and plays after its delay, clamped alike.
    const std::string one[] = {kThird};
    game->playEffectsDelayed(one, 1, 0.5f);
    // The path is in the queue before the delay has run, so the caller's array need not outlive
    // the call.
    EXPECT_EQ(narrPath[0], kThird);
    driver.advance(0.5);
    EXPECT_FALSE(played(kThird));
    driver.step();
    EXPECT_TRUE(played(kThird));
    // The new request replaces the ten entries instead of adding to them.
    EXPECT_EQ(narrCnt, 1);
}

TEST_F(NarrationTest, TheSoundSettingMutesOnlyTheOpeningAndEndingNarrations)
{
    // Stored and flushed before the scene is built, so the scene begins with the sound off.
    driver.settings()->setBoolForKey(SettingsKeys::kIsBackSound, false);
    driver.settings()->flush();
    start(10);
    game->initOpeningScene(Sprite::create("habit/game5_5/op.jpg"), GAME_TYPE_HABIT);
    driver.advance(2.0);
    EXPECT_FALSE(played("habit/game5_5/narr_op.mp3"));
    game->initEndingScene(Sprite::create("habit/game5_5/ed.jpg"), GAME_TYPE_HABIT_END);
    driver.advance(2.0);
    EXPECT_FALSE(played("habit/game5_5/narr_ed.mp3"));
    EXPECT_FALSE(played("sound/game_base_4.mp3"));
    EXPECT_TRUE(played("sound/end_2.mp3")); // music plays whatever the setting

    // The scenes' own narration plays.
    const std::string files[] = {kFirst};
    game->playEffectsDelayed(files, 1, 0.0f);
    // Even a delay of zero waits for a frame, whereas playEffects below has started its file by
    // the time it returns.
    driver.step();
    EXPECT_TRUE(played(kFirst));
    const std::string direct[] = {kSecond};
    game->playEffects(direct, 1);
    EXPECT_TRUE(played(kSecond));
}

TEST_F(NarrationTest, TheVideoPausesTheEngineAndItsEndStartsPlayWithinAFrame)
{
    start();
    // Looping music gives the video something to silence.
    SimpleAudioEngine::getInstance()->playBackgroundMusic("sound/end.mp3", true);
    // Set by hand so that the check after the opening proves that the opening resets it.
    game->videoEnded = true;
    game->initOpeningScene(nullptr, GAME_TYPE_VIDEO);
    EXPECT_FALSE(game->videoEnded);
    driver.step();
    EXPECT_EQ(host.count(HostBridge::Method::makeVideoViewJni), 1);
    EXPECT_TRUE(Director::getInstance()->isPaused());
    // playingSounds also counts paused sounds, so an empty list means that the music is no longer
    // even held in pause.
    EXPECT_TRUE(driver.playingSounds().empty());
    driver.advance(1.0);
    EXPECT_EQ(game->gameBeginCalls, 0);

    nativeCppEndVideo();
    // The report resumes the director and sets the flag at once; gameBegin follows in the next
    // frame.
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_TRUE(game->videoEnded);
    driver.step();
    EXPECT_EQ(game->gameBeginCalls, 1);
    EXPECT_EQ(audible(), std::vector<std::string>{"sound/play0.mp3"});
}

TEST_F(NarrationTest, WithoutTheHostsVideoNothingMoreHappensAndAnEndWithoutAGameSceneIsIgnored)
{
    host.missing = {HostBridge::Method::makeVideoViewJni};
    start();
    game->initOpeningScene(nullptr, GAME_TYPE_VIDEO);
    driver.step();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_EQ(host.count(HostBridge::Method::makeVideoViewJni), 0);
    EXPECT_TRUE(driver.logContains("GameScene: the host cannot play the intro video"));
    driver.advance(2.0);
    EXPECT_EQ(game->gameBeginCalls, 0);

    // The scene that held the game is replaced here, so game must not be used from this point on.
    driver.runScene(Scene::create());
    ASSERT_EQ(gameScene_, nullptr);
    // Paused by hand, since otherwise the resume could not be seen: the end report wakes the
    // director even when there is no game scene.
    Director::getInstance()->pause();
    nativeCppEndVideo();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    driver.step();
}

} // namespace
