/*
 * Plays sounds through a host object while keeping its own record of each voice. Commands update
 * the record and are passed on to the host under an id chosen here. The host reports an ending
 * through finished, which only marks the voice; the next advance collects the marked voices and
 * delivers their finish handlers. Until then the voice can still be queried or stopped, but not
 * paused, resumed or changed in volume.
 */
#include "engine/audio/HostAudioBackend.h"

#include "engine/audio/VoiceTable.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

using voice_table::clampVolume;

// The host must not be null, as it is used without a check, the destructor included.
HostAudioBackend::HostAudioBackend(std::unique_ptr<Host> host) : _host(std::move(host)) {}

// The host keeps playing what it was told to unless it hears otherwise.
HostAudioBackend::~HostAudioBackend()
{
    for (const auto& entry : _voices) {
        _host->stop(entry.first);
    }
}

void HostAudioBackend::finished(int id)
{
    auto it = _voices.find(id);
    // Unknown ids belong to voices already stopped, and a looping sound has no end to report.
    if (it == _voices.end() || it->second.sound.loop) {
        return;
    }
    it->second.ended = true;
    // The clock may lag behind the host: at 2.9 of 3.0 seconds the position is moved to 3.0. A
    // duration of zero means the length is unknown, so the position is left alone.
    if (it->second.sound.duration > 0.0) {
        it->second.sound.position = it->second.sound.duration;
    }
}

int HostAudioBackend::start(AudioPlayer player, const std::string& file, const std::string& fullPath,
                            bool loop, float volume, FinishHandler onFinish)
{
    // The host needs the id for the call below, so a failed play uses one up as well.
    const int id = _nextId++;
    volume = clampVolume(volume);
    if (!_host->play(id, player, fullPath, loop, volume)) {
        log("audio: the host cannot play '%s'", file.c_str());
        return 0;
    }
    Voice& voice = _voices[id];
    voice.sound.id = id;
    voice.sound.player = player;
    voice.sound.file = file;
    voice.sound.loop = loop;
    voice.sound.volume = volume;
    // A negative length from the host becomes zero, which finished relies on.
    voice.sound.duration = std::max(0.0, fileDuration(file, fullPath));
    voice.onFinish = std::move(onFinish);
    return id;
}

void HostAudioBackend::stop(int id)
{
    // Erasing first means a second stop finds nothing and the host is told once. The finish
    // handler goes with the voice, uncalled.
    if (_voices.erase(id) > 0) {
        _host->stop(id);
    }
}

void HostAudioBackend::pause(int id)
{
    if (auto it = _voices.find(id); it != _voices.end() && !it->second.ended && !it->second.sound.paused) {
        it->second.sound.paused = true;
        _host->pause(id);
    }
}

void HostAudioBackend::resume(int id)
{
    if (auto it = _voices.find(id); it != _voices.end() && !it->second.ended && it->second.sound.paused) {
        it->second.sound.paused = false;
        _host->resume(id);
    }
}

void HostAudioBackend::setVolume(int id, float volume)
{
    if (auto it = _voices.find(id); it != _voices.end() && !it->second.ended) {
        it->second.sound.volume = clampVolume(volume);
        _host->setVolume(id, it->second.sound.volume);
    }
}

bool HostAudioBackend::query(int id, AudioSound* out) const
{
    return voice_table::query(_voices, id, out);
}

std::vector<AudioSound> HostAudioBackend::sounds() const
{
    return voice_table::liveSounds(_voices);
}

double HostAudioBackend::fileDuration(const std::string&, const std::string& fullPath)
{
    auto it = _durations.find(fullPath);
    if (it == _durations.end()) {
        // Whatever the host answers is kept, negative values included, so it is asked once per
        // path until the path is uncached.
        it = _durations.emplace(fullPath, _host->duration(fullPath)).first;
    }
    return it->second;
}

void HostAudioBackend::uncachePath(const std::string& fullPath)
{
    _durations.erase(fullPath);
}

void HostAudioBackend::uncacheAll()
{
    _durations.clear();
}

void HostAudioBackend::advance(float dt)
{
    std::vector<int> ended;
    for (auto& entry : _voices) {
        Voice& voice = entry.second;
        // Tested before the pause flag, so a sound that ended while paused is still delivered. Ids
        // are gathered first because a handler that changes _voices would disturb this loop.
        if (voice.ended) {
            ended.push_back(entry.first);
        } else if (!voice.sound.paused) {
            // The host decides when a sound ends; the clock only says how far in it is.
            voice_table::advancePosition(voice.sound, dt);
        }
    }
    // Handlers may start, stop or pause sounds, or stop another that also ended.
    voice_table::deliverFinished(_voices, ended);
}

void HostAudioBackend::clearSounds()
{
    for (const auto& entry : _voices) {
        _host->stop(entry.first);
    }
    _voices.clear();
    // Numbering starts over, so ids handed out earlier may come to name new sounds. No finish
    // handlers run for the voices dropped here.
    _nextId = 1;
}

} // namespace engine
