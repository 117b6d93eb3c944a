// The backend that plays sound aloud through SDL2_mixer, for the desktop window.
// Background music streams on the mixer's music channel (one track at a time: a new
// track stops the old one, which then reports nothing); effects and the audio
// engine's sounds play decoded on mixing channels, more of which are opened when all
// are taken. The device plays in real time on SDL's audio thread; update() on the
// main thread notices the sounds that have ended and calls their finish handlers
// there, in the order the sounds were started, so game code never runs on the audio
// thread. Decoded files are cached per path (with size and modification time) and
// shared by the sounds playing them; uncaching a file that plays keeps it until its
// sounds end.
//
// The sound device follows SDL_AUDIODRIVER (the dummy driver plays silently, in real
// time). `create` fails with null and one log line when SDL audio or the device
// cannot be opened; the caller keeps the simulated backend then. The mixer is one per
// process: one of these at a time. Main thread only.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <map>
#include <memory>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace desktop {

class MixerAudioBackend : public engine::AudioBackend {
public:
    static constexpr int kFrequency = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kChunkSize = 1024; // frames per device buffer: about 23 ms
    static constexpr int kFirstMixingChannels = 16;
    static constexpr int kMaxMixingChannels = 256;

    static std::unique_ptr<MixerAudioBackend> create();
    ~MixerAudioBackend() override;
    MixerAudioBackend(const MixerAudioBackend&) = delete;
    MixerAudioBackend& operator=(const MixerAudioBackend&) = delete;

    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    void setVolume(int id, float volume) override;
    bool query(int id, engine::AudioSound* out) const override;
    std::vector<engine::AudioSound> sounds() const override;
    void uncacheAll() override;

    // Silences the device, or lets it play again: the sounds play on unheard, and the
    // game's own sound setting and volumes stay as they are.
    void setOutputMuted(bool muted);
    bool isOutputMuted() const;

    // Mixing channels opened now.
    int getMixingChannelCount() const { return static_cast<int>(_channelOwners.size()); }

protected:
    int start(engine::AudioPlayer player, const std::string& file, const std::string& fullPath, bool loop,
              float volume, FinishHandler onFinish) override;
    double fileDuration(const std::string& file, const std::string& fullPath) override;
    void uncachePath(const std::string& fullPath) override;
    void advance(float dt) override;
    void clearSounds() override;

private:
    struct Decoded {
        long long size = -1;
        long long modified = 0;
        double duration = -1.0; // negative: not known yet, or neither decoder could read the file
        std::string chunkError; // why the whole-file decoder failed; empty until it has
        std::string musicError; // why the streaming decoder failed; empty until it has
        std::shared_ptr<Mix_Chunk> chunk;
        std::shared_ptr<Mix_Music> music;
        bool ended = false; // the device stopped it this frame; its handler is still due
    };
    struct Voice {
        engine::AudioSound sound;
        FinishHandler onFinish;
        int channel = -1; // a mixing channel; -1 for the music channel
        std::shared_ptr<Mix_Chunk> chunk;
        std::shared_ptr<Mix_Music> music;
        bool ended = false; // the device stopped it this frame; its handler is still due
    };

    MixerAudioBackend() = default;
    bool open();
    // The cache entry of `fullPath`, decoded afresh when the file has changed.
    Decoded& decodedEntry(const std::string& fullPath);
    bool loadChunk(const std::string& fullPath, Decoded* decoded);
    bool loadMusic(const std::string& fullPath, Decoded* decoded);
    int freeChannel();
    void silence(const Voice& voice);
    bool isMusic(const Voice& voice) const { return voice.channel < 0; }

    bool _open = false;
    std::map<int, Voice> _voices;    // by id, which is also the starting order
    std::vector<int> _channelOwners; // per mixing channel, the id of its voice or 0
    int _musicOwner = 0;
    std::map<std::string, Decoded> _decoded;
    int _nextId = 1;
};

} // namespace desktop
