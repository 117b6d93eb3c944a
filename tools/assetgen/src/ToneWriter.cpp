/*
 * Synthesises a sound as floating-point samples, turns them into 16-bit values and encodes those
 * to MP3 in memory before writing the file. The entry's kind picks one of three generators, and a
 * random sequence seeded from the path supplies their pitches and timing. The number and order of
 * draws are therefore part of each sound: adding or moving one changes the output. Encoding can
 * run on several threads at once, but starting and closing an encoder share one lock.
 */
#include "ToneWriter.h"

#include "OutputFiles.h"
#include "PlaceholderPainter.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace assetgen {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A wave value of 1.0 becomes sample 10485, about a third of full scale.
constexpr double kPeak = 0.32 * 32767.0;
constexpr int kBitRate = 48;

// LAME sets up shared tables when its first encoder starts; starting and closing
// encoders one at a time keeps that safe with many writer threads.
std::mutex gEncoderStart;

// A small generator with a fixed seed per file: the same sound every run.
class Random {
public:
    // A zero state would stay zero through every shift and xor, so a zero seed is replaced.
    explicit Random(uint32_t seed) : _state(seed == 0 ? 0x9e3779b9u : seed) {}
    uint32_t next()
    {
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        return _state;
    }
    // Uses the low 24 bits, giving values from 0 up to but not including 1.
    double unit() { return (next() & 0xffffff) / static_cast<double>(0x1000000); }

private:
    uint32_t _state;
};

// Twelve steps double the frequency: 330 becomes 660. Negative steps lower it, so 150 with -3
// gives about 126.
double semitones(double base, int steps)
{
    return base * std::pow(2.0, steps / 12.0);
}

// Rises and falls over a few milliseconds at both ends, so no sound starts or ends with a click.
double edgeFade(size_t i, size_t n, double fadeSamples)
{
    double in = std::min(1.0, i / fadeSamples);
    double out = std::min(1.0, (n - 1 - i) / fadeSamples);
    return std::min(in, out);
}

// The start pitch lies 0 to 27 semitones above 330 Hz, at most about 1570 Hz, and glides towards
// 1.5 or 0.66 times that while the level decays to about 5 percent.
void effect(std::vector<double>& out, Random& rnd)
{
    double f0 = semitones(330.0, static_cast<int>(rnd.next() % 28));
    double sweep = (rnd.next() % 2 == 0) ? 1.5 : 0.66;
    double phase = 0.0;
    size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / n;
        double f = f0 * std::pow(sweep, t);
        // The phase is summed sample by sample because the frequency keeps changing; computing it
        // from time alone would bend the pitch wrongly.
        phase += kTwoPi * f / ToneWriter::kSampleRate;
        double env = std::exp(-3.0 * t);
        out[i] = env * (0.8 * std::sin(phase) + 0.2 * std::sin(2.0 * phase));
    }
}

void narration(std::vector<double>& out, Random& rnd)
{
    double voice = semitones(150.0, static_cast<int>(rnd.next() % 14));
    size_t n = out.size();
    size_t i = 0;
    double phase = 0.0;
    while (i < n) {
        // Syllables last 0.14 to 0.28 s and gaps 0.03 to 0.09 s. Both loops below also test i, so
        // the last one is cut at the end of the buffer.
        size_t syllable = static_cast<size_t>((0.14 + 0.14 * rnd.unit()) * ToneWriter::kSampleRate);
        size_t gap = static_cast<size_t>((0.03 + 0.06 * rnd.unit()) * ToneWriter::kSampleRate);
        // Gives -3 to 3 semitones around the voice pitch.
        double f = semitones(voice, static_cast<int>(rnd.next() % 7) - 3);
        double glide = 0.9 + 0.2 * rnd.unit();
        for (size_t k = 0; k < syllable && i < n; ++k, ++i) {
            double t = static_cast<double>(k) / syllable;
            phase += kTwoPi * f * (1.0 + (glide - 1.0) * t) / ToneWriter::kSampleRate;
            // Half a sine wave starts and ends each syllable near silence, so it joins the gap
            // without a click.
            double env = std::sin(3.14159265 * t);
            // A few harmonics with falling weight sound more like a voice than a pure tone.
            double v = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase) +
                       0.15 * std::sin(4 * phase);
            // The harmonic weights add up to 1.95, so dividing by it keeps the value within -1 and
            // 1.
            out[i] = env * v / 1.95;
        }
        for (size_t k = 0; k < gap && i < n; ++k, ++i) {
            out[i] = 0.0;
        }
    }
}

// Eight notes are drawn once and repeated to the end. The drawn beat is 0.22 to 0.30 s; at 0.22 a
// note is 9702 samples.
void music(std::vector<double>& out, Random& rnd)
{
    static const int kPentatonic[] = {0, 2, 4, 7, 9, 12, 14, 16};
    double key = semitones(262.0, static_cast<int>(rnd.next() % 7));
    double beat = 0.22 + 0.08 * rnd.unit();
    size_t noteLen = static_cast<size_t>(beat * ToneWriter::kSampleRate);
    std::vector<int> melody(8);
    for (int& m : melody) {
        m = kPentatonic[rnd.next() % 8];
    }
    size_t n = out.size();
    double phase = 0.0;
    double bassPhase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        size_t note = i / noteLen;
        double t = static_cast<double>(i % noteLen) / noteLen;
        double f = semitones(key, melody[note % melody.size()]);
        // The bass lies an octave below the key and changes every four notes: notes 0 to 3 use the
        // root, 4 to 7 the fifth, then the pattern repeats with the melody.
        double bass = semitones(key / 2, (note / 4) % 2 == 0 ? 0 : 7);
        phase += kTwoPi * f / ToneWriter::kSampleRate;
        bassPhase += kTwoPi * bass / ToneWriter::kSampleRate;
        // The level climbs over the first 1/200 of a note, about 49 samples of 9702, which softens
        // each new attack.
        double env = std::exp(-2.5 * t) * std::min(1.0, t * 200.0);
        out[i] = 0.6 * env * std::sin(phase) + 0.3 * std::sin(bassPhase);
    }
}

} // namespace

std::vector<int16_t> ToneWriter::synthesize(const AssetEntry& sound)
{
    // Rounds to whole samples: 1.5 s gives 66150.
    size_t n = static_cast<size_t>(std::lround(sound.seconds * kSampleRate));
    std::vector<double> wave(n, 0.0);
    Random rnd(hashName(sound.path));
    if (sound.kind == AssetKind::Narration) {
        narration(wave, rnd);
    } else if (sound.kind == AssetKind::Music) {
        music(wave, rnd);
    } else {
        effect(wave, rnd);
    }
    std::vector<int16_t> samples(n);
    // Four milliseconds are 176.4 samples; the first and last samples are scaled to zero.
    double fade = 0.004 * kSampleRate;
    for (size_t i = 0; i < n; ++i) {
        double v = std::clamp(wave[i] * edgeFade(i, n, fade), -1.0, 1.0);
        samples[i] = static_cast<int16_t>(std::lround(v * kPeak));
    }
    return samples;
}

bool ToneWriter::encode(const std::vector<int16_t>& samples, std::string* mp3, std::string* error)
{
    lame_global_flags* lame = nullptr;
    {
        // The lock ends with this block, so the encoding itself does not hold up other threads.
        std::lock_guard<std::mutex> hold(gEncoderStart);
        lame = lame_init();
        if (lame == nullptr) {
            *error = "the MP3 encoder cannot start";
            return false;
        }
        lame_set_in_samplerate(lame, kSampleRate);
        lame_set_out_samplerate(lame, kSampleRate);
        lame_set_num_channels(lame, 1);
        lame_set_mode(lame, MONO);
        lame_set_brate(lame, kBitRate);
        lame_set_VBR(lame, vbr_off);
        lame_set_quality(lame, 5);
        lame_set_bWriteVbrTag(lame, 1);
        lame_set_write_id3tag_automatic(lame, 0);
        if (lame_init_params(lame) < 0) {
            lame_close(lame);
            *error = "the MP3 encoder refuses its settings";
            return false;
        }
    }
    // The first part covers the encoded samples and the last 8192 bytes leave room for the flush.
    // One second, 44100 samples, gets 70517 bytes.
    std::vector<unsigned char> buffer(samples.size() * 5 / 4 + 7200 + 8192);
    int written =
        lame_encode_buffer(lame, const_cast<short*>(samples.data()), nullptr,
                           static_cast<int>(samples.size()), buffer.data(), static_cast<int>(buffer.size()));
    // The flush appends behind the bytes already written; after a failed encode it is skipped,
    // since a negative count cannot be used as an offset.
    int flushed = written >= 0 ? lame_encode_flush(lame, buffer.data() + written,
                                                   static_cast<int>(buffer.size()) - written)
                               : -1;
    bool ok = written >= 0 && flushed >= 0;
    if (ok) {
        mp3->assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written + flushed));
        // The stream starts with a blank Info frame; it is filled in now that the frame
        // count, delay and padding are known.
        unsigned char tag[2880];
        // The frame is complete only after the flush and must be fetched before the encoder
        // closes. It overwrites the same number of bytes, so later frames do not move.
        size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
        if (tagSize > 0 && tagSize <= mp3->size()) {
            mp3->replace(0, tagSize, reinterpret_cast<const char*>(tag), tagSize);
        }
    } else {
        *error = "the MP3 encoder failed";
    }
    std::lock_guard<std::mutex> hold(gEncoderStart);
    lame_close(lame);
    return ok;
}

bool ToneWriter::write(const AssetEntry& sound, const std::string& packDir, std::string* error)
{
    std::string mp3;
    if (!encode(synthesize(sound), &mp3, error)) {
        *error = sound.path + ": " + *error;
        return false;
    }
    return writeWholeFile(packFile(packDir, sound.path), mp3, error);
}

} // namespace assetgen
