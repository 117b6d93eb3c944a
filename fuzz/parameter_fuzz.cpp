// Request bodies from arbitrary keys and values: decoding the body as a form parser
// does must give back exactly the pairs that were put (the first value of each key),
// in byte order, followed by the language pair, whatever the bytes were.
#include "FuzzSupport.h"

#include "net/Parameter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returns the value of one upper-case hex digit, or -1 for any other character, which makes decode
// reject the escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1; // lower case is never written
}

// What a form parser makes of one side of a pair; false when it is malformed.
bool decode(const std::string& text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while
            // "%41" has size 3 and passes.
            if (i + 2 >= text.size()) {
                return false;
            }
            // For "%41" this gives 4 and 1, and 4 * 16 + 1 = 65, the letter A.
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return false;
            }
            out->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c < 0x21 || c == '&' || c == '=' || c == '+' || c == '#') {
            return false; // would have had to be escaped
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    return true;
}

// The longest finite double under %f takes 317 characters (sign, 309 digits, point, 6 decimals),
// so the buffer does not cut it short.
std::string formatted(const char* pattern, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepareWritableFolder("fuzz-parameter");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    Parameter parameters;
    // The map sorts its keys by byte value, which is the order the body is held to below.
    std::map<std::string, std::string> expected;
    // Each pass takes at least one byte for the key, so the loop ends. If the input runs out
    // there, the provider returns the low end of each range: case 0 with the number -2147483648.
    while (input.remaining_bytes() > 0) {
        const std::string key = input.ConsumeRandomLengthString(64);
        std::string value;
        switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const int number = input.ConsumeIntegral<int>();
            parameters.putData(key, number);
            value = std::to_string(number);
            break;
        }
        case 1: {
            const float number = input.ConsumeFloatingPoint<float>();
            parameters.putData(key, number);
            value = formatted("%f", static_cast<double>(number));
            break;
        }
        case 2: {
            const long number = input.ConsumeIntegral<long>();
            parameters.putData(key, number);
            value = std::to_string(number);
            break;
        }
        case 3: {
            const double number = input.ConsumeFloatingPoint<double>();
            parameters.putData(key, number);
            value = formatted("%lf", number);
            break;
        }
        default:
            value = input.ConsumeRandomLengthString(256);
            parameters.putData(key, value);
            break;
        }
        // emplace does nothing for a key already present, even when the later value came from a
        // different overload of putData.
        expected.emplace(key, value); // the first value stays
    }

    const std::string body = parameters.makeParameters();
    std::vector<std::pair<std::string, std::string>> decoded;
    size_t start = 0;
    // The <= makes an empty piece count too, so an empty body or a trailing '&' is reported as
    // malformed. For "a=1&language=english" (20 characters) start goes 0, 4, 21 and the loop ends.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        std::string key, value;
        if (equals == std::string::npos || pair.find('=', equals + 1) != std::string::npos ||
            !decode(pair.substr(0, equals), &key) || !decode(pair.substr(equals + 1), &value)) {
            fuzzing::fail("malformed pair: " + pair);
        }
        decoded.emplace_back(key, value);
        start = end + 1;
    }
    if (decoded.empty() ||
        decoded.back() != std::make_pair(std::string("language"), std::string("english"))) {
        fuzzing::fail("the body does not end with the language pair: " + body);
    }
    // Only the closing pair is taken off. If the input itself put the key "language", that pair is
    // in expected and must still be found among the others.
    decoded.pop_back();
    if (decoded != std::vector<std::pair<std::string, std::string>>(expected.begin(), expected.end())) {
        fuzzing::fail("the pairs differ from those put: " + body);
    }
    return 0;
}
