// What the demo server serves besides text: small PNG pictures, made once at build
// time by `demo-pictures` from the table below (compressing them at every start took
// most of the instructions of a short headless run), and the certificate bundle
// archive, made in memory at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace demo {

struct Rgb {
    uint8_t r, g, b;
};

// An RGB PNG of the given size: `fill` inside a 4-pixel `border`. Packed with the
// best zlib level: meant for the build, not for a start.
std::string makePng(int width, int height, Rgb fill, Rgb border);

struct Picture {
    const char* name;
    int width, height;
    Rgb fill, border;
};

// The pictures the server serves under /cdn/img/.
constexpr Picture kPictures[] = {
    {"more_icon.png", 96, 96, {255, 204, 0}, {204, 102, 0}},
    {"youtube_icon.png", 96, 96, {230, 33, 23}, {128, 0, 0}},
    {"event_1.png", 560, 400, {120, 200, 255}, {20, 80, 160}},
    {"event_2.png", 560, 400, {160, 230, 140}, {40, 120, 40}},
    {"promo_1.png", 600, 360, {255, 170, 200}, {170, 50, 90}},
    {"promo_2.png", 600, 360, {200, 170, 255}, {90, 50, 170}},
    {"promo_3.png", 600, 360, {255, 230, 160}, {170, 130, 40}},
};

// The PNG files of kPictures as the build made them (DemoPictureFiles.cpp, written
// by `demo-pictures`), in the same order.
struct PictureFile {
    const char* name;
    const unsigned char* bytes;
    size_t size;
};
extern const PictureFile kPictureFiles[];
extern const size_t kPictureFileCount;

// The bytes of "ssl.zip" (a placeholder certificate bundle in a folder "ssl/"),
// written with minizip. False, with the reason in `error`, when it cannot be made.
bool makeBundle(std::string* bytes, std::string* error);

} // namespace demo
