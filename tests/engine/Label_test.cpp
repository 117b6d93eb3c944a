#include "engine/scene/Label.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/resources/FontCache.h"

#include <SDL_ttf.h>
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

const std::string kFontDir = "/usr/share/fonts/truetype/nanum/";
const std::string kFontName = "NanumGothic.ttf";
constexpr int kFontSize = 30;
const std::string kKorean = "아기 곰이 아침에 일어나서 세수를 하고 밥을 먹어요";

// Decodes UTF-8 (valid input only: the test's own strings).
std::vector<Uint32> codePoints(const std::string& s)
{
    std::vector<Uint32> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        Uint32 cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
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
        _savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->setSearchPaths({kFontDir});
        if (!TTF_WasInit()) {
            ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        }
        // Our own handle on the font, apart from the engine's cache.
        _font = TTF_OpenFont((kFontDir + kFontName).c_str(), kFontSize);
        ASSERT_NE(_font, nullptr) << TTF_GetError();
    }

    void TearDown() override
    {
        TTF_CloseFont(_font);
        FileUtils::getInstance()->setSearchPaths(_savedPaths);
    }

    // Glyph advances summed, plus the letter spacing between neighbours.
    float advanceWidth(const std::string& text, float kerning) const
    {
        const std::vector<Uint32> glyphs = codePoints(text);
        int sum = 0;
        for (Uint32 cp : glyphs) {
            int minx, maxx, miny, maxy, advance = 0;
            EXPECT_EQ(TTF_GlyphMetrics32(_font, cp, &minx, &maxx, &miny, &maxy, &advance), 0);
            sum += advance;
        }
        return static_cast<float>(sum) + kerning * static_cast<float>(glyphs.size() - 1);
    }

    std::vector<std::string> _savedPaths;
    TTF_Font* _font = nullptr;
};

TEST_F(LabelTest, KoreanTextMeasuresItsGlyphAdvancesAndLetterSpacing)
{
    Label* label = Label::createWithTTF(kKorean, kFontName, kFontSize);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_NEAR(label->getContentSize().width, advanceWidth(kKorean, 0), 0.5f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, static_cast<float>(TTF_FontLineSkip(_font)));
    ASSERT_EQ(label->getStringNumLines(), 1);

    for (float kerning : {-4.0f, -1.0f, 3.0f}) {
        label->setAdditionalKerning(kerning);
        EXPECT_NEAR(label->getContentSize().width, advanceWidth(kKorean, kerning), 0.5f) << kerning;
    }
    label->setAdditionalKerning(0);
    label->enableOutline(engine::Color4B::BLACK, 2);
    EXPECT_NEAR(label->getContentSize().width, advanceWidth(kKorean, 0) + 4, 0.5f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, static_cast<float>(TTF_FontLineSkip(_font) + 4));
    label->setString("가나다");
    EXPECT_NEAR(label->getContentSize().width, advanceWidth("가나다", 0) + 4, 0.5f);
}

TEST_F(LabelTest, WrappingAtAWidthGivesMoreLinesNoneWiderAndNoTextLost)
{
    Label* label = Label::createWithTTF(kKorean, kFontName, kFontSize);
    ASSERT_NE(label, nullptr);
    const float full = label->getContentSize().width;
    const float skip = static_cast<float>(TTF_FontLineSkip(_font));
    const float wrap = 250.0f;
    ASSERT_GT(full, 2 * wrap);

    label->setMaxLineWidth(wrap);
    const auto& lines = label->getLines();
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    float widest = 0;
    for (const Label::Line& line : lines) {
        EXPECT_LE(advanceWidth(line.text, 0), wrap) << line.text;
        EXPECT_NE(line.text.front(), ' ');
        EXPECT_NE(line.text.back(), ' ');
        joined += (joined.empty() ? "" : " ") + line.text;
        widest = std::max(widest, line.width);
    }
    EXPECT_EQ(joined, kKorean);
    // Greedy: the next word would not have fitted on any line.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
        EXPECT_GT(advanceWidth(lines[i].text + " " + next, 0), wrap) << lines[i].text;
    }
    EXPECT_NEAR(label->getContentSize().width, widest, 0.01f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, skip * static_cast<float>(lines.size()));

    // Fixed dimensions: the width is the dimension's, the height the lines'.
    label->setMaxLineWidth(0);
    label->setDimensions(wrap, 0);
    EXPECT_FLOAT_EQ(label->getContentSize().width, wrap);
    EXPECT_FLOAT_EQ(label->getContentSize().height, skip * static_cast<float>(label->getStringNumLines()));
    label->setLineHeight(47);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 47.0f * static_cast<float>(label->getStringNumLines()));
}

TEST_F(LabelTest, WordWiderThanTheLineBreaksBetweenGlyphs)
{
    const std::string word = "가나다라마바사아자차카타파하";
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
    const auto& lines = label->getLines();
    EXPECT_EQ(lines[1].text, "가나다");
    EXPECT_FLOAT_EQ(lines[1].origin.x, 200 - advanceWidth("가나다", 0));
    EXPECT_FLOAT_EQ(lines[2].origin.y, 0.0f);
    EXPECT_FLOAT_EQ(lines[0].origin.y, 80.0f);

    label->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    EXPECT_FLOAT_EQ(lines[0].origin.x, (200 - advanceWidth("가", 0)) / 2);
    EXPECT_FLOAT_EQ(lines[0].origin.y, 300.0f - 40.0f);

    label->setString("");
    EXPECT_EQ(label->getStringNumLines(), 0);
    EXPECT_EQ(label->getContentSize(), Size(200, 300));
}

TEST_F(LabelTest, MissingOrBrokenFontGivesNoLabel)
{
    std::vector<std::string> missing;
    std::vector<std::string> log;
    engine::setMissingAssetHandler(
        [&](const std::string& kind, const std::string& name) { missing.push_back(kind + ":" + name); });
    const int sink = engine::addLogSink([&](const std::string& line) { log.push_back(line); });

    EXPECT_EQ(Label::createWithTTF("안녕", "common/font/none.ttf", 20), nullptr);
    EXPECT_EQ(missing, std::vector<std::string>{"font:common/font/none.ttf"});

    // A file that is there but is no font: refused with SDL_ttf's reason.
    const std::string notFont =
        (std::filesystem::temp_directory_path() / ("not-a-font-" + std::to_string(getpid()) + ".ttf"))
            .string();
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile("definitely not a font", notFont));
    log.clear();
    EXPECT_EQ(Label::createWithTTF("안녕", notFont, 20), nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(notFont), std::string::npos) << log[0];

    // A label keeps its font when another cannot be opened.
    Label* label = Label::createWithTTF("안녕", kFontName, 20);
    ASSERT_NE(label, nullptr);
    const Size before = label->getContentSize();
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
    explicit CountingSource(std::string fontPath) : _fontPath(std::move(fontPath)) {}
    Kind kind(const std::string& name) const override
    {
        return name == kFontName ? Kind::File : Kind::Missing;
    }
    bool read(const std::string& name, std::vector<unsigned char>* out) const override
    {
        ++reads;
        return name == kFontName && engine::DirectoryFileSource().read(_fontPath, out);
    }
    mutable int reads = 0;

private:
    std::string _fontPath;
};

TEST_F(LabelTest, AllSizesOfAFontShareOneReadOfItsFileWhileAnyIsOpen)
{
    auto owned = std::make_unique<CountingSource>(kFontDir + kFontName);
    CountingSource* source = owned.get();
    FileUtils* files = FileUtils::getInstance();
    files->setAssetSource(std::move(owned));
    files->setSearchPaths({""});
    engine::FontCache* fonts = engine::FontCache::getInstance();
    fonts->removeAllFonts();

    auto small = fonts->getFont(kFontName, 20);
    auto large = fonts->getFont(kFontName, 40);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(small, large);
    EXPECT_EQ(source->reads, 1);
    EXPECT_GT(large->height(), small->height());

    // Once no size of it is open, its bytes go; the next font reads the file again.
    fonts->removeAllFonts();
    small.reset();
    large.reset();
    EXPECT_NE(fonts->getFont(kFontName, 30), nullptr);
    EXPECT_EQ(source->reads, 2);

    fonts->removeAllFonts();
    files->setAssetSource(nullptr);
}

} // namespace
