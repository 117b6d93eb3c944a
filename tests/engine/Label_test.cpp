/*
 * Checks how text labels are measured, wrapped, aligned and supplied with fonts. A fixture points
 * the engine's search paths at one font directory and opens the same font directly through
 * FreeType, so widths and line heights computed there can be held against what a label reports.
 * Other expectations are fixed numbers, a label's own earlier size, or the log lines,
 * missing-asset reports and file reads that a font request causes. FileUtils and FontCache are
 * reached as shared instances, so the state a test puts into them outlives its labels and has to
 * be put back.
 */
#include "engine/scene/Label.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/FontCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using engine::FileUtils;
using engine::Label;
using engine::Size;
using engine::TextHAlignment;
using engine::TextVAlignment;

namespace {

// The trailing slash matters: the full path is made by plain concatenation with the file name.
const std::string kFontDir = "/usr/share/fonts/truetype/nanum/";
const std::string kFontName = "NanumGothic.ttf";
constexpr int kFontSize = 30;
// Single spaces part the words, which lets the wrapping test join its lines with one space and get
// this text back.
const std::string kKorean = "아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요";

// Decodes UTF-8 (valid input only: the test's own strings).
std::vector<uint32_t> codePoints(const std::string& s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three. For 가, ea b0
        // 80, the first byte leaves 0x0a and the other two add 6 bits each, giving U+AC00.
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3f);
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can give later tests the search paths they would have had without
        // this one.
        _savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths({kFontDir});
        // Our own handle on the font through FreeType, apart from the engine's faces.
        ASSERT_EQ(FT_Init_FreeType(&_library), 0);
        ASSERT_EQ(FT_New_Face(_library, (kFontDir + kFontName).c_str(), 0, &_face), 0);
        // The size is in 1/64 points, and a resolution of 0 means 72 dpi, so one point is one
        // pixel and the face is scaled to 30 pixels.
        ASSERT_EQ(FT_Set_Char_Size(_face, 0, kFontSize * 64, 0, 0), 0);
    }

    void TearDown() override
    {
        // The face belongs to the library, so it is closed first.
        FT_Done_Face(_face);
        FT_Done_FreeType(_library);
        FileUtils::getInstance()->setSearchPaths(_savedPaths);
    }

    // Hinted glyph advances summed (Hangul has no kerning pairs), plus the letter
    // spacing between neighbours.
    float advanceWidth(const std::string& text, float kerning) const
    {
        const std::vector<uint32_t> glyphs = codePoints(text);
        long sum = 0;
        for (uint32_t cp : glyphs) {
            // EXPECT, because ASSERT does not compile in a function that returns a value.
            EXPECT_EQ(FT_Load_Char(_face, cp, FT_LOAD_DEFAULT), 0);
            sum += _face->glyph->advance.x;
        }
        return static_cast<float>(sum / 64) + kerning * static_cast<float>(glyphs.size() - 1);
    }

    // The font's distance between baselines, rounded up.
    float lineSkip() const
    {
        // Font units times the scale give 1/64 pixels, and adding 63 before the division rounds
        // up: 2208, which is 34.5 pixels, gives 35.
        return static_cast<float>((FT_MulFix(_face->height, _face->size->metrics.y_scale) + 63) / 64);
    }

    std::vector<std::string> _savedPaths;
    // Null until SetUp opens them, because TearDown runs even when SetUp has failed.
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
};

TEST_F(LabelTest, KoreanTextMeasuresItsGlyphAdvancesAndLetterSpacing)
{
    Label* label = Label::createWithTTF(kKorean, kFontName, kFontSize);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_NEAR(label->getContentSize().width, advanceWidth(kKorean, 0), 0.5f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, lineSkip());
    ASSERT_EQ(label->getStringNumLines(), 1);

    // A new spacing replaces the one before, so the widths expected do not add up over the loop.
    for (float kerning : {-4.0f, -1.0f, 3.0f}) {
        label->setAdditionalKerning(kerning);
        EXPECT_NEAR(label->getContentSize().width, advanceWidth(kKorean, kerning), 0.5f) << kerning;
    }
    label->setAdditionalKerning(0);
    // An outline of 2 goes round the text on both sides, adding 4 to the width and 4 to the
    // height.
    label->enableOutline(engine::Color4B::BLACK, 2);
    EXPECT_NEAR(label->getContentSize().width, advanceWidth(kKorean, 0) + 4, 0.5f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, lineSkip() + 4);
    // Changing the text keeps the outline, so its 4 pixels are still in the width.
    label->setString("가나다");
    EXPECT_NEAR(label->getContentSize().width, advanceWidth("가나다", 0) + 4, 0.5f);
}

// Content sizes and line widths of labels as the earlier SDL2_ttf labels measured
// them, on the same font files: Hangul and Latin (with the font's kerning pairs),
// wrapped and not, outlined, letter-spaced, at small and large sizes.
TEST_F(LabelTest, LabelsMeasureWhatTheyAlwaysMeasured)
{
    struct Case {
        const char* text;
        const char* font;
        float size;
        // Greatest line width; 0 leaves the text unwrapped.
        float wrap;
        int outline;
        float spacing;
        // Includes the outline, twice its thickness in both directions: the third case has one
        // line of 553 and an outline of 2, so its content is 557 wide.
        Size content;
        // Widths from the first line down, without the outline. An empty line counts with width 0,
        // as between the two breaks of the "동화 나라" case.
        std::vector<float> lines;
    };
    const char* const bold = "NanumGothicBold.ttf";
    const Case cases[] = {
        {"아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요",
         kFontName.c_str(),
         30,
         0,
         0,
         0,
         Size(644, 35),
         {644}},
        {"아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요",
         kFontName.c_str(),
         30,
         250,
         0,
         0,
         Size(212, 105),
         {212, 204, 212}},
        {"아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요",
         kFontName.c_str(),
         25,
         600,
         2,
         0,
         Size(557, 33),
         {553}},
        {"최신 버전으로 업데이트가 필요해요.", kFontName.c_str(), 36, 0, 0, 0, Size(551, 42), {551}},
        {"Update the app to the latest version.", kFontName.c_str(), 36, 0, 0, 0, Size(611, 42), {611}},
        {"Update the app to the latest version.",
         kFontName.c_str(),
         25,
         300,
         0,
         0,
         Size(257, 58),
         {257, 160}},
        {"AVATAR To Ty WAVE Yo LT P. F, \"quoted\" 'x'",
         kFontName.c_str(),
         32,
         0,
         0,
         0,
         Size(640, 37),
         {640}},
        {"AVATAR To Ty WAVE Yo LT P. F, \"quoted\" 'x'",
         kFontName.c_str(),
         17,
         0,
         1,
         0,
         Size(342, 22),
         {340}},
        {"Go to Store", kFontName.c_str(), 23, 0, 0, 0, Size(122, 27), {122}},
        {"앱스토어 가기", kFontName.c_str(), 23, 0, 0, 0, Size(138, 27), {138}},
        {"가나다라마바사아자차카타파하",
         kFontName.c_str(),
         30,
         100,
         0,
         0,
         Size(84, 175),
         {84, 84, 84, 84, 56}},
        {"동화 나라\n\n아기 곰 이야기 (c) 2024\nAll rights reserved.",
         bold,
         15,
         0,
         1,
         -1,
         Size(139, 74),
         {56, 0, 137, 107}},
        {"동화 나라 아기 곰 이야기 All rights reserved. 1234567890",
         bold,
         15,
         200,
         1,
         -1,
         Size(199, 38),
         {197, 136}},
        {"Wide   spaces   and\ttabs", kFontName.c_str(), 40, 0, 3, 2, Size(495, 52), {489}},
        {" ", kFontName.c_str(), 20, 0, 0, 0, Size(6, 23), {6}},
        {"한", kFontName.c_str(), 8, 0, 0, 0, Size(8, 10), {8}},
        {"큰 글씨 Big", kFontName.c_str(), 120, 0, 4, 0, Size(590, 146), {582}},
    };
    for (const Case& c : cases) {
        Label* label = Label::createWithTTF(engine::TTFConfig(c.font, c.size, c.outline), c.text,
                                            TextHAlignment::CENTER, c.wrap);
        ASSERT_NE(label, nullptr) << c.text;
        // Spacing is not among the arguments of creation, so the sizes are read after this call,
        // which has to lay the lines out again.
        label->setAdditionalKerning(c.spacing);
        EXPECT_EQ(label->getContentSize(), c.content)
            << c.text << " at " << c.size << ": " << label->getContentSize().width << " x "
            << label->getContentSize().height;
        std::vector<float> widths;
        for (const Label::Line& line : label->getLines()) {
            widths.push_back(line.width);
        }
        EXPECT_EQ(widths, c.lines) << c.text << " at " << c.size;
    }
}

TEST_F(LabelTest, LatinPairsAreKernedAsTheFontSays)
{
    // "AV" and "To" are pairs of the font's kerning table; "AH" is not.
    const auto width = [](const std::string& text) {
        // A letter alone has no neighbour, so the sum of two such labels is the width of the pair
        // without kerning.
        return Label::createWithTTF(text, kFontName, 40)->getContentSize().width;
    };
    EXPECT_LT(width("AV"), width("A") + width("V"));
    EXPECT_LT(width("To"), width("T") + width("o"));
    // The counterpart: without a kerning entry the pair is exactly as wide as its letters.
    EXPECT_EQ(width("AH"), width("A") + width("H"));
}

TEST_F(LabelTest, WrappingAtAWidthGivesMoreLinesNoneWiderAndNoTextLost)
{
    Label* label = Label::createWithTTF(kKorean, kFontName, kFontSize);
    ASSERT_NE(label, nullptr);
    const float full = label->getContentSize().width;
    const float skip = lineSkip();
    const float wrap = 250.0f;
    // Makes sure that the text cannot fit on two lines, which the count of three below relies on.
    ASSERT_GT(full, 2 * wrap);

    label->setMaxLineWidth(wrap);
    const auto& lines = label->getLines();
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    float widest = 0;
    for (const Label::Line& line : lines) {
        // Measured again with FreeType from the line's text, not taken from the width the label
        // states.
        EXPECT_LE(advanceWidth(line.text, 0), wrap) << line.text;
        EXPECT_NE(line.text.front(), ' ');
        EXPECT_NE(line.text.back(), ' ');
        joined += (joined.empty() ? "" : " ") + line.text;
        widest = std::max(widest, line.width);
    }
    EXPECT_EQ(joined, kKorean);
    // Greedy: the next word would not have fitted on any line.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // The first word of the following line; when that line has no space, find gives npos and
        // substr takes all of it.
        const std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
        EXPECT_GT(advanceWidth(lines[i].text + " " + next, 0), wrap) << lines[i].text;
    }
    EXPECT_NEAR(label->getContentSize().width, widest, 0.01f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, skip * static_cast<float>(lines.size()));

    // Fixed dimensions: the width is the dimension's, the height the lines'.
    label->setMaxLineWidth(0);
    // The wrap width was just cleared, so the dimension now does the wrapping. A height of 0
    // leaves the height to the lines.
    label->setDimensions(wrap, 0);
    EXPECT_FLOAT_EQ(label->getContentSize().width, wrap);
    EXPECT_FLOAT_EQ(label->getContentSize().height, skip * static_cast<float>(label->getStringNumLines()));
    // A line height set by hand takes the place of the font's own line distance.
    label->setLineHeight(47);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 47.0f * static_cast<float>(label->getStringNumLines()));
}

TEST_F(LabelTest, WordWiderThanTheLineBreaksBetweenGlyphs)
{
    const std::string word = "가나다라마바사아자차카타파하";
    // At this size a glyph here is 28 wide, so three fit into 100 (84) and a fourth would reach
    // 112. The 14 glyphs then need five lines.
    Label* label = Label::createWithTTF(word, kFontName, kFontSize, Size(100, 0));
    ASSERT_NE(label, nullptr);
    ASSERT_GE(label->getStringNumLines(), 3);
    std::string joined;
    for (const Label::Line& line : label->getLines()) {
        EXPECT_LE(advanceWidth(line.text, 0), 100.0f);
        joined += line.text;
    }
    EXPECT_EQ(joined, word);

    // Narrower than one glyph: still one glyph a line, never an endless loop.
    label->setWidth(3);
    EXPECT_EQ(label->getStringNumLines(), static_cast<int>(codePoints(word).size()));
}

TEST_F(LabelTest, NewlinesLineHeightAndAlignmentPlaceTheLines)
{
    Label* label = Label::createWithTTF("가\n가나다\n", kFontName, kFontSize, Size(200, 300),
                                        TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->getStringNumLines(), 3); // the trailing break makes an empty last line
    EXPECT_EQ(label->getContentSize(), Size(200, 300));
    label->setLineHeight(40);
    // A reference that is read again after setAlignment, so the checks there need getLines to give
    // the label's own list and not a copy.
    const auto& lines = label->getLines();
    EXPECT_EQ(lines[1].text, "가나다");
    // Aligned right, a line starts at the box's width less its own.
    EXPECT_FLOAT_EQ(lines[1].origin.x, 200 - advanceWidth("가나다", 0));
    EXPECT_FLOAT_EQ(lines[2].origin.y, 0.0f);
    EXPECT_FLOAT_EQ(lines[0].origin.y, 80.0f);

    label->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    EXPECT_FLOAT_EQ(lines[0].origin.x, (200 - advanceWidth("가", 0)) / 2);
    // Aligned to the top, the first line has its lower edge one line height below 300, at 260.
    EXPECT_FLOAT_EQ(lines[0].origin.y, 300.0f - 40.0f);

    label->setString("");
    EXPECT_EQ(label->getStringNumLines(), 0);
    // With fixed dimensions the box keeps its size even without text.
    EXPECT_EQ(label->getContentSize(), Size(200, 300));
}

TEST_F(LabelTest, MissingOrBrokenFontGivesNoLabel)
{
    std::vector<std::string> missing;
    std::vector<std::string> log;
    // Handler and sink capture local vectors by reference, so both have to be taken out before the
    // test returns.
    engine::setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    const int sink = engine::addLogSink([&](const std::string& line) { log.push_back(line); });

    EXPECT_EQ(Label::createWithTTF("안녕", "common/font/none.ttf", 20), nullptr);
    EXPECT_EQ(missing, std::vector<std::string>{"font:common/font/none.ttf"});

    // A file that is there but is no font: refused with FreeType's reason.
    const std::string notFont =
        (std::filesystem::temp_directory_path() / ("not-a-font-" + std::to_string(getpid()) + ".ttf"))
            .string();
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile("definitely not a font", notFont));
    // Drops the lines of the missing font above, so the count below belongs to this attempt alone.
    log.clear();
    EXPECT_EQ(Label::createWithTTF("안녕", notFont, 20), nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(notFont), std::string::npos) << log[0];

    // A label keeps its font when another cannot be opened.
    Label* label = Label::createWithTTF("안녕", kFontName, 20);
    ASSERT_NE(label, nullptr);
    const Size before = label->getContentSize();
    // The failed change must report false and leave the size as it was; the next one shows that
    // the label can still change fonts.
    EXPECT_FALSE(label->setTTFConfig(engine::TTFConfig("common/font/none.ttf", 40)));
    EXPECT_EQ(label->getContentSize(), before);
    EXPECT_TRUE(label->setTTFConfig(engine::TTFConfig(kFontName, 40)));
    EXPECT_GT(label->getContentSize().width, before.width);

    FileUtils::getInstance()->removeFile(notFont);
    engine::removeLogSink(sink);
    engine::setMissingAssetHandler(nullptr);
}

// A phone's package assets: files by name, each read counted.
class CountingSource : public engine::FileSource {
public:
    // Takes the font's real place on disk, while callers ask for it by its bare name.
    explicit CountingSource(std::string fontPath) : _fontPath(std::move(fontPath)) {}
    Kind kind(const std::string& name) const override
    {
        return name == kFontName ? Kind::File : Kind::Missing;
    }
    bool read(const std::string& name, std::vector<unsigned char>* out) const override
    {
        // Counted before the name is checked, so a refused read counts as well.
        ++reads;
        return name == kFontName && engine::DirectoryFileSource().read(_fontPath, out);
    }
    // Mutable because read is const in the FileSource interface.
    mutable int reads = 0;

private:
    std::string _fontPath;
};

TEST_F(LabelTest, AllSizesOfAFontShareOneReadOfItsFileWhileAnyIsOpen)
{
    auto owned = std::make_unique<CountingSource>(kFontDir + kFontName);
    // Ownership moves to FileUtils below, so this plain pointer is kept for reading the counter
    // and may be used while the source is installed.
    CountingSource* source = owned.get();
    FileUtils* files = FileUtils::getInstance();
    files->setAssetSource(std::move(owned));
    // An empty search path leaves the name without a prefix, and the bare name is what the source
    // answers to.
    files->setSearchPaths({""});
    engine::FontCache* fonts = engine::FontCache::getInstance();
    // Drops fonts cached by earlier tests, which could otherwise serve the first request without a
    // read.
    fonts->removeAllFonts();

    auto small = fonts->getFont(kFontName, 20);
    auto large = fonts->getFont(kFontName, 40);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(small, large);
    // Two sizes are two font objects, yet the file's bytes were fetched once.
    EXPECT_EQ(source->reads, 1);
    EXPECT_GT(large->height(), small->height());

    // Once no size of it is open, its bytes go; the next font reads the file again.
    fonts->removeAllFonts();
    // Emptying the cache is not enough: these two handles also keep their fonts, and with them the
    // bytes, alive.
    small.reset();
    large.reset();
    EXPECT_NE(fonts->getFont(kFontName, 30), nullptr);
    EXPECT_EQ(source->reads, 2);

    // Leaves later tests neither a font loaded through the counting source nor the source itself.
    fonts->removeAllFonts();
    files->setAssetSource(nullptr);
}

} // namespace
