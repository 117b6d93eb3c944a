/*
 * Simulates playback without making sound: voices sit in a table and their positions move only
 * when advance() is called. start() takes the length from the file's contents and adds a voice
 * under a new id, which the other calls use to change or remove it; unknown ids are ignored.
 * Decoded lengths are cached by full path apart from the voices, so clearing one leaves the other
 * alone.
 */
#include "engine/audio/SimulatedAudioBackend.h"

#include "engine/audio/SoundDuration.h"
#include "engine/audio/VoiceTable.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace engine {

using voice_table::clampVolume;

// Gives the length in seconds, or a negative value on failure. Failures are cached too, so a bad
// file is not read again until its size or time changes, though each call logs the error.
double SimulatedAudioBackend::fileDuration(const std::string& file, const std::string& fullPath)
{
    struct stat info {};
    // A path that stat cannot see keeps -1 and 0, so its cached entry still matches on the next
    // call.
    long long size = -1;
    long long modified = 0;
    if (::stat(fullPath.c_str(), &info) == 0) {
        size = static_cast<long long>(info.st_size);
        // Nanoseconds tell apart two writes within one second: 2 s and 5 ns become 2000000005.
        modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    }
    auto cached = _decoded.find(fullPath);
    if (cached == _decoded.end() || cached->second.size != size || cached->second.modified != modified) {
        Decoded decoded;
        decoded.size = size;
        decoded.modified = modified;
        const std::vector<unsigned char> data = FileUtils::getInstance()->getDataFromFile(fullPath);
        if (data.empty()) {
            decoded.error = "the file is empty or unreadable";
        } else if (!SoundDuration::read(data.data(), data.size(), &decoded.duration, &decoded.error)) {
            decoded.duration = -1.0;
        }
        cached = _decoded.insert_or_assign(fullPath, std::move(decoded)).first;
    }
    if (cached->second.duration < 0) {
        log("audio: cannot decode '%s': %s", file.c_str(), cached->second.error.c_str());
    }
    return cached->second.duration;
}

int SimulatedAudioBackend::start(AudioPlayer player, const std::string& file, const std::string& fullPath,
                                 bool loop, float volume, FinishHandler onFinish)
{
    const double length = fileDuration(file, fullPath);
    if (length < 0) {
        return 0;
    }
    // A refused file uses up no id, and 0 is kept for failure.
    const int id = _nextId++;
    Voice& voice = _voices[id];
    voice.sound.id = id;
    voice.sound.player = player;
    voice.sound.file = file;
    voice.sound.loop = loop;
    voice.sound.volume = clampVolume(volume);
    voice.sound.duration = length;
    voice.onFinish = std::move(onFinish);
    return id;
}

void SimulatedAudioBackend::stop(int id)
{
    // The handler is destroyed uncalled, so a stopped sound reports no finish.
    _voices.erase(id);
}

void SimulatedAudioBackend::pause(int id)
{
    if (auto it = _voices.find(id); it != _voices.end()) {
        it->second.sound.paused = true;
    }
}

void SimulatedAudioBackend::resume(int id)
{
    if (auto it = _voices.find(id); it != _voices.end()) {
        it->second.sound.paused = false;
    }
}

void SimulatedAudioBackend::setVolume(int id, float volume)
{
    if (auto it = _voices.find(id); it != _voices.end()) {
        it->second.sound.volume = clampVolume(volume);
    }
}

bool SimulatedAudioBackend::query(int id, AudioSound* out) const
{
    return voice_table::query(_voices, id, out);
}

std::vector<AudioSound> SimulatedAudioBackend::sounds() const
{
    return voice_table::liveSounds(_voices);
}

void SimulatedAudioBackend::uncachePath(const std::string& fullPath)
{
    _decoded.erase(fullPath);
}

void SimulatedAudioBackend::uncacheAll()
{
    _decoded.clear();
}

void SimulatedAudioBackend::advance(float dt)
{
    // Ids are gathered first and delivered after the loop, because a handler that erased a voice
    // during it could invalidate the iteration.
    std::vector<int> ended;
    for (auto& entry : _voices) {
        Voice& voice = entry.second;
        // The ended flag keeps a voice from being collected again while it is still in the table.
        if (voice.sound.paused || voice.ended) {
            continue;
        }
        if (voice_table::advancePosition(voice.sound, dt)) {
            voice.ended = true;
            ended.push_back(entry.first);
        }
    }
    // Handlers may start, stop or pause sounds, or stop another that also ended.
    voice_table::deliverFinished(_voices, ended);
}

void SimulatedAudioBackend::clearSounds()
{
    _voices.clear();
    // Numbering restarts, so an id kept from before this call may later name a different sound.
    _nextId = 1;
}

} // namespace engine
