/*
 * Turns the text description of a texture atlas into pages and regions with texture coordinates.
 * The text is first cut into entries, a name line with its key lines; parse then walks them in
 * order, decides for each whether it is a page or a region, and ties a region to the page read
 * last. Unusable pages and regions are skipped and counted, and loading fails only for text with a
 * NUL byte or without a usable page. Textures are fetched last, and only on request.
 */
#include "engine/skeleton/Atlas.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/TextureCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace engine {

namespace {

// Keys that only a page header or only a region carries. "size" is both (a page's
// picture size, a 3.x region's packed size), so it decides nothing on its own.
const char* const kPageOnlyKeys[] = {"format", "filter", "repeat", "pma", "scale"};
const char* const kRegionOnlyKeys[] = {"xy",     "bounds", "offsets", "orig", "offset",
                                       "rotate", "index",  "split",   "pad"};

using Property = std::pair<std::string, std::vector<std::string>>;

// A name line and the "key: values" lines under it.
struct Entry {
    std::string name;
    // Decides between page and region in isPageEntry when the keys leave it open.
    bool afterBlankLine = false;
    std::vector<Property> properties;
};

std::string trim(const std::string& s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t' || s[begin] == '\r')) {
        ++begin;
    }
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r')) {
        --end;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string> splitValues(const std::string& s)
{
    // The result has at least one value, and empty ones keep their place: "4,,7" gives "4", "" and
    // "7", so later numbers do not shift.
    std::vector<std::string> values;
    size_t start = 0;
    while (true) {
        const size_t comma = s.find(',', start);
        values.push_back(
            trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) {
            return values;
        }
        start = comma + 1;
    }
}

int toInt(const std::vector<std::string>& values, size_t i, int fallback = 0)
{
    if (i >= values.size() || values[i].empty()) {
        return fallback;
    }
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(values[i].c_str(), &end, 10);
    // Trailing characters reject the whole number, so "12px" gives the fallback. The limit of one
    // billion also keeps the sum of two such values, as in readRegion's x plus width, within a
    // 32-bit int.
    if (errno != 0 || *end != '\0' || n < -1000000000L || n > 1000000000L) {
        return fallback;
    }
    return static_cast<int>(n);
}

float toFloat(const std::vector<std::string>& values, size_t i, float fallback)
{
    if (i >= values.size() || values[i].empty()) {
        return fallback;
    }
    char* end = nullptr;
    const float f = std::strtof(values[i].c_str(), &end);
    // The self-comparison rejects NaN, and the range check rejects infinities.
    return (*end == '\0' && f == f && f > -1e9f && f < 1e9f) ? f : fallback;
}

bool hasAnyKey(const Entry& entry, const char* const* keys, size_t count)
{
    for (const Property& p : entry.properties) {
        for (size_t i = 0; i < count; ++i) {
            if (p.first == keys[i]) {
                return true;
            }
        }
    }
    return false;
}

std::vector<Entry> readEntries(const std::string& text)
{
    std::vector<Entry> entries;
    bool blank = true; // the start of the file counts as a separator
    size_t start = 0;
    // Without a further newline, start moves to size + 1, which ends the loop; a start equal to
    // the size still reads one last empty line.
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        const std::string line =
            trim(text.substr(start, newline == std::string::npos ? std::string::npos : newline - start));
        start = newline == std::string::npos ? text.size() + 1 : newline + 1;
        if (line.empty()) {
            blank = true;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            entries.push_back(Entry{line, blank, {}});
        } else if (!entries.empty()) {
            // Splits at the first colon only, so later ones stay in the value. Key lines before
            // any name line have no entry to join and are dropped.
            entries.back().properties.emplace_back(trim(line.substr(0, colon)),
                                                   splitValues(line.substr(colon + 1)));
        }
        blank = false;
    }
    return entries;
}

bool isPageEntry(const Entry& entry, bool havePage)
{
    // The first entry is taken as a page whatever its keys.
    if (!havePage || hasAnyKey(entry, kPageOnlyKeys, std::size(kPageOnlyKeys))) {
        return true;
    }
    // An entry with only "size" is a page after a blank line and a region without one. A region
    // key such as "xy" makes it a region even after a blank line.
    return entry.afterBlankLine && !hasAnyKey(entry, kRegionOnlyKeys, std::size(kRegionOnlyKeys));
}

AtlasPage readPage(const Entry& entry, const std::string& folder)
{
    AtlasPage page;
    page.name = entry.name;
    page.path = folder + entry.name;
    for (const Property& p : entry.properties) {
        const std::vector<std::string>& v = p.second;
        if (p.first == "size") {
            // Negative sizes become 0, which parse treats as no usable size.
            page.width = std::max(0, toInt(v, 0));
            page.height = std::max(0, toInt(v, 1));
        } else if (p.first == "format" && !v.empty()) {
            page.format = v[0];
        } else if (p.first == "filter" && v.size() >= 2) {
            page.minFilter = v[0];
            page.magFilter = v[1];
        } else if (p.first == "repeat" && !v.empty()) {
            page.repeat = v[0];
        } else if (p.first == "pma" && !v.empty()) {
            page.premultipliedAlpha = v[0] == "true";
        } else if (p.first == "scale") {
            page.scale = toFloat(v, 0, 1.0f);
        }
    }
    return page;
}

int readDegrees(const std::vector<std::string>& v)
{
    if (v.empty() || v[0] == "false") {
        return 0;
    }
    if (v[0] == "true") {
        return 90;
    }
    // Brings negative angles into range and rounds down to a quarter turn: -90 becomes 270, and
    // 100 becomes 90.
    const int degrees = ((toInt(v, 0) % 360) + 360) % 360;
    return degrees - degrees % 90;
}

// False when the region's place cannot be used: no place given, a short line, or
// a box that is empty or reaches outside its page.
bool readRegion(const Entry& entry, int pageIndex, const AtlasPage& page, AtlasRegion& r)
{
    r.name = entry.name;
    r.page = pageIndex;
    bool haveOriginal = false;
    bool havePlace = false;
    bool haveSize = false;
    bool shortLine = false;
    // The place comes either as "xy" plus "size" or as "bounds" alone, in any line order, so the
    // checks wait until all keys are read. Missing numbers read as 0, and shortLine tells them
    // from a real 0.
    for (const Property& p : entry.properties) {
        const std::vector<std::string>& v = p.second;
        if (p.first == "xy") {
            r.x = toInt(v, 0);
            r.y = toInt(v, 1);
            havePlace = true;
            shortLine = shortLine || v.size() < 2;
        } else if (p.first == "size") {
            r.width = toInt(v, 0);
            r.height = toInt(v, 1);
            haveSize = true;
            shortLine = shortLine || v.size() < 2;
        } else if (p.first == "bounds") {
            r.x = toInt(v, 0);
            r.y = toInt(v, 1);
            r.width = toInt(v, 2);
            r.height = toInt(v, 3);
            havePlace = haveSize = true;
            shortLine = shortLine || v.size() < 4;
        } else if (p.first == "orig") {
            r.originalWidth = toInt(v, 0);
            r.originalHeight = toInt(v, 1);
            haveOriginal = true;
        } else if (p.first == "offset") {
            r.offsetX = toFloat(v, 0, 0.0f);
            r.offsetY = toFloat(v, 1, 0.0f);
        } else if (p.first == "offsets") {
            r.offsetX = toFloat(v, 0, 0.0f);
            r.offsetY = toFloat(v, 1, 0.0f);
            r.originalWidth = toInt(v, 2);
            r.originalHeight = toInt(v, 3);
            haveOriginal = true;
        } else if (p.first == "rotate") {
            r.degrees = readDegrees(v);
        } else if (p.first == "index") {
            r.index = toInt(v, 0, -1);
        } else if (p.first == "split" || p.first == "pad") {
            std::vector<int>& out = p.first == "split" ? r.splits : r.pads;
            for (size_t i = 0; i < v.size(); ++i) {
                out.push_back(toInt(v, i));
            }
        }
    }
    if (!havePlace || !haveSize || shortLine || r.width < 0 || r.height < 0) {
        return false;
    }
    // Without a usable original size the region counts as untrimmed and takes its packed size.
    if (!haveOriginal || r.originalWidth <= 0 || r.originalHeight <= 0) {
        r.originalWidth = r.width;
        r.originalHeight = r.height;
    }
    // Width and height describe the upright picture, so a quarter turn swaps them on the page. A
    // 30 by 50 region at x 10, turned by 90 on a page 100 wide, covers 50 across, giving u 0.1 and
    // u2 0.6.
    const bool sideways = r.degrees == 90 || r.degrees == 270;
    const int onPageWidth = sideways ? r.height : r.width;
    const int onPageHeight = sideways ? r.width : r.height;
    if (r.x < 0 || r.y < 0 || r.x + onPageWidth > page.width || r.y + onPageHeight > page.height) {
        return false;
    }
    // The divisions rely on parse calling this only for pages whose width and height are above 0.
    r.u = static_cast<float>(r.x) / static_cast<float>(page.width);
    r.v = static_cast<float>(r.y) / static_cast<float>(page.height);
    r.u2 = static_cast<float>(r.x + onPageWidth) / static_cast<float>(page.width);
    r.v2 = static_cast<float>(r.y + onPageHeight) / static_cast<float>(page.height);
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // The slash stays on the end because readPage appends the page name directly.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::shared_ptr<Atlas> Atlas::createFromFile(const std::string& file, bool loadTextures)
{
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (full.empty()) {
        reportMissingAsset("file", file);
        return nullptr;
    }
    // The folder comes from the resolved path, so page pictures are looked for beside the atlas,
    // while log lines show the name the caller gave.
    return createFromString(FileUtils::getInstance()->getStringFromFile(full), file, folderOf(full),
                            loadTextures);
}

std::shared_ptr<Atlas> Atlas::createFromString(const std::string& text, const std::string& sourceName,
                                               const std::string& folder, bool loadTextures)
{
    auto atlas = std::make_shared<Atlas>();
    atlas->_sourceName = sourceName;
    if (!atlas->parse(text, folder)) {
        return nullptr;
    }
    // Without this step pages still carry their paths, so a caller can load the pictures itself.
    if (loadTextures) {
        for (AtlasPage& page : atlas->_pages) {
            page.texture = TextureCache::getInstance()->addImage(page.path);
        }
    }
    return atlas;
}

bool Atlas::parse(const std::string& text, const std::string& folder)
{
    if (text.find('\0') != std::string::npos) {
        log("Atlas: cannot load '%s': not a text file", _sourceName.c_str());
        return false;
    }
    // Pages without a usable size give no texture coordinates: they and their regions
    // are skipped, as are regions whose place is unusable; one line each says how many.
    size_t skippedPages = 0;
    size_t skippedRegions = 0;
    std::string firstPage;
    std::string firstRegion;
    bool pageUsable = false;
    bool anyPage = false;
    for (const Entry& entry : readEntries(text)) {
        if (isPageEntry(entry, anyPage)) {
            // Set even for an unusable page, so that the entries after it are judged by their keys
            // and not each taken as the first page.
            anyPage = true;
            AtlasPage page = readPage(entry, folder);
            pageUsable = page.width > 0 && page.height > 0;
            if (pageUsable) {
                _pages.push_back(std::move(page));
            } else if (skippedPages++ == 0) {
                firstPage = entry.name;
            }
            continue;
        }
        AtlasRegion region;
        // After an unusable page, regions are skipped until a usable one follows, rather than
        // being tied to an earlier page. The flag is tested first, so back() is never called on an
        // empty list. Page indices count kept pages only.
        if (pageUsable && readRegion(entry, static_cast<int>(_pages.size()) - 1, _pages.back(), region)) {
            _regions.push_back(std::move(region));
        } else if (skippedRegions++ == 0) {
            firstRegion = entry.name;
        }
    }
    if (skippedPages > 0) {
        log("Atlas: %s: skipped %zu page(s) without a size, first \"%s\"", _sourceName.c_str(), skippedPages,
            firstPage.c_str());
    }
    if (skippedRegions > 0) {
        log("Atlas: %s: skipped %zu region(s) with unusable places, first \"%s\"", _sourceName.c_str(),
            skippedRegions, firstRegion.c_str());
    }
    // Only pages are required: an atlas whose regions were all skipped still loads.
    if (_pages.empty()) {
        log("Atlas: cannot load '%s': no page in it", _sourceName.c_str());
        return false;
    }
    return true;
}

const AtlasRegion* Atlas::findRegion(const std::string& name) const
{
    // A linear search in file order, so the first of several regions with the same name wins. The
    // pointer leads into _regions and is valid only while the atlas lives.
    for (const AtlasRegion& region : _regions) {
        if (region.name == name) {
            return &region;
        }
    }
    return nullptr;
}

} // namespace engine
