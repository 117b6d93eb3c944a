/*
 * Keeps a list of audio operations in the order they were recorded, each stamped with the
 * backend's frame clock, and formats entries as text. The list grows until clear is called.
 */
#include "engine/audio/AudioLog.h"

#include <cstdio>

namespace engine {
namespace {

std::vector<AudioLogEntry>& logEntries()
{
    static std::vector<AudioLogEntry> entries;
    return entries;
}

} // namespace

const char* audioOpName(AudioOp op)
{
    switch (op) {
    case AudioOp::Play:
        return "play";
    case AudioOp::Stop:
        return "stop";
    case AudioOp::Pause:
        return "pause";
    case AudioOp::Resume:
        return "resume";
    case AudioOp::Finish:
        return "finish";
    case AudioOp::PauseAll:
        return "pause all";
    case AudioOp::ResumeAll:
        return "resume all";
    case AudioOp::StopAll:
        return "stop all";
    case AudioOp::Volume:
        return "volume";
    case AudioOp::End:
        return "end";
    }
    // Reached for a value outside the enum.
    return "?";
}

// The time is that of the frame clock, so entries made between two updates share one stamp.
void AudioLog::record(AudioOp op, AudioPlayer player, const std::string& file, int id, bool loop,
                      float volume)
{
    logEntries().push_back(AudioLogEntry{op, player, file, id, loop, volume, AudioBackend::time()});
}

// This is the live list, not a copy: a later record may invalidate iterators into it.
const std::vector<AudioLogEntry>& AudioLog::entries()
{
    return logEntries();
}

void AudioLog::clear()
{
    logEntries().clear();
}

// An entry might read "1.500 music play a.ogg id=3 loop=0 volume=1.00". The file name is joined as
// a string, so the fixed buffers do not limit its length.
std::string AudioLog::describe(const AudioLogEntry& entry)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", entry.time);
    char rest[96];
    std::snprintf(rest, sizeof rest, " id=%d loop=%d volume=%.2f", entry.id, entry.loop ? 1 : 0,
                  static_cast<double>(entry.volume));
    std::string line = std::string(time) + audioPlayerName(entry.player) + " " + audioOpName(entry.op);
    if (!entry.file.empty()) {
        line += " " + entry.file;
    }
    return line + rest;
}

// Asks the backend rather than replaying the log.
std::vector<AudioSound> AudioLog::nowPlaying()
{
    return AudioBackend::get()->sounds();
}

} // namespace engine
