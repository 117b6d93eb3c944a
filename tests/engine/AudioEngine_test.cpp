// The two audio players over the simulated backend, with real files whose lengths it reads.
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioLog.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using engine::AudioBackend;
using engine::AudioEngine;
using engine::AudioLog;
using engine::AudioOp;
using engine::AudioPlayer;
using engine::SimpleAudioEngine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Appends the low `bytes` bytes of the value, lowest first, whatever the byte order of the
// machine. The rate 44100 is 0xAC44, so with 4 bytes it goes out as 44 AC 00 00.
void putLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A 16-bit PCM WAV file holding `frames` sample frames of a quiet tone.
std::string wavFile(int rate, int channels, int frames)
{
    // Two bytes per sample, one sample per channel in each frame: half.wav has 22050 * 1 * 2 =
    // 44100 data bytes.
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::string out = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's head make 36, then the samples. For half.wav that is 44136.
    putLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, static_cast<uint32_t>(channels), 2);
    putLE(out, static_cast<uint32_t>(rate), 4);
    putLE(out, static_cast<uint32_t>(rate * channels * 2), 4);
    putLE(out, static_cast<uint32_t>(channels * 2), 2);
    putLE(out, 16, 2);
    out += "data";
    putLE(out, dataBytes, 4);
    for (int i = 0; i < frames * channels; ++i) {
        // The value passes through int16_t first because converting a negative double straight to
        // an unsigned type is undefined; from int16_t it wraps to the two's complement bits the
        // format stores.
        putLE(out, static_cast<uint16_t>(static_cast<int16_t>(4000.0 * std::sin(i * 0.05))), 2);
    }
    return out;
}

// An MPEG-1 Layer III stream of silent frames (128 kbit/s, 44.1 kHz, mono): every frame
// is a valid header and side information of zeros, so it decodes to 1152 samples of silence.
constexpr int kMp3SamplesPerFrame = 1152;
std::string mp3File(int frames)
{
    // The division is an integer one: 417.96 becomes 417, the size of a frame without a padding
    // byte.
    constexpr int kFrameBytes = 417; // 144 * 128000 / 44100, no padding
    std::string out;
    for (int i = 0; i < frames; ++i) {
        out += "\xFF\xFB\x90\xC4";
        // The four header bytes belong to the 417, so 413 zeros follow.
        out.append(kFrameBytes - 4, '\0');
    }
    return out;
}

// Returns nothing because ASSERT_TRUE needs a void function. A failure is recorded and ends this
// helper, but the caller carries on with its next statement.
void writeFile(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile(bytes, path)) << path;
}

// The operations of one player in log order, so a test can check one player's sequence without the
// other's entries in between.
std::vector<AudioOp> opsOf(AudioPlayer player)
{
    std::vector<AudioOp> ops;
    for (const auto& entry : AudioLog::entries()) {
        if (entry.player == player) {
            ops.push_back(entry.op);
        }
    }
    return ops;
}

// Fixture for both players. The sound files are written once for the whole suite, while the
// backend is reset before and after each test, so clock, ids, log and volumes start afresh every
// time. Time moves when a test calls the backend's update, so results are exact in frames and
// don't depend on the real clock.
class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/audio_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = std::string(pattern) + "/";
        writeFile(path("half.wav"), wavFile(44100, 1, 22050));
        // One sample frame more than a quarter second: 5512.5 would be exactly 15 video frames,
        // and 5513 spills over into the 16th.
        writeFile(path("quarter_stereo.wav"), wavFile(22050, 2, 5512 + 1)); // 0.25002 s
        writeFile(path("long.wav"), wavFile(48000, 1, 48000));
        writeFile(path("odd.wav"), wavFile(8000, 1, 4080)); // 0.51 s
        writeFile(path("garbage.wav"), "this is not a sound file at all, only text");
        writeFile(path("empty.mp3"), "");
    }
    static void TearDownTestSuite()
    {
        // Reset comes before the folder is deleted, so no sound is still playing from a file that
        // is about to go.
        AudioBackend::reset();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    void SetUp() override
    {
        AudioBackend::reset();
        // The sink holds a pointer to this fixture, which gtest destroys after the test; TearDown
        // has to remove it by the id kept here.
        sink_ = engine::addLogSink([this](const std::string& line) { logLines_.push_back(line); });
    }
    void TearDown() override
    {
        engine::removeLogSink(sink_);
        // A test's handler may capture its local variables by reference, and these are gone by
        // now. It is cleared before the reset below so nothing can reach them.
        engine::setMissingAssetHandler(nullptr);
        AudioBackend::reset();
    }

    static std::string path(const std::string& name) { return dir_ + name; }

    // Drives the backend directly, with no director or scene involved. Finish callbacks run inside
    // these update calls.
    static void step(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            AudioBackend::get()->update(kFrame);
        }
    }

    // Frames stepped until `done` holds, or -1 after `limit` frames.
    template <typename Done> static int framesUntil(Done done, int limit = 1000)
    {
        // Frames count from 1 and the condition is tested after the update, so the result is the
        // number of the frame in which it came true, counted like finishFrame below.
        for (int frame = 1; frame <= limit; ++frame) {
            AudioBackend::get()->update(kFrame);
            if (done()) {
                return frame;
            }
        }
        return -1;
    }

    bool logMentions(const std::string& text) const
    {
        for (const auto& line : logLines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Static because SetUpTestSuite fills it before the first fixture object exists; each test
    // gets a new object but shares the folder.
    static std::string dir_;
    std::vector<std::string> logLines_;
    int sink_ = 0;
};

std::string AudioTest::dir_;

// One row of the length test. The finish frame is the length times 60, rounded up, since a sound
// ends in the first update that reaches its length: 0.51 s is 30.6 frames, so it ends on frame 31.
struct LengthCase {
    const char* file;
    double seconds;
    float volume;
    int finishFrame; // at 1/60 s per frame
};

// Plays each file to one frame before its expected end, then one frame more, so a callback that is
// early or late by a single frame fails. Muted and half-volume rows show that loudness has no part
// in the timing.
TEST_F(AudioTest, SoundLastsItsDecodedLengthAndCallsBackOnTheFrameItEnds)
{
    const LengthCase cases[] = {
        {"half.wav", 0.5, 1.0f, 30},
        {"half.wav", 0.5, 0.0f, 30}, // muted: time still runs
        {"quarter_stereo.wav", 5513.0 / 22050, 1.0f, 16},
        {"odd.wav", 0.51, 1.0f, 31},
        {"long.wav", 1.0, 0.5f, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Sets the clock back to 0 for each row; the time check at the end of the loop compares
        // the log's time with this row's frames alone.
        AudioBackend::reset();
        const int id = AudioEngine::play2d(path(c.file), false, c.volume);
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
        EXPECT_NEAR(AudioEngine::getDuration(id), c.seconds, 1e-4);

        std::vector<std::pair<int, std::string>> calls;
        AudioEngine::setFinishCallback(
            id, [&](int doneId, const std::string& file) { calls.emplace_back(doneId, file); });
        step(c.finishFrame - 1);
        EXPECT_TRUE(calls.empty()) << "ended a frame early";
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
        step(1);
        ASSERT_EQ(calls.size(), 1u);
        // The callback gets the path just as it was passed to play2d.
        EXPECT_EQ(calls[0], std::make_pair(id, path(c.file)));
        // Once finished, the id is no longer known, and getState answers ERROR as it does for a
        // stopped or invalid id. Here it marks the end and not a failure.
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR);
        // Two more seconds, long enough for the longest of these files to end again if it had been
        // restarted.
        step(120);
        EXPECT_EQ(calls.size(), 1u) << "called back more than once";
        ASSERT_FALSE(AudioLog::entries().empty());
        EXPECT_EQ(AudioLog::entries().back().op, AudioOp::Finish);
        EXPECT_NEAR(AudioLog::entries().back().time, c.finishFrame * kFrame, 1e-6);
    }
}

// The pause comes before the update of frame 11 and the resume before that of frame 31, so frames
// 1 to 10 and 31 to 50 count: 30 frames, the half second of the file.
TEST_F(AudioTest, PausedTimeDoesNotCount)
{
    const int id = AudioEngine::play2d(path("half.wav"));
    int finishedAt = -1;
    // Declared outside the loop because the finish callback reads it to note the frame in which it
    // was called.
    int frame = 0;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finishedAt = frame; });
    for (frame = 1; frame <= 100; ++frame) {
        if (frame == 11) {
            AudioEngine::pause(id);
            EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PAUSED);
        }
        if (frame == 31) {
            // Still 10 frames after 20 updates in pause: the position stands still as well as the
            // end.
            EXPECT_NEAR(AudioEngine::getCurrentTime(id), 10 * kFrame, 1e-6);
            AudioEngine::resume(id);
        }
        AudioBackend::get()->update(kFrame);
    }
    // 10 frames before the pause, 20 paused, then the 20 that remain.
    EXPECT_EQ(finishedAt, 50);
}

// Covers three ways of stopping: one sound by id, a sound due to end in the very update that stops
// it, and all at once. None of them may lead to a callback.
TEST_F(AudioTest, StoppedSoundNeverCallsBack)
{
    int calls = 0;
    const int id = AudioEngine::play2d(path("half.wav"));
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    step(10);
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR);
    step(60);
    EXPECT_EQ(calls, 0);

    // Two sounds ending on the same frame: the first one's callback stops the second.
    const int first = AudioEngine::play2d(path("half.wav"));
    const int second = AudioEngine::play2d(path("half.wav"));
    AudioEngine::setFinishCallback(first, [&](int, const std::string&) {
        ++calls;
        AudioEngine::stop(second);
    });
    // Adds 100 so the total tells which callbacks ran: 1 means just the first, 101 would mean the
    // second ran although it was stopped.
    AudioEngine::setFinishCallback(second, [&](int, const std::string&) { calls += 100; });
    // Both sounds are 30 frames long and started together, so both are due in the last of these
    // updates. The backend must look again at whether a sound is still alive after running another
    // one's callback.
    step(30);
    EXPECT_EQ(calls, 1);

    // Stopping everything drops every pending callback.
    const int third = AudioEngine::play2d(path("half.wav"));
    AudioEngine::setFinishCallback(third, [&](int, const std::string&) { ++calls; });
    AudioEngine::stopAll();
    step(60);
    EXPECT_EQ(calls, 1);
}

// A half-second loop wraps after 30 frames without calling back or logging. Both players are
// tried, since each has its own way to ask for a loop.
TEST_F(AudioTest, LoopingSoundRestartsAndNeverFinishes)
{
    int calls = 0;
    const int id = AudioEngine::play2d(path("half.wav"), true);
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    const unsigned effect = SimpleAudioEngine::getInstance()->playEffect(path("half.wav").c_str(), true);
    ASSERT_NE(effect, 0u);
    step(40);
    // 40 frames are one full round of 30 and 10 of the next, so the position is 10 frames and not
    // 40.
    EXPECT_NEAR(AudioEngine::getCurrentTime(id), 10 * kFrame, 1e-5);
    step(600);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
    EXPECT_EQ(AudioLog::nowPlaying().size(), 2u);
    // After more than 20 rounds the effect still has a single Play entry: a restart of the loop
    // isn't logged as an operation.
    EXPECT_EQ(opsOf(AudioPlayer::Effect), std::vector<AudioOp>{AudioOp::Play});
}

TEST_F(AudioTest, FinishCallbackCanStartTheNextSound)
{
    // How a narration queue chains its files: each one starts from the previous one's callback.
    const std::vector<std::string> queue = {path("half.wav"), path("quarter_stereo.wav"), path("half.wav")};
    size_t next = 0;
    // A std::function and not auto, because the lambda hands itself on as the next callback and
    // needs a name with a known type. It is captured by reference, so it must outlive the steps
    // below, which it does as a local of the test.
    std::function<void(int, const std::string&)> advance = [&](int, const std::string&) {
        if (++next < queue.size()) {
            AudioEngine::setFinishCallback(AudioEngine::play2d(queue[next]), advance);
        }
    };
    AudioEngine::setFinishCallback(AudioEngine::play2d(queue[0]), advance);
    step(200);
    // The third finish raises it to 3, which is no longer below the queue's size, so nothing more
    // is started.
    EXPECT_EQ(next, 3u);

    std::vector<std::pair<AudioOp, double>> timeline;
    for (const auto& e : AudioLog::entries()) {
        // Dividing by the frame time and rounding gives whole frame numbers that can be compared
        // exactly, free of the small errors of summed floats.
        timeline.emplace_back(e.op, std::round(e.time / kFrame));
    }
    // The next sound starts in the frame the last one ends, but its time runs from the following
    // update: 16 frames from frame 30 end at 46. If it were also advanced in frame 30, it would
    // end at 45. The last file adds 30 and ends at 76.
    const std::vector<std::pair<AudioOp, double>> expected = {
        {AudioOp::Play, 0},    {AudioOp::Finish, 30}, {AudioOp::Play, 30},
        {AudioOp::Finish, 46}, {AudioOp::Play, 46},   {AudioOp::Finish, 76},
    };
    EXPECT_EQ(timeline, expected);
}

// Each bad file is tried through all three ways to play. Every attempt must fail softly, with one
// log line naming file and reason, and the missing-asset handler must hear of files that aren't
// there but not of those that can't be decoded.
TEST_F(AudioTest, UnplayableFileGivesInvalidIdAndOneLogLine)
{
    std::vector<std::string> missing;
    engine::setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });

    struct Case {
        std::string file;
        bool reportedMissing;
        const char* reason;
    };
    const Case cases[] = {
        {path("no_such_sound.mp3"), true, "not found"},
        {"sound/not_in_any_search_path.mp3", true, "not found"},
        {path("garbage.wav"), false, "not a WAV or MP3 file"},
        {path("empty.mp3"), false, "empty"},
        {dir_, false, "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        missing.clear();
        logLines_.clear();
        EXPECT_EQ(AudioEngine::play2d(c.file), AudioEngine::INVALID_AUDIO_ID);
        EXPECT_EQ(SimpleAudioEngine::getInstance()->playEffect(c.file.c_str()), 0u);
        SimpleAudioEngine::getInstance()->playBackgroundMusic(c.file.c_str(), true);
        EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
        EXPECT_EQ(logLines_.size(), 3u) << "one line per attempt";
        EXPECT_TRUE(logMentions(c.file));
        EXPECT_TRUE(logMentions(c.reason));
        // Three attempts, so three reports for a missing file. The garbage file, the empty file
        // and the folder do exist and give none.
        EXPECT_EQ(missing.size(), c.reportedMissing ? 3u : 0u);
    }
    EXPECT_TRUE(AudioLog::entries().empty());
    EXPECT_TRUE(AudioLog::nowPlaying().empty());
    // Calls with the invalid ids are harmless.
    AudioEngine::setFinishCallback(AudioEngine::INVALID_AUDIO_ID, [](int, const std::string&) {});
    AudioEngine::stop(AudioEngine::INVALID_AUDIO_ID);
    SimpleAudioEngine::getInstance()->stopEffect(0);
    EXPECT_EQ(AudioEngine::getState(AudioEngine::INVALID_AUDIO_ID), AudioEngine::AudioState::ERROR);
    EXPECT_EQ(AudioEngine::getDuration(AudioEngine::INVALID_AUDIO_ID), AudioEngine::TIME_UNKNOWN);
}

TEST_F(AudioTest, RelativeNamesAreFoundThroughTheSearchPaths)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath(dir_, true);
    const int id = AudioEngine::play2d("half.wav");
    // Search paths are global, so they are put back before the ASSERT below, which would leave the
    // test early and let the extra path leak into later tests.
    files->setSearchPaths(saved);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    // The log keeps the name as it was asked for, not the full path it was found under.
    EXPECT_EQ(AudioLog::nowPlaying().at(0).file, "half.wav");
}

TEST_F(AudioTest, LogRecordsEveryOperationInOrderWithTheClock)
{
    SimpleAudioEngine* simple = SimpleAudioEngine::getInstance();
    const std::string music = path("long.wav");
    const std::string effect = path("half.wav");
    const std::string voice = path("quarter_stereo.wav");

    simple->playBackgroundMusic(music.c_str(), true);
    step(1);
    // The last argument is this effect's own gain; with the effects volume at 1 it shows up in the
    // log as 0.5.
    const unsigned effectId = simple->playEffect(effect.c_str(), false, 1.0f, 0.0f, 0.5f);
    const int voiceId = AudioEngine::play2d(voice, false, 0.8f);
    step(2);
    AudioEngine::pause(voiceId);
    AudioEngine::pause(voiceId); // already paused: nothing happens
    simple->pauseBackgroundMusic();
    step(3);
    AudioEngine::resume(voiceId);
    simple->resumeBackgroundMusic();
    simple->stopEffect(effectId);
    step(60); // the voice ends during these frames
    simple->stopBackgroundMusic();

    struct Expected {
        AudioOp op;
        AudioPlayer player;
        std::string file;
        int id;
        bool loop;
        float volume;
        int frame;
    };
    // The music call gives no id to compare with. Ids start again at the reset in SetUp, and the
    // music is the first sound played, so it has id 1.
    const int music1 = 1;
    const int fx = static_cast<int>(effectId);
    // The voice needs 16 frames. It plays for two before the pause at frame 3, so after resuming
    // at frame 6 it has 14 left and ends at frame 20. The second pause at frame 3 has no row of
    // its own, as it changes nothing.
    const std::vector<Expected> expected = {
        {AudioOp::Play, AudioPlayer::Music, music, music1, true, 1.0f, 0},
        {AudioOp::Play, AudioPlayer::Effect, effect, fx, false, 0.5f, 1},
        {AudioOp::Play, AudioPlayer::Engine, voice, voiceId, false, 0.8f, 1},
        {AudioOp::Pause, AudioPlayer::Engine, voice, voiceId, false, 0.8f, 3},
        {AudioOp::Pause, AudioPlayer::Music, music, music1, true, 1.0f, 3},
        {AudioOp::Resume, AudioPlayer::Engine, voice, voiceId, false, 0.8f, 6},
        {AudioOp::Resume, AudioPlayer::Music, music, music1, true, 1.0f, 6},
        {AudioOp::Stop, AudioPlayer::Effect, effect, fx, false, 0.5f, 6},
        {AudioOp::Finish, AudioPlayer::Engine, voice, voiceId, false, 0.8f, 6 + 14},
        {AudioOp::Stop, AudioPlayer::Music, music, music1, true, 1.0f, 66},
    };
    const auto& entries = AudioLog::entries();
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(AudioLog::describe(entries[i]));
        EXPECT_EQ(entries[i].op, expected[i].op);
        EXPECT_EQ(entries[i].player, expected[i].player);
        EXPECT_EQ(entries[i].file, expected[i].file);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].loop, expected[i].loop);
        EXPECT_FLOAT_EQ(entries[i].volume, expected[i].volume);
        EXPECT_NEAR(entries[i].time, expected[i].frame * kFrame, 1e-6);
    }
    // Entry 8 is the voice's finish at frame 20, and 20 / 60 is 0.333. The first 26 characters
    // stop just before the part that follows the operation's name.
    EXPECT_EQ(AudioLog::describe(entries[8]).substr(0, 26), "0.333 audio engine finish ");
}

// Follows a pause menu through opening, muting while open, and closing. `frame` runs on across the
// three loops: 1 to 10 playing, 11 to 100 paused, 101 to 200 playing again.
TEST_F(AudioTest, PauseMenuPausesAndResumesBothPlayers)
{
    SimpleAudioEngine* simple = SimpleAudioEngine::getInstance();
    simple->playBackgroundMusic(path("long.wav").c_str(), true);
    const unsigned effect = simple->playEffect(path("half.wav").c_str(), true);
    const int voice = AudioEngine::play2d(path("half.wav"));
    int voiceEndedAt = -1;
    int frame = 0;
    AudioEngine::setFinishCallback(voice, [&](int, const std::string&) { voiceEndedAt = frame; });
    for (frame = 1; frame <= 10; ++frame) {
        AudioBackend::get()->update(kFrame);
    }

    // Opening the menu, then switching the sound off while it is open.
    AudioEngine::pauseAll();
    simple->pauseAllEffects();
    simple->pauseBackgroundMusic();
    simple->setBackgroundMusicVolume(0.0f);
    simple->setEffectsVolume(0.0f);
    // Pausing all again does no harm, but unlike pausing one paused sound it is logged: the list
    // at the end has PauseAll twice.
    AudioEngine::pauseAll();
    EXPECT_FALSE(simple->isBackgroundMusicPlaying());
    for (; frame <= 100; ++frame) {
        AudioBackend::get()->update(kFrame);
    }
    for (const auto& sound : AudioLog::nowPlaying()) {
        SCOPED_TRACE(sound.file);
        EXPECT_TRUE(sound.paused);
        // Changing the volume in pause must not set a sound going again: after 90 more frames each
        // position is still at 10.
        EXPECT_NEAR(sound.position, 10 * kFrame, 1e-5);
    }
    EXPECT_EQ(AudioLog::nowPlaying().size(), 3u);

    // Continue.
    simple->resumeAllEffects();
    simple->resumeBackgroundMusic();
    AudioEngine::resumeAll();
    EXPECT_TRUE(simple->isBackgroundMusicPlaying());
    EXPECT_EQ(AudioEngine::getState(voice), AudioEngine::AudioState::PLAYING);
    for (; frame <= 200; ++frame) {
        AudioBackend::get()->update(kFrame);
    }
    EXPECT_EQ(voiceEndedAt, 120); // 10 frames, 90 paused, 20 more
    const auto playing = AudioLog::nowPlaying();
    // The voice has ended and the two loops remain, the music first because it was started first.
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_FALSE(playing[0].paused);
    EXPECT_FLOAT_EQ(playing[0].volume, 0.0f) << "the music stays silent";
    EXPECT_EQ(playing[1].id, static_cast<int>(effect));
    EXPECT_FLOAT_EQ(playing[1].volume, 0.0f);

    EXPECT_EQ(opsOf(AudioPlayer::Engine),
              (std::vector<AudioOp>{AudioOp::Play, AudioOp::PauseAll, AudioOp::PauseAll, AudioOp::ResumeAll,
                                    AudioOp::Finish}));
    EXPECT_EQ(opsOf(AudioPlayer::Effect),
              (std::vector<AudioOp>{AudioOp::Play, AudioOp::PauseAll, AudioOp::Volume, AudioOp::ResumeAll}));
}

// Covers the single music track, the separation of the two players' ids, and shutting the simple
// player down.
TEST_F(AudioTest, SimpleEngineKeepsOneMusicTrackAndItsOwnEffects)
{
    SimpleAudioEngine* simple = SimpleAudioEngine::getInstance();
    simple->playBackgroundMusic(path("half.wav").c_str(), false);
    simple->playBackgroundMusic(path("long.wav").c_str(), false); // replaces the first
    EXPECT_EQ(opsOf(AudioPlayer::Music), (std::vector<AudioOp>{AudioOp::Play, AudioOp::Stop, AudioOp::Play}));
    step(59);
    EXPECT_TRUE(simple->isBackgroundMusicPlaying());
    step(1);
    EXPECT_FALSE(simple->isBackgroundMusicPlaying()) << "a track played once ends";
    EXPECT_EQ(AudioLog::entries().back().op, AudioOp::Finish);

    // Ids are shared by both players, so stopping an id through both stops one sound.
    simple->setEffectsVolume(0.5f);
    const unsigned effect = simple->playEffect(path("half.wav").c_str(), true, 1.0f, 0.0f, 0.5f);
    const int voice = AudioEngine::play2d(path("half.wav"), true);
    ASSERT_NE(static_cast<int>(effect), voice);
    // Each id goes to the player that doesn't own it. Neither call may stop anything, so both
    // sounds are still there; the stops further down use the right players.
    simple->stopEffect(static_cast<unsigned>(voice));
    AudioEngine::stop(static_cast<int>(effect));
    EXPECT_EQ(AudioLog::nowPlaying().size(), 2u);
    // The effect's gain of 0.5 times the effects volume of 0.5. Raising the volume to 1 then
    // changes the sound already playing to 0.5, so the gain is kept apart from the product.
    EXPECT_FLOAT_EQ(AudioLog::nowPlaying()[0].volume, 0.25f);
    simple->setEffectsVolume(1.0f);
    EXPECT_FLOAT_EQ(AudioLog::nowPlaying()[0].volume, 0.5f);
    simple->stopEffect(effect);
    AudioEngine::stop(voice);
    EXPECT_TRUE(AudioLog::nowPlaying().empty());

    // end() stops everything and the next instance plays again.
    simple->playBackgroundMusic(path("long.wav").c_str(), true);
    simple->playEffect(path("half.wav").c_str(), true);
    SimpleAudioEngine::end();
    EXPECT_TRUE(AudioLog::nowPlaying().empty());
    EXPECT_EQ(AudioLog::entries().back().op, AudioOp::End);
    // The old pointer isn't used after end(); the player is asked for anew.
    EXPECT_NE(SimpleAudioEngine::getInstance()->playEffect(path("half.wav").c_str()), 0u);
}

TEST_F(AudioTest, TheVolumesLastSetOutliveTheSimplePlayerUntilAReset)
{
    // Sound off, then the player shut down and made again (as leaving a scene does).
    SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.0f);
    SimpleAudioEngine::getInstance()->setEffectsVolume(0.0f);
    SimpleAudioEngine::end();
    SimpleAudioEngine* fresh = SimpleAudioEngine::getInstance();
    EXPECT_FLOAT_EQ(fresh->getBackgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(fresh->getEffectsVolume(), 0.0f);
    fresh->playBackgroundMusic(path("long.wav").c_str(), true);
    fresh->playEffect(path("half.wav").c_str(), true, 1.0f, 0.0f, 0.5f);
    ASSERT_EQ(AudioLog::nowPlaying().size(), 2u);
    EXPECT_FLOAT_EQ(AudioLog::nowPlaying()[0].volume, 0.0f);
    // A new sound takes the kept volume too: gain 0.5 times 0 is 0.
    EXPECT_FLOAT_EQ(AudioLog::nowPlaying()[1].volume, 0.0f);

    // Sound on again survives the same way; a backend swap ends the player too.
    fresh->setBackgroundMusicVolume(1.0f);
    fresh->setEffectsVolume(0.75f);
    // Ends the simple player but, unlike the reset further down, keeps the volumes. The instance
    // is fetched again afterwards instead of using `fresh`.
    AudioBackend::shutdown();
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getEffectsVolume(), 0.75f);

    // A reset is a fresh start: both back to 1.
    SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.0f);
    AudioBackend::reset();
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getEffectsVolume(), 1.0f);
}

TEST_F(AudioTest, ResetRestartsClockIdsAndDropsCallbacks)
{
    int calls = 0;
    const int first = AudioEngine::play2d(path("half.wav"));
    AudioEngine::setFinishCallback(first, [&](int, const std::string&) { ++calls; });
    step(10);
    AudioBackend::reset();
    EXPECT_EQ(AudioBackend::time(), 0.0);
    EXPECT_TRUE(AudioLog::entries().empty());
    EXPECT_TRUE(AudioLog::nowPlaying().empty());
    // Ids start again, so the new sound has the id of the dropped one. A callback left behind
    // under that id would fire when this file ends at frame 60, within the 100 steps below.
    EXPECT_EQ(AudioEngine::play2d(path("long.wav")), first);
    step(100);
    EXPECT_EQ(calls, 0);
}

// The same path first holds half a second and then two. A decoded length kept by name alone would
// give 0.5 both times.
TEST_F(AudioTest, RewrittenFileIsDecodedAgain)
{
    const std::string file = path("rewritten.wav");
    writeFile(file, wavFile(44100, 1, 22050));
    EXPECT_NEAR(AudioEngine::getDuration(AudioEngine::play2d(file)), 0.5, 1e-6);
    writeFile(file, wavFile(44100, 1, 44100 * 2));
    EXPECT_NEAR(AudioEngine::getDuration(AudioEngine::play2d(file)), 2.0, 1e-6);
}

// 20 frames of 1152 samples at 44.1 kHz are about 0.522 s, or 31.3 video frames. The end is
// computed from the duration the engine reports, so the check holds even if the decoder's length
// is a little off.
TEST_F(AudioTest, Mp3FileLastsItsFrames)
{
    constexpr int kFrames = 20;
    const double seconds = kFrames * kMp3SamplesPerFrame / 44100.0;
    writeFile(path("silence.mp3"), mp3File(kFrames));
    int calls = 0;
    const int id = AudioEngine::play2d(path("silence.mp3"));
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    // A decoder may drop or add a frame's worth of delay.
    const float duration = AudioEngine::getDuration(id);
    EXPECT_NEAR(duration, seconds, kMp3SamplesPerFrame / 44100.0);
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    // Rounds up to whole frames. The small amount taken off first keeps a float error from turning
    // an exact 31 into 32.
    const int expectedFrame = static_cast<int>(std::ceil(duration / kFrame - 1e-3));
    EXPECT_EQ(framesUntil([&] { return calls > 0; }), expectedFrame);
}

} // namespace
