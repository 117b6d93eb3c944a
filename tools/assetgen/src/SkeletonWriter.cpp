/*
 * Turns one manifest entry into three files: an atlas page picture, a skeleton JSON and an atlas
 * text. The sizes are worked out first and then adjusted to the face the manifest gives, if it
 * gives one; a short list of parts is built from them. Each part is painted, boxed, packed and
 * copied onto the page, and the same list then feeds both text writers. A part's one name ties its
 * bone, slot, attachment and atlas region together, so the names written in the JSON and in the
 * atlas must stay equal.
 */
#include "SkeletonWriter.h"

#include "Canvas.h"
#include "OutputFiles.h"
#include "PlaceholderPainter.h"
#include "RectPacker.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace assetgen {

namespace {

// One part of the figure, from painting to atlas. Width and height stay unturned throughout; only
// the box sent to the packer swaps them.
struct BodyPart {
    const char* name; // bone, slot, attachment and region name
    const char* look; // how its picture is painted
    int width;
    int height;
    float attachX; // attachment centre in its bone's space
    float attachY;
    // Empty until packing is done; atlasText() reads its x and y, so it can only run after that.
    PackBox box;
    bool rotated = false;
};

// Sizes in pixels, which are also skeleton units. faceOf() may overwrite head, headX and headY, so
// parts must be built after it.
struct Layout {
    int bodyW, bodyH, head, handW, handH;
    // The head's centre in skeleton space (y up).
    float headX, headY;
};

// A face drawn to points the game tests: its mouth, and its eyes either side of it.
struct Face {
    // In skeleton space: origin at the centre of the bounding box, y up.
    PointF mouth;
    // From the mouth's x to each eye, so the eyes stand twice this apart.
    float eyeDistance;
    // A y in skeleton space, not a height above the mouth.
    float eyeHeight;
};

// Takes each size as a share of the bounding box, with a floor so that a tiny skeleton still gets
// paintable parts. For 200 x 300: body 128 x 165, head min(135, 124) = 124, hand 32 x 90. The body
// stands on the bottom edge and the head sits on the body: headY = -150 + 165 + 62 = 77.
Layout layoutOf(int w, int h)
{
    Layout l;
    l.bodyW = std::max(8, static_cast<int>(std::lround(w * 0.64)));
    l.bodyH = std::max(8, static_cast<int>(std::lround(h * 0.55)));
    l.head = std::max(8, static_cast<int>(std::lround(std::min(h * 0.45, w * 0.62))));
    l.handW = std::max(6, static_cast<int>(std::lround(w * 0.16)));
    l.handH = std::max(8, static_cast<int>(std::lround(h * 0.30)));
    l.headX = 0.0f;
    l.headY = -h / 2.0f + l.bodyH + l.head / 2.0f;
    return l;
}

// "3.6.53" < "3.8": the skins list replaced the skins object in 3.8.
bool skinsAsList(const std::string& version)
{
    int major = 0;
    int minor = 0;
    // One number is enough: "4" leaves minor at 0 and gives the list. Text with no leading number
    // gives the list too.
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) < 1) {
        return true;
    }
    return major > 3 || (major == 3 && minor >= 8);
}

// The part after the last slash, or the whole text when there is none: "a/b/c" gives "c".
std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The painted face's proportions (the "face" look): eyes 0.35 of the radius either side
// and 0.2 above the middle, the mouth 0.35 below it.
constexpr float kEyeSide = 0.35f;
// Together with the mouth's drop this makes the eyes stand 0.55 of the radius above the mouth,
// which faceOf() uses when only the mouth is given.
constexpr float kEyeRise = 0.2f;
constexpr float kMouthDrop = 0.35f;

// A head around the face the manifest gives: centred between mouth and eyes, large
// enough to hold them; with only a mouth, the usual head with its mouth there.
std::optional<Face> faceOf(const AssetEntry& e, Layout* l)
{
    // Without a mouth the layout stays untouched, and eyes given alone are ignored.
    if (!e.mouth) {
        return std::nullopt;
    }
    Face f;
    f.mouth = {(*e.mouth)[0], (*e.mouth)[1]};
    float radius = l->head / 2.0f;
    if (e.eyes) {
        f.eyeDistance = (*e.eyes)[0];
        f.eyeHeight = (*e.eyes)[1];
        // The radius must cover both the sideways reach of the eyes and the span from mouth to
        // eyes. With eyes 30 to each side at y 60 and the mouth at y 10 it is max(37.5, 40) = 40,
        // so the head is 80 wide and centred at y 35.
        radius = std::max(f.eyeDistance * 1.25f, (f.eyeHeight - f.mouth.y) * 0.8f);
        l->headY = (f.eyeHeight + f.mouth.y) / 2;
    } else {
        // The usual head size is kept and the face is placed backwards from the mouth. With a head
        // of 124 the radius is 62, so the head's centre lies 21.7 above the mouth and each eye
        // 21.7 to its side.
        f.eyeDistance = kEyeSide * radius;
        f.eyeHeight = f.mouth.y + (kMouthDrop + kEyeRise) * radius;
        l->headY = f.mouth.y + kMouthDrop * radius;
    }
    l->headX = f.mouth.x;
    // Rounded up, so that the whole-pixel picture is never smaller than the radius asks for.
    l->head = static_cast<int>(std::ceil(radius * 2));
    return f;
}

// The head picture of a face at given points: (0, 0) at its top left, the head's centre
// in its middle.
Canvas paintFace(const AssetEntry& e, const Layout& l, const Face& f)
{
    Canvas c(l.head, l.head);
    const float r = l.head / 2.0f;
    // Maps skeleton space to picture pixels and flips y, because the picture's y runs down. With a
    // head of 80 centred at y 35, a mouth at y 10 lands on row 40 - (10 - 35) = 65, below the
    // middle.
    auto at = [&](float x, float y) { return PointF{r + x - l.headX, r - (y - l.headY)}; };
    const Rgba skin = {236, 210, 170, 255};
    const Rgba ink = {40, 30, 30, 255};
    c.fillCircle(r, r, r - 2, skin);
    // The lower limits here and at the mouth keep the features visible on a very small head.
    const float eye = std::max(4.0f, r * 0.1f);
    for (float side : {-1.0f, 1.0f}) {
        const PointF p = at(f.mouth.x + side * f.eyeDistance, f.eyeHeight);
        c.fillCircle(p.x, p.y, eye, ink);
    }
    const PointF m = at(f.mouth.x, f.mouth.y);
    c.fillEllipse(m.x, m.y, std::max(8.0f, r * 0.3f), std::max(4.0f, r * 0.12f), {200, 60, 60, 255});
    c.drawText(baseName(e.path) + " head", r, r + r * 0.72f, 12, ink, static_cast<int>(r));
    return c;
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void key(Writer& w, const char* k)
{
    w.Key(k);
}

// Writes (time, angle) pairs as a rotate timeline; the keys must come in rising time.
void rotateKeys(Writer& w, const std::vector<std::pair<double, double>>& keys)
{
    key(w, "rotate");
    w.StartArray();
    for (const auto& k : keys) {
        w.StartObject();
        key(w, "time");
        w.Double(k.first);
        key(w, "angle");
        w.Double(k.second);
        w.EndObject();
    }
    w.EndArray();
}

// The same for timelines with two values, translate and scale: each entry is (time, (x, y)).
void xyKeys(Writer& w, const char* timeline,
            const std::vector<std::pair<double, std::pair<double, double>>>& keys)
{
    key(w, timeline);
    w.StartArray();
    for (const auto& k : keys) {
        w.StartObject();
        key(w, "time");
        w.Double(k.first);
        key(w, "x");
        w.Double(k.second.first);
        key(w, "y");
        w.Double(k.second.second);
        w.EndObject();
    }
    w.EndArray();
}

// Derives the motion from the animation's place in the list, so that neighbours look different.
// Index 0 swings by 3 degrees and waves by 15, index 1 swings by 5 the other way and waves by 20;
// the whole mix repeats after 30. Each timeline starts and ends on the same pose, so a loop has no
// jump, and its last key at d gives the animation its length.
void writeAnimation(Writer& w, size_t index, double d)
{
    int k = static_cast<int>(index);
    double sign = (k % 2 == 0) ? 1.0 : -1.0;
    double swing = 3.0 + 2.0 * (k % 5);
    double grow = 1.0 + 0.03 * (k % 6 + 1);
    double wave = 15.0 + 5.0 * (k % 6);
    w.StartObject();
    key(w, "bones");
    w.StartObject();
    key(w, "body");
    w.StartObject();
    rotateKeys(w, {{0.0, 0.0}, {d / 2, sign * swing}, {d, 0.0}});
    xyKeys(w, "translate", {{0.0, {0.0, 0.0}}, {d / 2, {0.0, 4.0 + 2.0 * (k % 6)}}, {d, {0.0, 0.0}}});
    w.EndObject();
    key(w, "head");
    w.StartObject();
    // The head's bone hangs from the body's and inherits its turn, so the opposite angle at the
    // same times keeps the head upright.
    rotateKeys(w, {{0.0, 0.0}, {d / 2, -sign * swing}, {d, 0.0}});
    xyKeys(w, "scale", {{0.0, {1.0, 1.0}}, {d / 2, {grow, grow}}, {d, {1.0, 1.0}}});
    w.EndObject();
    key(w, "hand");
    w.StartObject();
    // The hand swings to both sides: for d = 2 the keys lie at 0, 0.5, 1.5 and 2 seconds.
    rotateKeys(w, {{0.0, 0.0}, {d / 4, wave}, {d * 3 / 4, -wave}, {d, 0.0}});
    w.EndObject();
    w.EndObject();
    w.EndObject();
}

// Builds the whole JSON text in memory. Calls to the writer must keep strict nesting, each key
// followed by exactly one value and every start matched by its end.
std::string skeletonJson(const AssetEntry& e, const Layout& l, const std::vector<BodyPart>& parts)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetIndent(' ', 2);
    w.StartObject();
    key(w, "skeleton");
    w.StartObject();
    char hash[16];
    // Eight hex digits of the path's hash: it changes with the path, not with the content.
    std::snprintf(hash, sizeof hash, "%08x", hashName(e.path));
    key(w, "hash");
    w.String(hash);
    key(w, "spine");
    w.String(e.spine.c_str());
    key(w, "x");
    w.Double(-e.width / 2.0);
    key(w, "y");
    w.Double(-e.height / 2.0);
    key(w, "width");
    w.Double(e.width);
    key(w, "height");
    w.Double(e.height);
    key(w, "images");
    w.String("./images/");
    w.EndObject();

    // A parent has to be listed before its children, hence root, body, then head and hand.
    key(w, "bones");
    w.StartArray();
    w.StartObject();
    key(w, "name");
    w.String("root");
    w.EndObject();
    w.StartObject();
    key(w, "name");
    w.String("body");
    key(w, "parent");
    w.String("root");
    key(w, "y");
    // The body's bone lies on the bottom edge of the box, so positions of its children count up
    // from there.
    w.Double(-e.height / 2.0);
    w.EndObject();
    w.StartObject();
    key(w, "name");
    w.String("head");
    key(w, "parent");
    w.String("body");
    key(w, "x");
    w.Double(l.headX);
    key(w, "y");
    // Brings the head's bottom edge from skeleton space into the body bone's space by adding half
    // the height back. For 200 x 300: 77 - 62 + 150 = 165, the top of the body.
    w.Double(l.headY - l.head / 2.0 + e.height / 2.0);
    w.EndObject();
    w.StartObject();
    key(w, "name");
    w.String("hand");
    key(w, "parent");
    w.String("body");
    key(w, "x");
    // Puts the hand's right edge on the body's right edge: (128 - 32) / 2 = 48, and 48 + 16 = 64,
    // half the body's width. The hand hangs down from its bone, as its attachment centre is
    // negative.
    w.Double((l.bodyW - l.handW) / 2.0);
    key(w, "y");
    w.Double(l.bodyH * 0.75);
    w.EndObject();
    w.EndArray();

    // Draw order: body, then the hand, then the head on top.
    key(w, "slots");
    w.StartArray();
    for (const char* name : {"body", "hand", "head"}) {
        w.StartObject();
        key(w, "name");
        w.String(name);
        key(w, "bone");
        w.String(name);
        key(w, "attachment");
        w.String(name);
        w.EndObject();
    }
    w.EndArray();

    // Nested as slot name, then attachment name, which are equal here. Shared by both forms of the
    // skins block, which differ only in what surrounds it.
    auto attachments = [&]() {
        w.StartObject();
        for (const BodyPart& p : parts) {
            key(w, p.name);
            w.StartObject();
            key(w, p.name);
            w.StartObject();
            key(w, "x");
            w.Double(p.attachX);
            key(w, "y");
            w.Double(p.attachY);
            key(w, "width");
            w.Double(p.width);
            key(w, "height");
            w.Double(p.height);
            w.EndObject();
            w.EndObject();
        }
        w.EndObject();
    };
    key(w, "skins");
    if (skinsAsList(e.spine)) {
        w.StartArray();
        w.StartObject();
        key(w, "name");
        w.String("default");
        key(w, "attachments");
        attachments();
        w.EndObject();
        w.EndArray();
    } else {
        w.StartObject();
        key(w, "default");
        attachments();
        w.EndObject();
    }

    key(w, "animations");
    w.StartObject();
    for (size_t i = 0; i < e.animations.size(); ++i) {
        w.Key(e.animations[i].name.c_str());
        writeAnimation(w, i, e.animations[i].seconds);
    }
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// Writes the region entries with the sizes before turning, in both layouts; the rotate line alone
// tells a reader to swap them on the page.
std::string atlasText(const AssetEntry& e, int pageW, int pageH, const std::vector<BodyPart>& parts)
{
    std::string page = baseName(e.texturePath());
    char line[160];
    std::string out;
    if (e.atlasLayout == 4) {
        std::snprintf(line, sizeof line, "%s\n\tsize: %d, %d\n\tfilter: Linear, Linear\n", page.c_str(),
                      pageW, pageH);
        out += line;
        for (const BodyPart& p : parts) {
            std::snprintf(line, sizeof line, "%s\n\tbounds: %d, %d, %d, %d\n", p.name, p.box.x, p.box.y,
                          p.width, p.height);
            out += line;
            if (p.rotated) {
                out += "\trotate: 90\n";
            }
            // The body alone carries an offsets line. Nothing is trimmed, so it holds zero offsets
            // and the region's own size.
            if (std::string(p.name) == "body") {
                std::snprintf(line, sizeof line, "\toffsets: 0, 0, %d, %d\n", p.width, p.height);
                out += line;
            }
        }
        return out;
    }
    // The blank first line marks the start of a page in this layout.
    std::snprintf(line, sizeof line,
                  "\n%s\nsize: %d,%d\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n", page.c_str(),
                  pageW, pageH);
    out += line;
    for (const BodyPart& p : parts) {
        std::snprintf(
            line, sizeof line,
            "%s\n  rotate: %s\n  xy: %d, %d\n  size: %d, %d\n  orig: %d, %d\n  offset: 0, 0\n  index: -1\n",
            p.name, p.rotated ? "true" : "false", p.box.x, p.box.y, p.width, p.height, p.width, p.height);
        out += line;
    }
    return out;
}

} // namespace

bool SkeletonWriter::write(const AssetEntry& e, const std::string& packDir, std::string* error)
{
    Layout l = layoutOf(e.width, e.height);
    // Must come before the parts are listed, since it may change the head's size and place in l.
    const std::optional<Face> face = faceOf(e, &l);
    std::vector<BodyPart> parts = {
        {"body", "prop", l.bodyW, l.bodyH, 0.0f, l.bodyH / 2.0f, {}},
        {"head", "face", l.head, l.head, 0.0f, l.head / 2.0f, {}},
        {"hand", "bar", l.handW, l.handH, 0.0f, -l.handH / 2.0f, {}},
    };
    std::vector<Canvas> pictures;
    std::vector<PackBox> boxes;
    for (BodyPart& p : parts) {
        Canvas c = face && std::string(p.name) == "head"
                       ? paintFace(e, l, *face)
                       : PlaceholderPainter::paint(e.path + " " + p.name, p.look, p.width, p.height);
        // Marked before the copy, so that the mark turns together with the picture.
        PlaceholderPainter::markCorner(c, 0, 0);
        // A square part, such as the head, is never turned. A body of 128 x 165 is turned and asks
        // for a box 165 wide and 128 high.
        p.rotated = p.height > p.width;
        PackBox b;
        b.width = p.rotated ? p.height : p.width;
        b.height = p.rotated ? p.width : p.height;
        boxes.push_back(b);
        pictures.push_back(std::move(c));
    }
    int pw = 0;
    int ph = 0;
    if (!RectPacker::pack(&boxes, &pw, &ph)) {
        *error = e.path + ": a part is too wide for one atlas page";
        return false;
    }
    Canvas page(pw, ph);
    // Parts, boxes and pictures are matched by index, so all three must keep the order in which
    // they were filled.
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].box = boxes[i];
        if (parts[i].rotated) {
            page.copyTurnedAnticlockwise(pictures[i], boxes[i].x, boxes[i].y);
        } else {
            page.copyFrom(pictures[i], boxes[i].x, boxes[i].y);
        }
    }
    std::string pagePath = packFile(packDir, e.texturePath());
    if (!makeParentFolders(pagePath, error) || !page.savePng(pagePath, error)) {
        return false;
    }
    // Writing stops at the first failure, with the reason in error; files written before it are
    // left in place.
    return writeWholeFile(packFile(packDir, e.path + ".json"), skeletonJson(e, l, parts), error) &&
           writeWholeFile(packFile(packDir, e.path + ".atlas"), atlasText(e, pw, ph, parts), error);
}

} // namespace assetgen
