// Sound in the page: the simulated backend keeps the time of every sound (its length
// from the file, advancing with the frames, its finish handler on the frame it ends,
// exactly as in tests), and each start, pause, resume, stop and volume change is also
// played through the browser's Web Audio (library_story.js), by id.
//
// A browser lets a page make sound only after the player has touched it: until the
// first touch nothing is sent to Web Audio and the sounds run silently (their handlers
// still fire on time); at the first touch the audio context is made and a looping
// sound still playing (the music) starts from there. Owned by AudioBackend once
// installed. Main thread only.
#pragma once

#include "engine/audio/SimulatedAudioBackend.h"

namespace web {

class WebAudioBackend : public engine::SimulatedAudioBackend {
public:
    WebAudioBackend() = default;
    ~WebAudioBackend() override;

    // The player's first touch: the page may make sound from now on.
    void unlock();

    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    void setVolume(int id, float volume) override;

protected:
    int start(engine::AudioPlayer player, const std::string& file, const std::string& fullPath, bool loop,
              float volume, FinishHandler onFinish) override;
    void advance(float dt) override;
    void clearSounds() override;

private:
    bool _unlocked = false;
};

} // namespace web
