/*
 * Plays the engine's sounds through SDL_mixer, with one music stream and a pool of mixing
 * channels. start takes decoded data from a cache keyed by path, claims the music slot or a free
 * channel, and files a Voice under a new id that the later calls look up. advance has to be called
 * regularly, because it is where sounds the mixer has finished are noticed and passed on to their
 * handlers. _musicOwner and _channelOwners tie mixer slots to voice ids, 0 meaning free, and must
 * stay in step with _voices.
 */
#include "desktop/MixerAudioBackend.h"

#include "engine/audio/VoiceTable.h"
#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace desktop {

using engine::AudioPlayer;
using engine::AudioSound;
using engine::log;
using engine::voice_table::clampVolume;
namespace voice_table = engine::voice_table;

namespace {

// Read on SDL's audio thread as it mixes; one mixer per process.
std::atomic<bool> outputMuted{false};

// The last step of mixing: a muted device plays silence while every sound goes on
// (and ends) in its own time, so nothing the game waits for is held up.
void silenceWhenMuted(void*, Uint8* stream, int length)
{
    // Relaxed order is enough, since the flag guards no other data.
    if (outputMuted.load(std::memory_order_relaxed)) {
        std::memset(stream, 0, static_cast<size_t>(length));
    }
}

// Maps 0..1 to the mixer's 0..128, so 0.5 becomes 64. Values that are not finite play at full
// volume; a NaN would otherwise pass through the clamp into lround.
int mixerVolume(float volume)
{
    if (!std::isfinite(volume)) {
        volume = 1.0f;
    }
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

void freeChunk(Mix_Chunk* chunk)
{
    Mix_FreeChunk(chunk);
}

void freeMusic(Mix_Music* music)
{
    Mix_FreeMusic(music);
}

} // namespace

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::create()
{
    std::unique_ptr<MixerAudioBackend> backend(new MixerAudioBackend());
    // A failed open has already undone its own steps and never sets _open, so the destructor then
    // skips the teardown.
    if (!backend->open()) {
        return nullptr;
    }
    return backend;
}

bool MixerAudioBackend::open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: cannot start SDL audio: %s", SDL_GetError());
        return false;
    }
    // Formats whose decoder cannot be loaded fail later, per file, with the mixer's reason.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kChunkSize) != 0) {
        log("audio: cannot open the sound device (%s): %s", SDL_GetCurrentAudioDriver(), Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Sized by the count the mixer reports, so each index is a channel that exists.
    _channelOwners.assign(static_cast<size_t>(Mix_AllocateChannels(kFirstMixingChannels)), 0);
    Mix_SetPostMix(&silenceWhenMuted, nullptr);
    _open = true;
    log("audio: playing through SDL2_mixer on the %s driver", SDL_GetCurrentAudioDriver());
    return true;
}

void MixerAudioBackend::setOutputMuted(bool muted)
{
    outputMuted = muted;
}

bool MixerAudioBackend::isOutputMuted() const
{
    return outputMuted;
}

MixerAudioBackend::~MixerAudioBackend()
{
    if (!_open) {
        return;
    }
    // Voices and cache go first, because the deleters of their decoded data call into the mixer
    // and must run before it closes.
    clearSounds();
    _decoded.clear();
    Mix_SetPostMix(nullptr, nullptr);
    // The flag belongs to the process, not this object; left set, it would mute the next backend
    // too.
    outputMuted = false;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Finds the cache entry for a path, or starts a fresh one when the file's size or modification
// time has changed. A file that cannot be examined is filed with size -1, so it gets a new entry
// once it appears. Replacing an entry also forgets its remembered decoding errors.
MixerAudioBackend::Decoded& MixerAudioBackend::decodedEntry(const std::string& fullPath)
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
        Decoded fresh;
        fresh.size = size;
        fresh.modified = modified;
        cached = _decoded.insert_or_assign(fullPath, std::move(fresh)).first;
    }
    return cached->second;
}

bool MixerAudioBackend::loadChunk(const std::string& fullPath, Decoded* decoded)
{
    if (decoded->chunk) {
        return true;
    }
    // A failure is remembered, so a broken file is not decoded again until its entry is replaced
    // or uncached.
    if (!decoded->chunkError.empty()) {
        return false;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(fullPath.c_str());
    if (!chunk) {
        decoded->chunkError = Mix_GetError();
        return false;
    }
    decoded->chunk.reset(chunk, &freeChunk);
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    // The loaded chunk is already in the device's format, so its byte length is divided by the
    // device's rate. At 44100 Hz, stereo, 16 bits, that is 176400 bytes a second, and 88200 bytes
    // last 0.5 s.
    const double bytesPerSecond = static_cast<double>(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    decoded->duration = bytesPerSecond > 0 ? chunk->alen / bytesPerSecond : 0.0;
    return true;
}

bool MixerAudioBackend::loadMusic(const std::string& fullPath, Decoded* decoded)
{
    if (decoded->music) {
        return true;
    }
    if (!decoded->musicError.empty()) {
        return false;
    }
    Mix_Music* music = Mix_LoadMUS(fullPath.c_str());
    if (!music) {
        decoded->musicError = Mix_GetError();
        return false;
    }
    decoded->music.reset(music, &freeMusic);
    // A negative duration means not measured yet; loadChunk may already have filled it in.
    if (decoded->duration < 0) {
        const double length = Mix_MusicDuration(music);
        // A stream that does not know its length is measured by decoding it whole.
        if (length >= 0 || !loadChunk(fullPath, decoded)) {
            // When neither way gives a length, 0 is stored, so the file still plays and is not
            // measured again.
            decoded->duration = std::max(length, 0.0);
        }
    }
    return true;
}

double MixerAudioBackend::fileDuration(const std::string& file, const std::string& fullPath)
{
    Decoded& decoded = decodedEntry(fullPath);
    // The streaming decoder knows most lengths without decoding everything.
    if (decoded.duration < 0 && !loadMusic(fullPath, &decoded)) {
        loadChunk(fullPath, &decoded);
    }
    // Still negative only when both decoders refused the file. loadChunk was tried last, so its
    // error is the one logged.
    if (decoded.duration < 0) {
        log("audio: cannot decode '%s': %s", file.c_str(), decoded.chunkError.c_str());
    }
    return decoded.duration;
}

// Takes the first channel without an owner, or else doubles the pool up to the limit. The first
// new channel has the old count as its index: 8 busy channels grown to 16 give channel 8. A
// channel whose sound has ended stays taken until silence releases it.
int MixerAudioBackend::freeChannel()
{
    for (size_t i = 0; i < _channelOwners.size(); ++i) {
        if (_channelOwners[i] == 0) {
            return static_cast<int>(i);
        }
    }
    const int count = static_cast<int>(_channelOwners.size());
    if (count >= kMaxMixingChannels) {
        return -1;
    }
    const int opened = Mix_AllocateChannels(std::min(count * 2, kMaxMixingChannels));
    // The table never shrinks, even if the mixer grants fewer channels than asked, so owners
    // already recorded are kept.
    _channelOwners.resize(static_cast<size_t>(std::max(opened, count)), 0);
    return opened > count ? count : -1;
}

int MixerAudioBackend::start(AudioPlayer player, const std::string& file, const std::string& fullPath,
                             bool loop, float volume, FinishHandler onFinish)
{
    Decoded& decoded = decodedEntry(fullPath);
    Voice voice;
    if (player == AudioPlayer::Music) {
        // Decoding comes before the current track is stopped, so an unreadable file leaves that
        // track playing.
        if (!loadMusic(fullPath, &decoded)) {
            log("audio: cannot decode '%s': %s", file.c_str(), decoded.musicError.c_str());
            return 0;
        }
        // One track at a time: the one playing gives way without a finish.
        if (_musicOwner != 0) {
            stop(_musicOwner);
        }
        Mix_VolumeMusic(mixerVolume(volume));
        // Mix_PlayMusic counts plays while Mix_PlayChannel counts repeats, so 1 here and 0 there
        // both mean once.
        if (Mix_PlayMusic(decoded.music.get(), loop ? -1 : 1) != 0) {
            log("audio: cannot play '%s': %s", file.c_str(), Mix_GetError());
            return 0;
        }
        voice.music = decoded.music;
    } else {
        if (!loadChunk(fullPath, &decoded)) {
            log("audio: cannot decode '%s': %s", file.c_str(), decoded.chunkError.c_str());
            return 0;
        }
        const int channel = freeChannel();
        if (channel < 0) {
            log("audio: cannot play '%s': all %d mixing channels are busy", file.c_str(), kMaxMixingChannels);
            return 0;
        }
        // A channel keeps the volume of its previous sound, so it is set before playing starts.
        Mix_Volume(channel, mixerVolume(volume));
        if (Mix_PlayChannel(channel, decoded.chunk.get(), loop ? -1 : 0) < 0) {
            log("audio: cannot play '%s': %s", file.c_str(), Mix_GetError());
            return 0;
        }
        voice.channel = channel;
        voice.chunk = decoded.chunk;
    }
    // An id is used up only after the mixer has accepted the sound; 0 is returned for failure.
    const int id = _nextId++;
    voice.sound.id = id;
    voice.sound.player = player;
    voice.sound.file = file;
    voice.sound.loop = loop;
    voice.sound.volume = clampVolume(volume);
    voice.sound.duration = std::max(decoded.duration, 0.0);
    voice.onFinish = std::move(onFinish);
    // The slot's owner is recorded before the voice is moved into the map, while its fields can
    // still be read.
    if (isMusic(voice)) {
        _musicOwner = id;
    } else {
        _channelOwners[static_cast<size_t>(voice.channel)] = id;
    }
    _voices.emplace(id, std::move(voice));
    return id;
}

// Halts the mixer and frees the slot but leaves the voice in _voices; removing it is up to the
// caller.
void MixerAudioBackend::silence(const Voice& voice)
{
    if (isMusic(voice)) {
        Mix_HaltMusic();
        _musicOwner = 0;
    } else {
        Mix_HaltChannel(voice.channel);
        _channelOwners[static_cast<size_t>(voice.channel)] = 0;
    }
}

// The finish handler is dropped without being called. An id that is no longer known does nothing.
void MixerAudioBackend::stop(int id)
{
    const auto it = _voices.find(id);
    if (it == _voices.end()) {
        return;
    }
    silence(it->second);
    _voices.erase(it);
}

void MixerAudioBackend::pause(int id)
{
    const auto it = _voices.find(id);
    if (it == _voices.end() || it->second.sound.paused) {
        return;
    }
    // The flag also makes advance skip the voice, so its position stands still and it cannot be
    // taken for ended.
    it->second.sound.paused = true;
    if (isMusic(it->second)) {
        Mix_PauseMusic();
    } else {
        Mix_Pause(it->second.channel);
    }
}

void MixerAudioBackend::resume(int id)
{
    const auto it = _voices.find(id);
    if (it == _voices.end() || !it->second.sound.paused) {
        return;
    }
    it->second.sound.paused = false;
    if (isMusic(it->second)) {
        Mix_ResumeMusic();
    } else {
        Mix_Resume(it->second.channel);
    }
}

void MixerAudioBackend::setVolume(int id, float volume)
{
    const auto it = _voices.find(id);
    if (it == _voices.end()) {
        return;
    }
    it->second.sound.volume = clampVolume(volume);
    if (isMusic(it->second)) {
        Mix_VolumeMusic(mixerVolume(volume));
    } else {
        Mix_Volume(it->second.channel, mixerVolume(volume));
    }
}

bool MixerAudioBackend::query(int id, AudioSound* out) const
{
    const auto it = _voices.find(id);
    if (it == _voices.end()) {
        return false;
    }
    // A null `out` only asks whether the sound still exists.
    if (out) {
        *out = it->second.sound;
    }
    return true;
}

std::vector<AudioSound> MixerAudioBackend::sounds() const
{
    std::vector<AudioSound> list;
    list.reserve(_voices.size());
    for (const auto& entry : _voices) {
        list.push_back(entry.second.sound);
    }
    return list;
}

void MixerAudioBackend::uncachePath(const std::string& fullPath)
{
    // Sounds playing the file hold their own reference to the decoded data.
    _decoded.erase(fullPath);
}

void MixerAudioBackend::uncacheAll()
{
    _decoded.clear();
}

void MixerAudioBackend::advance(float dt)
{
    // Ended ids are collected first and delivered after the loop, because a handler that starts or
    // stops a sound changes the map being walked.
    std::vector<int> ended;
    for (auto& entry : _voices) {
        Voice& voice = entry.second;
        if (voice.sound.paused) {
            continue;
        }
        // The device keeps the real time; this clock only answers "how far in".
        voice_table::advancePosition(voice.sound, dt);
        // Asking for the music as a whole is enough, since start allows one music voice at a time.
        const bool playing = isMusic(voice) ? Mix_PlayingMusic() != 0 : Mix_Playing(voice.channel) != 0;
        if (!playing) {
            voice.ended = true;
            ended.push_back(entry.first);
        }
    }
    // Handlers may start, stop or pause sounds, also one that ended in this frame too.
    voice_table::deliverFinished(_voices, ended, [this](Voice& voice) { silence(voice); });
}

// Drops every voice without calling its finish handler; the decoded files stay cached. The mixer
// is halted before the voices release their data. Ids begin again at 1, so one kept from before
// may later name a different sound.
void MixerAudioBackend::clearSounds()
{
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    _voices.clear();
    std::fill(_channelOwners.begin(), _channelOwners.end(), 0);
    _musicOwner = 0;
    _nextId = 1;
}

} // namespace desktop
