/*
 * Turns the text of an input script into a list ordered by frame and plays it into the running
 * game. loadScript reads the file and parseScript takes it line by line, with parseLine checking
 * each object before the frame is worked out from its time. The runner then walks the list once
 * with a cursor that only moves forward, so applyDue has to be called with rising frame numbers.
 * Touches and keys are queued at the director, app events go to the host, and shots are only noted
 * until the caller collects them with takeShots.
 */
#include "desktop/ScriptRunner.h"

#include "desktop/DesktopHost.h"
#include "desktop/EventLog.h"

#include "engine/runtime/Director.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace desktop {
namespace {

using Type = ScriptInput::Type;

struct TypeEntry {
    const char* name;
    Type type;
};

// Read in both directions: parseLine looks up the type by name, typeName the name by type. A type
// left out here cannot be written in a script and would be logged under an empty name.
constexpr TypeEntry kTypes[] = {
    {"touch_began", Type::TouchBegan},
    {"touch_moved", Type::TouchMoved},
    {"touch_ended", Type::TouchEnded},
    {"touch_cancelled", Type::TouchCancelled},
    {"key_back", Type::KeyBack},
    {"video_end", Type::VideoEnd},
    {"resume", Type::Resume},
    {"background", Type::Background},
    {"foreground", Type::Foreground},
    {"shot", Type::Shot},
    {"quit", Type::Quit},
};

// About four months: far beyond any run, and small enough that its frame number is exact.
constexpr double kLatestTime = 1e7;

bool isTouch(Type type)
{
    return type == Type::TouchBegan || type == Type::TouchMoved || type == Type::TouchEnded ||
           type == Type::TouchCancelled;
}

// Meant for the four touch types only, since the default turns everything else into CANCELLED;
// apply calls it from the touch cases alone.
engine::EventTouch::EventCode touchCode(Type type)
{
    switch (type) {
    case Type::TouchBegan:
        return engine::EventTouch::EventCode::BEGAN;
    case Type::TouchMoved:
        return engine::EventTouch::EventCode::MOVED;
    case Type::TouchEnded:
        return engine::EventTouch::EventCode::ENDED;
    default:
        return engine::EventTouch::EventCode::CANCELLED;
    }
}

// Leading blanks are skipped before the "#" is looked for. "\r" counts as blank because the file
// is read in binary, where a line ending in CRLF keeps it.
bool isBlankOrComment(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

// Negative values pass, as a touch may lie outside the design area; the limit is a million units
// either way. `out` is written only on success.
bool readCoordinate(const rapidjson::Value& object, const char* name, float* out, std::string* reason)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        *reason = std::string("\"") + name + "\" is missing";
        return false;
    }
    // IsNumber has to come first, because GetDouble may only be asked of a number.
    if (!member->value.IsNumber() || !std::isfinite(member->value.GetDouble()) ||
        std::fabs(member->value.GetDouble()) > 1e6) {
        *reason = std::string("\"") + name + "\" must be a number of design units";
        return false;
    }
    *out = static_cast<float>(member->value.GetDouble());
    return true;
}

// One line that holds an input; false with the reason.
bool parseLine(const std::string& text, ScriptInput* input, std::string* reason)
{
    rapidjson::Document document;
    // The flag makes bytes that are not valid UTF-8 a parse error, instead of letting them through
    // into names and file paths.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
    if (document.HasParseError()) {
        *reason = std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                  " at column " + std::to_string(document.GetErrorOffset() + 1);
        return false;
    }
    if (!document.IsObject()) {
        *reason = "not a JSON object";
        return false;
    }

    const auto t = document.FindMember("t");
    if (t == document.MemberEnd()) {
        *reason = "\"t\" is missing";
        return false;
    }
    // The comparisons are negated so that a NaN, which fails every comparison, would be refused
    // too.
    if (!t->value.IsNumber() || !(t->value.GetDouble() >= 0.0) || !(t->value.GetDouble() <= kLatestTime)) {
        *reason = "\"t\" must be a number of seconds from 0";
        return false;
    }
    input->t = t->value.GetDouble();

    const auto type = document.FindMember("type");
    if (type == document.MemberEnd() || !type->value.IsString()) {
        *reason = "\"type\" must be given as a text";
        return false;
    }
    const TypeEntry* entry = nullptr;
    for (const TypeEntry& candidate : kTypes) {
        if (std::strcmp(candidate.name, type->value.GetString()) == 0) {
            entry = &candidate;
        }
    }
    if (!entry) {
        *reason = std::string("unknown type \"") + type->value.GetString() + "\"";
        return false;
    }
    input->type = entry->type;

    const bool touch = isTouch(input->type);
    const bool shot = input->type == Type::Shot;
    // Members are checked against the type, so a slip is reported instead of silently leaving a
    // default: "X" for "x", or "file" on a touch, stops the script.
    for (const auto& member : document.GetObject()) {
        const std::string name = member.name.GetString();
        const bool known = name == "t" || name == "type" ||
                           (touch && (name == "x" || name == "y" || name == "id")) ||
                           (shot && name == "file");
        if (!known) {
            *reason = "unknown member \"" + name + "\" for " + entry->name;
            return false;
        }
    }
    if (shot) {
        const auto file = document.FindMember("file");
        if (file == document.MemberEnd() || !file->value.IsString() || file->value.GetStringLength() == 0) {
            *reason = "\"file\" must be given as a text";
            return false;
        }
        input->file = file->value.GetString();
        return true;
    }
    if (!touch) {
        return true;
    }
    if (!readCoordinate(document, "x", &input->x, reason) ||
        !readCoordinate(document, "y", &input->y, reason)) {
        return false;
    }
    const auto id = document.FindMember("id");
    if (id != document.MemberEnd()) {
        // IsInt refuses fractions, numbers beyond the range of int, and also 1.0, which is parsed
        // as a double.
        if (!id->value.IsInt() || id->value.GetInt() < 0) {
            *reason = "\"id\" must be a whole number from 0";
            return false;
        }
        input->id = id->value.GetInt();
    }
    return true;
}

} // namespace

const char* ScriptInput::typeName(Type type)
{
    for (const TypeEntry& entry : kTypes) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "";
}

uint64_t frameForTime(double t)
{
    // A time written as a decimal lands a hair off the frame it names (1.0 is 60 / 60).
    return static_cast<uint64_t>(std::ceil(t / EventLog::kFrameSeconds - 1e-6));
}

// Works on a list of its own, so `inputs` is left as it was when a line fails.
bool parseScript(const std::string& text, const std::string& fileName, std::vector<ScriptInput>* inputs,
                 std::string* error)
{
    std::vector<ScriptInput> parsed;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Skipped lines count as well, so the number in an error is the one an editor shows.
        ++number;
        if (isBlankOrComment(line)) {
            continue;
        }
        ScriptInput input;
        std::string reason;
        if (!parseLine(line, &input, &reason)) {
            *error = fileName + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        input.line = number;
        input.frame = frameForTime(input.t);
        parsed.push_back(input);
    }
    // Sorted by frame and not by "t": with 0.51 written before 0.505, both fall on frame 31 and
    // stay as written. The sort must be stable for that, and applyDue and lastFrame depend on the
    // order.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptInput& a, const ScriptInput& b) { return a.frame < b.frame; });
    *inputs = std::move(parsed);
    return true;
}

bool loadScript(const std::string& path, std::vector<ScriptInput>* inputs, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": cannot read the script: " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The file's state is tested and not that of `text`: an empty file puts `text` into a failed
    // state, yet is a valid script without inputs.
    if (file.bad()) {
        *error = path + ": cannot read the script";
        return false;
    }
    return parseScript(text.str(), path, inputs, error);
}

ScriptRunner::ScriptRunner(std::vector<ScriptInput> inputs, DesktopHost* host, EventLog* events)
    : _inputs(std::move(inputs)), _host(host), _events(events)
{
}

// Takes everything up to and including `frame`, so inputs of frames that were passed over are
// caught up on the next call.
bool ScriptRunner::applyDue(uint64_t frame)
{
    while (_next < _inputs.size() && _inputs[_next].frame <= frame) {
        const ScriptInput& input = _inputs[_next++];
        // The cursor is already past the quit here. Another call would go on with the inputs
        // behind it, so the caller has to stop at false.
        if (input.type == Type::Quit) {
            return false;
        }
        apply(input);
    }
    return true;
}

// Looks at the whole script, whether or not the inputs have been applied yet.
bool ScriptRunner::hasQuit() const
{
    return std::any_of(_inputs.begin(), _inputs.end(),
                       [](const ScriptInput& input) { return input.type == Type::Quit; });
}

bool ScriptRunner::hasShots() const
{
    return std::any_of(_inputs.begin(), _inputs.end(),
                       [](const ScriptInput& input) { return input.type == Type::Shot; });
}

// The swap leaves the runner's list empty, so each file is handed out once.
std::vector<std::string> ScriptRunner::takeShots()
{
    std::vector<std::string> shots;
    shots.swap(_shots);
    return shots;
}

void ScriptRunner::apply(const ScriptInput& input)
{
    engine::Director* director = engine::Director::getInstance();
    const char* name = ScriptInput::typeName(input.type);
    switch (input.type) {
    case Type::TouchBegan:
    case Type::TouchMoved:
    case Type::TouchEnded:
    case Type::TouchCancelled:
        _events->touch(name, input.x, input.y, input.id);
        director->queueTouch(touchCode(input.type), input.id, engine::Vec2(input.x, input.y));
        break;
    case Type::KeyBack:
        _events->key(name);
        // Press and release are queued together, so a script cannot hold the back key down.
        director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, true);
        director->queueKey(engine::EventKeyboard::KeyCode::KEY_BACK, false);
        break;
    case Type::VideoEnd:
        _host->endVideo("script");
        break;
    case Type::Resume:
        _host->reportResume("script");
        break;
    case Type::Background:
        _host->enterBackground("script");
        break;
    case Type::Foreground:
        _host->enterForeground("script");
        break;
    // The frame is not drawn yet when inputs are applied, so the file name waits here for the
    // caller.
    case Type::Shot:
        _shots.push_back(input.file);
        break;
    // applyDue returns before it gets here with a quit; the case keeps the switch complete.
    case Type::Quit:
        break;
    }
}

} // namespace desktop
