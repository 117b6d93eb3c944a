// The simple audio player: one background music track at a time, and effects that
// are addressed by id. A process-wide instance, created on first use by getInstance()
// and destroyed by end(), which stops everything it plays; the next getInstance()
// makes a fresh one, which starts with the music and effects volumes last set (so a
// "sound off" stays off; 1 until any is set, and again after AudioBackend::reset). Sounds play through the
// installed AudioBackend and every start, stop, pause, resume and finish goes to the AudioLog. A file that is
// missing or cannot be decoded plays nothing: playEffect returns 0 and the backend logs the file and the
// reason. Main thread only.
#pragma once

#include <map>
#include <string>

namespace engine {

class SimpleAudioEngine {
public:
    static SimpleAudioEngine* getInstance();
    // Stops the music and every effect and destroys the instance. Safe when none exists.
    static void end();

    SimpleAudioEngine(const SimpleAudioEngine&) = delete;
    SimpleAudioEngine& operator=(const SimpleAudioEngine&) = delete;

    // Decodes the file ahead of its first play.
    void preloadBackgroundMusic(const char* file);
    // Stops the track playing now, then starts `file`.
    void playBackgroundMusic(const char* file, bool loop = false);
    // `releaseData` also drops the decoded file.
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    // True while a track has been started, has not ended, and is not paused.
    bool isBackgroundMusicPlaying() const;
    // Volumes are clamped to [0, 1]; 0 silences a sound without stopping its time.
    float getBackgroundMusicVolume() const { return _musicVolume; }
    void setBackgroundMusicVolume(float volume);

    // Plays at `gain` times the effects volume. Returns the effect's id, or 0 when the
    // file cannot be played. Pitch and pan do not change the length of the sound.
    unsigned int playEffect(const char* file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f);
    // Ids that are not effects of this player (0, finished, another player's) are ignored.
    void pauseEffect(unsigned int id);
    void resumeEffect(unsigned int id);
    void stopEffect(unsigned int id);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    float getEffectsVolume() const { return _effectsVolume; }
    // Also applies to the effects that are playing.
    void setEffectsVolume(float volume);
    void preloadEffect(const char* file);
    void unloadEffect(const char* file);

private:
    struct Effect {
        std::string file;
        bool loop = false;
        float gain = 1.0f;
    };

    SimpleAudioEngine() = default;
    ~SimpleAudioEngine() = default;
    friend struct SimpleAudioEngineDeleter;

    float effectVolume(const Effect& effect) const { return effect.gain * _effectsVolume; }
    void musicFinished(int id);
    void effectFinished(int id);

    int _musicId = 0; // 0 when no track is playing or paused
    std::string _musicFile;
    bool _musicLoop = false;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    std::map<int, Effect> _effects; // the effects playing or paused, by id
};

} // namespace engine
