// The process-wide store of open TrueType fonts, one per (file, pixel size). Files
// are found through the file search paths and opened with SDL2_ttf; a file's bytes
// are read once and shared by all its sizes while any of them is open (a Korean
// font is megabytes, and a game asks for a dozen sizes). Fonts are shared: a label
// holds its font, so clearing the cache never pulls one from under a label. A missing file is reported as a
// missing "font"; a file SDL2_ttf cannot open logs one line with its reason; both give null. Main thread
// only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    using Bytes = std::vector<unsigned char>;
    // The bytes of `fullPath`, read now unless an open font of that file holds them.
    std::shared_ptr<const Bytes> fileBytes(const std::string& fullPath);

    std::map<std::pair<std::string, int>, std::shared_ptr<TTF_Font>> _fonts;
    std::map<std::string, std::weak_ptr<const Bytes>> _files;
};

} // namespace engine
