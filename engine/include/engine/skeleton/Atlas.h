// A texture atlas in the skeleton editor's text format: one or more pages, each a
// picture file, and the named regions packed into them. Both layouts the editor has
// written are read: the 3.x one (`xy`, `size`, `orig`, `offset`, `index`,
// `rotate: true|false`) and the 4.x one (`bounds`, `offsets`, `rotate: <degrees>`,
// `pma`, `scale`), with several pages in one file and blank lines anywhere.
//
// A page keeps its file name, resolved next to the atlas file; an atlas loaded from
// a file also loads the page pictures through the texture cache and retains them. A
// missing picture is reported as a missing asset and leaves the page without a
// texture; the atlas still loads. A page without a size (none, or zero) and its
// regions, and regions whose place is unusable (no place, a short `bounds`/`xy`/
// `size` line, a box outside its page, a name cut off by the end of the file), are
// skipped with one log line per kind naming the file, the count and the first.
// An atlas is read-only once loaded and is shared
// (through shared_ptr) by every skeleton that uses it. Loading fails with null and
// one log line naming the file and the reason; a missing atlas file is also
// reported as a missing asset.
#pragma once

#include "engine/base/Ref.h"
#include "engine/resources/Texture2D.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AtlasPage {
    std::string name; // as written in the atlas
    std::string path; // `name` in the folder of the atlas file
    int width = 0;    // in pixels, always above 0
    int height = 0;
    std::string format = "RGBA8888";
    std::string minFilter = "Nearest";
    std::string magFilter = "Nearest";
    std::string repeat = "none";
    bool premultipliedAlpha = false;
    float scale = 1.0f;
    RefPtr<Texture2D> texture; // null until loaded, or when the picture is missing
};

struct AtlasRegion {
    std::string name;
    int page = 0; // index into Atlas::getPages()
    // Pixels on the page, origin at its top left. width and height are the packed
    // picture's own size; when `degrees` is 90 or 270 it lies on the page as height x width.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The picture before its blank border was stripped, and where the packed part sits
    // in it (pixels from its left and bottom edges).
    int originalWidth = 0;
    int originalHeight = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Counter-clockwise turn of the picture on the page: 0 or 90 (180 and 270 are read too).
    int degrees = 0;
    int index = -1;
    // The region's footprint on the page, 0..1, v growing downwards.
    float u = 0.0f;
    float v = 0.0f;
    float u2 = 0.0f;
    float v2 = 0.0f;
    std::vector<int> splits; // nine-slice data, kept as read
    std::vector<int> pads;
};

class Atlas {
public:
    // Finds the file through FileUtils. Null when it is missing, unreadable or holds no
    // page. With `loadTextures` the page pictures come from the texture cache.
    static std::shared_ptr<Atlas> createFromFile(const std::string& file, bool loadTextures = true);
    // `sourceName` names the text in log lines; page paths are `folder` + page name.
    static std::shared_ptr<Atlas> createFromString(const std::string& text, const std::string& sourceName,
                                                   const std::string& folder = "", bool loadTextures = false);

    const std::vector<AtlasPage>& getPages() const { return _pages; }
    const std::vector<AtlasRegion>& getRegions() const { return _regions; }
    const std::string& getSourceName() const { return _sourceName; }
    // The first region of that name, or null.
    const AtlasRegion* findRegion(const std::string& name) const;

private:
    bool parse(const std::string& text, const std::string& folder);

    std::string _sourceName;
    std::vector<AtlasPage> _pages;
    std::vector<AtlasRegion> _regions;
};

} // namespace engine
