// The process-wide narration queue: up to ten sound files played one after another
// through the audio engine, each started when the one before it finishes. A new
// queue replaces the old one at once; a file still playing is not stopped, and its
// end advances the new queue. Stopping all sounds of the audio engine ends it.
//
// The queue belongs to no scene, so its finish callbacks stay valid after the scene
// that started it has gone. Main thread only (the audio engine's finish callbacks
// run there).
#pragma once

#include <string>

constexpr int kNarrationCapacity = 10;

// The files, in playing order.
extern std::string narrPath[kNarrationCapacity];
// How many entries of narrPath the queue plays.
extern int narrCnt;
// The entry playing now (narrCnt once the queue has run out).
extern int narrIdx;

namespace NarrationQueue {

// `count` cut to 0..kNarrationCapacity; a count outside that range is logged.
int clampCount(int count);
// Copies the first `count` (clamped) entries of `paths` into narrPath, unless
// `paths` is narrPath itself; returns the clamped count.
int fill(const std::string* paths, int count);
// Plays the queue from its first entry: narrIdx 0, narrCnt `count` (clamped). Each
// path goes to the debug log. Stops at the first file the audio engine cannot play.
void start(int count);
// The audio engine's id of the file playing now, or the engine's invalid id.
int playingId();

} // namespace NarrationQueue
