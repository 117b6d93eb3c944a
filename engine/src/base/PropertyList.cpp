/*
 * Reads XML property lists into a tree of PropertyList values and gives typed access to them.
 * parse loads the text with pugixml, steps inside the <plist> element and lets PropertyListReader
 * walk down from there, one call per value. Structural errors stop the whole parse with a log
 * line, while a bad number spoils only itself. The as... methods convert between types where they
 * can and otherwise return the caller's fallback.
 */
#include "engine/base/PropertyList.h"

#include "engine/base/Log.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

// Real sheets nest four deep; far deeper input is hostile or broken.
constexpr int kMaxDepth = 64;

// The whole text must be one finite number, with blanks allowed around it: " 12 " gives 12, while
// "", "12px" and "1e999" are refused. `out` is left untouched on failure.
bool parseNumber(const std::string& text, double& out)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') {
        ++begin;
    }
    if (*begin == '\0') {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
        ++end;
    }
    if (end == begin || *end != '\0' || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

// Builds values from the XML tree; a class so it may fill PropertyList's private members.
class PropertyListReader {
public:
    explicit PropertyListReader(const std::string& source) : _source(source) {}

    // Fills `out` from one element and calls itself for nested values. On failure `out` may be
    // half filled, which is why parse reads into a local value. The root is depth 0, so depth 64
    // is still read and 65 is refused.
    bool read(const pugi::xml_node& node, PropertyList& out, int depth)
    {
        if (depth > kMaxDepth) {
            return fail("nested deeper than the reader allows");
        }
        const char* name = node.name();
        if (std::strcmp(name, "dict") == 0) {
            out._type = PropertyList::Type::DICT;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                if (std::strcmp(child.name(), "key") != 0) {
                    return fail(std::string("<") + child.name() + "> where a <key> belongs in a <dict>");
                }
                // The value is the next element after the key; text nodes in between are skipped.
                pugi::xml_node value = child.next_sibling();
                while (value && value.type() != pugi::node_element) {
                    value = value.next_sibling();
                }
                if (!value) {
                    return fail(std::string("key \"") + child.child_value() + "\" has no value");
                }
                // _keys and _values grow together, so a key and its value share an index; get
                // relies on this. A repeated key is stored again, not merged.
                out._keys.emplace_back(child.child_value());
                out._values.emplace_back();
                if (!read(value, out._values.back(), depth + 1)) {
                    return false;
                }
                // Moves past the value, so that the loop's next step lands on the following key.
                child = value;
            }
            return true;
        }
        if (std::strcmp(name, "array") == 0) {
            out._type = PropertyList::Type::ARRAY;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                out._values.emplace_back();
                if (!read(child, out._values.back(), depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        // Dates and data are kept as the text that was written; nothing is decoded.
        if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
            std::strcmp(name, "data") == 0) {
            out._type = PropertyList::Type::STRING;
            out._text = node.child_value();
            return true;
        }
        if (std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0) {
            out._type = name[0] == 'i' ? PropertyList::Type::INTEGER : PropertyList::Type::REAL;
            // The original text is kept beside the number, so asString returns "1.50" as written
            // and not "1.5".
            out._text = node.child_value();
            // A bad number spoils only the value that holds it: readers see their fallback.
            if (!parseNumber(out._text, out._number)) {
                // NaN marks the bad number; asNumber and asBool test for it with isfinite.
                out._number = std::nan("");
            }
            return true;
        }
        if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            out._type = PropertyList::Type::BOOLEAN;
            out._boolean = name[0] == 't';
            return true;
        }
        return fail(std::string("unknown element <") + name + ">");
    }

    // Returns false each time, so a caller can log and give up in one statement.
    bool fail(const std::string& reason)
    {
        log("PropertyList: %s: %s", _source.c_str(), reason.c_str());
        return false;
    }

private:
    // Only a reference: the name passed in must outlive the reader.
    const std::string& _source;
};

// `out` is reset first and filled only on full success, so after a failure it holds an empty value
// and not a partial tree. sourceName serves only the log lines.
bool PropertyList::parse(const std::string& text, const std::string& sourceName, PropertyList& out)
{
    out = PropertyList();
    PropertyListReader reader(sourceName);
    if (text.compare(0, 6, "bplist") == 0) {
        return reader.fail("binary property lists are not supported");
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) {
        return reader.fail(std::string("malformed XML: ") + result.description() + " at byte " +
                           std::to_string(result.offset));
    }
    pugi::xml_node root = doc.document_element();
    // The <plist> wrapper is optional: a document whose root is already a <dict> or another value
    // is read directly. Inside the wrapper only the first element counts.
    if (std::strcmp(root.name(), "plist") == 0) {
        root = root.first_child();
        while (root && root.type() != pugi::node_element) {
            root = root.next_sibling();
        }
    }
    if (!root) {
        return reader.fail("no value in the property list");
    }
    PropertyList value;
    if (!reader.read(root, value, 0)) {
        return false;
    }
    out = std::move(value);
    return true;
}

// Searches in file order, so the first of two equal keys wins. Null means either a missing key or
// a value that is not a dict. The pointer leads into this object and is valid only while it lives
// unchanged.
const PropertyList* PropertyList::get(const std::string& key) const
{
    if (_type != Type::DICT) {
        return nullptr;
    }
    for (size_t i = 0; i < _keys.size(); ++i) {
        if (_keys[i] == key) {
            return &_values[i];
        }
    }
    return nullptr;
}

std::string PropertyList::asString(const std::string& fallback) const
{
    switch (_type) {
    case Type::STRING:
    case Type::INTEGER:
    case Type::REAL:
        return _text;
    case Type::BOOLEAN:
        return _boolean ? "true" : "false";
    default:
        return fallback;
    }
}

// Text is converted when it is wholly a number: "2.5" gives 2.5, "2.5px" the fallback.
double PropertyList::asNumber(double fallback) const
{
    switch (_type) {
    case Type::INTEGER:
    case Type::REAL:
        return std::isfinite(_number) ? _number : fallback;
    case Type::STRING: {
        double value = 0.0;
        return parseNumber(_text, value) ? value : fallback;
    }
    case Type::BOOLEAN:
        return _boolean ? 1.0 : 0.0;
    default:
        return fallback;
    }
}

// Numbers are true unless zero, but text must match one of the listed spellings exactly: the
// integer 2 is true, while the strings "2" and "yes" give the fallback.
bool PropertyList::asBool(bool fallback) const
{
    switch (_type) {
    case Type::BOOLEAN:
        return _boolean;
    case Type::INTEGER:
    case Type::REAL:
        return std::isfinite(_number) ? _number != 0.0 : fallback;
    case Type::STRING:
        if (_text == "true" || _text == "YES" || _text == "1") {
            return true;
        }
        if (_text == "false" || _text == "NO" || _text == "0") {
            return false;
        }
        return fallback;
    default:
        return fallback;
    }
}

} // namespace engine
