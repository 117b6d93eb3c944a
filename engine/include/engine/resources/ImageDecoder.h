// Turns the bytes of a PNG or JPEG picture into RGBA pixels: 8 bits a channel, straight
// alpha, top row first, rows of width * 4 bytes with no padding. The pixels are the
// ones the desktop build always showed, whatever the file's kind: grey, palette and
// 16-bit PNGs come out as 8-bit RGBA (16 bits cut to their high byte), a tRNS chunk
// gives transparency, interlaced PNGs are put together, grey JPEGs are spread over
// RGB and opaque.
//
// Pictures downloaded from a server pass through here, so every input is taken as
// hostile: a picture larger than the limits is refused before its pixels are
// allocated, a damaged stream is an error (a JPEG whose data ends early keeps the
// rows it had, grey below, as libjpeg gives them), and nothing the libraries allocate
// outlives a failed call. Failure is false with `error` set to one short reason; the
// caller names the file. Stateless and safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // width * height * 4 bytes, RGBA
};

class ImageDecoder {
public:
    // What a picture may cost before decoding starts: every texture of the game fits
    // well inside, and a phone could not hold more on its device.
    struct Limits {
        int maxSide = 16384;
        size_t maxPixels = size_t{4096} * 4096;
    };

    enum class Format { Unknown, Png, Jpeg };

    // The kind of picture the bytes start with.
    static Format sniff(const unsigned char* data, size_t size);

    // Decodes `size` bytes into `out` (left empty on failure).
    static bool decode(const unsigned char* data, size_t size, DecodedImage* out, std::string* error);
    static bool decode(const unsigned char* data, size_t size, const Limits& limits, DecodedImage* out,
                       std::string* error);
};

} // namespace engine
