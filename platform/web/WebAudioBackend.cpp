/*
 * Mirrors the simulated backend onto the browser's audio: the base class keeps the list of sounds
 * and their clock, and the calls here also tell the page about the same ids. Only start and unlock
 * begin a sound on the page, and before unlock, start leaves it to the simulated clock alone.
 * Stops, pauses and volume changes go out in either state, so the page's functions must accept an
 * id they never started.
 */
#include "web/WebAudioBackend.h"

#include "engine/base/FileUtils.h"

#include <set>

extern "C" {
// library_story.js
void story_audio_unlock();
void story_audio_play(int id, const char* path, int loop, float volume, double offset);
void story_audio_stop(int id);
void story_audio_pause(int id);
void story_audio_resume(int id);
void story_audio_volume(int id, float volume);
}

namespace web {

WebAudioBackend::~WebAudioBackend()
{
    for (const engine::AudioSound& sound : sounds()) {
        story_audio_stop(sound.id);
    }
}

void WebAudioBackend::unlock()
{
    if (_unlocked) {
        return;
    }
    _unlocked = true;
    story_audio_unlock();
    // Only loops are picked up, from the position the simulated clock has reached; a one-shot
    // already under way stays silent to its end. A paused loop is started and then paused, so that
    // a later resume has something to continue.
    for (const engine::AudioSound& sound : sounds()) {
        if (sound.loop) {
            const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(sound.file);
            story_audio_play(sound.id, path.c_str(), 1, sound.volume, sound.position);
            if (sound.paused) {
                story_audio_pause(sound.id);
            }
        }
    }
}

int WebAudioBackend::start(engine::AudioPlayer player, const std::string& file, const std::string& fullPath,
                           bool loop, float volume, FinishHandler onFinish)
{
    const int id = SimulatedAudioBackend::start(player, file, fullPath, loop, volume, std::move(onFinish));
    if (id > 0 && _unlocked) {
        story_audio_play(id, fullPath.c_str(), loop ? 1 : 0, volume, 0.0);
    }
    return id;
}

void WebAudioBackend::stop(int id)
{
    story_audio_stop(id);
    SimulatedAudioBackend::stop(id);
}

void WebAudioBackend::pause(int id)
{
    story_audio_pause(id);
    SimulatedAudioBackend::pause(id);
}

void WebAudioBackend::resume(int id)
{
    story_audio_resume(id);
    SimulatedAudioBackend::resume(id);
}

void WebAudioBackend::setVolume(int id, float volume)
{
    story_audio_volume(id, volume);
    SimulatedAudioBackend::setVolume(id, volume);
}

// A sound that ended on the game's clock is let go on the page as well, so a sound the
// browser plays a little slower than the frames never outlasts its handler.
void WebAudioBackend::advance(float dt)
{
    std::set<int> before;
    for (const engine::AudioSound& sound : sounds()) {
        before.insert(sound.id);
    }
    SimulatedAudioBackend::advance(dt);
    for (const engine::AudioSound& sound : sounds()) {
        before.erase(sound.id);
    }
    // What is left has ended: with 3, 4 and 5 before, and 3, 5 and 6 after because 4 finished and
    // its handler started 6, only 4 is stopped.
    for (int id : before) {
        story_audio_stop(id);
    }
}

void WebAudioBackend::clearSounds()
{
    // Stopped first, while the base class still lists the ids.
    for (const engine::AudioSound& sound : sounds()) {
        story_audio_stop(sound.id);
    }
    SimulatedAudioBackend::clearSounds();
}

} // namespace web
