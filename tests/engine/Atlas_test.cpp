/*
 * Reads texture atlases in two text layouts, from fixture files and from strings, and checks
 * pages, regions, texture coordinates and loaded pictures. The fixture points the shared file
 * search at the test data and collects log lines and missing-asset reports, so failures can be
 * checked by what they say. It puts the shared state back afterwards, since later tests in the
 * process use the same instances.
 */
#include "engine/skeleton/Atlas.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/TextureCache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace {

// The closing slash matters: page names are appended to this string as it stands.
const std::string kFixtures = std::string(STORY_SOURCE_DIR) + "/tests/engine/fixtures/spine/";

// Captures what the atlas code reports. The log sink and the missing-asset handler both write to
// this object, so TearDown must remove them before it is destroyed.
class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths({kFixtures});
        setLogToStderr(false);
        sink = addLogSink([this](const std::string& line) { logLines.push_back(line); });
        setMissingAssetHandler(
            [this](const std::string& kind, const std::string& name) { missing.emplace_back(kind, name); });
    }
    void TearDown() override
    {
        setMissingAssetHandler(nullptr);
        removeLogSink(sink);
        setLogToStderr(true);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        // Drops the cached pictures, so the next test loads its own.
        TextureCache::getInstance()->removeAllTextures();
    }

    std::vector<std::string> savedPaths;
    int sink = 0;
    std::vector<std::string> logLines;
    std::vector<std::pair<std::string, std::string>> missing;
};

TEST_F(AtlasTest, ReadsTheThreeLayoutWithItsPagesRegionsAndPictures)
{
    auto atlas = Atlas::createFromFile("hero38.atlas");
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 2u);
    const AtlasPage& first = atlas->getPages()[0];
    EXPECT_EQ(first.name, "hero.png");
    EXPECT_EQ(first.path, kFixtures + "hero.png");
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 64);
    EXPECT_EQ(first.minFilter, "Linear");
    EXPECT_FALSE(first.premultipliedAlpha);
    ASSERT_TRUE(first.texture);
    // The size of the decoded picture, which shows that the page's file was really loaded and not
    // just named.
    EXPECT_EQ(first.texture->getPixelsWide(), 64);
    ASSERT_TRUE(atlas->getPages()[1].texture);
    EXPECT_EQ(atlas->getPages()[1].texture->getPixelsWide(), 32);

    ASSERT_EQ(atlas->getRegions().size(), 3u);
    const AtlasRegion* body = atlas->findRegion("body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->page, 0);
    EXPECT_EQ(body->x, 2);
    EXPECT_EQ(body->y, 2);
    EXPECT_EQ(body->width, 20);
    EXPECT_EQ(body->height, 30);
    // The region keeps 20 x 30 of a 40 x 60 picture. The offsets are the trimmed margins, here
    // equal on both sides: (40 - 20) / 2 = 10 and (60 - 30) / 2 = 15.
    EXPECT_EQ(body->originalWidth, 40);
    EXPECT_EQ(body->originalHeight, 60);
    EXPECT_FLOAT_EQ(body->offsetX, 10.0f);
    EXPECT_FLOAT_EQ(body->offsetY, 15.0f);
    EXPECT_EQ(body->degrees, 0);
    // Coordinates are pixels over the page size: the left edge is 2 / 64 and the bottom edge (2 +
    // 30) / 64.
    EXPECT_FLOAT_EQ(body->u, 2.0f / 64);
    EXPECT_FLOAT_EQ(body->v2, 32.0f / 64);

    const AtlasRegion* head = atlas->findRegion("head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->degrees, 90);
    const AtlasRegion* head2 = atlas->findRegion("head2");
    ASSERT_TRUE(head2);
    EXPECT_EQ(head2->page, 1);
    // Divided by 32, the width of its own page, and not by the first page's 64.
    EXPECT_FLOAT_EQ(head2->u2, 30.0f / 32);
    EXPECT_EQ(atlas->findRegion("nothing"), nullptr);
    EXPECT_TRUE(missing.empty());
}

TEST_F(AtlasTest, ReadsTheFourLayoutWithPremultipliedAlphaScaleAndTurnedRegions)
{
    auto atlas = Atlas::createFromFile("hero42.atlas");
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 1u);
    const AtlasPage& page = atlas->getPages()[0];
    EXPECT_TRUE(page.premultipliedAlpha);
    EXPECT_FLOAT_EQ(page.scale, 0.5f);
    EXPECT_EQ(page.magFilter, "Linear");

    ASSERT_EQ(atlas->getRegions().size(), 2u);
    const AtlasRegion* arm = atlas->findRegion("arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->x, 2);
    EXPECT_EQ(arm->y, 40);
    EXPECT_EQ(arm->width, 20);
    EXPECT_EQ(arm->height, 10);
    // The original size equals the packed width, as nothing was trimmed from this picture.
    EXPECT_EQ(arm->originalWidth, 20);

    // Turned a quarter, a 10 x 20 picture lies on the page as 20 wide and 10 high.
    const AtlasRegion* turned = atlas->findRegion("arm-rotated");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->degrees, 90);
    // The original size stays that of the upright picture, while the coordinates below cover the
    // turned area: 30 + 20 = 50 across and 40 + 10 = 50 down.
    EXPECT_EQ(turned->originalWidth, 10);
    EXPECT_EQ(turned->originalHeight, 20);
    EXPECT_FLOAT_EQ(turned->u, 30.0f / 64);
    EXPECT_FLOAT_EQ(turned->u2, 50.0f / 64);
    EXPECT_FLOAT_EQ(turned->v, 40.0f / 64);
    EXPECT_FLOAT_EQ(turned->v2, 50.0f / 64);
}

TEST_F(AtlasTest, BlankLinesAndLineEndsAnywhereChangeNothing)
{
    // Blank lines must not decide what a name is: r1 comes after two of them and is still a region
    // of page.png, while second.png opens a new page. The regions also mix the two layouts,
    // "bounds" in one and "xy" with "size" in the other.
    const std::string text =
        "\n\n\npage.png\n\nsize: 8,8\nfilter: Linear,Linear\n\n\nr1\n\nbounds: 0,0,4,4\n\n"
        "r2\nrotate: 90\nbounds: 4,0,2,4\n\n\n\nsecond.png\nsize: 4,4\n"
        "r3\n  xy: 1, 1\n  size: 2, 2\n\n\n";
    std::string crlf;
    // Makes a copy with Windows line ends. A carriage return left in place would show up in the
    // names compared below.
    for (char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    for (const std::string& t : {text, crlf}) {
        auto atlas = Atlas::createFromString(t, "blank.atlas", "dir/");
        ASSERT_TRUE(atlas);
        ASSERT_EQ(atlas->getPages().size(), 2u);
        // The directory passed in is put in front of the page name to form its path.
        EXPECT_EQ(atlas->getPages()[0].path, "dir/page.png");
        EXPECT_EQ(atlas->getPages()[1].name, "second.png");
        ASSERT_EQ(atlas->getRegions().size(), 3u);
        EXPECT_EQ(atlas->getRegions()[0].name, "r1");
        EXPECT_EQ(atlas->getRegions()[0].page, 0);
        EXPECT_EQ(atlas->getRegions()[1].page, 0);
        EXPECT_EQ(atlas->getRegions()[1].degrees, 90);
        EXPECT_EQ(atlas->getRegions()[2].page, 1);
        EXPECT_EQ(atlas->getRegions()[2].width, 2);
        EXPECT_FALSE(atlas->getPages()[0].texture); // strings are not asked to load pictures
    }
}

TEST_F(AtlasTest, RefusesWhatHoldsNoPageWithOneLineNamingTheFile)
{
    // The binary case gives its length of 7 because it contains zero bytes, at which a plain C
    // string would stop.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"blank lines only", "\n\n  \n"},
        {"properties only", "size: 4,4\nfilter: Linear,Linear\n"},
        {"binary", std::string("\x89PNG\0\0\x01", 7)},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count of one below belongs to that case alone.
        logLines.clear();
        EXPECT_EQ(Atlas::createFromString(c.second, "bad.atlas"), nullptr) << c.first;
        ASSERT_EQ(logLines.size(), 1u) << c.first;
        EXPECT_NE(logLines[0].find("bad.atlas"), std::string::npos) << logLines[0];
    }
}

TEST_F(AtlasTest, MissingFilesAreReported)
{
    // A file that cannot be found goes to the missing-asset handler under the kind "file", with
    // the name as it was asked for.
    EXPECT_EQ(Atlas::createFromFile("absent.atlas"), nullptr);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], std::make_pair(std::string("file"), std::string("absent.atlas")));

    // A missing page picture is reported too, but the atlas still loads.
    missing.clear();
    FileUtils::getInstance()->setSearchPaths({kFixtures, "/"});
    // The last argument asks for the page pictures to be loaded, which a string source otherwise
    // leaves out.
    auto atlas =
        Atlas::createFromString("nowhere.png\nsize: 2,2\nr\nbounds: 0,0,1,1\n", "np.atlas", "", true);
    ASSERT_TRUE(atlas);
    // The page remains with an empty texture, so code that uses an atlas must check for one.
    EXPECT_FALSE(atlas->getPages()[0].texture);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].second, "nowhere.png");
}

} // namespace
