// The backend that plays nothing aloud but keeps time as if it did: a sound lasts the
// real length of its file, read once from the file (SoundDuration) and cached per file
// (keyed by path, size and modification time), and advances only through update(). No
// sound device is ever opened. A file whose length cannot be read gives id 0 and one
// log line naming the file and the reason; the failure is cached too, so an unchanged
// bad file is read only once.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <map>

namespace engine {

class SimulatedAudioBackend : public AudioBackend {
public:
    SimulatedAudioBackend() = default;
    ~SimulatedAudioBackend() override = default;
    SimulatedAudioBackend(const SimulatedAudioBackend&) = delete;
    SimulatedAudioBackend& operator=(const SimulatedAudioBackend&) = delete;

    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    void setVolume(int id, float volume) override;
    bool query(int id, AudioSound* out) const override;
    std::vector<AudioSound> sounds() const override;
    void uncacheAll() override;

protected:
    int start(AudioPlayer player, const std::string& file, const std::string& fullPath, bool loop,
              float volume, FinishHandler onFinish) override;
    double fileDuration(const std::string& file, const std::string& fullPath) override;
    void uncachePath(const std::string& fullPath) override;
    void advance(float dt) override;
    void clearSounds() override;

private:
    struct Voice {
        AudioSound sound;
        FinishHandler onFinish;
        bool ended = false; // reached its end this frame; its handler is still due
    };
    struct Decoded {
        long long size = -1;
        long long modified = 0;
        double duration = -1.0; // negative: could not be decoded, for `error`
        std::string error;
    };

    std::map<int, Voice> _voices; // by id, which is also the starting order
    std::map<std::string, Decoded> _decoded;
    int _nextId = 1;
};

} // namespace engine
