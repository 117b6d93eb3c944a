/*
 * Turns game events into JSON lines and appends them to a file. An event method hands its type
 * name and a lambda to eventLine, which builds the whole line in memory, and writeLine then writes
 * it under the mutex. The frame number comes from an atomic, so building a line needs no lock. A
 * null _file means the log is closed; open, a failed write, exit and the destructor change that
 * pointer while holding _mutex. Text held in a std::string passes through validUtf8 before it
 * reaches the JSON writer.
 */
#include "desktop/EventLog.h"

#include "engine/audio/AudioLog.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace desktop {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// JSON has no NaN or infinity; a writer given one would leave the line broken.
double roundedToMillis(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    // Frame 1 starts at 0.016666... s and is written as 0.017; a float 0.7, which widens to about
    // 0.69999999, comes out as 0.7.
    return std::round(value * 1000.0) / 1000.0;
}

void writeString(JsonWriter& out, const std::string& text)
{
    const std::string valid = EventLog::validUtf8(text);
    // The size is passed along, so a zero byte inside the text is escaped and does not end the
    // string early.
    out.String(valid.c_str(), static_cast<rapidjson::SizeType>(valid.size()));
}

void writeValue(JsonWriter& out, const EventLog::Value& value)
{
    if (const bool* flag = std::get_if<bool>(&value)) {
        out.Bool(*flag);
    } else if (const int* number = std::get_if<int>(&value)) {
        out.Int(*number);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
        writeString(out, *text);
    } else {
        // What is left is std::monostate; host leaves such fields out before it gets here.
        out.Null();
    }
}

// One event line without its newline: the stamp and type, then what `fields` writes.
template <typename Fields> std::string eventLine(uint64_t frame, const char* type, Fields&& fields)
{
    rapidjson::StringBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
    out.Key("t");
    out.Double(roundedToMillis(EventLog::frameTime(frame)));
    out.Key("frame");
    out.Uint64(frame);
    out.Key("type");
    out.String(type);
    // The object is open at this point, so `fields` must write complete key and value pairs and
    // close whatever it opens itself.
    fields(out);
    out.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The length of the UTF-8 sequence at `text[i]`, or 0 when it is not one (stray or
// missing continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t utf8SequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII
    // characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte has a narrower range after two of these leads: E0 followed by less than
        // A0 is overlong, and ED followed by more than 9F is a surrogate (ED A0 80 would be
        // U+D800).
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 followed by less than 90 is overlong, and F4 followed by more than 8F lies beyond
        // U+10FFFF.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // Must come before the reads below: E2 82 at the end of the text needs three bytes but has
    // two, so it is rejected here.
    if (i + length > text.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

} // namespace

EventLog::~EventLog()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_file) {
        std::fclose(_file);
        _file = nullptr;
    }
}

bool EventLog::open(const std::string& path, std::string* error)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_file) {
        std::fclose(_file);
    }
    // The previous file is closed by now. If this fails, _file becomes null and the log stays
    // closed; it does not fall back to the earlier file.
    _file = std::fopen(path.c_str(), "w");
    if (!_file) {
        if (error) {
            *error = "cannot write the event log '" + path + "': " + std::strerror(errno);
        }
        return false;
    }
    _path = path;
    return true;
}

bool EventLog::isOpen() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // This can turn false without a call to exit, since writeLine closes the file when a write
    // fails.
    return _file != nullptr;
}

void EventLog::scene(const std::string& name)
{
    writeLine(eventLine(frame(), "scene", [&](JsonWriter& out) {
        out.Key("name");
        writeString(out, name);
    }));
}

void EventLog::sound(const engine::AudioLogEntry& entry)
{
    writeLine(eventLine(frame(), "sound", [&](JsonWriter& out) {
        out.Key("op");
        out.String(engine::audioOpName(entry.op));
        out.Key("player");
        out.String(engine::audioPlayerName(entry.player));
        out.Key("file");
        writeString(out, entry.file);
        out.Key("id");
        out.Int(entry.id);
        out.Key("loop");
        out.Bool(entry.loop);
        out.Key("volume");
        out.Double(roundedToMillis(entry.volume));
    }));
}

void EventLog::recordNewSounds()
{
    const auto& entries = engine::AudioLog::entries();
    if (entries.size() < _soundsSeen) {
        _soundsSeen = 0;
    }
    // The count moves on even while no file is open, so sounds passed over then are not written
    // once a log is opened.
    for (; _soundsSeen < entries.size(); ++_soundsSeen) {
        sound(entries[_soundsSeen]);
    }
}

void EventLog::autoplay(const std::string& what, const std::string& name, int slot, int number)
{
    writeLine(eventLine(frame(), "autoplay", [&](JsonWriter& out) {
        out.Key("what");
        writeString(out, what);
        out.Key("name");
        writeString(out, name);
        // A slot below 0, the default, leaves out both fields; `number` is not checked by itself.
        if (slot >= 0) {
            out.Key("slot");
            out.Int(slot);
            out.Key("number");
            out.Int(number);
        }
    }));
}

void EventLog::setting(const std::string& key, const std::string& value)
{
    writeLine(eventLine(frame(), "setting", [&](JsonWriter& out) {
        out.Key("key");
        writeString(out, key);
        out.Key("value");
        writeString(out, value);
    }));
}

void EventLog::flush(bool ok)
{
    writeLine(eventLine(frame(), "flush", [&](JsonWriter& out) {
        out.Key("ok");
        out.Bool(ok);
    }));
}

void EventLog::host(const std::string& method, const Value& argument, const Value& result)
{
    writeLine(eventLine(frame(), "host", [&](JsonWriter& out) {
        out.Key("method");
        writeString(out, method);
        if (!std::holds_alternative<std::monostate>(argument)) {
            out.Key("arg");
            writeValue(out, argument);
        }
        if (!std::holds_alternative<std::monostate>(result)) {
            out.Key("result");
            writeValue(out, result);
        }
    }));
}

void EventLog::native(const std::string& call, const std::string& by)
{
    writeLine(eventLine(frame(), "native", [&](JsonWriter& out) {
        out.Key("call");
        writeString(out, call);
        out.Key("by");
        writeString(out, by);
    }));
}

void EventLog::touch(const std::string& phase, float x, float y, int id)
{
    // Shares the type "input" with key; a reader tells them apart by the coordinates and id, which
    // key lines lack.
    writeLine(eventLine(frame(), "input", [&](JsonWriter& out) {
        out.Key("input");
        writeString(out, phase);
        out.Key("x");
        out.Double(roundedToMillis(x));
        out.Key("y");
        out.Double(roundedToMillis(y));
        out.Key("id");
        out.Int(id);
    }));
}

void EventLog::key(const std::string& name)
{
    writeLine(eventLine(frame(), "input", [&](JsonWriter& out) {
        out.Key("input");
        writeString(out, name);
    }));
}

void EventLog::request(const std::string& method, const std::string& url, const std::string& body)
{
    writeLine(eventLine(frame(), "request", [&](JsonWriter& out) {
        out.Key("method");
        writeString(out, method);
        out.Key("url");
        writeString(out, url);
        out.Key("body");
        writeString(out, body);
    }));
}

void EventLog::logLine(const std::string& line)
{
    writeLine(eventLine(frame(), "log", [&](JsonWriter& out) {
        out.Key("line");
        writeString(out, line);
    }));
}

void EventLog::exit(int code)
{
    writeLine(eventLine(frame(), "exit", [&](JsonWriter& out) {
        out.Key("code");
        out.Int(code);
    }));
    // Taken only after writeLine has returned, because that call locks the same non-recursive
    // mutex and would deadlock under this lock. The file may be closed already if that last write
    // failed.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_file) {
        std::fclose(_file);
        _file = nullptr;
    }
}

void EventLog::writeLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_file) {
        return;
    }
    // Text, newline and flush happen under one lock, so lines from different threads cannot mix.
    // The && chain stops at the first failing step, which leaves errno from that step for the
    // message.
    const bool written = std::fwrite(line.data(), 1, line.size(), _file) == line.size() &&
                         std::fputc('\n', _file) != EOF && std::fflush(_file) == 0;
    if (!written) {
        std::fprintf(stderr, "story: cannot write the event log '%s': %s; it stops here\n", _path.c_str(),
                     std::strerror(errno));
        std::fclose(_file);
        // Later calls now return at the check above, which is what limits the message to one per
        // opened file.
        _file = nullptr;
    }
}

std::string EventLog::validUtf8(const std::string& text)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            // Skipping a single byte lets decoding resume at the next possible lead. A cut-off E2
            // 82 therefore becomes two U+FFFD, one for the lead and one for the stray continuation
            // byte. Both branches advance, so the loop ends.
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

} // namespace desktop
