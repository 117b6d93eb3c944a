#include "engine/audio/SimulatedAudioBackend.h"

#include "audio/VoiceTable.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace engine {

using voice_table::clampVolume;

namespace {

// A sound ends on the frame whose clock comes within this much of its length. Less than
// half a sample at 44.1 kHz: it absorbs float rounding in the summed frame times, so a
// 0.5 s sound ends on the 30th frame of 1/60 s and not the 31st.
constexpr double kEndTolerance = 1e-5;

// The decoding format; any would do, since only the length in seconds is kept.
constexpr int kDecodeFrequency = 44100;
constexpr int kDecodeChannels = 2;
constexpr int kDecodeChunkSize = 1024;

} // namespace

SimulatedAudioBackend::~SimulatedAudioBackend()
{
    closeDecoder();
}

bool SimulatedAudioBackend::openDecoder(std::string* error)
{
    if (_decoderOpen) {
        return true;
    }
    // Without a chosen driver SDL would look for real hardware; the dummy one needs
    // none. The hint is put back afterwards so a later real output is not affected.
    const bool chooseDummy = SDL_GetHint(SDL_HINT_AUDIODRIVER) == nullptr;
    if (chooseDummy) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    const int initialised = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (chooseDummy) {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (initialised != 0) {
        *error = std::string("cannot start SDL audio: ") + SDL_GetError();
        return false;
    }
    // Formats whose decoder cannot be loaded fail later, per file, with the mixer's reason.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(kDecodeFrequency, MIX_DEFAULT_FORMAT, kDecodeChannels, kDecodeChunkSize) != 0) {
        *error = std::string("cannot open the audio device: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    _decoderOpen = true;
    return true;
}

void SimulatedAudioBackend::closeDecoder()
{
    if (!_decoderOpen) {
        return;
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _decoderOpen = false;
}

double SimulatedAudioBackend::fileDuration(const std::string& file, const std::string& fullPath)
{
    struct stat info {};
    long long size = -1;
    long long modified = 0;
    if (::stat(fullPath.c_str(), &info) == 0) {
        size = static_cast<long long>(info.st_size);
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
        } else if (openDecoder(&decoded.error)) {
            SDL_RWops* source = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
            Mix_Chunk* chunk = source ? Mix_LoadWAV_RW(source, 1) : nullptr;
            if (!chunk) {
                decoded.error = Mix_GetError();
            } else {
                int frequency = 0;
                Uint16 format = 0;
                int channels = 0;
                Mix_QuerySpec(&frequency, &format, &channels);
                const double bytesPerSecond =
                    static_cast<double>(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
                decoded.duration = bytesPerSecond > 0 ? chunk->alen / bytesPerSecond : 0.0;
                Mix_FreeChunk(chunk);
            }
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
    std::vector<int> ended;
    for (auto& entry : _voices) {
        Voice& voice = entry.second;
        AudioSound& sound = voice.sound;
        if (sound.paused || voice.ended) {
            continue;
        }
        sound.position += dt;
        if (sound.position + kEndTolerance < sound.duration) {
            continue;
        }
        if (sound.loop) {
            sound.position = sound.duration > kEndTolerance ? std::fmod(sound.position, sound.duration) : 0.0;
            if (sound.position + kEndTolerance >= sound.duration) {
                sound.position = 0.0;
            }
        } else {
            sound.position = sound.duration;
            voice.ended = true;
            ended.push_back(entry.first);
        }
    }
    // Handlers may start, stop or pause sounds; one may stop another sound that also
    // ended in this frame, whose handler then must not run.
    for (const int id : ended) {
        auto it = _voices.find(id);
        if (it == _voices.end() || !it->second.ended) {
            continue;
        }
        FinishHandler handler = std::move(it->second.onFinish);
        _voices.erase(it);
        if (handler) {
            handler(id);
        }
    }
}

void SimulatedAudioBackend::clearSounds()
{
    _voices.clear();
    _nextId = 1;
}

} // namespace engine
