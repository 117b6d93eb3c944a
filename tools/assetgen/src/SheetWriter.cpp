/*
 * Paints the frames of a sheet, packs them into one texture and writes that texture with a
 * property list telling where each frame lies. Every frame is painted, optionally trimmed, marked
 * and measured first; only then can the packer place the boxes and the pictures be copied in. The
 * lists of pictures, frames and boxes share one index throughout, which works because the packer
 * leaves the order of its list alone. The property list comes last, as it needs the final places
 * and the texture size.
 */
#include "SheetWriter.h"

#include "Canvas.h"
#include "OutputFiles.h"
#include "PlaceholderPainter.h"
#include "RectPacker.h"

#include <cstdio>

namespace assetgen {

namespace {

std::string number(float v)
{
    char buf[32];
    // Prints whole values without a decimal point and others with up to six significant digits: 12
    // gives "12" and -3.5 gives "-3.5".
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string pair(float a, float b)
{
    return "{" + number(a) + "," + number(b) + "}";
}

std::string rect(float x, float y, float w, float h)
{
    return "{" + pair(x, y) + "," + pair(w, h) + "}";
}

void keyString(std::string& out, const char* key, const std::string& value)
{
    out += "                <key>";
    out += key;
    out += "</key>\n                <string>" + value + "</string>\n";
}

void keyBool(std::string& out, const char* key, bool value)
{
    out += "                <key>";
    out += key;
    out += value ? "</key>\n                <true/>\n" : "</key>\n                <false/>\n";
}

std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Frame names are file names; keep the XML well formed should one hold a markup character.
std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string SheetWriter::propertyList(int format, const std::string& textureName, int textureWidth,
                                      int textureHeight, const std::vector<PlacedFrame>& frames)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n"
                      "    <dict>\n"
                      "        <key>frames</key>\n"
                      "        <dict>\n";
    for (const PlacedFrame& f : frames) {
        out += "            <key>" + escaped(f.name) + "</key>\n            <dict>\n";
        if (format == 2) {
            // Width and height are those of the upright picture even when the frame is stored
            // turned; the rotated flag tells a reader to swap them in the texture.
            keyString(out, "frame", rect(f.x, f.y, f.width, f.height));
            keyString(out, "offset", pair(f.offsetX, f.offsetY));
            keyBool(out, "rotated", f.rotated);
            keyString(out, "sourceColorRect", rect(f.colourX, f.colourY, f.width, f.height));
            keyString(out, "sourceSize", pair(f.sourceWidth, f.sourceHeight));
        } else {
            // Any format other than 2 gets these keys, and its number goes unchanged into the
            // metadata below.
            out += "                <key>aliases</key>\n                <array/>\n";
            keyString(out, "spriteOffset", pair(f.offsetX, f.offsetY));
            keyString(out, "spriteSize", pair(f.width, f.height));
            keyString(out, "spriteSourceSize", pair(f.sourceWidth, f.sourceHeight));
            keyString(out, "textureRect", rect(f.x, f.y, f.width, f.height));
            keyBool(out, "textureRotated", f.rotated);
        }
        out += "            </dict>\n";
    }
    out += "        </dict>\n"
           "        <key>metadata</key>\n"
           "        <dict>\n";
    out += "            <key>format</key>\n            <integer>" + std::to_string(format) + "</integer>\n";
    out += "            <key>realTextureFileName</key>\n            <string>" + escaped(textureName) +
           "</string>\n";
    out += "            <key>size</key>\n            <string>" + pair(textureWidth, textureHeight) +
           "</string>\n";
    out +=
        "            <key>textureFileName</key>\n            <string>" + escaped(textureName) + "</string>\n";
    out += "        </dict>\n"
           "    </dict>\n"
           "</plist>\n";
    return out;
}

bool SheetWriter::write(const AssetEntry& sheet, const std::string& packDir, std::string* error)
{
    std::vector<Canvas> pictures;
    std::vector<PlacedFrame> placed;
    std::vector<PackBox> boxes;
    for (const FrameSpec& spec : sheet.frames) {
        Canvas full = PlaceholderPainter::paint(spec.name, spec.look, spec.width, spec.height,
                                                sheet.path + ":" + spec.name);
        PlacedFrame f;
        f.name = spec.name;
        f.sourceWidth = spec.width;
        f.sourceHeight = spec.height;
        f.width = spec.width;
        f.height = spec.height;
        int bx = 0;
        int by = 0;
        int bw = spec.width;
        int bh = spec.height;
        // A frame without visible content has no bounds to trim to, so it is kept whole. Without
        // trimming the call is skipped and the bounds stay the full frame.
        if (sheet.trim && !full.contentBounds(&bx, &by, &bw, &bh)) {
            bx = 0, by = 0, bw = spec.width, bh = spec.height;
        }
        // The mark goes to the corner of the trimmed area and before the crop, so it ends up at
        // the top left of the stored picture.
        PlaceholderPainter::markCorner(full, bx, by);
        Canvas stored = (bw == spec.width && bh == spec.height) ? full : full.crop(bx, by, bw, bh);
        f.colourX = bx;
        f.colourY = by;
        f.width = bw;
        f.height = bh;
        // The offset runs from the middle of the full frame to the middle of the kept part, with y
        // counted upwards. A 100 x 80 frame that keeps 60 x 40 at (10, 10) gets 40 - 50 = -10 and
        // 40 - 30 = 10.
        f.offsetX = (bx + bw / 2.0f) - spec.width / 2.0f;
        f.offsetY = spec.height / 2.0f - (by + bh / 2.0f);
        f.rotated = sheet.rotate && bh > bw;
        PackBox box;
        // The packer has to reserve the turned size, while the frame itself keeps its upright one.
        box.width = f.rotated ? bh : bw;
        box.height = f.rotated ? bw : bh;
        boxes.push_back(box);
        placed.push_back(f);
        pictures.push_back(std::move(stored));
    }
    int tw = 0;
    int th = 0;
    if (!RectPacker::pack(&boxes, &tw, &th)) {
        *error = sheet.path + ": a frame is too wide for one texture";
        return false;
    }
    Canvas texture(tw, th);
    for (size_t i = 0; i < placed.size(); ++i) {
        placed[i].x = boxes[i].x;
        placed[i].y = boxes[i].y;
        if (placed[i].rotated) {
            texture.copyTurnedClockwise(pictures[i], boxes[i].x, boxes[i].y);
        } else {
            texture.copyFrom(pictures[i], boxes[i].x, boxes[i].y);
        }
    }
    std::string texturePath = packFile(packDir, sheet.texturePath());
    // The texture is saved before the property list, so a failure here returns without writing a
    // list that points to it.
    if (!makeParentFolders(texturePath, error) || !texture.savePng(texturePath, error)) {
        return false;
    }
    std::string plist = propertyList(sheet.sheetFormat, baseName(sheet.texturePath()), tw, th, placed);
    return writeWholeFile(packFile(packDir, sheet.path), plist, error);
}

} // namespace assetgen
