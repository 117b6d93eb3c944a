// The asset pack's manifest: the one list of every file the placeholder pack holds,
// with what the generator makes for each (picture size and look, sheet frames,
// skeleton animations, sound lengths, copied fonts and texts). Read by the generator
// and by the pack's tests. Parsing never throws: a bad line gives no manifest and an
// error text naming the line and the reason.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace assetgen {

enum class AssetKind { Image, Sheet, Skeleton, Effect, Narration, Music, Font, Copy, Text };

struct FrameSpec {
    std::string name;
    int width = 0;
    int height = 0;
    std::string look;
};

struct AnimationSpec {
    std::string name;
    double seconds = 0.0;
};

struct AssetEntry {
    std::string path; // relative to the pack root; a skeleton's path is its stem
    AssetKind kind = AssetKind::Image;
    int width = 0; // pictures and skeleton bounding boxes
    int height = 0;
    std::string look;
    double seconds = 0.0; // sounds
    std::string source;   // fonts, copies and texts: a file to copy
    int sheetFormat = 0;  // texture-packer property-list format, 2 or 3
    bool rotate = false;  // the sheet may store tall frames turned
    bool trim = false;    // the sheet strips transparent borders
    std::string spine;    // skeleton JSON version, e.g. "3.8.99"
    int atlasLayout = 0;  // 3 or 4: the layout of the atlas text
    // Where a skeleton's face shows its mouth, and the eyes' distance either side of it
    // and their height, in skeleton space (origin at the skeleton's origin, y up), for
    // the stages that test a point of the face.
    std::optional<std::array<float, 2>> mouth;
    std::optional<std::array<float, 2>> eyes;
    std::vector<FrameSpec> frames;
    std::vector<AnimationSpec> animations;
    int line = 0;

    bool isSound() const
    {
        return kind == AssetKind::Effect || kind == AssetKind::Narration || kind == AssetKind::Music;
    }
    // The files this entry puts into the pack (a sheet: plist and texture; a skeleton:
    // JSON, atlas and atlas page).
    std::vector<std::string> outputFiles() const;
    // The texture of a sheet or the atlas page of a skeleton.
    std::string texturePath() const;
    const FrameSpec* findFrame(const std::string& name) const;
    const AnimationSpec* findAnimation(const std::string& name) const;
};

class Manifest {
public:
    // Parses manifest text; on failure returns nothing and sets *error to "line N: reason".
    static std::optional<Manifest> parse(const std::string& text, std::string* error);
    static std::optional<Manifest> load(const std::string& path, std::string* error);

    const std::vector<AssetEntry>& entries() const { return _entries; }
    const AssetEntry* find(const std::string& path) const;
    // Every file of the pack, in manifest order.
    std::vector<std::string> outputFiles() const;

private:
    std::vector<AssetEntry> _entries;
};

// Expands every "{a..b}" (whole numbers, a <= b) in a name, several braces multiplying
// out left to right: "x{1..2}_{1..2}" gives x1_1, x1_2, x2_1, x2_2; a leading zero pads
// to its width: "{01..03}" gives 01, 02, 03. A name without
// braces is returned alone; a malformed brace gives an empty list.
std::vector<std::string> expandBraces(const std::string& pattern);

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> readTextFile(const std::string& path);

} // namespace assetgen
