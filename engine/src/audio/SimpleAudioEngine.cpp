/*
 * Plays one music track at a time and a set of effects through AudioBackend, on a single shared
 * player that getInstance() makes when needed and end() destroys. The player keeps ids, file names
 * and loop flags, but asks the backend whether a sound is paused. Each successful play stores the
 * id the backend returned, and the handler passed along with it forgets that id when the sound
 * finishes by itself. Volumes are written both to the player and to playerVolumes(), which
 * outlives it.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include "audio/PlayerVolumes.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioLog.h"
#include "engine/audio/VoiceTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {

using voice_table::clampVolume;

struct SimpleAudioEngineDeleter {
    void operator()(SimpleAudioEngine* engine) const { delete engine; }
};

namespace {

// The one slot for the player: null before the first getInstance() and again after end().
std::unique_ptr<SimpleAudioEngine, SimpleAudioEngineDeleter>& instance()
{
    static std::unique_ptr<SimpleAudioEngine, SimpleAudioEngineDeleter> engine;
    return engine;
}

std::string nameOf(const char* file)
{
    // Building a std::string from a null pointer is undefined, so null becomes an empty name.
    return file ? file : "";
}

// Whether the backend still plays `id` and, if so, whether it is paused.
bool isLive(int id, bool* paused)
{
    AudioSound sound;
    // Id 0 stands for "no sound", so the backend is not asked. On false `*paused` is left
    // untouched, which is why callers set it first and test the result before reading it.
    if (id <= 0 || !AudioBackend::get()->query(id, &sound)) {
        return false;
    }
    *paused = sound.paused;
    return true;
}

} // namespace

PlayerVolumes& playerVolumes()
{
    static PlayerVolumes volumes;
    return volumes;
}

SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    auto& engine = instance();
    if (!engine) {
        engine.reset(new SimpleAudioEngine());
        // Set on the members directly: going through the setters would add volume entries to the
        // log.
        engine->_musicVolume = playerVolumes().music;
        engine->_effectsVolume = playerVolumes().effects;
    }
    return engine.get();
}

void SimpleAudioEngine::end()
{
    auto& engine = instance();
    if (!engine) {
        return;
    }
    // The handlers held by the backend capture this player, so its sounds are stopped while it
    // still exists. Pointers from earlier getInstance() calls dangle once the reset below has run.
    engine->stopBackgroundMusic();
    engine->stopAllEffects();
    AudioLog::record(AudioOp::End, AudioPlayer::Effect);
    engine.reset();
}

void SimpleAudioEngine::preloadBackgroundMusic(const char* file)
{
    // The duration itself is dropped. Nothing starts, no id is stored and nothing is logged.
    AudioBackend::get()->duration(nameOf(file));
}

void SimpleAudioEngine::playBackgroundMusic(const char* file, bool loop)
{
    // The old track goes first, even if the new file then fails to play; in that case there is
    // silence and _musicId stays 0.
    stopBackgroundMusic();
    const std::string name = nameOf(file);
    const int id = AudioBackend::get()->play(AudioPlayer::Music, name, loop, _musicVolume,
                                             [this](int finished) { musicFinished(finished); });
    // On failure _musicFile and _musicLoop still describe the previous track, so a later stop with
    // releaseData uncaches that earlier file.
    if (id == 0) {
        return;
    }
    _musicId = id;
    _musicFile = name;
    _musicLoop = loop;
    AudioLog::record(AudioOp::Play, AudioPlayer::Music, _musicFile, _musicId, _musicLoop, _musicVolume);
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData)
{
    if (_musicId != 0) {
        AudioBackend::get()->stop(_musicId);
        // Logged before _musicId is cleared, so the entry carries the id that was stopped.
        AudioLog::record(AudioOp::Stop, AudioPlayer::Music, _musicFile, _musicId, _musicLoop, _musicVolume);
        _musicId = 0;
    }
    // Outside the id check because _musicFile outlives playback: a track that already finished or
    // was stopped can still have its data released.
    if (releaseData && !_musicFile.empty()) {
        AudioBackend::get()->uncache(_musicFile);
    }
}

void SimpleAudioEngine::pauseBackgroundMusic()
{
    bool paused = false;
    // Acts only on a live, unpaused track, so pausing twice gives one backend call and one log
    // entry.
    if (isLive(_musicId, &paused) && !paused) {
        AudioBackend::get()->pause(_musicId);
        AudioLog::record(AudioOp::Pause, AudioPlayer::Music, _musicFile, _musicId, _musicLoop, _musicVolume);
    }
}

void SimpleAudioEngine::resumeBackgroundMusic()
{
    bool paused = false;
    if (isLive(_musicId, &paused) && paused) {
        AudioBackend::get()->resume(_musicId);
        AudioLog::record(AudioOp::Resume, AudioPlayer::Music, _musicFile, _musicId, _musicLoop, _musicVolume);
    }
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() const
{
    bool paused = false;
    return isLive(_musicId, &paused) && !paused;
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    _musicVolume = clampVolume(volume);
    playerVolumes().music = _musicVolume;
    if (_musicId != 0) {
        AudioBackend::get()->setVolume(_musicId, _musicVolume);
    }
    // With no track the entry gets an empty name, id 0 and no loop, since _musicFile and
    // _musicLoop may still hold the last track's values.
    AudioLog::record(AudioOp::Volume, AudioPlayer::Music, _musicId != 0 ? _musicFile : "", _musicId,
                     _musicId != 0 && _musicLoop, _musicVolume);
}

void SimpleAudioEngine::musicFinished(int id)
{
    // Ignores a finish for a track that is no longer current. If track 5 was replaced by 6, a late
    // finish of 5 must not clear _musicId, or 6 could no longer be stopped.
    if (id != _musicId) {
        return;
    }
    AudioLog::record(AudioOp::Finish, AudioPlayer::Music, _musicFile, _musicId, _musicLoop, _musicVolume);
    _musicId = 0;
}

// Returns the backend's id, or 0 if it refused the sound. Pitch and pan are not used. The clamped
// gain is stored with the effect so that setEffectsVolume() can work out its volume again later.
unsigned int SimpleAudioEngine::playEffect(const char* file, bool loop, float /*pitch*/, float /*pan*/,
                                           float gain)
{
    Effect effect{nameOf(file), loop, clampVolume(gain)};
    const int id = AudioBackend::get()->play(AudioPlayer::Effect, effect.file, loop, effectVolume(effect),
                                             [this](int finished) { effectFinished(finished); });
    if (id == 0) {
        return 0;
    }
    // Logged before the move below, which takes the file name out of `effect`.
    AudioLog::record(AudioOp::Play, AudioPlayer::Effect, effect.file, id, loop, effectVolume(effect));
    _effects[id] = std::move(effect);
    return static_cast<unsigned int>(id);
}

void SimpleAudioEngine::pauseEffect(unsigned int id)
{
    const auto it = _effects.find(static_cast<int>(id));
    bool paused = false;
    // An id that finished or was stopped is no longer in _effects, so it is ignored, as is an
    // effect already paused.
    if (it != _effects.end() && isLive(it->first, &paused) && !paused) {
        AudioBackend::get()->pause(it->first);
        AudioLog::record(AudioOp::Pause, AudioPlayer::Effect, it->second.file, it->first, it->second.loop,
                         effectVolume(it->second));
    }
}

void SimpleAudioEngine::resumeEffect(unsigned int id)
{
    const auto it = _effects.find(static_cast<int>(id));
    bool paused = false;
    if (it != _effects.end() && isLive(it->first, &paused) && paused) {
        AudioBackend::get()->resume(it->first);
        AudioLog::record(AudioOp::Resume, AudioPlayer::Effect, it->second.file, it->first, it->second.loop,
                         effectVolume(it->second));
    }
}

void SimpleAudioEngine::stopEffect(unsigned int id)
{
    const auto it = _effects.find(static_cast<int>(id));
    if (it == _effects.end()) {
        return;
    }
    AudioBackend::get()->stop(it->first);
    AudioLog::record(AudioOp::Stop, AudioPlayer::Effect, it->second.file, it->first, it->second.loop,
                     effectVolume(it->second));
    // Erased last, because the stop and the log entry both read through `it`.
    _effects.erase(it);
}

void SimpleAudioEngine::pauseAllEffects()
{
    // One entry covers the whole call and is written even when there are no effects.
    AudioLog::record(AudioOp::PauseAll, AudioPlayer::Effect);
    for (const auto& entry : _effects) {
        AudioBackend::get()->pause(entry.first);
    }
}

void SimpleAudioEngine::resumeAllEffects()
{
    AudioLog::record(AudioOp::ResumeAll, AudioPlayer::Effect);
    // Also wakes effects paused one by one with pauseEffect(), as nothing records which call
    // paused them.
    for (const auto& entry : _effects) {
        AudioBackend::get()->resume(entry.first);
    }
}

void SimpleAudioEngine::stopAllEffects()
{
    AudioLog::record(AudioOp::StopAll, AudioPlayer::Effect);
    for (const auto& entry : _effects) {
        AudioBackend::get()->stop(entry.first);
    }
    _effects.clear();
}

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    _effectsVolume = clampVolume(volume);
    playerVolumes().effects = _effectsVolume;
    // _effectsVolume is already updated here, so effectVolume() gives running and paused effects
    // their new level at once.
    for (const auto& entry : _effects) {
        AudioBackend::get()->setVolume(entry.first, effectVolume(entry.second));
    }
    AudioLog::record(AudioOp::Volume, AudioPlayer::Effect, "", 0, false, _effectsVolume);
}

void SimpleAudioEngine::preloadEffect(const char* file)
{
    AudioBackend::get()->duration(nameOf(file));
}

void SimpleAudioEngine::unloadEffect(const char* file)
{
    AudioBackend::get()->uncache(nameOf(file));
}

void SimpleAudioEngine::effectFinished(int id)
{
    // Finds nothing if the effect was stopped before its finish arrived; then nothing is logged.
    const auto it = _effects.find(id);
    if (it == _effects.end()) {
        return;
    }
    AudioLog::record(AudioOp::Finish, AudioPlayer::Effect, it->second.file, id, it->second.loop,
                     effectVolume(it->second));
    _effects.erase(it);
}

} // namespace engine
