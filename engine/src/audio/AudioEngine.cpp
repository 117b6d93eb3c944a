/*
 * Plays sounds by id through the audio backend and writes what it does to the audio log. A static
 * table holds a track for each sound from a successful play2d until it finishes or is stopped, and
 * the other calls look the id up there first, so an unknown or ended id is ignored or answered
 * with a fallback value. Pause state, position and length are not stored here but asked of the
 * backend.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioLog.h"
#include "engine/audio/VoiceTable.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

using voice_table::clampVolume;

namespace {

// What the backend is not asked for again: the file, loop flag and clamped volume for getters and
// log entries, and the callback to run at the end.
struct Track {
    std::string file;
    bool loop = false;
    float volume = 1.0f;
    std::function<void(int, const std::string&)> onFinish;
};

// The sounds of this player that are playing or paused, by id.
std::map<int, Track>& tracks()
{
    static std::map<int, Track> playing;
    return playing;
}

// The pointer stays valid while other tracks come and go, but not once this track is erased.
Track* find(int id)
{
    auto& all = tracks();
    const auto it = all.find(id);
    return it == all.end() ? nullptr : &it->second;
}

void record(AudioOp op, int id, const Track& track)
{
    AudioLog::record(op, AudioPlayer::Engine, track.file, id, track.loop, track.volume);
}

// The handler play2d gives to the backend. An id missing from the table was already stopped, so
// nothing is logged or called for it.
void finished(int id)
{
    auto& all = tracks();
    const auto it = all.find(id);
    if (it == all.end()) {
        return;
    }
    // The callback may play, stop or set callbacks, so the track is gone before it runs.
    Track track = std::move(it->second);
    all.erase(it);
    record(AudioOp::Finish, id, track);
    if (track.onFinish) {
        track.onFinish(id, track.file);
    }
}

} // namespace

int AudioEngine::play2d(const std::string& file, bool loop, float volume)
{
    Track track{file, loop, clampVolume(volume), nullptr};
    const int id = AudioBackend::get()->play(AudioPlayer::Engine, file, loop, track.volume, finished);
    // Zero is the backend's sign of failure; no track is stored and no play is logged.
    if (id == 0) {
        return INVALID_AUDIO_ID;
    }
    record(AudioOp::Play, id, track);
    tracks()[id] = std::move(track);
    return id;
}

void AudioEngine::setFinishCallback(int id, std::function<void(int, const std::string&)> callback)
{
    if (Track* track = find(id)) {
        track->onFinish = std::move(callback);
    }
}

AudioEngine::AudioState AudioEngine::getState(int id)
{
    AudioSound sound;
    // Both sides must know the id. The table may still hold a sound the backend has dropped, and
    // that counts as an error as well.
    if (!find(id) || !AudioBackend::get()->query(id, &sound)) {
        return AudioState::ERROR;
    }
    return sound.paused ? AudioState::PAUSED : AudioState::PLAYING;
}

void AudioEngine::pause(int id)
{
    Track* track = find(id);
    // Checking the state first keeps a repeated pause from being logged.
    if (track && getState(id) == AudioState::PLAYING) {
        AudioBackend::get()->pause(id);
        record(AudioOp::Pause, id, *track);
    }
}

void AudioEngine::resume(int id)
{
    Track* track = find(id);
    if (track && getState(id) == AudioState::PAUSED) {
        AudioBackend::get()->resume(id);
        record(AudioOp::Resume, id, *track);
    }
}

void AudioEngine::stop(int id)
{
    auto& all = tracks();
    const auto it = all.find(id);
    if (it == all.end()) {
        return;
    }
    AudioBackend::get()->stop(id);
    // Logged before the erase, since the entry supplies the file and volume. The finish callback
    // is not run for a stopped sound.
    record(AudioOp::Stop, id, it->second);
    all.erase(it);
}

void AudioEngine::pauseAll()
{
    // One entry stands for the whole group; the tracks are not logged singly as in pause.
    AudioLog::record(AudioOp::PauseAll, AudioPlayer::Engine);
    for (const auto& entry : tracks()) {
        AudioBackend::get()->pause(entry.first);
    }
}

void AudioEngine::resumeAll()
{
    AudioLog::record(AudioOp::ResumeAll, AudioPlayer::Engine);
    for (const auto& entry : tracks()) {
        AudioBackend::get()->resume(entry.first);
    }
}

void AudioEngine::stopAll()
{
    AudioLog::record(AudioOp::StopAll, AudioPlayer::Engine);
    // Taken out first: nothing a stop does can reach the table while it is walked.
    std::map<int, Track> stopped = std::move(tracks());
    // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
    tracks().clear();
    for (const auto& entry : stopped) {
        AudioBackend::get()->stop(entry.first);
    }
}

void AudioEngine::end()
{
    stopAll();
    uncacheAll();
    AudioLog::record(AudioOp::End, AudioPlayer::Engine);
}

bool AudioEngine::isLoop(int id)
{
    const Track* track = find(id);
    return track && track->loop;
}

float AudioEngine::getVolume(int id)
{
    const Track* track = find(id);
    return track ? track->volume : 0.0f;
}

void AudioEngine::setVolume(int id, float volume)
{
    if (Track* track = find(id)) {
        // The clamped value is what gets stored, so getVolume returns what the backend was given.
        track->volume = clampVolume(volume);
        AudioBackend::get()->setVolume(id, track->volume);
        record(AudioOp::Volume, id, *track);
    }
}

float AudioEngine::getDuration(int id)
{
    AudioSound sound;
    if (!find(id) || !AudioBackend::get()->query(id, &sound)) {
        return TIME_UNKNOWN;
    }
    return static_cast<float>(sound.duration);
}

float AudioEngine::getCurrentTime(int id)
{
    AudioSound sound;
    if (!find(id) || !AudioBackend::get()->query(id, &sound)) {
        return TIME_UNKNOWN;
    }
    return static_cast<float>(sound.position);
}

bool AudioEngine::preload(const std::string& file)
{
    // A negative duration means failure; zero still counts as success.
    return AudioBackend::get()->duration(file) >= 0;
}

void AudioEngine::uncache(const std::string& file)
{
    AudioBackend::get()->uncache(file);
}

void AudioEngine::uncacheAll()
{
    AudioBackend::get()->uncacheAll();
}

} // namespace engine
