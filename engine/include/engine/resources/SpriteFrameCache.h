// The process-wide store of named sprite frames, filled from sprite sheets: an XML
// property list in one of the texture-packer layouts (formats 0 to 3, rotated and
// trimmed frames, format 3's aliases) beside its texture. The cache retains every
// frame it holds and remembers which sheet brought which names, so a sheet can be
// unloaded on its own. A sheet that cannot be used (missing, binary, malformed, no
// texture) adds nothing and logs one line; frames with unusable values are skipped
// with one line for the sheet. Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/resources/SpriteFrame.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Texture2D;

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Loads the frames of `plist`. The texture is the metadata's realTextureFileName
    // or textureFileName in the plist's folder (refused, with a log line, when it is absolute
    // or climbs out of the search path holding the plist), else the plist's stem with ".png".
    // True when the sheet is loaded (now or before); loading it again changes nothing.
    bool addSpriteFramesWithFile(const std::string& plist);
    // The same with the texture named explicitly (found through the search paths; empty
    // means the default above).
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // Stores `frame` under `name`, replacing a frame of that name.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // The frame of that name; null (reported as a missing asset) when there is none.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The same without reporting: for code that asks whether a frame exists.
    SpriteFrame* findSpriteFrame(const std::string& name) const;

    void removeSpriteFrameByName(const std::string& name);
    // Removes the frames `plist` brought (those still stored under its names).
    void removeSpriteFramesFromFile(const std::string& plist);
    // Removes every frame and forgets every sheet.
    void removeSpriteFrames();

    size_t getSpriteFrameCount() const { return _frames.size(); }

private:
    SpriteFrameCache() = default;
    bool load(const std::string& plist, Texture2D* texture, const std::string& textureFile);

    std::unordered_map<std::string, SpriteFrame*> _frames; // retained
    // For each loaded sheet, by the name it was loaded with: the names and frames it
    // added (retained, so a frame's identity cannot be mistaken for a later one's).
    std::unordered_map<std::string, std::vector<std::pair<std::string, RefPtr<SpriteFrame>>>> _sheets;
};

} // namespace engine
