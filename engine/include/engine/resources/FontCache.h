// The process-wide store of open TrueType fonts, one per (file, pixel size). Files
// are found through the file search paths and opened with SDL2_ttf. Fonts are
// shared: a label holds its font, so clearing the cache never pulls one from
// under a label. A missing file is reported as a missing "font"; a file SDL2_ttf
// cannot open logs one line with its reason; both give null. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontCache {
public:
    static FontCache* getInstance();

    // The font of `file` at `pixelSize` (clamped to 1..kMaxPixelSize).
    std::shared_ptr<TTF_Font> getFont(const std::string& file, int pixelSize);
    // The full path `file` resolves to; empty (and reported) when it is missing.
    std::string resolve(const std::string& file) const;

    void removeAllFonts() { _fonts.clear(); }
    size_t getFontCount() const { return _fonts.size(); }

    static constexpr int kMaxPixelSize = 1024;

private:
    FontCache() = default;
    std::map<std::pair<std::string, int>, std::shared_ptr<TTF_Font>> _fonts;
};

} // namespace engine
