// What the demo server serves besides text: small PNG pictures and the certificate
// bundle archive, both made in memory at start.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct Rgb {
    uint8_t r, g, b;
};

// An RGB PNG of the given size: `fill` inside a 4-pixel `border`.
std::string makePng(int width, int height, Rgb fill, Rgb border);

// The bytes of "ssl.zip" (a placeholder certificate bundle in a folder "ssl/"),
// written with minizip. False, with the reason in `error`, when it cannot be made.
bool makeBundle(std::string* bytes, std::string* error);

} // namespace demo
