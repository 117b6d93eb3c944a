// How long a sound file plays, read from the file itself without decoding a sample:
// WAV (PCM or float samples) from its format and data chunks, MP3 (MPEG-1, 2 and 2.5,
// layers I to III) from its frames, trimmed by the encoder delay and padding a LAME
// or Xing header names, as a gapless decoder plays it. These are the kinds of sound
// the asset pack and the tests hold. Anything else, or a stream with no whole frame,
// is false with `error` set to one short reason. Stateless.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

class SoundDuration {
public:
    static bool read(const unsigned char* data, size_t size, double* seconds, std::string* error);
};

} // namespace engine
