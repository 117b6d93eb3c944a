// Writes the sounds of the pack as MP3 (44.1 kHz mono, constant 48 kbit/s, LAME's
// Info frame with the encoder delay and padding, no ID3 tag): effects are short
// chirps, narrations a run of voice-like syllables, music a looping tune. Pitch and
// melody come from the file's path, so every sound is told apart by ear; the
// samples, and so the bytes, are the same on every run.
#pragma once

#include "Manifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

class ToneWriter {
public:
    static constexpr int kSampleRate = 44100;

    static bool write(const AssetEntry& sound, const std::string& packDir, std::string* error);
    // The sound's samples, exactly seconds x kSampleRate of them.
    static std::vector<int16_t> synthesize(const AssetEntry& sound);
    static bool encode(const std::vector<int16_t>& samples, std::string* mp3, std::string* error);
};

} // namespace assetgen
