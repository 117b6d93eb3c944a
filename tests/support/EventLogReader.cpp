/*
 * Turns the text of an event log into parsed lines and answers questions about them. The
 * whole-file read and the tail both pass each line through parseEventLine, which accepts only an
 * object with the common fields, so the getters can look up keys in it. findEvent and eventsOfType
 * return pointers into the caller's vector, which must outlive them unchanged.
 */
#include "support/EventLogReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace testing_support {

std::string EventLine::text(const char* key) const
{
    // HasMember comes first because looking up an absent key trips RapidJSON's assertion; doc must
    // already hold an object, as a parsed line does.
    return doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
}

int EventLine::number(const char* key) const
{
    // IsInt takes only whole numbers that fit an int, so 2.0 or 3000000000 gives -1 too.
    return doc.HasMember(key) && doc[key].IsInt() ? doc[key].GetInt() : -1;
}

double EventLine::real(const char* key, double missing) const
{
    return doc.HasMember(key) && doc[key].IsNumber() ? doc[key].GetDouble() : missing;
}

bool EventLine::flag(const char* key) const
{
    return doc.HasMember(key) && doc[key].IsBool() && doc[key].GetBool();
}

bool parseEventLine(const std::string& text, EventLine* line)
{
    line->doc.Parse(text.c_str());
    const rapidjson::Document& doc = line->doc;
    // IsObject has to be tested before the first HasMember. A frame of -1 or 1.5 is not a Uint64
    // and refuses the line.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("t") || !doc["t"].IsNumber() ||
        !doc.HasMember("frame") || !doc["frame"].IsUint64() || !doc.HasMember("type") ||
        !doc["type"].IsString()) {
        return false;
    }
    line->t = doc["t"].GetDouble();
    line->frame = doc["frame"].GetUint64();
    line->type = doc["type"].GetString();
    return true;
}

std::vector<EventLine> readEventLog(const std::string& path)
{
    std::vector<EventLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        EventLine line;
        if (parseEventLine(text, &line)) {
            // Moved, since a RapidJSON document cannot be copied.
            lines.push_back(std::move(line));
        } else {
            ADD_FAILURE() << path << ": not an event line: " << text;
        }
    }
    return lines;
}

const EventLine* findEvent(const std::vector<EventLine>& lines, const std::string& type, const char* key,
                           const std::string& value)
{
    for (const EventLine& line : lines) {
        // An absent field reads as empty text, so an empty value also matches lines without the
        // key.
        if (line.type == type && (!key || line.text(key) == value)) {
            return &line;
        }
    }
    return nullptr;
}

std::vector<const EventLine*> eventsOfType(const std::vector<EventLine>& lines, const std::string& type)
{
    std::vector<const EventLine*> found;
    for (const EventLine& line : lines) {
        if (line.type == type) {
            found.push_back(&line);
        }
    }
    return found;
}

std::vector<std::string> sceneNames(const std::vector<EventLine>& lines)
{
    std::vector<std::string> names;
    for (const EventLine* line : eventsOfType(lines, "scene")) {
        names.push_back(line->text("name"));
    }
    return names;
}

std::vector<EventLine> EventLogTail::readNew()
{
    std::vector<EventLine> lines;
    std::ifstream in(_path, std::ios::binary);
    if (!in) {
        return lines;
    }
    in.seekg(static_cast<std::streamoff>(_offset));
    const std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (size_t end; (end = chunk.find('\n', start)) != std::string::npos; start = end + 1) {
        EventLine line;
        const std::string text = chunk.substr(start, end - start);
        if (parseEventLine(text, &line)) {
            lines.push_back(std::move(line));
        } else {
            ADD_FAILURE() << _path << ": not an event line: " << text;
        }
    }
    // Moves past the last newline only: of 50 new bytes with the last newline at index 29, 30 are
    // consumed and the other 20 are read again next time, when their line may be complete.
    _offset += start;
    return lines;
}

} // namespace testing_support
