#include "engine/audio/SoundDuration.h"

#include <cstdint>
#include <cstring>

namespace engine {
namespace {

uint32_t le16(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t le32(const unsigned char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

uint32_t be32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// --- WAV --------------------------------------------------------------------------

constexpr uint32_t kWavePcm = 1;
constexpr uint32_t kWaveFloat = 3;
constexpr uint32_t kWaveExtensible = 0xfffe;

bool wavDuration(const unsigned char* data, size_t size, double* seconds, std::string* error)
{
    uint32_t rate = 0;
    uint32_t blockAlign = 0;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= size;) {
        const uint32_t length = le32(data + at + 4);
        const unsigned char* body = data + at + 8;
        const size_t available = size - at - 8;
        if (std::memcmp(data + at, "fmt ", 4) == 0) {
            if (length < 16 || available < 16) {
                *error = "the WAV format chunk is cut short";
                return false;
            }
            uint32_t tag = le16(body);
            if (tag == kWaveExtensible && length >= 26 && available >= 26) {
                tag = le16(body + 24); // the sub-format's first two bytes
            }
            if (tag != kWavePcm && tag != kWaveFloat) {
                *error = "the WAV encoding " + std::to_string(tag) + " is not PCM";
                return false;
            }
            rate = le32(body + 4);
            blockAlign = le16(body + 12);
            if (rate == 0 || blockAlign == 0 || le16(body + 2) == 0) {
                *error = "the WAV format chunk names no samples";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            if (!haveFormat) {
                *error = "the WAV data comes before its format";
                return false;
            }
            // A file cut short plays what it holds.
            const size_t bytes = length < available ? length : available;
            *seconds = static_cast<double>(bytes / blockAlign) / rate;
            return true;
        }
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    *error = haveFormat ? "the WAV file has no data chunk" : "the WAV file has no format chunk";
    return false;
}

// --- MP3 --------------------------------------------------------------------------

// Bit rates in kbit/s by version (MPEG-1 or not) and layer, and sample rates by version.
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

struct Mp3Frame {
    size_t length = 0;
    int sampleRate = 0;
    int samples = 0;
    size_t sideInfo = 0; // Layer III: bytes of side information after the header
};

// The frame whose header starts at `p`; false for anything that is not one (free
// format frames included, which no encoder of ours writes).
bool parseFrame(const unsigned char* p, size_t available, Mp3Frame* frame)
{
    if (available < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0) {
        return false;
    }
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitRateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 4 || rateIndex == 3) {
        return false;
    }
    const bool mpeg1 = version == 3;
    const int kbps = kBitRates[mpeg1 ? 0 : 1][layer - 1][bitRateIndex];
    if (kbps == 0) {
        return false;
    }
    const int rate = kSampleRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = (p[2] >> 1) & 1;
    const bool mono = (p[3] >> 6) == 3;
    if (layer == 1) {
        frame->samples = 384;
        frame->length = static_cast<size_t>((12 * kbps * 1000 / rate + padding) * 4);
    } else {
        frame->samples = layer == 3 && !mpeg1 ? 576 : 1152;
        frame->length = static_cast<size_t>(frame->samples / 8 * kbps * 1000 / rate + padding);
    }
    frame->sampleRate = rate;
    frame->sideInfo = layer != 3 ? 0 : mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return frame->length > 4;
}

// A Xing or Info header in the first frame: the stream's frame count and, from the
// LAME extension after it, the encoder's delay and padding in samples.
struct Mp3Tag {
    bool present = false;
    uint32_t frames = 0;
    bool haveFrames = false;
    int delay = 0;
    int padding = 0;
};

Mp3Tag readTag(const unsigned char* frameStart, const Mp3Frame& frame)
{
    Mp3Tag tag;
    size_t at = 4 + frame.sideInfo;
    const unsigned char* p = frameStart;
    if (frame.sideInfo == 0 || at + 8 > frame.length ||
        (std::memcmp(p + at, "Xing", 4) != 0 && std::memcmp(p + at, "Info", 4) != 0)) {
        return tag;
    }
    tag.present = true;
    const uint32_t flags = be32(p + at + 4);
    at += 8;
    if (flags & 1) {
        if (at + 4 > frame.length) {
            return tag;
        }
        tag.frames = be32(p + at);
        tag.haveFrames = true;
        at += 4;
    }
    at += (flags & 2) ? 4 : 0;   // byte count
    at += (flags & 4) ? 100 : 0; // seek table
    at += (flags & 8) ? 4 : 0;   // quality
    // The LAME extension: nine bytes of encoder name, then at 21 the delay and padding
    // as two 12-bit numbers.
    if (at + 24 <= frame.length && std::memcmp(p + at, "LAME", 4) == 0) {
        const unsigned char* gap = p + at + 21;
        tag.delay = gap[0] << 4 | gap[1] >> 4;
        tag.padding = (gap[1] & 0x0f) << 8 | gap[2];
    }
    return tag;
}

size_t id3Length(const unsigned char* data, size_t size)
{
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0) {
        return 0;
    }
    const size_t body = static_cast<size_t>(data[6] & 0x7f) << 21 |
                        static_cast<size_t>(data[7] & 0x7f) << 14 | static_cast<size_t>(data[8] & 0x7f) << 7 |
                        static_cast<size_t>(data[9] & 0x7f);
    return 10 + body + ((data[5] & 0x10) ? 10 : 0);
}

bool mp3Duration(const unsigned char* data, size_t size, double* seconds, std::string* error)
{
    size_t at = id3Length(data, size);
    Mp3Frame first;
    if (at >= size || !parseFrame(data + at, size - at, &first)) {
        *error = "the MP3 stream starts with no frame";
        return false;
    }
    const Mp3Tag tag = readTag(data + at, first);
    long long samples = 0;
    if (tag.present && tag.haveFrames) {
        // The header frame holds no sound; the count is of the frames after it.
        samples = static_cast<long long>(tag.frames) * first.samples - tag.delay - tag.padding;
    } else {
        if (tag.present) {
            at += first.length;
        }
        // Whole frames in a row, as long as they keep to the first one's rate; what
        // follows the last (a tag, a cut frame) plays nothing.
        Mp3Frame frame;
        while (at < size && parseFrame(data + at, size - at, &frame) &&
               frame.sampleRate == first.sampleRate && frame.length <= size - at) {
            samples += frame.samples;
            at += frame.length;
        }
        samples -= tag.delay + tag.padding;
    }
    if (samples <= 0) {
        *error = "the MP3 stream holds no whole frame";
        return false;
    }
    *seconds = static_cast<double>(samples) / first.sampleRate;
    return true;
}

} // namespace

bool SoundDuration::read(const unsigned char* data, size_t size, double* seconds, std::string* error)
{
    if (!data || size == 0) {
        *error = "the file is empty";
        return false;
    }
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
        return wavDuration(data, size, seconds, error);
    }
    if (id3Length(data, size) > 0 || (size >= 2 && data[0] == 0xff && (data[1] & 0xe0) == 0xe0)) {
        return mp3Duration(data, size, seconds, error);
    }
    *error = "not a WAV or MP3 file";
    return false;
}

} // namespace engine
