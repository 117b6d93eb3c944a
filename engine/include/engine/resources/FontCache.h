// The process-wide store of open TrueType faces, one per (file, pixel size). Files
// are found through the file search paths and read through FileUtils (a phone's fonts
// are package assets, bytes without a path); a file's bytes are read once and shared
// by all its sizes while any of them is open (a Korean font is megabytes, and a game
// asks for a dozen sizes). Faces are shared: a label holds its face, so clearing the
// cache never pulls one from under a label. A missing file is reported as a missing
// "font"; a file FreeType cannot read logs one line with its reason; both give null.
// Main thread only.
#pragma once

#include "engine/resources/FontFace.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class FontCache {
public:
    static FontCache* getInstance();

    // The face of `file` at `pixelSize` (clamped to 1..kMaxPixelSize).
    std::shared_ptr<FontFace> getFont(const std::string& file, int pixelSize);
    // The full path `file` resolves to; empty (and reported) when it is missing.
    std::string resolve(const std::string& file) const;

    void removeAllFonts() { _fonts.clear(); }
    size_t getFontCount() const { return _fonts.size(); }

    static constexpr int kMaxPixelSize = 1024;

private:
    FontCache() = default;
    using Bytes = FontFace::Bytes;
    // The bytes of `fullPath`, read now unless an open face of that file holds them.
    std::shared_ptr<const Bytes> fileBytes(const std::string& fullPath);

    std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> _fonts;
    std::map<std::string, std::weak_ptr<const Bytes>> _files;
};

} // namespace engine
