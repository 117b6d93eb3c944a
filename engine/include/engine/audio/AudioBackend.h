// The sound output under both audio players (SimpleAudioEngine and AudioEngine).
// One backend is installed at a time and owned here; get() makes the simulated one
// when none was installed. The backend assigns sound ids: positive, unique across
// both players, and restarted only by reset(). File names are resolved through
// FileUtils; a missing file is reported as a missing "sound" asset and an
// undecodable one gives one log line naming the file and the reason; both give id 0.
// Everything here runs on the main thread: finish handlers are called from update().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Which player started a sound; the audio log and the playing query name it.
enum class AudioPlayer { Music, Effect, Engine };

// "music", "effect" or "audio engine".
const char* audioPlayerName(AudioPlayer player);

// A sound that is playing or paused.
struct AudioSound {
    int id = 0;
    AudioPlayer player = AudioPlayer::Effect;
    std::string file; // the name the player was given, not the resolved path
    bool loop = false;
    bool paused = false;
    float volume = 1.0f;
    double position = 0.0; // seconds into the current pass
    double duration = 0.0;
};

class AudioBackend {
public:
    using FinishHandler = std::function<void(int id)>;

    virtual ~AudioBackend() = default;

    // The installed backend; the simulated one is created on first use.
    static AudioBackend* get();
    // Replaces the backend. Both players are stopped first and the old backend's
    // sounds are dropped without their handlers; null goes back to the simulated one.
    // Not from inside a finish handler.
    static void install(std::unique_ptr<AudioBackend> backend);
    // Stops both players and destroys the backend (closing its device); get() makes a new one.
    static void shutdown();
    // Back to the state of a fresh start, for the test driver between tests: both players
    // stopped, finish callbacks dropped, the audio log cleared, the clock and ids at zero,
    // the simple player's volumes back to 1. Decoded durations stay cached.
    static void reset();

    // The frame clock. The director calls this once per frame with the frame's dt;
    // sounds advance by dt unless paused, and finish handlers of the sounds that end in
    // this frame run before it returns, in the order the sounds were started.
    void update(float dt);
    // Seconds given to update() since the start or the last reset().
    static double time();

    // Starts a sound. Returns its id, or 0 when the file is missing or cannot be decoded.
    // onFinish runs once, from update(), on the frame a non-looping sound ends; never
    // for a looping sound nor for one that was stopped.
    int play(AudioPlayer player, const std::string& file, bool loop, float volume, FinishHandler onFinish);

    // Unknown ids (finished, stopped, never started) are ignored by every call below.
    virtual void stop(int id) = 0;
    virtual void pause(int id) = 0;
    virtual void resume(int id) = 0;
    virtual void setVolume(int id, float volume) = 0;
    // Fills `out` for a sound that is playing or paused; false for an unknown id.
    virtual bool query(int id, AudioSound* out) const = 0;
    // Every sound playing or paused, in the order they were started.
    virtual std::vector<AudioSound> sounds() const = 0;

    // The length of a file in seconds, decoded once and cached; negative (with the same
    // report or log line as play) when it is missing or cannot be decoded.
    double duration(const std::string& file);
    // Drops the cached decoding of one file (a name as given to play) or of all files.
    void uncache(const std::string& file);
    virtual void uncacheAll() = 0;

protected:
    // `fullPath` is the resolved `file`, which exists.
    virtual int start(AudioPlayer player, const std::string& file, const std::string& fullPath, bool loop,
                      float volume, FinishHandler onFinish) = 0;
    virtual double fileDuration(const std::string& file, const std::string& fullPath) = 0;
    virtual void uncachePath(const std::string& fullPath) = 0;
    virtual void advance(float dt) = 0;
    // Drops every sound without its handler and starts the ids again at 1.
    virtual void clearSounds() = 0;
};

} // namespace engine
