// The clock and finish rules every audio backend shares: how a position moves on and
// when a sound has played to its end, and who gets a finish handler; then the host's
// backend held to them through a host that reports ends itself.
#include "engine/audio/HostAudioBackend.h"
#include "engine/audio/VoiceTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using engine::AudioPlayer;
using engine::AudioSound;
using engine::HostAudioBackend;
namespace voice_table = engine::voice_table;

namespace {

constexpr double kFrame = 1.0 / 60.0;

TEST(VoiceTableTest, APositionMovesOnWithinItsFileAndASoundThatDoesNotLoopEndsAtItsLength)
{
    struct Case {
        const char* what;
        bool loop;
        double duration;
        double position;
        double dt;
        double expectedPosition;
        bool expectedEnd;
    };
    const Case cases[] = {
        {"midway", false, 1.0, 0.2, 0.1, 0.3, false},
        {"short of the end by more than the slack", false, 1.0, 0.9, 0.09, 0.99, false},
        {"within the slack of the end", false, 1.0, 0.9, 0.099995, 1.0, true},
        {"past the end", false, 1.0, 0.9, 0.5, 1.0, true},
        {"looping, past the end, into the next pass", true, 1.0, 0.9, 0.3, 0.2, false},
        {"looping, within the slack of the end, at the start", true, 1.0, 0.9, 0.099995, 0.0, false},
        {"looping over several passes in one step", true, 0.5, 0.4, 1.2, 0.1, false},
        {"unknown length, not looping", false, 0.0, 0.5, 0.25, 0.75, true},
        {"unknown length, looping", true, -1.0, 0.5, 0.25, 0.75, false},
    };
    for (const Case& c : cases) {
        AudioSound sound;
        sound.loop = c.loop;
        sound.duration = c.duration;
        sound.position = c.position;
        EXPECT_EQ(voice_table::advancePosition(sound, c.dt), c.expectedEnd) << c.what;
        EXPECT_NEAR(sound.position, c.expectedPosition, 1e-9) << c.what;
    }
}

TEST(VoiceTableTest, HalfASecondEndsOnItsThirtiethFrame)
{
    AudioSound sound;
    sound.duration = 0.5;
    int frames = 0;
    while (!voice_table::advancePosition(sound, static_cast<float>(kFrame))) {
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames + 1, 30);
}

struct Voice {
    AudioSound sound;
    engine::AudioBackend::FinishHandler onFinish;
    bool ended = false;
};

TEST(VoiceTableTest, EndedVoicesAreForgottenAndOnlyThoseThatDoNotLoopAreHandedTheirFinish)
{
    std::map<int, Voice> voices;
    std::vector<int> finished;
    std::vector<int> letGo;
    for (int id = 1; id <= 4; ++id) {
        voices[id].sound.id = id;
        voices[id].sound.loop = id == 2;
        voices[id].ended = id != 4;
        voices[id].onFinish = [&finished](int done) { finished.push_back(done); };
    }
    // The first handler stops the third sound, which ended in the same frame.
    voices[1].onFinish = [&](int done) {
        finished.push_back(done);
        voices.erase(3);
    };

    voice_table::deliverFinished(voices, {1, 2, 3},
                                 [&letGo](Voice& voice) { letGo.push_back(voice.sound.id); });

    EXPECT_EQ(finished, std::vector<int>({1}));
    EXPECT_EQ(letGo, std::vector<int>({1, 2}));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices.begin()->first, 4);
}

// A host that plays everything it is given and remembers nothing.
class SilentHost : public HostAudioBackend::Host {
public:
    bool play(int, AudioPlayer, const std::string&, bool, float) override { return true; }
    void pause(int) override {}
    void resume(int) override {}
    void stop(int) override {}
    void setVolume(int, float) override {}
    double duration(const std::string&) override { return 1.0; }
};

// The backend's start is protected; the players call it through AudioBackend::play, which
// needs a file that exists, so this reaches it the way a subclass may.
class OpenHostBackend : public HostAudioBackend {
public:
    OpenHostBackend() : HostAudioBackend(std::make_unique<SilentHost>()) {}
    int begin(bool loop, FinishHandler onFinish)
    {
        return start(AudioPlayer::Effect, "s.ogg", "s.ogg", loop, 1.0f, std::move(onFinish));
    }
    void step(float dt) { advance(dt); }
};

TEST(VoiceTableTest, TheHostsBackendHandsOutAFinishOnlyForAnEndedSoundThatDoesNotLoop)
{
    OpenHostBackend backend;
    std::vector<int> finished;
    const auto note = [&finished](int id) { finished.push_back(id); };
    const int once = backend.begin(false, note);
    const int looped = backend.begin(true, note);

    // Past its length by the clock, but the host has not said so: still playing.
    backend.step(1.5f);
    EXPECT_TRUE(backend.query(once, nullptr));
    AudioSound sound;
    ASSERT_TRUE(backend.query(looped, &sound));
    EXPECT_NEAR(sound.position, 0.5, 1e-6);

    backend.finished(looped);
    backend.finished(once);
    EXPECT_TRUE(finished.empty()) << "handlers run from the next update";
    backend.step(static_cast<float>(kFrame));
    EXPECT_EQ(finished, std::vector<int>({once}));
    EXPECT_FALSE(backend.query(once, nullptr));
    EXPECT_TRUE(backend.query(looped, nullptr)) << "a looping sound does not end when the host says so";
}

} // namespace
