/*
 * Loads sprite sheets from property lists and keeps their frames by name. The public loaders share
 * load, which parses the list, settles on a texture, reads each entry into a FrameData according
 * to the sheet's format and registers the frames that fit the texture. Two tables must agree:
 * _frames holds one retained reference per name, while _sheets remembers which names and frames
 * each list brought in, so that a sheet can be removed later without disturbing names since taken
 * over by others.
 */
#include "engine/resources/SpriteFrameCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture2D.h"
#include "engine/resources/TextureCache.h"

#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

// A region may reach this far past the texture edge (rounding in sheet tools).
constexpr float kEdgeSlack = 0.5f;
// No real sheet has geometry this large; beyond it a value is garbage (and unsafe as a float).
constexpr double kMaxCoordinate = 1e7;

// One entry as read, before it is checked against the texture. The rect's size is that of the
// upright picture, even when the region is stored rotated.
struct FrameData {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
    // Further names for the same frame; only readFormat3 fills them.
    std::vector<std::string> aliases;
};

// Reads exactly `count` numbers from texture-packer geometry such as "{{1,2},{3,4}}".
bool parseNumbers(const std::string& text, float* out, int count)
{
    const char* p = text.c_str();
    int found = 0;
    while (*p) {
        // Braces and commas are skipped as mere separators, so nesting is not checked:
        // "{{1,2},{3,4}}" and "1 2 3 4" read the same.
        if (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        // Testing found against count before the store keeps a surplus number from being written
        // past the end of out; the text is refused instead.
        if (end == p || !std::isfinite(value) || std::fabs(value) > kMaxCoordinate || found == count) {
            return false;
        }
        out[found++] = static_cast<float>(value);
        p = end;
    }
    return found == count;
}

// Unlike readPoint and readSize, a missing value is a failure here, because a frame without a
// region cannot be used.
bool readRect(const PropertyList* value, Rect& out)
{
    float n[4];
    if (!value || !parseNumbers(value->asString(), n, 4)) {
        return false;
    }
    out = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

// Absent is fine (the default stays); present but unreadable is not.
bool readPoint(const PropertyList* value, Vec2& out)
{
    float n[2];
    if (!value) {
        return true;
    }
    if (!parseNumbers(value->asString(), n, 2)) {
        return false;
    }
    out = Vec2(n[0], n[1]);
    return true;
}

bool readSize(const PropertyList* value, Size& out)
{
    // Starts from the current size so that an absent value, which readPoint accepts, writes the
    // same size back.
    Vec2 p(out.width, out.height);
    if (!readPoint(value, p)) {
        return false;
    }
    out = Size(p.x, p.y);
    return true;
}

bool readNumber(const PropertyList* value, float& out)
{
    if (!value) {
        return true;
    }
    // NaN as the fallback makes a value that yields no number fail the finite test below.
    const double n = value->asNumber(NAN);
    if (!std::isfinite(n) || std::fabs(n) > kMaxCoordinate) {
        return false;
    }
    out = static_cast<float>(n);
    return true;
}

bool readFormat0(const PropertyList& d, FrameData& f)
{
    // readNumber leaves an absent value untouched, so a missing field stays NaN and makes the
    // whole sum NaN. Values that were read are finite and limited in size, so they cannot do so
    // themselves.
    float x = NAN, y = NAN, w = NAN, h = NAN;
    if (!readNumber(d.get("x"), x) || !readNumber(d.get("y"), y) || !readNumber(d.get("width"), w) ||
        !readNumber(d.get("height"), h) || std::isnan(x + y + w + h)) {
        return false;
    }
    f.rect = Rect(x, y, w, h);
    // The region's size stands in for the original size until the optional fields below override
    // it.
    f.originalSize = Size(w, h);
    return readNumber(d.get("offsetX"), f.offset.x) && readNumber(d.get("offsetY"), f.offset.y) &&
           readNumber(d.get("originalWidth"), f.originalSize.width) &&
           readNumber(d.get("originalHeight"), f.originalSize.height);
}

// Formats 1 and 2 share their keys, but the rotated flag is honoured only when the caller says the
// format allows it, which load does for 2.
bool readFormat12(const PropertyList& d, FrameData& f, bool rotatable)
{
    if (!readRect(d.get("frame"), f.rect)) {
        return false;
    }
    f.originalSize = f.rect.size;
    const PropertyList* rotated = d.get("rotated");
    f.rotated = rotatable && rotated && rotated->asBool(false);
    return readPoint(d.get("offset"), f.offset) && readSize(d.get("sourceSize"), f.originalSize);
}

bool readFormat3(const PropertyList& d, FrameData& f)
{
    if (!readRect(d.get("textureRect"), f.rect)) {
        return false;
    }
    f.originalSize = f.rect.size;
    const PropertyList* rotated = d.get("textureRotated");
    f.rotated = rotated && rotated->asBool(false);
    if (const PropertyList* aliases = d.get("aliases")) {
        for (const PropertyList& alias : aliases->values()) {
            const std::string name = alias.asString();
            if (!name.empty()) {
                f.aliases.push_back(name);
            }
        }
    }
    return readPoint(d.get("spriteOffset"), f.offset) && readSize(d.get("spriteSourceSize"), f.originalSize);
}

bool fitsTexture(const FrameData& f, const Texture2D* texture)
{
    const Rect& r = f.rect;
    if (r.origin.x < 0 || r.origin.y < 0 || r.size.width < 0 || r.size.height < 0 ||
        f.originalSize.width < 0 || f.originalSize.height < 0) {
        return false;
    }
    // A rotated region takes up its height across and its width down. A 30 x 50 frame at x = 100
    // therefore ends at 150 when rotated, and is refused on a texture 128 wide, where the limit is
    // 128.5.
    const float spanX = f.rotated ? r.size.height : r.size.width;
    const float spanY = f.rotated ? r.size.width : r.size.height;
    return r.origin.x + spanX <= static_cast<float>(texture->getPixelsWide()) + kEdgeSlack &&
           r.origin.y + spanY <= static_cast<float>(texture->getPixelsHigh()) + kEdgeSlack;
}

std::string stemOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name and is no extension: "ui/hero.plist"
    // gives "ui/hero", while "v1.2/hero" comes back whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path;
    }
    return path.substr(0, dot);
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    static SpriteFrameCache* instance = new SpriteFrameCache();
    return instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    return load(plist, nullptr, "");
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile)
{
    return load(plist, nullptr, textureFile);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture)
{
    // Null must be stopped here, since load takes a null texture as a request to find one itself.
    if (!texture) {
        log("SpriteFrameCache: %s: no texture given", plist.c_str());
        return false;
    }
    return load(plist, texture, "");
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const
{
    return _sheets.count(plist) != 0;
}

bool SpriteFrameCache::load(const std::string& plist, Texture2D* texture, const std::string& textureFile)
{
    // A list is loaded once under the name it was asked for. Asking again succeeds at once, and a
    // different texture passed then has no effect.
    if (_sheets.count(plist)) {
        return true;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    if (fullPath.empty()) {
        reportMissingAsset("file", plist);
        return false;
    }
    const std::string text = FileUtils::getInstance()->getStringFromFile(fullPath);
    if (text.empty()) {
        log("SpriteFrameCache: %s: empty or unreadable", plist.c_str());
        return false;
    }
    PropertyList root;
    if (!PropertyList::parse(text, plist, root)) {
        return false;
    }
    const PropertyList* frames = root.get("frames");
    if (!frames || !frames->isDict()) {
        log("SpriteFrameCache: %s: no frames dictionary", plist.c_str());
        return false;
    }
    const PropertyList* metadata = root.get("metadata");
    const PropertyList* formatValue = metadata ? metadata->get("format") : nullptr;
    // A sheet that states no format is read as format 0; a stated one that gives no number becomes
    // -1 and is refused below.
    const double format = formatValue ? formatValue->asNumber(-1) : 0;
    if (format != 0 && format != 1 && format != 2 && format != 3) {
        log("SpriteFrameCache: %s: unsupported format %s", plist.c_str(),
            formatValue ? formatValue->asString("?").c_str() : "?");
        return false;
    }

    // The texture comes from the first source available: the one passed in, the file name passed
    // in, realTextureFileName, textureFileName, and last a .png beside the list with the same
    // stem.
    if (!texture) {
        std::string file = textureFile;
        if (file.empty()) {
            const PropertyList* named = metadata ? metadata->get("realTextureFileName") : nullptr;
            if (!named || named->asString().empty()) {
                named = metadata ? metadata->get("textureFileName") : nullptr;
            }
            const std::string name = named ? named->asString() : std::string();
            if (name.empty()) {
                file = stemOf(fullPath) + ".png";
            } else {
                // The sheet is data: its name must not reach files outside the assets.
                file = FileUtils::getInstance()->fullPathBeside(fullPath, name);
                if (file.empty()) {
                    log("SpriteFrameCache: %s: texture \"%s\" lies outside the asset folders; not loaded",
                        plist.c_str(), name.c_str());
                    return false;
                }
            }
        }
        texture = TextureCache::getInstance()->addImage(file);
        if (!texture) {
            return false; // the texture cache has said why
        }
    }

    // The sheet is entered only after every early return, so a failed load can be tried again.
    // From here on it counts as loaded, even if each of its frames is skipped. The reference stays
    // valid in the loop because addSpriteFrame changes only _frames.
    auto& added = _sheets[plist];
    size_t skipped = 0;
    std::string firstSkipped;
    const auto& names = frames->keys();
    const auto& values = frames->values();
    for (size_t i = 0; i < names.size(); ++i) {
        FrameData f;
        const PropertyList& d = values[i];
        bool ok = d.isDict() && !names[i].empty();
        if (ok) {
            ok = format == 0   ? readFormat0(d, f)
                 : format == 3 ? readFormat3(d, f)
                               : readFormat12(d, f, format == 2);
        }
        // One bad entry costs only itself. The skipped ones are counted and reported in a single
        // line after the loop, instead of one line each.
        if (!ok || !fitsTexture(f, texture)) {
            if (skipped++ == 0) {
                firstSkipped = names[i];
            }
            continue;
        }
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, f.rect, f.rotated, f.offset, f.originalSize);
        addSpriteFrame(frame, names[i]);
        added.emplace_back(names[i], frame);
        for (const std::string& alias : f.aliases) {
            // Aliases are recorded like the main name, so removing the sheet takes them out too.
            addSpriteFrame(frame, alias);
            added.emplace_back(alias, frame);
        }
    }
    if (skipped) {
        log("SpriteFrameCache: %s: skipped %zu frame(s) with unusable values, first \"%s\"", plist.c_str(),
            skipped, firstSkipped.c_str());
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    if (!frame) {
        return;
    }
    // Retaining before the release below matters when the same frame is added again under its
    // name: its count never touches zero in between.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        _frames.emplace(name, frame);
    }
}

// A quiet lookup, whereas getSpriteFrameByName also reports a miss. Neither adds a reference for
// the caller.
SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const
{
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    SpriteFrame* frame = findSpriteFrame(name);
    if (!frame) {
        reportMissingAsset("sprite frame", name);
    }
    return frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        SpriteFrame* frame = it->second;
        // The entry goes before the release, so the table never holds a pointer to a destroyed
        // frame. The sheet's own record is left alone, so the sheet still counts as loaded.
        _frames.erase(it);
        frame->release();
    }
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    auto sheet = _sheets.find(plist);
    if (sheet == _sheets.end()) {
        return;
    }
    // The list is moved out before its sheet is erased; its RefPtrs keep the frames alive while
    // they are compared and released. If sheet B has replaced sheet A's "hero", removing A finds a
    // different pointer under that name and leaves B's frame in place.
    std::vector<std::pair<std::string, RefPtr<SpriteFrame>>> added;
    added.swap(sheet->second);
    _sheets.erase(sheet);
    for (const auto& entry : added) {
        // A later sheet or addSpriteFrame may have taken the name over: that frame stays.
        auto it = _frames.find(entry.first);
        if (it != _frames.end() && it->second == entry.second.get()) {
            _frames.erase(it);
            entry.second->release();
        }
    }
}

void SpriteFrameCache::removeSpriteFrames()
{
    // Both tables are emptied before any frame is released, so a release never meets a
    // half-cleared cache. With _sheets empty, every list can be loaded anew.
    std::unordered_map<std::string, SpriteFrame*> frames;
    frames.swap(_frames);
    _sheets.clear();
    for (auto& entry : frames) {
        entry.second->release();
    }
}

} // namespace engine
