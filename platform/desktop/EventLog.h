// The event log of a `story` run: one JSON object per line telling what the game did,
// each stamped with the simulated time of the frame it happened in ("t", seconds
// rounded to the millisecond) and that frame's number ("frame"; frame n starts at
// n / 60 s). The keys "t", "frame" and "type" come first, then the fields of the type.
// Lines are flushed as they are written, so a log is complete up to the moment the
// process ends, however it ends.
//
// Strings are written as valid UTF-8 JSON: bytes that are not UTF-8 become U+FFFD.
// Without an open file every call does nothing. A write that fails is reported once
// on standard error (not through the debug log, which feeds this log) and the log
// closes. Thread-safe: worker threads log debug lines while the main thread runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <variant>

namespace engine {
struct AudioLogEntry;
}

namespace desktop {

class EventLog {
public:
    // An argument or result of a host call: none, a flag, a number or a text.
    using Value = std::variant<std::monostate, bool, int, std::string>;

    static constexpr double kFrameSeconds = 1.0 / 60.0;
    // The simulated time at which `frame` starts.
    static double frameTime(uint64_t frame) { return static_cast<double>(frame) * kFrameSeconds; }

    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Creates or empties the file; false, with the reason in `error`, when it cannot.
    bool open(const std::string& path, std::string* error);
    bool isOpen() const;

    // The frame that stamps the events written from now on.
    void setFrame(uint64_t frame) { _frame.store(frame); }
    uint64_t frame() const { return _frame.load(); }

    // A scene entered; `name` is the class shown in it.
    void scene(const std::string& name);
    void sound(const engine::AudioLogEntry& entry);
    // Writes the entries of the engine's audio log added since the last call; a log
    // that has shrunk was cleared and is read from its start. Main thread, each frame.
    void recordNewSounds();
    // A settings write; `value` as text, "" for a deleted key.
    void setting(const std::string& key, const std::string& value);
    // A flush of the settings: `ok` when every setting written before it is on disk, so
    // a crash after this line keeps them; false when they stay pending.
    void flush(bool ok);
    // A call of the game into the host, with its argument and answer when it has them.
    void host(const std::string& method, const Value& argument = {}, const Value& result = {});
    // A call of the host into the library: a native entry or a lifecycle hook, and who
    // made it ("launch", "script", "card", "page").
    void native(const std::string& call, const std::string& by);
    // A touch of the script or the window's mouse, queued to the director.
    void touch(const std::string& phase, float x, float y, int id);
    // A key of the script (pressed and released) or the window's (pressed).
    void key(const std::string& name);
    // An HTTP request the game sent ("GET" or "POST"), as the engine's HTTP client took it.
    void request(const std::string& method, const std::string& url, const std::string& body);
    // What the autoplayer saw: `what` ("scene", "stage", "ending", "card", "done") and
    // its `name`; a card also has its `slot` in the stage (from 1) and its `number`.
    void autoplay(const std::string& what, const std::string& name, int slot = -1, int number = -1);
    // A line of the engine's debug log.
    void logLine(const std::string& line);
    // The process ends with `code`: the last line; the file closes and later calls do nothing.
    void exit(int code);

    // `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
    static std::string validUtf8(const std::string& text);

private:
    void writeLine(const std::string& line);

    mutable std::mutex _mutex;
    FILE* _file = nullptr;
    std::string _path;
    std::atomic<uint64_t> _frame{0};
    size_t _soundsSeen = 0; // entries of the audio log already written; main thread
};

} // namespace desktop
