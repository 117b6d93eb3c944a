// What the audio players and backends share about volumes and the sounds they keep:
// the one volume rule (0 to 1; a value that is not a number plays at full volume), the
// one clock rule (how a sound's position moves on and when it has played to its end),
// the reading of a table of voices by id, where a voice that has ended is no longer
// reported though its finish handler is still due, and the one rule for handing out
// finish handlers (a looping sound never gets one). For the backends, in the engine
// and in the hosts.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace voice_table {

// A sound has played to its end on the frame whose clock comes within this much of its
// length. Less than half a sample at 44.1 kHz: it absorbs float rounding in the summed
// frame times, so a 0.5 s sound ends on the 30th frame of 1/60 s and not the 31st.
constexpr double kEndTolerance = 1e-5;

// Moves a playing (not paused) sound on by `dt` within its file: a looping one wraps
// into its next pass, one that does not stays at its length. True when the sound does
// not loop and has played to its end by this clock; the simulated backend ends it then,
// while a host or a device decides the end itself and keeps the clock only for "how far
// in". A length of zero or less is unknown: the clock runs on, with nothing to wrap in.
inline bool advancePosition(AudioSound& sound, double dt)
{
    sound.position += dt;
    if (sound.duration <= 0.0) {
        return !sound.loop;
    }
    if (sound.position + kEndTolerance < sound.duration) {
        return false;
    }
    if (!sound.loop) {
        sound.position = sound.duration;
        return true;
    }
    sound.position = sound.duration > kEndTolerance ? std::fmod(sound.position, sound.duration) : 0.0;
    if (sound.position + kEndTolerance >= sound.duration) {
        sound.position = 0.0;
    }
    return false;
}

// Runs the finish handlers of the voices `ended` names (ids, in starting order) and
// forgets those voices; `letGo(voice)` runs first, for a backend that must free what
// the voice holds on its device. A voice that an earlier handler stopped (or replaced
// after a reset) is no longer marked ended and is skipped. A looping sound has no end
// of its own: one that stops all the same (the device gave up on it) is forgotten
// without its handler. `Voices` maps ids to voices with `sound`, `onFinish` and `ended`.
template <typename Voices, typename LetGo>
void deliverFinished(Voices& voices, const std::vector<int>& ended, LetGo&& letGo)
{
    for (const int id : ended) {
        const auto it = voices.find(id);
        if (it == voices.end() || !it->second.ended) {
            continue;
        }
        AudioBackend::FinishHandler handler = std::move(it->second.onFinish);
        const bool looped = it->second.sound.loop;
        letGo(it->second);
        voices.erase(it);
        if (handler && !looped) {
            handler(id);
        }
    }
}

template <typename Voices> void deliverFinished(Voices& voices, const std::vector<int>& ended)
{
    deliverFinished(voices, ended, [](auto&) {});
}

inline float clampVolume(float volume)
{
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

// `Voices` maps ids to voices with `sound` (an AudioSound) and `ended`.
template <typename Voices> bool query(const Voices& voices, int id, AudioSound* out)
{
    const auto it = voices.find(id);
    if (it == voices.end() || it->second.ended) {
        return false;
    }
    if (out) {
        *out = it->second.sound;
    }
    return true;
}

template <typename Voices> std::vector<AudioSound> liveSounds(const Voices& voices)
{
    std::vector<AudioSound> list;
    for (const auto& entry : voices) {
        if (!entry.second.ended) {
            list.push_back(entry.second.sound);
        }
    }
    return list;
}

} // namespace voice_table
} // namespace engine
