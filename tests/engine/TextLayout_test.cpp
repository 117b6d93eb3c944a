// Lines set and drawn into coverage canvases: outlines grow the box on every side and
// cover the glyphs, pictures laid over others merge as they always have, lines past
// the canvas edge are cut, and malformed or invisible text is handled.
#include "engine/resources/TextLayout.h"

#include "engine/base/FileUtils.h"
#include "engine/resources/FontCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine::FontFace;
using engine::TextCanvas;
using engine::TextLayout;

namespace {

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FileUtils is one object shared by the whole test program, so the search paths are saved
        // before they are replaced and TearDown puts them back for later tests.
        _saved = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({"/usr/share/fonts/truetype/nanum/"});
        face = engine::FontCache::getInstance()->getFont("NanumGothic.ttf", 32);
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies may dereference
        // the face without checking it.
        ASSERT_NE(face, nullptr);
    }
    void TearDown() override { engine::FileUtils::getInstance()->setSearchPaths(_saved); }

    // Counts the pixels with any cover at all, so a faint antialiased edge weighs as much as a
    // solid stem.
    int ink(const TextCanvas& canvas) const
    {
        int count = 0;
        for (uint8_t a : canvas.coverage()) {
            count += a != 0;
        }
        return count;
    }

    std::shared_ptr<FontFace> face;
    std::vector<std::string> _saved;
};

TEST_F(TextLayoutTest, AnOutlineGrowsTheBoxOnEverySideAndCoversTheGlyphs)
{
    const std::string text = "동화 Story";
    const TextLayout::Line plain = TextLayout::layOut(*face, text);
    const TextLayout::Line outlined = TextLayout::layOut(*face, text, 3);
    ASSERT_TRUE(plain.ok);
    // A stroke of 3 adds 3 on the left and 3 on the right, hence 6; the height grows the same way.
    EXPECT_EQ(outlined.width, plain.width + 6);
    EXPECT_EQ(outlined.height, plain.height + 6);
    EXPECT_GE(plain.height, face->height());

    TextCanvas glyphs(plain.width + 20, plain.height + 20);
    TextCanvas stroke(plain.width + 20, plain.height + 20);
    ASSERT_TRUE(glyphs.drawLine(*face, text, 0, 10, 10));
    // The outlined box starts 3 pixels before the glyphs, so drawing it at 10 - 3 = 7 puts both
    // sets of glyphs on the same pixels.
    ASSERT_TRUE(stroke.drawLine(*face, text, 3, 7, 7));
    int uncovered = 0;
    for (int y = 0; y < glyphs.height(); ++y) {
        for (int x = 0; x < glyphs.width(); ++x) {
            uncovered += glyphs.at(x, y) > 0 && stroke.at(x, y) == 0;
        }
    }
    EXPECT_EQ(uncovered, 0) << "the stroke lies under every glyph pixel";
    EXPECT_GT(ink(stroke), ink(glyphs) * 3 / 2);
}

TEST_F(TextLayoutTest, APictureLaidOverAnotherKeepsTheCoverLeftScaledBy256)
{
    TextCanvas once(200, 60);
    TextCanvas twice(200, 60);
    ASSERT_TRUE(once.drawLine(*face, "가나", 0, 4, 4));
    ASSERT_TRUE(twice.drawLine(*face, "가나", 0, 4, 4));
    ASSERT_TRUE(twice.drawLine(*face, "가나", 0, 4, 4));
    int partial = 0;
    for (size_t i = 0; i < once.coverage().size(); ++i) {
        const unsigned a = once.coverage()[i];
        // A cover of 128 gives 128 + ((128 * 127) >> 8) = 128 + 63 = 191, while 0 and 255 stay as
        // they are.
        const unsigned expected = a == 0 ? 0 : a + ((a * (255 - a)) >> 8);
        ASSERT_EQ(twice.coverage()[i], expected) << "pixel " << i << " of cover " << a;
        partial += a > 0 && a < 255;
    }
    EXPECT_GT(partial, 20) << "antialiased edges, where the rule shows";
}

TEST_F(TextLayoutTest, ALinePastTheCanvasEdgeIsCutNotMoved)
{
    const TextLayout::Line line = TextLayout::layOut(*face, "하늘 Sky");
    TextCanvas whole(line.width, line.height);
    TextCanvas cut(line.width, line.height);
    ASSERT_TRUE(whole.drawLine(*face, "하늘 Sky", 0, 0, 0));
    ASSERT_TRUE(cut.drawLine(*face, "하늘 Sky", 0, -15, 9));
    for (int y = 0; y < line.height; ++y) {
        for (int x = 0; x < line.width; ++x) {
            // Canvas pixel (0, 9) shows pixel (15, 0) of the whole line. The last 15 columns and
            // the top 9 rows have no source pixel and must stay empty.
            const bool inside = x + 15 < line.width && y >= 9;
            ASSERT_EQ(cut.at(x, y), inside ? whole.at(x + 15, y - 9) : 0) << x << "," << y;
        }
    }
    TextCanvas far(50, 50);
    // The result is true although no pixel lands on the canvas: it tells that the text has
    // something to draw, not that the canvas changed.
    EXPECT_TRUE(far.drawLine(*face, "멀리", 0, 500, -500));
    EXPECT_EQ(ink(far), 0);
}

TEST_F(TextLayoutTest, InvisibleOrEmptyTextDrawsNothingAndMalformedBytesShowAsReplacements)
{
    TextCanvas canvas(100, 50);
    EXPECT_FALSE(canvas.drawLine(*face, "", 0, 0, 0));
    EXPECT_FALSE(canvas.drawLine(*face, "\u200B\uFEFF", 0, 0, 0));
    EXPECT_EQ(ink(canvas), 0);
    EXPECT_EQ(TextLayout::measure(*face, "가\u200B나"), TextLayout::measure(*face, "가나"));

    const std::u32string decoded = [] {
        // The byte FF gives one replacement, and the cut-off sequence E1 84 gives a single one for
        // its two bytes without swallowing the z. The last four bytes are well formed.
        const auto points = TextLayout::decode("a\xFF\xE1\x84z\xF0\x9F\x98\x80");
        return std::u32string(points.begin(), points.end());
    }();
    EXPECT_EQ(decoded, std::u32string(U"a\uFFFD\uFFFDz\U0001F600"));
}

} // namespace
