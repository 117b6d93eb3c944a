// Sound played for real through SDL2_mixer (on SDL's dummy driver, which plays in
// real time without a sound card): finish callbacks arrive on the main thread once
// the device has played the sound, stopped or paused sounds do not finish, and a
// looping sound never does, not even when the device stops it.
#include "support/TestDriver.h"

#include "desktop/MixerAudioBackend.h"

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/runtime/Director.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

using namespace engine;
using desktop::MixerAudioBackend;
using Clock = std::chrono::steady_clock;

namespace {

// A mono 16-bit WAV of a 440 Hz tone.
void writeTone(const std::string& path, double seconds)
{
    const uint32_t rate = 22050;
    // The fraction is cut off: 0.25 s * 22050 gives 5512 samples, which is 11024 bytes of sound.
    // Both sizes in the header are worked out from this one count, so they agree with what the
    // loop writes.
    const auto samples = static_cast<uint32_t>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the integer's bytes as they lie in memory, so the header and samples come
    // out in WAV's little-endian order on a little-endian machine.
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, then the samples.
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1);
    u32(rate);
    // Bytes per second: one channel of two-byte samples, so 44100.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        // The peak of 8000 is well inside the 16-bit range. The cast goes through the signed type
        // first, so the negative half of the wave keeps its two's complement bits.
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    }
}

class MixerAudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests are heard by nobody: the dummy driver, whatever the environment says.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        // One backend at a time: the installed one goes first.
        AudioBackend::shutdown();
        std::unique_ptr<MixerAudioBackend> mixer = MixerAudioBackend::create();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(mixer) << "no sound device on SDL's dummy driver";
        AudioBackend::install(std::move(mixer));
        tone = driver.writablePath() + "tone.wav";
        writeTone(tone, kToneSeconds);
    }
    void TearDown() override
    {
        // This runs before the fixture's members are destroyed, so the backend is gone while the
        // driver still exists.
        AudioBackend::shutdown();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }

    // Frames of 1/60 s at the pace of real time, until `done` or `seconds` have passed.
    template <typename Done> void playFor(double seconds, Done done)
    {
        // The clock counts in whole ticks, so a duration in fractional seconds needs an explicit
        // cast before it can be added.
        const auto end = Clock::now() +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // The condition is tested before each frame, so one that already holds costs no frame.
        // Running out of time is not reported: callers must check the outcome themselves.
        while (!done() && Clock::now() < end) {
            Director::getInstance()->mainLoop(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    static constexpr double kToneSeconds = 0.25;
    testing_support::TestDriver driver;
    std::string tone;
};

} // namespace

TEST_F(MixerAudioBackendTest, ASoundFinishesOnTheMainThreadAfterItHasPlayed)
{
    const int id = AudioEngine::play2d(tone);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    // The file holds 5512 / 22050 = 0.24998 s, hence the tolerance.
    EXPECT_NEAR(AudioEngine::getDuration(id), kToneSeconds, 0.01);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
    bool finished = false;
    std::thread::id thread;
    // Taken after the sound was started, so the measured time can come out slightly shorter than
    // the tone; the 0.02 s allowance below covers that.
    const Clock::time_point started = Clock::now();
    Clock::time_point finishedAt;
    AudioEngine::setFinishCallback(id, [&](int, const std::string& file) {
        finished = true;
        thread = std::this_thread::get_id();
        finishedAt = Clock::now();
        EXPECT_EQ(file, tone);
    });

    // Three seconds is twelve times the tone's length, a limit for a callback that never comes
    // rather than an expected wait.
    playFor(3.0, [&] { return finished; });
    ASSERT_TRUE(finished);
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_GE(std::chrono::duration<double>(finishedAt - started).count(), kToneSeconds - 0.02)
        << "the device played it in real time";
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR) << "a finished id is forgotten";
}

TEST_F(MixerAudioBackendTest, StoppedAndPausedSoundsDoNotFinish)
{
    // Both callbacks add to one counter, so a finish from either sound shows.
    int finishes = 0;
    const int stopped = AudioEngine::play2d(tone);
    const int paused = AudioEngine::play2d(tone);
    ASSERT_NE(stopped, AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NE(paused, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(stopped, [&](int, const std::string&) { ++finishes; });
    AudioEngine::setFinishCallback(paused, [&](int, const std::string&) { ++finishes; });
    AudioEngine::stop(stopped);
    AudioEngine::pause(paused);

    // Three tone lengths, 0.75 s, in which either sound would have ended had it gone on playing.
    playFor(3 * kToneSeconds, [] { return false; });
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(AudioEngine::getState(paused), AudioEngine::AudioState::PAUSED);

    AudioEngine::resume(paused);
    playFor(3.0, [&] { return finishes > 0; });
    EXPECT_EQ(finishes, 1) << "the paused sound plays on when resumed";
}

TEST_F(MixerAudioBackendTest, ALoopingSoundIsForgottenWithoutItsFinishWhenTheDeviceStopsIt)
{
    int finishes = 0;
    const int looped = AudioEngine::play2d(tone, true);
    ASSERT_NE(looped, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(looped, [&](int, const std::string&) { ++finishes; });
    // Long enough for the tone to have come round several times, so a finish wrongly sent at the
    // end of a pass would be counted.
    playFor(3 * kToneSeconds, [] { return false; });
    EXPECT_EQ(AudioEngine::getState(looped), AudioEngine::AudioState::PLAYING);

    // Channel -1 means all channels. SDL_mixer reports a halted channel through the same callback
    // as one that ran out, so the looping sound must be told apart from a finished one.
    Mix_HaltChannel(-1);
    playFor(0.2, [] { return false; });
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(AudioEngine::getState(looped), AudioEngine::AudioState::ERROR) << "the id is forgotten";
}

TEST_F(MixerAudioBackendTest, MusicPlaysOnItsOwnChannelOneTrackAtATime)
{
    SimpleAudioEngine* player = SimpleAudioEngine::getInstance();
    player->playBackgroundMusic(tone.c_str(), true);
    // Effects play alongside on mixing channels.
    const unsigned int effect = player->playEffect(tone.c_str());
    EXPECT_NE(effect, 0u);
    EXPECT_TRUE(player->isBackgroundMusicPlaying());
    player->setBackgroundMusicVolume(0.25f);

    // A looping track outlives its length; the next one replaces it.
    playFor(2 * kToneSeconds, [] { return false; });
    EXPECT_TRUE(player->isBackgroundMusicPlaying());
    // This track does not loop, so the wait below can end before its limit only if the looping one
    // was really replaced.
    player->playBackgroundMusic(tone.c_str(), false);
    EXPECT_TRUE(player->isBackgroundMusicPlaying());
    playFor(3.0, [&] { return !player->isBackgroundMusicPlaying(); });
    EXPECT_FALSE(player->isBackgroundMusicPlaying()) << "a track played once ends";
    SimpleAudioEngine::end();
}

TEST_F(MixerAudioBackendTest, AFileThatIsNotSoundGivesNoIdAndALogLine)
{
    const std::string bad = driver.writablePath() + "noise.wav";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // played. It starts with the right four letters, but no valid header follows.
    std::ofstream(bad) << "RIFF but not really";
    EXPECT_EQ(AudioEngine::play2d(bad), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(driver.logContains("noise.wav"));
}

TEST_F(MixerAudioBackendTest, AMutedDeviceStillPlaysEachSoundToItsEndAtItsOwnVolume)
{
    auto* mixer = dynamic_cast<MixerAudioBackend*>(AudioBackend::get());
    ASSERT_NE(mixer, nullptr);
    mixer->setOutputMuted(true);
    EXPECT_TRUE(mixer->isOutputMuted());
    const int id = AudioEngine::play2d(tone, false, 0.5f);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.5f) << "muting is the device's, not the sound's";
    bool finished = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    playFor(3.0, [&] { return finished; });
    EXPECT_TRUE(finished) << "a muted sound ends in its own time, so nothing waiting for it is held up";

    // The mixer is one per process: the next one starts heard.
    AudioBackend::shutdown();
    std::unique_ptr<MixerAudioBackend> next = MixerAudioBackend::create();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isOutputMuted());
    // Installed so that TearDown disposes of it like the others.
    AudioBackend::install(std::move(next));
}
