/*
 * Collects request parameters as text and serialises them into one form body. The putData
 * overloads turn their value into a string and pass it to insert; makeParameters walks the sorted
 * map, escapes both sides of a pair and appends the language from the user settings. The map is
 * left unchanged, so the body can be built again.
 */
#include "net/Parameter.h"

#include "app/SettingsKeys.h"

#include "engine/base/Log.h"
#include "engine/store/UserDefault.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...)
{
    // Wide enough for "%lf" of the largest double (309 digits and six decimals).
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    const int length = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    // vsnprintf returns the length without the terminator, or a negative number on an error, which
    // becomes an empty string here.
    return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

bool needsEscape(unsigned char byte)
{
    // Bytes from 0x80 up are not escaped, so UTF-8 text goes out as it is.
    return byte < 0x21 || byte == '%' || byte == '&' || byte == '=' || byte == '+' || byte == '#';
}

void appendEscaped(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEscape(byte)) {
            // A space, 0x20, becomes %20: the high four bits pick '2' and the low four '0'.
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

} // namespace

Parameter::Parameter() = default;

Parameter::~Parameter() = default;

void Parameter::insert(const std::string& key, std::string value)
{
    entries.emplace(key, std::move(value));
}

void Parameter::putData(const std::string& key, int value)
{
    insert(key, format("%d", value));
}

void Parameter::putData(const std::string& key, const std::string& value)
{
    insert(key, value);
}

void Parameter::putData(const std::string& key, float value)
{
    insert(key, format("%f", static_cast<double>(value)));
}

void Parameter::putData(const std::string& key, long value)
{
    insert(key, format("%ld", value));
}

void Parameter::putData(const std::string& key, double value)
{
    insert(key, format("%lf", value));
}

std::string Parameter::makeParameters()
{
    std::string body;
    for (const auto& [key, value] : entries) {
        appendEscaped(body, key);
        body += '=';
        appendEscaped(body, value);
        body += '&';
    }
    const bool korean = engine::UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, 0) == 1;
    // The last pair left a '&' behind, so no separator is needed; without entries the body is the
    // language pair alone.
    body += korean ? "language=korean" : "language=english";
    engine::log("____ %s, Make Parametar :: %s", "makeParameters", body.c_str());
    return body;
}
