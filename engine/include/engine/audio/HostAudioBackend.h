// The backend for a host that plays the sound itself (on a phone: the activity's sound
// pool for effects and its media player for music). This side gives out the ids and
// hands every start, pause, resume, stop and volume change to the host with the id;
// the host tells `finished(id)` when a sound that does not loop has played to its end,
// and that sound's finish handler runs from the next update(), on the main thread, in
// the order the sounds were started. A stopped sound is forgotten at once, so a late
// report of its end is ignored, as is any id this side does not know.
//
// Positions are kept here from update()'s dt (the host is not asked), durations are
// asked of the host once per file and cached. A host that refuses a sound gives id 0
// and one log line naming the file. Owns its host. Main thread only.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <map>
#include <memory>

namespace engine {

class HostAudioBackend : public AudioBackend {
public:
    // What the host must do. `file` is the name the asset source knows the file by.
    class Host {
    public:
        virtual ~Host() = default;
        // False when the host cannot play it.
        virtual bool play(int id, AudioPlayer player, const std::string& file, bool loop, float volume) = 0;
        virtual void pause(int id) = 0;
        virtual void resume(int id) = 0;
        virtual void stop(int id) = 0;
        virtual void setVolume(int id, float volume) = 0;
        // In seconds; negative when the host cannot tell.
        virtual double duration(const std::string& file) = 0;
    };

    explicit HostAudioBackend(std::unique_ptr<Host> host);
    ~HostAudioBackend() override;
    HostAudioBackend(const HostAudioBackend&) = delete;
    HostAudioBackend& operator=(const HostAudioBackend&) = delete;

    // The host's report that sound `id` has played to its end.
    void finished(int id);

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
        bool ended = false; // reported by the host; its handler is still due
    };

    std::unique_ptr<Host> _host;
    std::map<int, Voice> _voices; // by id, which is also the starting order
    std::map<std::string, double> _durations;
    int _nextId = 1;
};

} // namespace engine
