/*
 * Writes small sprite sheets and pictures into a test folder, loads them through the shared
 * SpriteFrameCache and checks the frames, the log and the missing asset reports that result. The
 * plist helper builds the sheet text, the fixture writes two standard sheets before each test, and
 * expectFrames compares what the cache holds with a table. The cache is one instance for the whole
 * process, so the fixture empties it before and after each test; counts such as 2 or 6 depend on
 * that. Later tests feed broken or climbing sheets and check what is refused.
 */
#include "engine/resources/SpriteFrameCache.h"

#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture2D.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using engine::Rect;
using engine::Size;
using engine::SpriteFrame;
using engine::SpriteFrameCache;
using engine::Vec2;
using testing_support::writeGradientPng;
namespace fs = std::filesystem;

namespace {

// Both arguments are the inside of a dict, key and value pairs without the surrounding tags. The
// text is pasted in unescaped, so a value holding < or & would break the XML.
std::string plist(const std::string& frames, const std::string& metadata)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>\n<key>frames</key><dict>\n" +
           frames + "</dict>\n<key>metadata</key><dict>\n" + metadata + "</dict>\n</dict></plist>\n";
}

// The rect of turned.png keeps its upright size, 30 x 20, and rotation is told by the flag alone.
// The expected frames below follow the same rule.
const std::string kFormat2Frames = R"(
<key>plain.png</key><dict>
  <key>frame</key><string>{{0,0},{32,16}}</string>
  <key>offset</key><string>{0,0}</string>
  <key>rotated</key><false/>
  <key>sourceColorRect</key><string>{{0,0},{32,16}}</string>
  <key>sourceSize</key><string>{32,16}</string>
</dict>
<key>turned.png</key><dict>
  <key>frame</key><string>{{40,8},{30,20}}</string>
  <key>offset</key><string>{2,-3}</string>
  <key>rotated</key><true/>
  <key>sourceColorRect</key><string>{{7,12},{30,20}}</string>
  <key>sourceSize</key><string>{40,50}</string>
</dict>
)";

// The same facts as format 2 under other keys: textureRect for frame, spriteOffset for offset,
// textureRotated for rotated, spriteSourceSize for sourceSize. Aliases are further names for one
// frame, and door.png covers an empty alias list.
const std::string kFormat3Frames = R"(
<key>hero.png</key><dict>
  <key>aliases</key><array><string>hero_alias.png</string><string>hero2.png</string></array>
  <key>spriteOffset</key><string>{1,-1}</string>
  <key>spriteSize</key><string>{20,24}</string>
  <key>spriteSourceSize</key><string>{22,26}</string>
  <key>textureRect</key><string>{{64,64},{20,24}}</string>
  <key>textureRotated</key><false/>
</dict>
<key>door.png</key><dict>
  <key>aliases</key><array/>
  <key>spriteOffset</key><string>{0,0}</string>
  <key>spriteSize</key><string>{10,30}</string>
  <key>spriteSourceSize</key><string>{10,30}</string>
  <key>textureRect</key><string>{{90,10},{10,30}}</string>
  <key>textureRotated</key><true/>
</dict>
)";

// Adds the two standard sheets and a clean cache to the asset folder fixture, whose _dir, _log and
// _missing the tests read directly.
class SpriteFrameCacheTest : public testing_support::AssetFolderTest {
protected:
    SpriteFrameCacheTest() : AssetFolderTest("spriteframecache-test") {}

    void SetUp() override
    {
        AssetFolderTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before anything is written under _dir.
        if (HasFatalFailure()) {
            return;
        }
        fs::create_directories(_dir / "sheets");
        // Frames left in the shared instance would spoil the exact counts and could answer for a
        // name the test expects to be absent.
        cache()->removeSpriteFrames();

        writeGradientPng(_dir / "sheets" / "sheet2.png", 128, 128);
        write("sheets/sheet2.plist",
              plist(kFormat2Frames, "<key>format</key><integer>2</integer>"
                                    "<key>realTextureFileName</key><string>sheet2.png</string>"
                                    "<key>textureFileName</key><string>sheet2.png</string>"));
        writeGradientPng(_dir / "sheets" / "atlas3.png", 128, 128);
        // The picture is called atlas3.png, not sheet3.png, so this sheet loads only if the
        // metadata is read; guessing from the plist's own name would find nothing.
        write("sheets/sheet3.plist",
              plist(kFormat3Frames, "<key>format</key><integer>3</integer>"
                                    "<key>textureFileName</key><string>atlas3.png</string>"));
    }

    void TearDown() override
    {
        cache()->removeSpriteFrames();
        AssetFolderTest::TearDown();
    }

    static SpriteFrameCache* cache() { return SpriteFrameCache::getInstance(); }

    // Picks out the lines about one file, so a test can demand exactly one line for it without
    // counting unrelated log output.
    std::vector<std::string> logLinesMentioning(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : _log) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

// The rect is given as the sheet writes it, not swapped for rotated frames, and texture is a bare
// file name.
struct ExpectedFrame {
    const char* name;
    Rect rect;
    bool rotated;
    Vec2 offset;
    Size originalSize;
    const char* texture;
};

// Looks names up with getSpriteFrameByName, which reports an absent name to the missing asset
// handler, unlike findSpriteFrame. A failed ASSERT leaves this helper at the first bad entry but
// does not stop the calling test.
void expectFrames(const std::vector<ExpectedFrame>& expected)
{
    for (const ExpectedFrame& e : expected) {
        SCOPED_TRACE(e.name);
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(e.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getRect(), e.rect);
        EXPECT_EQ(frame->isRotated(), e.rotated);
        EXPECT_EQ(frame->getOffset(), e.offset);
        EXPECT_EQ(frame->getOriginalSize(), e.originalSize);
        ASSERT_NE(frame->getTexture(), nullptr);
        EXPECT_EQ(fs::path(frame->getTexture()->getPath()).filename(), e.texture);
    }
}

TEST_F(SpriteFrameCacheTest, Format2SheetReadsRotatedAndTrimmedFrames)
{
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet2.plist"));
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded("sheets/sheet2.plist"));
    EXPECT_EQ(cache()->getSpriteFrameCount(), 2u);
    expectFrames({
        {"plain.png", Rect(0, 0, 32, 16), false, Vec2(0, 0), Size(32, 16), "sheet2.png"},
        {"turned.png", Rect(40, 8, 30, 20), true, Vec2(2, -3), Size(40, 50), "sheet2.png"},
    });
    EXPECT_TRUE(_missing.empty());
}

TEST_F(SpriteFrameCacheTest, Format3SheetReadsFramesAndTheirAliases)
{
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet3.plist"));
    expectFrames({
        {"hero.png", Rect(64, 64, 20, 24), false, Vec2(1, -1), Size(22, 26), "atlas3.png"},
        {"hero_alias.png", Rect(64, 64, 20, 24), false, Vec2(1, -1), Size(22, 26), "atlas3.png"},
        {"hero2.png", Rect(64, 64, 20, 24), false, Vec2(1, -1), Size(22, 26), "atlas3.png"},
        {"door.png", Rect(90, 10, 10, 30), true, Vec2(0, 0), Size(10, 30), "atlas3.png"},
    });
    // An alias has to give the same frame object, not an equal copy.
    EXPECT_EQ(cache()->getSpriteFrameByName("hero2.png"), cache()->getSpriteFrameByName("hero.png"));
}

TEST_F(SpriteFrameCacheTest, OlderFormatsAndTheTextureStemAreRead)
{
    // Format 0 (plain numbers) and format 1 (no rotation), neither naming its texture.
    writeGradientPng(_dir / "old0.png", 64, 64);
    write("old0.plist", plist(R"(<key>a.png</key><dict>
        <key>x</key><integer>4</integer><key>y</key><integer>6</integer>
        <key>width</key><integer>10</integer><key>height</key><integer>12</integer>
        <key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>
        <key>originalWidth</key><integer>14</integer><key>originalHeight</key><integer>16</integer></dict>)",
                              "<key>format</key><integer>0</integer>"));
    writeGradientPng(_dir / "old1.png", 64, 64);
    write("old1.plist", plist(R"(<key>b.png</key><dict>
        <key>frame</key><string>{{1,2},{3,4}}</string><key>offset</key><string>{0,1}</string>
        <key>rotated</key><true/><key>sourceSize</key><string>{5,6}</string></dict>)",
                              "<key>format</key><integer>1</integer>"));
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("old0.plist"));
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("old1.plist"));
    // The sheet for b.png says rotated is true, yet the frame is expected upright, because format
    // 1 has no rotation and the key must be ignored. The textures are found from the sheet names,
    // old0.plist giving old0.png.
    expectFrames({
        {"a.png", Rect(4, 6, 10, 12), false, Vec2(1.5f, -2), Size(14, 16), "old0.png"},
        {"b.png", Rect(1, 2, 3, 4), false, Vec2(0, 1), Size(5, 6), "old1.png"},
    });
}

TEST_F(SpriteFrameCacheTest, ExplicitTextureOverridesTheMetadata)
{
    writeGradientPng(_dir / "other.png", 256, 256);
    // The metadata names sheet2.png, which also exists, so a wrong choice would load without error
    // and show only in the texture name.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet2.plist", "other.png"));
    expectFrames({{"plain.png", Rect(0, 0, 32, 16), false, Vec2(0, 0), Size(32, 16), "other.png"}});
}

TEST_F(SpriteFrameCacheTest, SheetsLoadOnceAndUnloadOnlyTheirOwnFrames)
{
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet2.plist"));
    SpriteFrame* plain = cache()->getSpriteFrameByName("plain.png");
    // Loading again succeeds but must not rebuild the frames: the count stays at 2 and the pointer
    // taken before is still the one registered.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet2.plist"));
    EXPECT_EQ(cache()->getSpriteFrameCount(), 2u);
    EXPECT_EQ(cache()->getSpriteFrameByName("plain.png"), plain);
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet3.plist"));
    // Two names from sheet2 and four from sheet3, since hero.png brings two aliases besides
    // door.png; removing sheet2 then leaves 4.
    EXPECT_EQ(cache()->getSpriteFrameCount(), 6u);

    cache()->removeSpriteFramesFromFile("sheets/sheet2.plist");
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("sheets/sheet2.plist"));
    EXPECT_EQ(cache()->findSpriteFrame("plain.png"), nullptr);
    EXPECT_EQ(cache()->findSpriteFrame("turned.png"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameCount(), 4u);

    // A name another owner took over stays when the sheet goes.
    SpriteFrame* replacement = SpriteFrame::createWithTexture(plain->getTexture(), Rect(0, 0, 1, 1));
    cache()->addSpriteFrame(replacement, "hero.png");
    // Unloading goes by the frame registered, not just by the name. The two aliases and door.png
    // go, while hero.png now holds the replacement and stays, leaving a count of 1.
    cache()->removeSpriteFramesFromFile("sheets/sheet3.plist");
    EXPECT_EQ(cache()->findSpriteFrame("hero.png"), replacement);
    EXPECT_EQ(cache()->findSpriteFrame("hero_alias.png"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameCount(), 1u);

    // Unloaded sheets load again.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("sheets/sheet2.plist"));
    EXPECT_NE(cache()->findSpriteFrame("turned.png"), nullptr);
    EXPECT_TRUE(_missing.empty());
}

TEST_F(SpriteFrameCacheTest, UnusableSheetsAreRefusedWithOneLogLine)
{
    // Builds 200 arrays inside one another, from the innermost outwards, to pass the reader's
    // nesting limit.
    std::string deep;
    for (int i = 0; i < 200; ++i) {
        deep = "<array>" + deep + "</array>";
    }
    // Each reason is a fragment the single log line must contain along with the file name. No
    // picture is written for these sheets, so the complaint has to be about the sheet itself, not
    // about its texture.
    const struct {
        const char* file;
        std::string text;
        const char* reason;
    } cases[] = {
        {"binary.plist", std::string("bplist00\xd1\x01\x02QaQb\x08\x0b", 16), "binary"},
        {"truncated.plist", "<?xml version=\"1.0\"?><plist><dict><key>frames</key><dict>", "malformed"},
        {"notxml.plist", "frames = { a = 1 }", "malformed"},
        {"empty.plist", "", "empty"},
        {"noframes.plist", "<plist><dict><key>metadata</key><dict/></dict></plist>", "no frames"},
        {"array.plist", "<plist><array/></plist>", "no frames"},
        {"keyless.plist", "<plist><dict><string>frames</string><dict/></dict></plist>", "key"},
        {"deep.plist", "<plist>" + deep + "</plist>", "nested"},
        {"format9.plist", plist("", "<key>format</key><integer>9</integer>"), "format 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.text);
        // The count of exactly one line below is for this case alone, so earlier lines have to go.
        _log.clear();
        EXPECT_FALSE(cache()->addSpriteFramesWithFile(c.file));
        EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded(c.file));
        ASSERT_EQ(_log.size(), 1u);
        EXPECT_NE(_log[0].find(c.file), std::string::npos) << _log[0];
        EXPECT_NE(_log[0].find(c.reason), std::string::npos) << _log[0];
    }
    EXPECT_EQ(cache()->getSpriteFrameCount(), 0u);
}

TEST_F(SpriteFrameCacheTest, FramesWithUnusableValuesAreSkippedTheRestLoad)
{
    // Thirteen entries, of which two load. In good2.png the spaces are accepted and an unreadable
    // rotated value counts as false. On the 128 x 128 picture outside.png would reach 120 + 20 =
    // 140, and the 130 side of rotatedout.png is too long either way. Offset and sourceSize may be
    // left out, as good.png shows, but when present and malformed they cost the frame.
    write("odd.plist", plist(R"(
<key>good.png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string></dict>
<key>good2.png</key><dict><key>frame</key><string> { { 8 , 0 } , { 8 , 8 } } </string>
  <key>rotated</key><integer>zz</integer></dict>
<key>nokeys.png</key><dict/>
<key>letters.png</key><dict><key>frame</key><string>{{a,b},{c,d}}</string></dict>
<key>negative.png</key><dict><key>frame</key><string>{{0,0},{-5,10}}</string></dict>
<key>outside.png</key><dict><key>frame</key><string>{{120,120},{20,20}}</string></dict>
<key>rotatedout.png</key><dict><key>frame</key><string>{{0,0},{10,130}}</string><key>rotated</key><true/></dict>
<key>nan.png</key><dict><key>frame</key><string>{{nan,0},{1,1}}</string></dict>
<key>huge.png</key><dict><key>frame</key><string>{{1e300,0},{1,1}}</string></dict>
<key>short.png</key><dict><key>frame</key><string>{{0,0},{1}}</string></dict>
<key>notdict.png</key><string>x</string>
<key>badoffset.png</key><dict><key>frame</key><string>{{0,0},{1,1}}</string><key>offset</key><string>{x}</string></dict>
<key>badsource.png</key><dict><key>frame</key><string>{{0,0},{1,1}}</string><key>sourceSize</key><string>{-1,4}</string></dict>
)",
                             "<key>format</key><integer>2</integer><key>textureFileName</key>"
                             "<string>sheets/sheet2.png</string>"));
    ASSERT_TRUE(cache()->addSpriteFramesWithFile("odd.plist"));
    EXPECT_EQ(cache()->getSpriteFrameCount(), 2u);
    ASSERT_NE(cache()->findSpriteFrame("good.png"), nullptr);
    ASSERT_NE(cache()->findSpriteFrame("good2.png"), nullptr);
    EXPECT_EQ(cache()->findSpriteFrame("good2.png")->getRect(), Rect(8, 0, 8, 8));
    EXPECT_FALSE(cache()->findSpriteFrame("good2.png")->isRotated());
    // The 13 - 2 = 11 skipped frames share one summary line for the sheet instead of a line each.
    const auto lines = logLinesMentioning("odd.plist");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("skipped 11"), std::string::npos) << lines[0];
}

TEST_F(SpriteFrameCacheTest, ASheetsTextureNameResolvesInsideTheAssetFolderOnly)
{
    // A real picture beside the asset folder, where a climbing name would reach it.
    const fs::path outside = _dir.parent_path() / (_dir.filename().string() + "-outside.png");
    // The file has to exist: otherwise a refusal could come from a missing picture and would prove
    // nothing about the folder check.
    writeGradientPng(outside, 128, 128);
    const std::string climbing = "../" + outside.filename().string();
    // Names are resolved from the sheet's own folder, so from sheets/ the first ../ only reaches
    // _dir and the second leaves it. The inner case goes up once and back into sheets/, which
    // shows that the resolved path is judged, not the presence of dots.
    const struct {
        const char* file;
        std::string texture;
        bool loads;
    } cases[] = {
        {"sheets/climb.plist", "../" + climbing, false},
        {"sheets/deep.plist", "../../../../.." + outside.string(), false},
        {"sheets/absolute.plist", outside.string(), false},
        {"sheets/inner.plist", "./../sheets/sheet2.png", true}, // climbs, but stays inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, plist(kFormat2Frames, "<key>format</key><integer>2</integer><key>textureFileName</key>"
                                            "<string>" +
                                                c.texture + "</string>"));
        _log.clear();
        EXPECT_EQ(cache()->addSpriteFramesWithFile(c.file), c.loads);
        if (!c.loads) {
            ASSERT_EQ(logLinesMentioning(c.file).size(), 1u);
            EXPECT_NE(logLinesMentioning(c.file)[0].find("outside the asset folders"), std::string::npos);
        }
    }
    // The picture lies beside _dir, not in it, so the test removes it itself.
    fs::remove(outside);
    ASSERT_NE(cache()->findSpriteFrame("plain.png"), nullptr);
    // The path is expected without the ./../ of the inner case, the one sheet here that loads.
    EXPECT_EQ(cache()->findSpriteFrame("plain.png")->getTexture()->getPath(),
              (_dir / "sheets/sheet2.png").string());
}

TEST_F(SpriteFrameCacheTest, MissingSheetsTexturesAndFramesAreReported)
{
    EXPECT_FALSE(cache()->addSpriteFramesWithFile("nope.plist"));
    write("lost.plist", plist(kFormat2Frames, "<key>format</key><integer>2</integer>"
                                              "<key>textureFileName</key><string>absent.png</string>"));
    EXPECT_FALSE(cache()->addSpriteFramesWithFile("lost.plist"));
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("lost.plist"));
    EXPECT_EQ(cache()->getSpriteFrameByName("ghost.png"), nullptr);
    // Reports are expected in the order of the calls. A sheet is reported under the name asked
    // for, its texture under the full path beside the sheet, and a frame under its own kind.
    ASSERT_EQ(_missing.size(), 3u);
    EXPECT_EQ(_missing[0], "file:nope.plist");
    EXPECT_EQ(_missing[1], "file:" + (_dir / "absent.png").string());
    EXPECT_EQ(_missing[2], "sprite frame:ghost.png");
    // The texture failed, so none of the sheet's frames may be left behind in the cache.
    EXPECT_EQ(cache()->findSpriteFrame("plain.png"), nullptr);
}

} // namespace
