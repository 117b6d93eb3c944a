// What the audio players and backends share about volumes and the sounds they keep:
// the one volume rule (0 to 1; a value that is not a number plays at full volume) and
// the reading of a table of voices by id, where a voice that has ended is no longer
// reported though its finish handler is still due. For the backends, in the engine
// and in the hosts.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace voice_table {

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
