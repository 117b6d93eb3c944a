// Renders the labels of the placeholder pictures with one TrueType font through
// SDL2_ttf. One process-wide instance; every call is serialised by a lock because the
// font library is not safe to use from several threads at once. A font that cannot be
// opened makes open() fail; rendering before a successful open() gives empty text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct _TTF_Font;

namespace assetgen {

class TextRenderer {
public:
    static TextRenderer& instance();

    bool open(const std::string& fontPath, std::string* error);
    void close();

    // Alpha coverage of the text at the given pixel size, row by row; width and height
    // are set to 0 when there is nothing to draw.
    std::vector<uint8_t> render(const std::string& text, int size, int* width, int* height);

private:
    TextRenderer() = default;
    _TTF_Font* fontOfSize(int size);

    std::mutex _lock;
    std::string _path;
    bool _opened = false;
    std::vector<std::pair<int, _TTF_Font*>> _fonts;
};

} // namespace assetgen
