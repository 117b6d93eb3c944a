// The audio engine: sounds played by id, each with an optional finish callback.
// All static; its state lives until end() or AudioBackend::reset(), and it is usable
// again afterwards. Sounds play through the installed AudioBackend and every start,
// stop, pause, resume and finish goes to the AudioLog. A file that is missing or
// cannot be decoded gives INVALID_AUDIO_ID (the backend logs the file and the reason).
// A finish callback runs once, on the main thread, from the frame's
// AudioBackend::update on the frame a non-looping sound ends; never for a looping
// sound or a stopped one. Calls with an unknown id (invalid, finished, stopped,
// another player's) do nothing and the getters answer ERROR or TIME_UNKNOWN.
#pragma once

#include <functional>
#include <string>

namespace engine {

class AudioEngine {
public:
    enum class AudioState { ERROR = -1, INITIALIZING, PLAYING, PAUSED };

    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;

    // Volume is clamped to [0, 1]; 0 silences the sound without stopping its time.
    static int play2d(const std::string& file, bool loop = false, float volume = 1.0f);
    // Called with the id and the file name as given to play2d. Replaces an earlier callback.
    static void setFinishCallback(int id, std::function<void(int, const std::string&)> callback);

    static void pause(int id);
    static void resume(int id);
    static void stop(int id);
    static void pauseAll();
    static void resumeAll();
    static void stopAll();
    // Stops everything and drops the decoded files.
    static void end();

    static AudioState getState(int id);
    static bool isLoop(int id);
    static float getVolume(int id);
    static void setVolume(int id, float volume);
    // Seconds; TIME_UNKNOWN for an unknown id.
    static float getDuration(int id);
    // Seconds into the current pass of the sound.
    static float getCurrentTime(int id);

    // Decodes the file ahead of its first play; false when it cannot be played.
    static bool preload(const std::string& file);
    static void uncache(const std::string& file);
    static void uncacheAll();
};

} // namespace engine
