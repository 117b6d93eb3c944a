// Reading what the `story` program wrote with `--events FILE`: one JSON object a line,
// each with "t", "frame" and "type" and the type's fields. Every suite that runs the
// program reads its log through here. A line that is not such an object is a test
// failure naming the file and the line, and is left out; a file that cannot be read
// gives no lines.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One line of the log, with the fields every line has and the whole object.
struct EventLine {
    double t = 0.0;
    uint64_t frame = 0;
    std::string type;
    rapidjson::Document doc;

    // The member `key` as text; empty when it is absent or not a string.
    std::string text(const char* key) const;
    // The member `key` as an integer; -1 when it is absent or not an integer.
    int number(const char* key) const;
    // The member `key` as a number; `missing` when it is absent or not a number.
    double real(const char* key, double missing = 0.0) const;
    // The member `key` is true.
    bool flag(const char* key) const;
};

// Parses one line; false for a line that is not a whole event object.
bool parseEventLine(const std::string& text, EventLine* line);

// Every line of the log at `path`.
std::vector<EventLine> readEventLog(const std::string& path);

// The first line of `type` (whose member `key` is `value`, when a key is given), or null.
const EventLine* findEvent(const std::vector<EventLine>& lines, const std::string& type,
                           const char* key = nullptr, const std::string& value = "");
// Every line of `type`, in order.
std::vector<const EventLine*> eventsOfType(const std::vector<EventLine>& lines, const std::string& type);
// The names of the scenes that were entered, in order.
std::vector<std::string> sceneNames(const std::vector<EventLine>& lines);

// Reads a log while its writer runs: each call returns the lines completed since the
// last one. A line cut off by the writer's death is never returned.
class EventLogTail {
public:
    explicit EventLogTail(std::string path) : _path(std::move(path)) {}
    std::vector<EventLine> readNew();

private:
    std::string _path;
    size_t _offset = 0;
};

} // namespace testing_support
