/*
 * Decides by text parsing alone whether a string has the form of a web address or of a package
 * name; nothing is resolved or opened. An address is cut down step by step, from the scheme to the
 * authority and then to host and port, and the first part that does not fit refuses it. The two
 * check methods wrap these tests, add the log line on a refusal and return the same answer.
 */
#include "app/HostLink.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <strings.h>

namespace {

constexpr const char* kWebSchemes[] = {"http://", "https://"};

// Plain ranges instead of isalpha: the answer does not depend on the locale, and the bytes of
// non-ASCII letters are refused.
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A host name or IPv4 address, or an IPv6 address in brackets, then an optional port.
bool isHostAndPort(const std::string& text)
{
    size_t end = 0;
    if (!text.empty() && text[0] == '[') {
        end = text.find(']');
        // No closing bracket, or nothing between the brackets.
        if (end == std::string::npos || end == 1) {
            return false;
        }
        for (size_t i = 1; i < end; ++i) {
            const char c = text[i];
            if (!isAsciiDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F') && c != ':' &&
                c != '.') {
                return false;
            }
        }
        ++end;
    } else {
        while (end < text.size() && (isAsciiLetter(text[end]) || isAsciiDigit(text[end]) ||
                                     text[end] == '-' || text[end] == '.' || text[end] == '_')) {
            ++end;
        }
        if (end == 0) {
            return false;
        }
    }
    if (end == text.size()) {
        return true;
    }
    // Only a colon with at least one character behind it may follow the host, so "host:" is
    // refused.
    if (text[end] != ':' || end + 1 == text.size()) {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(end) + 1, text.end(), isAsciiDigit);
}

} // namespace

bool HostLink::isWebAddress(const std::string& url)
{
    // A space or control character would end the address early in some readers and not in others.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return false;
    }
    size_t start = std::string::npos;
    for (const char* scheme : kWebSchemes) {
        const size_t length = std::char_traits<char>::length(scheme);
        if (url.size() >= length && strncasecmp(url.c_str(), scheme, length) == 0) {
            start = length;
            break;
        }
    }
    if (start == std::string::npos) {
        return false;
    }
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    // A user name before the host still leads to that host over the web.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    return isHostAndPort(authority);
}

bool HostLink::isPackageName(const std::string& name)
{
    size_t segments = 0;
    size_t start = 0;
    // The bound includes the end itself, so an empty name or a trailing dot yields an empty
    // segment and is refused. After a complete last segment start is one past the end and the loop
    // stops.
    while (start <= name.size()) {
        const size_t dot = std::min(name.find('.', start), name.size());
        if (dot == start || isAsciiDigit(name[start])) {
            return false;
        }
        for (size_t i = start; i < dot; ++i) {
            if (!isAsciiLetter(name[i]) && !isAsciiDigit(name[i]) && name[i] != '_') {
                return false;
            }
        }
        ++segments;
        start = dot + 1;
    }
    return segments >= 2;
}

bool HostLink::checkWebAddress(const std::string& url, const char* what)
{
    if (isWebAddress(url)) {
        return true;
    }
    engine::log("HostLink: dropped the %s \"%s\": not an http or https address", what, url.c_str());
    return false;
}

bool HostLink::checkPackageName(const std::string& name, const char* what)
{
    if (isPackageName(name)) {
        return true;
    }
    engine::log("HostLink: dropped the %s \"%s\": not a package name", what, name.c_str());
    return false;
}
