/*
 * Holds the single installed sound backend and the clock that frame updates drive, and does the
 * work common to all backends. Playing or measuring a file first resolves its name to a full path,
 * then passes on to the backend's own start or fileDuration.
 */
#include "engine/audio/AudioBackend.h"

#include "audio/PlayerVolumes.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioLog.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimulatedAudioBackend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <cmath>

namespace engine {
namespace {

std::unique_ptr<AudioBackend>& installed()
{
    static std::unique_ptr<AudioBackend> backend;
    return backend;
}

double& frameClock()
{
    static double seconds = 0.0;
    return seconds;
}

// The full path of an existing sound file, or "" once the reason has been told.
std::string resolve(const std::string& file)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string full = files->fullPathForFilename(file);
    if (full.empty()) {
        reportMissingAsset("sound", file);
        return "";
    }
    if (files->isDirectoryExist(full)) {
        log("audio: cannot play '%s': it is a directory", file.c_str());
        return "";
    }
    return full;
}

// The players' own sounds first, so that their bookkeeping and the log see every stop.
void stopPlayers()
{
    SimpleAudioEngine::end();
    AudioEngine::stopAll();
}

} // namespace

const char* audioPlayerName(AudioPlayer player)
{
    switch (player) {
    case AudioPlayer::Music:
        return "music";
    case AudioPlayer::Effect:
        return "effect";
    case AudioPlayer::Engine:
        return "audio engine";
    }
    return "?";
}

// With nothing installed, a simulated backend is created on first use, so the result is not null.
AudioBackend* AudioBackend::get()
{
    std::unique_ptr<AudioBackend>& backend = installed();
    if (!backend) {
        backend = std::make_unique<SimulatedAudioBackend>();
    }
    return backend.get();
}

void AudioBackend::install(std::unique_ptr<AudioBackend> backend)
{
    if (installed()) {
        // Must come before the swap: AudioEngine::stopAll reaches the old backend through get().
        stopPlayers();
    }
    installed() = std::move(backend);
}

// Leaves the slot empty, so a later get() creates a simulated backend.
void AudioBackend::shutdown()
{
    install(nullptr);
}

// The players empty their tables before clearSounds, since a backend may restart its ids there and
// an old entry would then match a new sound. The log goes last because the stops are recorded too.
void AudioBackend::reset()
{
    stopPlayers();
    playerVolumes() = PlayerVolumes();
    get()->clearSounds();
    frameClock() = 0.0;
    AudioLog::clear();
}

void AudioBackend::update(float dt)
{
    // A bad frame time must not run the clock backwards or poison it.
    if (!std::isfinite(dt) || dt < 0.0f) {
        dt = 0.0f;
    }
    // The clock moves first, so finishes recorded during advance carry the new time.
    frameClock() += dt;
    advance(dt);
}

double AudioBackend::time()
{
    return frameClock();
}

// Returns 0 if the file cannot be resolved, without asking the backend to start anything.
int AudioBackend::play(AudioPlayer player, const std::string& file, bool loop, float volume,
                       FinishHandler onFinish)
{
    const std::string full = resolve(file);
    if (full.empty()) {
        return 0;
    }
    return start(player, file, full, loop, volume, std::move(onFinish));
}

// A negative result means failure; AudioEngine::preload relies on that.
double AudioBackend::duration(const std::string& file)
{
    const std::string full = resolve(file);
    if (full.empty()) {
        return -1.0;
    }
    return fileDuration(file, full);
}

void AudioBackend::uncache(const std::string& file)
{
    // Looked up directly, not through resolve, so an unknown name passes without its report.
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (!full.empty()) {
        uncachePath(full);
    }
}

} // namespace engine
