// Writes RGBA pixels (8 bits a channel, top row first, rows of width * 4 bytes) as a
// PNG file through libpng: screenshots and pictures made at run time. A file that
// cannot be opened or written is false with `error` set to the reason, and a file
// left half written is removed. Safe on any thread.
#pragma once

#include <string>

namespace engine {

class PngWriter {
public:
    static bool write(const std::string& path, const unsigned char* rgba, int width, int height,
                      std::string* error);
};

} // namespace engine
