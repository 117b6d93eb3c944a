// The generated placeholder pack, read back with the real decoders: every manifest
// entry exists and is valid (pictures decode at their size, sheets and atlases parse
// and hold their frames inside their textures, skeletons hold their animations with
// their lengths, sounds decode to their lengths, fonts open with Hangul, texts parse),
// and two runs of the generator give the same bytes.
#include "Manifest.h"

#include "engine/audio/SoundDuration.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using assetgen::AssetEntry;
using assetgen::AssetKind;
using assetgen::Manifest;

namespace {

namespace fs = std::filesystem;

// The corner mark the generator puts at the top left of every stored frame and region.
constexpr uint8_t kMark[4] = {255, 0, 255, 255};

// Gives an empty string when the folder cannot be made; SetUp() and the second-run test stop on
// that before any file is looked for.
std::string makeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "assetpack.XXXXXX").string();
    // mkdtemp() writes the chosen name over the six X characters in place, which is why it is
    // given the string's own buffer.
    char* made = mkdtemp(pattern.data());
    return made == nullptr ? std::string() : std::string(made);
}

// Runs the generator; returns its exit status and keeps what it printed.
int generate(const std::string& dir, std::string* output)
{
    // The log lies beside the output folder, not in it, because the test of the exact file list
    // would count it as a stray file.
    std::string log = dir + ".log";
    std::string command =
        std::string("'") + ASSETGEN_EXE + "' '" + ASSETGEN_MANIFEST + "' '" + dir + "' > '" + log + "' 2>&1";
    // system() gives the shell's wait status, not a bare exit code. Zero still means that the
    // generator ran and succeeded, which is all the callers test.
    int status = std::system(command.c_str());
    *output = assetgen::readTextFile(log).value_or("");
    fs::remove(log);
    return status;
}

// A picture as RGBA bytes, for reading single pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool load(const std::string& path)
    {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (loaded == nullptr) {
            return false;
        }
        // This format puts the bytes in memory in the order red, green, blue, alpha on any
        // machine, the order in which kMark is written.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (s == nullptr) {
            return false;
        }
        width = s->w;
        height = s->h;
        rgba.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            // Rows are copied one at a time because a surface may pad each row, making its pitch
            // larger than width * 4. The copy has no padding, and isMark() relies on that for its
            // index.
            std::memcpy(&rgba[static_cast<size_t>(y) * width * 4],
                        static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                        static_cast<size_t>(width) * 4);
        }
        SDL_FreeSurface(s);
        return true;
    }
    bool isMark(int x, int y) const
    {
        // A place outside the picture is simply no mark, so a wrong frame position fails its check
        // instead of reading past the pixels.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return false;
        }
        return std::memcmp(&rgba[(static_cast<size_t>(y) * width + x) * 4], kMark, 4) == 0;
    }
};

std::string baseName(const std::string& path)
{
    // Without a slash, find_last_of() gives npos, and npos + 1 wraps round to 0, so the whole path
    // is returned.
    return path.substr(path.find_last_of('/') + 1);
}

std::string dirOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // The slash is kept so that a file name can be appended directly: "a/b/c.png" gives "a/b/",
    // and a bare name gives an empty text.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A property-list dictionary: its keys and the node after each key.
std::map<std::string, pugi::xml_node> dictOf(pugi::xml_node dict)
{
    std::map<std::string, pugi::xml_node> out;
    // In a property list a key and its value are neighbours, not parent and child, so the value is
    // the node right after the key. If a key is repeated the last value stays. Looking up a
    // missing key with [] gives an empty node, whose text reads as "".
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        out[key.text().as_string()] = key.next_sibling();
    }
    return out;
}

bool readRect(const std::string& s, float* x, float* y, float* w, float* h)
{
    // "{{2,4},{30,40}}" gives x 2, y 4, w 30 and h 40. Anything short of four numbers is refused,
    // and the outputs may then be only partly set.
    return std::sscanf(s.c_str(), "{{%f,%f},{%f,%f}}", x, y, w, h) == 4;
}

bool readPair(const std::string& s, float* a, float* b)
{
    return std::sscanf(s.c_str(), "{%f,%f}", a, b) == 2;
}

// One region of a Spine atlas, in either layout.
struct AtlasRegion {
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    // Width and height keep the upright size even when this is set; whoever measures the space
    // taken on the page has to swap them.
    bool rotated = false;
};

struct Atlas {
    std::string page;
    int width = 0;
    int height = 0;
    bool boundsLayout = false; // 4.x: "bounds"; 3.x: "xy" and "size"
    std::map<std::string, AtlasRegion> regions;
};

// A line without a colon is a name, and lines with a colon describe the name before them. The
// first name is the page and later ones are regions. So "p.png", "size: 512, 256", "head",
// "bounds: 2, 2, 40, 60" gives a page of 512 x 256 with the region head, 40 x 60, at (2, 2).
bool readAtlas(const std::string& text, Atlas* atlas)
{
    std::istringstream in(text);
    std::string line;
    std::string region;
    bool pageLine = true;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            // A blank line before the page name is skipped; once the page is known, the names that
            // follow a blank line are regions.
            pageLine = atlas->page.empty();
            continue;
        }
        std::string body = line.substr(first);
        size_t colon = body.find(':');
        if (colon == std::string::npos) {
            if (pageLine) {
                if (!atlas->page.empty()) {
                    return false; // one page per atlas in this pack
                }
                atlas->page = body;
                pageLine = false;
                region.clear();
            } else {
                region = body;
                // The region is entered as soon as it is named, so one without any values still
                // exists, with its default position and size.
                atlas->regions[region] = AtlasRegion();
            }
            continue;
        }
        std::string key = body.substr(0, colon);
        std::string value = body.substr(colon + 1);
        int a = 0;
        int b = 0;
        int c = 0;
        int d = 0;
        // "size" means the page before the first region and a region after it, so the place in the
        // file decides. Other page properties are passed over.
        if (region.empty()) {
            // The blanks in the pattern match any number of spaces, including none, so both
            // "512,256" and " 512, 256" are read.
            if (key == "size" && std::sscanf(value.c_str(), " %d , %d", &a, &b) == 2) {
                atlas->width = a;
                atlas->height = b;
            }
            continue;
        }
        AtlasRegion& r = atlas->regions[region];
        if (key == "bounds" && std::sscanf(value.c_str(), " %d , %d , %d , %d", &a, &b, &c, &d) == 4) {
            atlas->boundsLayout = true;
            r.x = a, r.y = b, r.width = c, r.height = d;
        } else if (key == "xy" && std::sscanf(value.c_str(), " %d , %d", &a, &b) == 2) {
            r.x = a, r.y = b;
        } else if (key == "size" && std::sscanf(value.c_str(), " %d , %d", &a, &b) == 2) {
            r.width = a, r.height = b;
        } else if (key == "rotate") {
            // The turn may be written as "true" or as an angle of 90. Searching inside the value
            // also copes with the space left after the colon.
            r.rotated = value.find("true") != std::string::npos || value.find("90") != std::string::npos;
        }
    }
    // An atlas without a page name or a page width is refused, since no region could be checked
    // against it.
    return !atlas->page.empty() && atlas->width > 0;
}

// An animation lasts until its latest key, looked for across every timeline of every bone. Keys at
// 0, 0.5 and 1.2 give 1.2. Only bone timelines are considered.
double animationLength(const rapidjson::Value& animation)
{
    double end = 0.0;
    // Without bones the length is 0, which the test reports as a failure.
    if (!animation.HasMember("bones") || !animation["bones"].IsObject()) {
        return 0.0;
    }
    for (const auto& bone : animation["bones"].GetObject()) {
        for (const auto& timeline : bone.value.GetObject()) {
            for (const auto& key : timeline.value.GetArray()) {
                // A key may leave its time out; it then adds nothing to the maximum, just as a key
                // at 0 would.
                if (key.HasMember("time") && key["time"].IsNumber()) {
                    end = std::max(end, key["time"].GetDouble());
                }
            }
        }
    }
    return end;
}

// Code points of a UTF-8 text (the texts of this pack are valid UTF-8).
std::vector<uint32_t> codePoints(const std::string& s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte tell the length: 110 starts two bytes, 1110 three, and
        // any other byte from 0x80 up is taken as the start of four.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        // The mask drops the length bits, leaving four bits for a three-byte character. EA B0 80
        // starts with 0x0A, becomes 0x2B0 after the second byte and 0xAC00, the first Hangul
        // syllable, after the third.
        uint32_t cp = n == 1 ? c : c & (0x7f >> n);
        // The second condition stops at the end of the text, should it break off inside a
        // character.
        for (int k = 1; k < n && i + k < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The generator runs once for the whole suite, and the tests share its folder and only read from
// it. What they share is therefore static, set before the first test and released after the last.
class AssetPackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // The optional stays empty when the manifest cannot be read; SetUp() checks that before a
        // test uses the entries.
        manifest = new std::optional<Manifest>(Manifest::load(ASSETGEN_MANIFEST, &error));
        pack = new std::string(makeTempDir());
        output = new std::string();
        status = generate(*pack, output);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        // With an error code given, remove_all() does not throw, so a folder that cannot be
        // deleted does not fail the suite.
        fs::remove_all(*pack, ec);
        delete manifest;
        delete pack;
        delete output;
    }
    // A fatal failure here keeps the test body from running, so each test can rely on a parsed
    // manifest and a finished pack. The generator's own output is shown when it failed.
    void SetUp() override
    {
        ASSERT_TRUE(*manifest) << "the manifest does not parse";
        ASSERT_FALSE(pack->empty());
        ASSERT_EQ(status, 0) << *output;
    }
    static std::string file(const std::string& path) { return *pack + "/" + path; }
    // The pointers lead into the shared manifest and hold until the suite is torn down. Entries
    // keep the manifest's order.
    static std::vector<const AssetEntry*> entriesOf(std::initializer_list<AssetKind> kinds)
    {
        std::vector<const AssetEntry*> out;
        for (const AssetEntry& e : (*manifest)->entries()) {
            for (AssetKind k : kinds) {
                if (e.kind == k) {
                    out.push_back(&e);
                }
            }
        }
        return out;
    }

    // Plain pointers let the suite decide when these are built and freed, instead of leaving it to
    // the start and end of the program.
    static std::optional<Manifest>* manifest;
    static std::string* pack;
    static std::string* output;
    static int status;
};

std::optional<Manifest>* AssetPackTest::manifest = nullptr;
std::string* AssetPackTest::pack = nullptr;
std::string* AssetPackTest::output = nullptr;
// Differs from 0 so that a generator that never ran cannot pass for one that succeeded.
int AssetPackTest::status = -1;

TEST_F(AssetPackTest, HoldsExactlyTheFilesOfTheManifest)
{
    std::set<std::string> expected;
    for (const std::string& f : (*manifest)->outputFiles()) {
        expected.insert(f);
    }
    std::set<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(*pack)) {
        // Folders are left out, since the manifest's list is compared with files only.
        if (item.is_regular_file()) {
            found.insert(fs::relative(item.path(), *pack).string());
            EXPECT_GT(item.file_size(), 0u) << item.path();
        }
    }
    // Comparing the sets both ways catches a missing file as well as one that the manifest does
    // not name.
    EXPECT_EQ(found, expected);
}

TEST_F(AssetPackTest, PicturesDecodeAtTheirManifestSize)
{
    // IMG_Init() returns the formats it could set up, so comparing with both flags makes the test
    // fail at once when a decoder is missing.
    ASSERT_EQ(IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG), IMG_INIT_PNG | IMG_INIT_JPG);
    for (const AssetEntry* e : entriesOf({AssetKind::Image})) {
        Picture p;
        ASSERT_TRUE(p.load(file(e->path))) << e->path << ": " << IMG_GetError();
        EXPECT_EQ(p.width, e->width) << e->path;
        EXPECT_EQ(p.height, e->height) << e->path;
        // The file is what its name says, not a PNG called .jpg.
        std::string head = assetgen::readTextFile(file(e->path)).value_or("").substr(0, 4);
        // Decoding goes by the content, so a wrongly named picture would load without complaint.
        // Files ending in .jpg must start with the two JPEG bytes, and all others with the four of
        // a PNG.
        bool jpeg = e->path.substr(e->path.size() - 4) == ".jpg";
        EXPECT_EQ(head.substr(0, jpeg ? 2 : 4), jpeg ? std::string("\xff\xd8") : std::string("\x89PNG"))
            << e->path;
    }
}

TEST_F(AssetPackTest, SheetsHoldTheirFramesInsideTheirTexture)
{
    // These three record which variants came up, so that the checks at the end can tell when a
    // branch below was never tried.
    std::set<int> formats;
    int rotated = 0;
    int trimmed = 0;
    for (const AssetEntry* e : entriesOf({AssetKind::Sheet})) {
        SCOPED_TRACE(e->path);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file(e->path).c_str()));
        auto root = dictOf(doc.child("plist").child("dict"));
        ASSERT_TRUE(root.count("frames") && root.count("metadata"));
        auto meta = dictOf(root["metadata"]);
        int format = meta["format"].text().as_int();
        EXPECT_EQ(format, e->sheetFormat);
        formats.insert(format);
        std::string textureName = meta["textureFileName"].text().as_string();
        EXPECT_EQ(textureName, baseName(e->texturePath()));
        EXPECT_EQ(std::string(meta["realTextureFileName"].text().as_string()), textureName);
        Picture texture;
        ASSERT_TRUE(texture.load(file(dirOf(e->path) + textureName)));
        float tw = 0;
        float th = 0;
        ASSERT_TRUE(readPair(meta["size"].text().as_string(), &tw, &th));
        EXPECT_EQ(static_cast<int>(tw), texture.width);
        EXPECT_EQ(static_cast<int>(th), texture.height);

        auto frames = dictOf(root["frames"]);
        // With equal counts and every named frame found, the sheet can hold no frame that the
        // manifest lacks.
        EXPECT_EQ(frames.size(), e->frames.size());
        for (const assetgen::FrameSpec& spec : e->frames) {
            SCOPED_TRACE(spec.name);
            ASSERT_TRUE(frames.count(spec.name));
            auto f = dictOf(frames[spec.name]);
            float x, y, w, h, ox, oy, sw, sh;
            bool turned = false;
            float cx = -1;
            float cy = -1;
            // The two formats use different key names for the same values. Both branches leave the
            // stored rectangle, the offset, the untrimmed size and the turn in the same variables,
            // so the checks after them serve both.
            if (format == 2) {
                ASSERT_TRUE(readRect(f["frame"].text().as_string(), &x, &y, &w, &h));
                ASSERT_TRUE(readPair(f["offset"].text().as_string(), &ox, &oy));
                ASSERT_TRUE(readPair(f["sourceSize"].text().as_string(), &sw, &sh));
                float rw, rh;
                ASSERT_TRUE(readRect(f["sourceColorRect"].text().as_string(), &cx, &cy, &rw, &rh));
                EXPECT_EQ(rw, w);
                EXPECT_EQ(rh, h);
                // A property list writes a boolean as an empty element called true or false, so
                // the answer is the node's name and not its text.
                turned = std::string(f["rotated"].name()) == "true";
            } else {
                ASSERT_TRUE(readRect(f["textureRect"].text().as_string(), &x, &y, &w, &h));
                ASSERT_TRUE(readPair(f["spriteOffset"].text().as_string(), &ox, &oy));
                ASSERT_TRUE(readPair(f["spriteSourceSize"].text().as_string(), &sw, &sh));
                float zw, zh;
                ASSERT_TRUE(readPair(f["spriteSize"].text().as_string(), &zw, &zh));
                EXPECT_EQ(zw, w);
                EXPECT_EQ(zh, h);
                EXPECT_TRUE(f.count("aliases"));
                turned = std::string(f["textureRotated"].name()) == "true";
                // Format 3 keeps no colour rectangle: it follows from the offset.
                cx = sw / 2 + ox - w / 2;
                // The sign changes because the offset counts upwards and the rectangle downwards.
                // With a source of 100 x 80, a stored part of 60 x 40 and an offset of (10, 5), cx
                // is 50 + 10 - 30 = 30 and cy is 40 - 5 - 20 = 15.
                cy = sh / 2 - oy - h / 2;
            }
            EXPECT_EQ(static_cast<int>(sw), spec.width);
            EXPECT_EQ(static_cast<int>(sh), spec.height);
            // The stored part lies inside the untrimmed picture, and the offset is the
            // distance between their centres (y up).
            EXPECT_GE(cx, 0);
            EXPECT_GE(cy, 0);
            EXPECT_LE(cx + w, sw);
            EXPECT_LE(cy + h, sh);
            EXPECT_FLOAT_EQ(ox, cx + w / 2 - sw / 2);
            EXPECT_FLOAT_EQ(oy, sh / 2 - (cy + h / 2));
            trimmed += (w < sw || h < sh) ? 1 : 0;
            // A turned frame takes h x w texels; its top-left corner went to the top right.
            float takenW = turned ? h : w;
            // w and h are the upright size, so a turned frame of 60 x 40 covers 40 x 60 texels and
            // its limits must be tested with the sides swapped.
            float takenH = turned ? w : h;
            EXPECT_LE(x + takenW, texture.width);
            EXPECT_LE(y + takenH, texture.height);
            // The mark is read one texel in from the corner. A turned frame at x 10 that takes 40
            // covers columns 10 to 49, so its mark is looked for in column 48.
            int markX = static_cast<int>(turned ? x + takenW - 2 : x + 1);
            EXPECT_TRUE(texture.isMark(markX, static_cast<int>(y) + 1))
                << (turned ? "turned " : "") << "at " << x << "," << y;
            rotated += turned ? 1 : 0;
        }
    }
    // The pack has to contain both formats and at least one turned and one trimmed frame;
    // otherwise parts of the loop above would have checked nothing.
    EXPECT_EQ(formats, (std::set<int>{2, 3}));
    EXPECT_GT(rotated, 0);
    EXPECT_GT(trimmed, 0);
}

TEST_F(AssetPackTest, SkeletonsHoldTheirAnimationsAndAtlasRegions)
{
    std::set<bool> layouts;
    for (const AssetEntry* e : entriesOf({AssetKind::Skeleton})) {
        SCOPED_TRACE(e->path);
        std::string json = assetgen::readTextFile(file(e->path + ".json")).value_or("");
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(doc.HasMember("skeleton") && doc["skeleton"].IsObject());
        const rapidjson::Value& header = doc["skeleton"];
        EXPECT_EQ(std::string(header["spine"].GetString()), e->spine);
        EXPECT_EQ(header["width"].GetDouble(), e->width);
        EXPECT_EQ(header["height"].GetDouble(), e->height);
        EXPECT_TRUE(header["x"].IsNumber() && header["y"].IsNumber());
        ASSERT_TRUE(doc["bones"].IsArray() && doc["slots"].IsArray());
        // The root must come first in the list, not merely be present.
        EXPECT_EQ(std::string(doc["bones"][0]["name"].GetString()), "root");

        // Every slot's attachment is a region of the atlas.
        const rapidjson::Value& skins = doc["skins"];
        const rapidjson::Value* attachments = nullptr;
        // Skins come in two shapes: a list whose first entry holds the attachments, or an object
        // keyed by the skin's name. After this the rest of the test need not know which one it
        // had.
        if (skins.IsArray()) {
            attachments = &skins[0]["attachments"];
        } else {
            attachments = &skins["default"];
        }
        Atlas atlas;
        ASSERT_TRUE(readAtlas(assetgen::readTextFile(file(e->path + ".atlas")).value_or(""), &atlas));
        layouts.insert(atlas.boundsLayout);
        // The manifest's layout number 4 must go with "bounds" lines, and any other number with
        // separate "xy" and "size" lines.
        EXPECT_EQ(atlas.boundsLayout, e->atlasLayout == 4);
        EXPECT_EQ(atlas.page, baseName(e->texturePath()));
        Picture page;
        ASSERT_TRUE(page.load(file(dirOf(e->path) + atlas.page)));
        EXPECT_EQ(page.width, atlas.width);
        EXPECT_EQ(page.height, atlas.height);
        for (const auto& slot : doc["slots"].GetArray()) {
            std::string name = slot["attachment"].GetString();
            ASSERT_TRUE(attachments->HasMember(slot["name"].GetString())) << name;
            // Attachments are nested twice, first by slot and then by attachment name. The slot's
            // presence is asserted before this lookup.
            const rapidjson::Value& a = (*attachments)[slot["name"].GetString()][name.c_str()];
            ASSERT_TRUE(atlas.regions.count(name)) << name;
            const AtlasRegion& r = atlas.regions[name];
            EXPECT_EQ(a["width"].GetDouble(), r.width) << name;
            EXPECT_EQ(a["height"].GetDouble(), r.height) << name;
            // The skeleton knows only the upright size, so the comparison above uses it as it is.
            // On the page a turned region of 40 x 60 takes 60 x 40.
            int takenW = r.rotated ? r.height : r.width;
            int takenH = r.rotated ? r.width : r.height;
            EXPECT_LE(r.x + takenW, page.width) << name;
            EXPECT_LE(r.y + takenH, page.height) << name;
            // Turned anticlockwise, the region's top-left corner lands at the bottom left.
            int markY = r.rotated ? r.y + takenH - 2 : r.y + 1;
            // The column is the same in both cases and only the row moves: a turned region at y 20
            // that takes 40 rows has its mark looked for in row 58. Frames of a sheet are turned
            // the other way, so there it is the column that moves.
            EXPECT_TRUE(page.isMark(r.x + 1, markY)) << name << (r.rotated ? " (turned)" : "");
        }

        ASSERT_TRUE(doc["animations"].IsObject());
        // The equal count, with each named animation found below, rules out extra animations.
        EXPECT_EQ(doc["animations"].MemberCount(), e->animations.size());
        for (const assetgen::AnimationSpec& spec : e->animations) {
            ASSERT_TRUE(doc["animations"].HasMember(spec.name.c_str())) << spec.name;
            double length = animationLength(doc["animations"][spec.name.c_str()]);
            // A length of 0 means that no bone key carried a later time, so the animation would
            // not move anything.
            EXPECT_GT(length, 0.0) << spec.name;
            EXPECT_NEAR(length, spec.seconds, 1e-9) << spec.name;
        }
    }
    // Both atlas layouts have to occur in the pack, or one half of readAtlas() would go untested.
    EXPECT_EQ(layouts, (std::set<bool>{false, true}));
}

TEST_F(AssetPackTest, SoundsDecodeToTheirLength)
{
    // The silent driver lets the test run on a machine without a sound device. A driver already
    // chosen in the environment is respected.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The device may open with other values than those asked for, and loaded sounds are converted
    // to what it really uses, so the byte rate has to come from here.
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    // At 44100 Hz, two channels and 16 bits this is 176400 bytes a second, so a sound of 88200
    // bytes lasts half a second.
    double bytesPerSecond = static_cast<double>(rate) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    int sounds = 0;
    double largestDifference = 0.0;
    for (const AssetEntry* e : entriesOf({AssetKind::Effect, AssetKind::Narration, AssetKind::Music})) {
        Mix_Chunk* chunk = Mix_LoadWAV(file(e->path).c_str());
        ASSERT_NE(chunk, nullptr) << e->path << ": " << Mix_GetError();
        double seconds = chunk->alen / bytesPerSecond;
        // The decoder may keep the encoder's start delay and end padding (a few
        // hundredths of a second).
        EXPECT_NEAR(seconds, e->seconds, 0.08) << e->path;
        Mix_FreeChunk(chunk);
        // The engine reads the length from the file without decoding it: the same
        // length to the sample as the decoder's, so sounds end on the same frames.
        const std::string bytes = assetgen::readTextFile(file(e->path)).value_or("");
        double read = -1.0;
        std::string error;
        EXPECT_TRUE(engine::SoundDuration::read(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                bytes.size(), &read, &error))
            << e->path << ": " << error;
        // The tolerance is half a sample, about 11 microseconds, so the two lengths must agree to
        // the same sample count.
        EXPECT_NEAR(read, seconds, 0.5 / 44100) << e->path;
        largestDifference = std::max(largestDifference, std::fabs(read - seconds));
        ++sounds;
    }
    // Every chunk has been freed by now; the mixer is closed first and the audio system under it
    // afterwards.
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_GT(sounds, 0);
    RecordProperty("largest_length_difference_ns", static_cast<int>(std::lround(largestDifference * 1e9)));
}

TEST_F(AssetPackTest, FontsOpenAndDrawEveryCharacterOfTheTexts)
{
    ASSERT_EQ(TTF_Init(), 0);
    // The texts are gathered first, because every font has to cover all of them.
    std::vector<std::string> texts;
    for (const AssetEntry* e : entriesOf({AssetKind::Text})) {
        rapidjson::Document doc;
        doc.Parse(assetgen::readTextFile(file(e->path)).value_or("").c_str());
        ASSERT_TRUE(doc.IsObject()) << e->path;
        // A text file without any of these members, such as one that holds only settings, adds
        // nothing to the list.
        for (const char* member : {"opText", "edText", "contents"}) {
            if (doc.HasMember(member) && doc[member].IsString()) {
                texts.emplace_back(doc[member].GetString());
            }
        }
    }
    ASSERT_FALSE(texts.empty());
    for (const AssetEntry* e : entriesOf({AssetKind::Font})) {
        // The point size hardly matters here, as the test asks only whether glyphs exist.
        TTF_Font* font = TTF_OpenFont(file(e->path).c_str(), 24);
        ASSERT_NE(font, nullptr) << e->path << ": " << TTF_GetError();
        for (const std::string& t : texts) {
            for (uint32_t cp : codePoints(t)) {
                // A line break splits the text into lines and is never drawn, so a font need not
                // have a glyph for it.
                if (cp != '\n') {
                    EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << e->path << " lacks U+" << std::hex << cp;
                }
            }
        }
        // Each font is closed inside the loop, since none may stay open when TTF_Quit() runs.
        TTF_CloseFont(font);
        // The licence travels with the font.
        EXPECT_TRUE(fs::exists(file(dirOf(e->path) + "COPYRIGHT-fonts-nanum.txt"))) << e->path;
    }
    TTF_Quit();
}

TEST_F(AssetPackTest, TextsParseWithTheMembersTheGameReads)
{
    int storyFiles = 0;
    // Collected over all the story files: one text with a line break is enough.
    bool lineBreak = false;
    for (const AssetEntry* e : entriesOf({AssetKind::Text})) {
        SCOPED_TRACE(e->path);
        rapidjson::Document doc;
        doc.Parse(assetgen::readTextFile(file(e->path)).value_or("").c_str());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(doc.IsObject());
        std::string name = baseName(e->path);
        if (name == "strings.json") {
            ++storyFiles;
            for (const char* member : {"opText", "edText"}) {
                ASSERT_TRUE(doc.HasMember(member) && doc[member].IsString()) << member;
                EXPECT_GT(doc[member].GetStringLength(), 0u) << member;
                lineBreak = lineBreak || std::string(doc[member].GetString()).find('\n') != std::string::npos;
            }
        } else if (name == "copyright.json") {
            ASSERT_TRUE(doc.HasMember("contents") && doc["contents"].IsString());
            EXPECT_GT(doc["contents"].GetStringLength(), 0u);
        } else if (name == "config.json") {
            for (const char* member :
                 {"initServer", "reportServer", "cdnBase", "sslVersionPage", "sslBundle", "privacyPageKorean",
                  "privacyPageEnglish", "termsPageKorean", "termsPageEnglish"}) {
                ASSERT_TRUE(doc.HasMember(member) && doc[member].IsString()) << member;
                // Searching backwards from position 0 can only match at the very start, so this is
                // a test for the prefix. Every address in the pack's settings must lead to the
                // local machine.
                EXPECT_EQ(std::string(doc[member].GetString()).rfind("http://127.0.0.1:", 0), 0u) << member;
            }
        }
    }
    // Fixes the number of story files, so the checks on their texts cannot pass merely because no
    // such file was found.
    EXPECT_EQ(storyFiles, 3);
    EXPECT_TRUE(lineBreak) << "no story text shows the several-line layout";
}

TEST_F(AssetPackTest, SecondRunGivesTheSameBytes)
{
    // The second run writes to a folder with another name, so a file that carried the output path
    // inside it would differ as well.
    std::string again = makeTempDir();
    ASSERT_FALSE(again.empty());
    std::string output2;
    ASSERT_EQ(generate(again, &output2), 0) << output2;
    // The manifest's list is enough here, because another test shows that the first run writes no
    // other files.
    for (const std::string& f : (*manifest)->outputFiles()) {
        std::optional<std::string> first = assetgen::readTextFile(file(f));
        std::optional<std::string> second = assetgen::readTextFile(again + "/" + f);
        ASSERT_TRUE(first && second) << f;
        // Compared as a plain condition so that a difference prints the file's name and not two
        // binary files.
        EXPECT_TRUE(*first == *second) << f << " differs between two runs";
    }
    std::error_code ec;
    fs::remove_all(again, ec);
}

} // namespace
