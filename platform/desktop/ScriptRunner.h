// Scripts of timed inputs for the `story` program: a JSON-lines file, one object per
// line with the simulated time "t" (seconds, >= 0) and a "type":
//   touch_began, touch_moved, touch_ended, touch_cancelled  with "x", "y" (design
//                 coordinates, origin at the lower left) and "id" (finger, default 0)
//   key_back      the back key pressed and released
//   video_end     the host reports the end of the intro video (nativeCppEndVideo)
//   resume        the host activity resumed (nativeOnResumeCallback)
//   background    the app goes to the background (AppDelegate's hook)
//   foreground    the app comes back (AppDelegate's hook)
//   shot          with "file": the frame is written there as a PNG once it is drawn
//   quit          the program ends here with exit code 0
// Blank lines and lines starting with "#" are skipped; any other member is an error.
// An input takes effect at the start of the first frame whose time reaches its "t"
// (frame n starts at n / 60 s); inputs of one frame keep the order of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

class DesktopHost;
class EventLog;

struct ScriptInput {
    enum class Type {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCancelled,
        KeyBack,
        VideoEnd,
        Resume,
        Background,
        Foreground,
        Shot,
        Quit,
    };

    double t = 0.0;
    Type type = Type::Quit;
    float x = 0.0f;
    float y = 0.0f;
    int id = 0;
    std::string file; // shot only
    int line = 0;     // in the script file, from 1
    uint64_t frame = 0;

    // The name the script gives the type ("touch_began", ...).
    static const char* typeName(Type type);
};

// The first frame whose start time reaches `t` seconds.
uint64_t frameForTime(double t);

// Parses a whole script, in time order. On the first bad line: false, and `error` is
// "<fileName>:<line>: <reason>".
bool parseScript(const std::string& text, const std::string& fileName, std::vector<ScriptInput>* inputs,
                 std::string* error);
// Reads and parses the file at `path`; a file that cannot be read is an error too.
bool loadScript(const std::string& path, std::vector<ScriptInput>* inputs, std::string* error);

// Feeds a parsed script to the game frame by frame: touches and keys go to the
// director's input queue (and the event log), host calls to the desktop host.
class ScriptRunner {
public:
    // Neither `host` nor `events` is owned; both must outlive the runner.
    ScriptRunner(std::vector<ScriptInput> inputs, DesktopHost* host, EventLog* events);

    // Applies the inputs due by the start of `frame`; false when one of them was quit
    // (the inputs after it are not applied).
    bool applyDue(uint64_t frame);

    bool hasQuit() const;
    bool hasShots() const;
    // The frame of the last input; 0 for an empty script.
    uint64_t lastFrame() const { return _inputs.empty() ? 0 : _inputs.back().frame; }
    // The files of the shots applied since the last call, in script order.
    std::vector<std::string> takeShots();

private:
    void apply(const ScriptInput& input);

    std::vector<ScriptInput> _inputs;
    size_t _next = 0;
    std::vector<std::string> _shots;
    DesktopHost* _host;
    EventLog* _events;
};

} // namespace desktop
