// The host activity's sound, for HostAudioBackend: effects and music are started with
// the id this side gave out, and paused, resumed, stopped and turned up or down by it.
// The host reports an effect that has played to its end through the native
// `nativeOnSoundFinished(int id)`. A call the host lacks or that throws is logged by
// the bridge; a start then counts as refused. Main thread.
#pragma once

#include "engine/audio/HostAudioBackend.h"

class JniAudioHost : public engine::HostAudioBackend::Host {
public:
    bool play(int id, engine::AudioPlayer player, const std::string& file, bool loop, float volume) override;
    void pause(int id) override;
    void resume(int id) override;
    void stop(int id) override;
    void setVolume(int id, float volume) override;
    double duration(const std::string& file) override;
};
