// A value read from an XML property list (Apple's plist format): a dictionary, an
// array, a string, a number or a boolean, with the nested values it holds. Sprite
// sheets and frame animations are described in this format. Binary property lists
// are refused. `parse` never throws: malformed, binary or too deeply nested input
// gives false and one log line naming the source and the reason.
#pragma once

#include <string>
#include <vector>

namespace engine {

class PropertyList {
public:
    enum class Type { NONE, STRING, INTEGER, REAL, BOOLEAN, ARRAY, DICT };

    // Reads the text of a property-list file; `sourceName` names it in the log.
    static bool parse(const std::string& text, const std::string& sourceName, PropertyList& out);

    Type getType() const { return _type; }
    bool isDict() const { return _type == Type::DICT; }
    bool isArray() const { return _type == Type::ARRAY; }

    // The member of a dictionary, or null (also when this is not a dictionary).
    const PropertyList* get(const std::string& key) const;
    // Dictionary keys and values in file order (empty for other types).
    const std::vector<std::string>& keys() const { return _keys; }
    // Dictionary values, or array elements.
    const std::vector<PropertyList>& values() const { return _values; }

    // Strings as they are, numbers in their file text; `fallback` for the rest.
    std::string asString(const std::string& fallback = std::string()) const;
    // Integers, reals and numeric strings; `fallback` for the rest and for bad or non-finite numbers.
    double asNumber(double fallback) const;
    // true/false, non-zero numbers, and the strings "true"/"YES"/"1".
    bool asBool(bool fallback) const;

private:
    Type _type = Type::NONE;
    std::string _text;
    double _number = 0.0;
    bool _boolean = false;
    std::vector<std::string> _keys;
    std::vector<PropertyList> _values;

    friend class PropertyListReader;
};

} // namespace engine
