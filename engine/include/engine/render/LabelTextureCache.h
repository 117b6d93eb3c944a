// The rasterised pictures of labels for one renderer. A label's lines are set and
// rendered with its face (TextLayout), in white, into one texture for the glyphs, one
// for the outline (when it has one) and one blurred copy for a blurred shadow; the
// renderer tints them with the label's colours, so a colour change costs nothing. A
// label is rendered again only when something that shapes its pixels changes: the
// text and its line breaks and places, the font, the outline width, the letter
// spacing or the shadow blur. Pictures of labels that have not been drawn for
// kKeepFrames frames are dropped. The pictures are GL textures, premultiplied like
// every texture on the device. A line the face cannot render, or a texture the device refuses, logs one
// line and leaves that picture out. GL thread only.
#pragma once

#include "engine/base/Types.h"
#include "engine/resources/TextLayout.h"
#include "engine/scene/Label.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class LabelTextureCache {
public:
    // About two seconds: a label hidden for a moment keeps its picture.
    static constexpr uint64_t kKeepFrames = 120;

    // The pictures of one label, all of the same size, covering `box` in the label's space.
    struct Picture {
        uint32_t glyphs = 0;
        uint32_t outline = 0; // 0 without an outline
        uint32_t blurred = 0; // 0 without a blurred shadow
        Rect box;
    };

    // Made and destroyed while the renderer's context is current.
    LabelTextureCache();
    ~LabelTextureCache();
    LabelTextureCache(const LabelTextureCache&) = delete;
    LabelTextureCache& operator=(const LabelTextureCache&) = delete;

    // The label's current pictures, rendered now when they are missing or out of date;
    // null for a label with nothing to show.
    const Picture* get(const Label* label);
    // Ends a frame: forgets the pictures not drawn lately.
    void endFrame();

    // A label's pictures on the CPU, `pad` pixels beyond its content on every side:
    // the glyphs, the outline (null without one) and the blurred shadow (null without
    // a blur); null for a label with nothing to show. Needs no GL context.
    struct Canvases {
        TextCanvas glyphs;
        std::unique_ptr<TextCanvas> outline;
        std::unique_ptr<TextCanvas> blurred;
        int pad = 0;
    };
    static std::unique_ptr<Canvases> rasterise(const Label* label);

    // Labels rendered (first or again) since the cache was made.
    uint64_t getRenderCount() const { return _renders; }
    size_t size() const { return _entries.size(); }

private:
    // Everything the pixels depend on.
    struct Shape {
        const void* font = nullptr;
        std::string fontFile;
        float fontSize = 0.0f;
        int outline = 0;
        float kerning = 0.0f;
        int blur = 0;
        Size content;
        std::vector<Label::Line> lines;
        float lineHeight = 0.0f;

        static Shape of(const Label* label);
        bool sameAs(const Label* label) const;
    };
    struct Entry {
        Shape shape;
        Picture picture;
        bool empty = true;
        uint64_t lastFrame = 0;
    };

    void render(const Label* label, Entry* entry);
    void destroy(Picture* picture);
    uint32_t upload(const TextCanvas& canvas, const Label* label);

    std::unordered_map<const Label*, std::unique_ptr<Entry>> _entries;
    uint64_t _frame = 0;
    uint64_t _renders = 0;
};

} // namespace engine
