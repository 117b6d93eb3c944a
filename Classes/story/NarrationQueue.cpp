/*
 * Plays a list of files by letting each finish callback start the next. fill puts the paths into
 * the shared array, start resets the index and plays entry 0, and onFileFinished steps on until
 * narrIdx reaches narrCnt. start takes only a count, so the paths must be in place before it.
 */
#include "story/NarrationQueue.h"

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"

#include <algorithm>

using engine::AudioEngine;

std::string narrPath[kNarrationCapacity];
int narrCnt = 0;
int narrIdx = 0;

namespace {

int narrationId = AudioEngine::INVALID_AUDIO_ID;

void playCurrent();

// A finished file moves the queue on, whichever queue started it.
void onFileFinished(int, const std::string&)
{
    // With two files the first end gives 1 and plays the second; the next gives 2 and stops.
    narrIdx += 1;
    if (narrIdx < narrCnt) {
        playCurrent();
    }
}

void playCurrent()
{
    narrationId = AudioEngine::play2d(narrPath[narrIdx], false, 1.0f);
    // No callback is set for a failed file, so narrIdx stays on it.
    if (narrationId == AudioEngine::INVALID_AUDIO_ID) {
        return;
    }
    AudioEngine::setFinishCallback(narrationId, onFileFinished);
}

} // namespace

namespace NarrationQueue {

int clampCount(int count)
{
    // 12 becomes 10 and -1 becomes 0.
    const int clamped = std::clamp(count, 0, kNarrationCapacity);
    if (clamped != count) {
        engine::log("NarrationQueue: a queue of %d files holds %d", count, clamped);
    }
    return clamped;
}

int fill(const std::string* paths, int count)
{
    if (!paths) {
        engine::log("NarrationQueue: no paths for a queue of %d files", count);
        return 0;
    }
    const int n = clampCount(count);
    // std::copy must not be given a destination inside its own source range.
    if (paths != narrPath) {
        std::copy(paths, paths + n, narrPath);
    }
    return n;
}

void start(int count)
{
    narrIdx = 0;
    narrCnt = clampCount(count);
    for (int i = 0; i < narrCnt; ++i) {
        engine::log("path[i] === %s", narrPath[i].c_str());
    }
    if (narrCnt == 0) {
        return;
    }
    playCurrent();
}

int playingId()
{
    return narrationId;
}

} // namespace NarrationQueue
