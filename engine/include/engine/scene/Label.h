// A node of TrueType text: the string is laid out in lines with the named font at a
// pixel size (explicit "\n" breaks, and wrapping at spaces, or inside a word wider
// than the line, when a width is set), measured with the font's real glyph metrics.
// Its content size is the measured text (plus twice the outline on each axis), or
// the dimensions where they are non-zero; its anchor is the centre. The label keeps
// the laid-out lines with their places for the renderer and measures again only
// when the text or its style changes. A missing font file is reported as a missing
// "font" and `create` returns null.
#pragma once

#include "engine/resources/FontFace.h"
#include "engine/scene/Node.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    int outlineSize = 0;

    TTFConfig() = default;
    TTFConfig(const std::string& path, float size, int outline = 0)
        : fontFilePath(path), fontSize(size), outlineSize(outline)
    {
    }
};

class Label : public Node {
public:
    // One laid-out line: its text, its measured width, and the lower-left corner of its
    // box (one line height tall) in node space, alignment and outline applied.
    struct Line {
        std::string text;
        float width = 0.0f;
        Vec2 origin;
    };

    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, float maxLineWidth = 0.0f);

    bool initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                     TextHAlignment hAlignment, TextVAlignment vAlignment);

    // Another font, size or outline; false (and nothing changes) when the font cannot be opened.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return _config; }

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }

    // The wrapping width and the fixed content size; 0 leaves an axis to the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(width, _dimensions.height); }
    float getWidth() const { return _dimensions.width; }
    void setHeight(float height) { setDimensions(_dimensions.width, height); }
    float getHeight() const { return _dimensions.height; }
    // Wraps at this width while the content width stays the text's (0: no wrapping).
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }

    void setAlignment(TextHAlignment hAlignment);
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // The distance between baselines; 0 goes back to the font's own line skip.
    void setLineHeight(float height);
    float getLineHeight() const;
    // Extra space in points between neighbouring glyphs (negative tightens).
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return _additionalKerning; }

    void setTextColor(const Color4B& color) { _textColor = color; }
    const Color4B& getTextColor() const { return _textColor; }
    // An outline `size` points wide around every glyph; 0 or less removes it.
    void enableOutline(const Color4B& color, int size = -1);
    bool isOutlineEnabled() const { return _config.outlineSize > 0; }
    const Color4B& getOutlineColor() const { return _outlineColor; }
    int getOutlineSize() const { return _config.outlineSize; }
    // A copy of the text drawn behind it, moved by `offset` and blurred by `blurRadius`.
    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    bool isShadowEnabled() const { return _shadowEnabled; }
    const Color4B& getShadowColor() const { return _shadowColor; }
    const Size& getShadowOffset() const { return _shadowOffset; }
    int getShadowBlurRadius() const { return _shadowBlurRadius; }
    // Removes the outline and the shadow.
    void disableEffect();

    const std::vector<Line>& getLines() const { return _lines; }
    int getStringNumLines() const { return static_cast<int>(_lines.size()); }
    // The open face (shared by the label and the font cache); null only before init.
    FontFace* getFont() const { return _font.get(); }

    Label();

protected:
    ~Label() override;

    // Breaks and measures the lines, then places them.
    void relayout();
    // Sets the content size and each line's origin from the measured lines.
    void placeLines();
    float measure(const std::string& text) const;
    void wrapParagraph(const std::string& paragraph, float maxWidth);
    void addLine(const std::string& text);

    TTFConfig _config;
    std::shared_ptr<FontFace> _font;
    std::string _text;
    Size _dimensions;
    float _maxLineWidth = 0.0f;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _lineHeight = 0.0f; // 0: the font's line skip
    float _additionalKerning = 0.0f;
    Color4B _textColor = Color4B::WHITE;
    Color4B _outlineColor = Color4B::BLACK;
    bool _shadowEnabled = false;
    Color4B _shadowColor = Color4B::BLACK;
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    std::vector<Line> _lines;
};

} // namespace engine
