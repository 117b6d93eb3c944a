// Pictures as they come from a server, on arbitrary bytes: decoding must never crash,
// leak or read outside the input, and what it returns must hold together (a size
// within the limits and exactly four bytes a pixel). Small limits keep each input
// cheap; the first byte picks them, so the size checks are reached as well.
#include "FuzzSupport.h"

#include "engine/resources/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepareWritableFolder("fuzz-picture");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    engine::ImageDecoder::Limits limits;
    limits.maxSide = 64 + (data[0] & 0x0f) * 64;
    limits.maxPixels = static_cast<size_t>(limits.maxSide) * 256;
    engine::DecodedImage image;
    std::string error;
    const bool decoded = engine::ImageDecoder::decode(data + 1, size - 1, limits, &image, &error);
    if (decoded) {
        if (image.width <= 0 || image.height <= 0 || image.width > limits.maxSide ||
            image.height > limits.maxSide ||
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height) > limits.maxPixels) {
            fuzzing::fail("a decoded picture is outside the limits");
        }
        if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
            fuzzing::fail("a decoded picture has the wrong number of bytes");
        }
    } else if (error.empty() || !image.pixels.empty() || image.width != 0) {
        fuzzing::fail("a refused picture left pixels or gave no reason");
    }
    return 0;
}
