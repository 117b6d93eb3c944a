/*
 * Lays out a text label: breaks the text into lines that fit a width and works out where each one
 * starts. Setters that can change line widths or breaks call relayout, which splits at newlines,
 * wraps through wrapParagraph and ends in placeLines. Setters that only move lines call placeLines
 * directly, and it also sets the content size. Widths come from TextLayout with the label's font,
 * so a font must be loaded before text can be measured.
 */
#include "engine/scene/Label.h"

#include "engine/base/Log.h"
#include "engine/resources/FontCache.h"
#include "engine/resources/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

bool isContinuationByte(char c)
{
    // In UTF-8, the bytes after a sequence's first one have 10 as their top bits.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t countGlyphs(const std::string& text)
{
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// The byte length of the code point starting at `pos` (a stray byte counts as one).
size_t glyphLength(const std::string& text, size_t pos)
{
    // Starts one past pos whatever byte is there, so the result is at least 1 and loops that
    // advance by it end.
    size_t end = pos + 1;
    while (end < text.size() && isContinuationByte(text[end])) {
        ++end;
    }
    return end - pos;
}

int pixelSizeOf(float fontSize)
{
    // NaN would pass through clamp, and lround has no defined result for it.
    if (!std::isfinite(fontSize)) {
        return 1;
    }
    // Rounds to the nearest whole pixel size, so 12.5 asks for 13.
    return static_cast<int>(
        std::lround(std::clamp(fontSize, 1.0f, static_cast<float>(FontCache::kMaxPixelSize))));
}

} // namespace

Label::Label() = default;

Label::~Label() = default;

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return createAutoreleasedWith<Label>([&](Label* label) {
        return label->initWithTTF(TTFConfig(fontFile, fontSize), text, dimensions, hAlignment, vAlignment);
    });
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment,
                            float maxLineWidth)
{
    auto* label = new Label();
    if (!label->initWithTTF(config, text, Size::ZERO, hAlignment, TextVAlignment::TOP)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    label->setMaxLineWidth(maxLineWidth);
    return label;
}

// Stores text, box and alignment first, because setTTFConfig lays the label out from them.
// Negative dimensions become 0, which means no fixed size on that side.
bool Label::initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                        TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    _text = text;
    _dimensions = Size(std::max(dimensions.width, 0.0f), std::max(dimensions.height, 0.0f));
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    return setTTFConfig(config);
}

bool Label::setTTFConfig(const TTFConfig& config)
{
    // Fetched before anything is changed, so a font that fails to load leaves the label with its
    // old font and layout.
    std::shared_ptr<FontFace> font =
        FontCache::getInstance()->getFont(config.fontFilePath, pixelSizeOf(config.fontSize));
    if (!font) {
        return false;
    }
    _font = std::move(font);
    _config = config;
    _config.outlineSize = std::max(config.outlineSize, 0);
    relayout();
    return true;
}

void Label::setString(const std::string& text)
{
    if (text != _text) {
        _text = text;
        relayout();
    }
}

void Label::setDimensions(float width, float height)
{
    const Size dimensions(std::max(width, 0.0f), std::max(height, 0.0f));
    if (dimensions != _dimensions) {
        _dimensions = dimensions;
        relayout();
    }
}

void Label::setMaxLineWidth(float width)
{
    width = std::max(width, 0.0f);
    if (width != _maxLineWidth) {
        _maxLineWidth = width;
        relayout();
    }
}

void Label::setAlignment(TextHAlignment hAlignment)
{
    setAlignment(hAlignment, _vAlignment);
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        // Alignment does not affect where lines break, so the measured lines are kept and only
        // moved.
        placeLines();
    }
}

void Label::setLineHeight(float height)
{
    height = std::max(height, 0.0f);
    if (height != _lineHeight) {
        _lineHeight = height;
        placeLines();
    }
}

// Returns the height set by hand, or the font's own line distance while that is 0.
float Label::getLineHeight() const
{
    if (_lineHeight > 0.0f) {
        return _lineHeight;
    }
    return _font ? static_cast<float>(_font->lineSkip()) : 0.0f;
}

void Label::setAdditionalKerning(float space)
{
    // Infinity and NaN are refused; they would spread into every line's width, and NaN never
    // compares equal to the stored value.
    if (std::isfinite(space) && space != _additionalKerning) {
        _additionalKerning = space;
        relayout();
    }
}

void Label::enableOutline(const Color4B& color, int size)
{
    _outlineColor = color;
    // A negative size keeps the current width: only the colour changes.
    if (size >= 0 && size != _config.outlineSize) {
        // The outline takes room on both sides of the wrap width, so lines may break elsewhere.
        _config.outlineSize = size;
        relayout();
    }
}

// Stores settings without a new layout, as the shadow counts neither for line widths nor for the
// content size.
void Label::enableShadow(const Color4B& color, const Size& offset, int blurRadius)
{
    _shadowEnabled = true;
    _shadowColor = color;
    _shadowOffset = offset;
    _shadowBlurRadius = std::max(blurRadius, 0);
}

void Label::disableEffect()
{
    _shadowEnabled = false;
    if (_config.outlineSize != 0) {
        _config.outlineSize = 0;
        relayout();
    }
}

// Width of one line without its outline. Extra kerning is added between glyphs and not after the
// last: five glyphs of 50 pixels with a kerning of 2 give 50 + 2 * 4 = 58. Strong negative kerning
// stops at 0.
float Label::measure(const std::string& text) const
{
    if (text.empty() || !_font) {
        return 0.0f;
    }
    const int w = TextLayout::measure(*_font, text);
    const float gaps = static_cast<float>(countGlyphs(text) - 1);
    return std::max(static_cast<float>(w) + _additionalKerning * gaps, 0.0f);
}

void Label::addLine(const std::string& text)
{
    _lines.push_back(Line{text, measure(text), Vec2::ZERO});
}

// Breaks one paragraph greedily: each word joins the current line while the whole still fits. At
// 10 units a character and a width of 50, "aa bb cc" becomes "aa bb" and "cc".
void Label::wrapParagraph(const std::string& paragraph, float maxWidth)
{
    // Most paragraphs fit whole: one measurement, not one per word.
    if (measure(paragraph) <= maxWidth) {
        addLine(paragraph);
        return;
    }
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
        const size_t spaceStart = pos;
        while (pos < paragraph.size() && paragraph[pos] == ' ') {
            ++pos;
        }
        const size_t wordStart = pos;
        while (pos < paragraph.size() && paragraph[pos] != ' ') {
            ++pos;
        }
        const std::string spaces = paragraph.substr(spaceStart, wordStart - spaceStart);
        const std::string word = paragraph.substr(wordStart, pos - wordStart);
        // The whole candidate is measured again, not summed from parts, so kerning across the
        // joins is counted. The spaces before a word vanish if the line breaks there.
        std::string candidate = line + spaces + word;
        if (measure(candidate) <= maxWidth) {
            line = std::move(candidate);
            continue;
        }
        if (word.empty()) {
            continue; // trailing spaces past the edge are dropped, not wrapped
        }
        if (!line.empty()) {
            addLine(line);
            line.clear();
        }
        if (measure(word) <= maxWidth) {
            line = word;
            continue;
        }
        // A word wider than the line is cut between glyphs; each piece holds at least one.
        size_t start = 0;
        while (start < word.size()) {
            // The first glyph is taken unmeasured, so the loop moves on even when a single glyph
            // is wider than the line.
            size_t end = start + glyphLength(word, start);
            while (end < word.size()) {
                const size_t next = end + glyphLength(word, end);
                if (measure(word.substr(start, next - start)) > maxWidth) {
                    break;
                }
                end = next;
            }
            if (end >= word.size()) {
                // The last piece stays open as the current line, so the next word can still join
                // it.
                line = word.substr(start);
                break;
            }
            addLine(word.substr(start, end - start));
            start = end;
        }
    }
    // Adds the line still open at the end. A paragraph of nothing but spaces, too wide to fit,
    // leaves one empty line here.
    addLine(line);
}

// Rebuilds all lines from the text, then places them. Empty text gives no lines at all, while an
// empty paragraph between newlines keeps a line of its own.
void Label::relayout()
{
    _lines.clear();
    if (!_text.empty()) {
        const float outline = static_cast<float>(_config.outlineSize);
        // A fixed box width wins over the maximum line width; when both are 0 the text breaks only
        // at newlines.
        const float wrap = _dimensions.width > 0.0f ? _dimensions.width : _maxLineWidth;
        // Kept at 1 or more, so an outline wider than the box still leaves a positive width to
        // wrap to.
        const float textWidth = std::max(wrap - 2.0f * outline, 1.0f);
        size_t start = 0;
        // The comparison includes the end, so a final newline counts: "a\n" gives "a" and an empty
        // line.
        while (start <= _text.size()) {
            size_t end = _text.find('\n', start);
            if (end == std::string::npos) {
                end = _text.size();
            }
            const std::string paragraph = _text.substr(start, end - start);
            if (wrap > 0.0f) {
                wrapParagraph(paragraph, textWidth);
            } else {
                addLine(paragraph);
            }
            start = end + 1;
        }
    }
    placeLines();
}

// Sets the content size and each line's origin from the widths already measured. It must run again
// after any change to lines, box, line height, outline or alignment.
void Label::placeLines()
{
    const float outline = static_cast<float>(_config.outlineSize);
    const float lineHeight = getLineHeight();
    float widest = 0.0f;
    for (const Line& line : _lines) {
        widest = std::max(widest, line.width);
    }
    const float blockHeight = lineHeight * static_cast<float>(_lines.size());
    Size size;
    if (!_lines.empty()) {
        size = Size(widest + 2.0f * outline, blockHeight + 2.0f * outline);
    }
    // Fixed dimensions replace the measured ones, even when the text is larger and reaches past
    // the box.
    if (_dimensions.width > 0.0f) {
        size.width = _dimensions.width;
    }
    if (_dimensions.height > 0.0f) {
        size.height = _dimensions.height;
    }
    setContentSize(size);

    // Upper edge of the first line, with y growing upwards; this value is for text aligned to the
    // top.
    float top = size.height - outline;
    if (_vAlignment == TextVAlignment::CENTER) {
        // Centres the block: a 40 high block in a height of 100 gets its top at 70 and its bottom
        // at 30.
        top = (size.height + blockHeight) * 0.5f;
    } else if (_vAlignment == TextVAlignment::BOTTOM) {
        top = blockHeight + outline;
    }
    for (size_t i = 0; i < _lines.size(); ++i) {
        Line& line = _lines[i];
        float x = outline;
        if (_hAlignment == TextHAlignment::CENTER) {
            x = (size.width - line.width) * 0.5f;
        } else if (_hAlignment == TextHAlignment::RIGHT) {
            x = size.width - outline - line.width;
        }
        // The origin is the line's lower left corner: with the top at 70 and a line height of 20,
        // the first two lines sit at 50 and 30.
        line.origin = Vec2(x, top - lineHeight * static_cast<float>(i + 1));
    }
}

} // namespace engine
