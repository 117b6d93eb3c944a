// What the audio players did, in order, stamped with the audio clock (the sum of the
// frame times given to AudioBackend::update). The players append; the test driver and
// the desktop event log read it. Kept in memory until clear() or AudioBackend::reset().
// Main thread only.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <string>
#include <vector>

namespace engine {

enum class AudioOp {
    Play,      // a sound started
    Stop,      // a sound was stopped before its end
    Pause,     // one sound paused
    Resume,    // one sound resumed
    Finish,    // a non-looping sound reached its end
    PauseAll,  // a pause-all call of the player (logged even when nothing played)
    ResumeAll, // a resume-all call
    StopAll,   // a stop-all call
    Volume,    // a volume change: of one sound, or of the player's music or effects
    End,       // a player was shut down (the simple audio engine logs it as the effect player)
};

// "play", "stop", "pause", "resume", "finish", "pause all", ...
const char* audioOpName(AudioOp op);

struct AudioLogEntry {
    AudioOp op = AudioOp::Play;
    AudioPlayer player = AudioPlayer::Effect;
    std::string file; // empty for the calls that concern no single sound
    int id = 0;       // 0 for the calls that concern no single sound
    bool loop = false;
    float volume = 1.0f; // the volume the sound plays at (an effect's gain times the effects volume)
    double time = 0.0;
};

class AudioLog {
public:
    static void record(AudioOp op, AudioPlayer player, const std::string& file = "", int id = 0,
                       bool loop = false, float volume = 1.0f);
    static const std::vector<AudioLogEntry>& entries();
    static void clear();

    // One line such as "0.500 audio engine finish narr_op.mp3 id=3 loop=0 volume=1.00".
    static std::string describe(const AudioLogEntry& entry);

    // The sounds of both players that are playing or paused now, in starting order.
    static std::vector<AudioSound> nowPlaying();
};

} // namespace engine
