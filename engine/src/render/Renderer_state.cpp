// The renderer's state that node drawers push and pop: scissor boxes, stencil levels
// and render targets, each a pass of its own; and how a pass's state is set on the device.
#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/RenderTarget.h"
#include "render/DrawQueue.h"
#include "render/GLPrograms.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {

// Each box is stored already cut to the pass and to the box outside it, so readers need only the
// last entry. Queued draws go out first, as they belong under the box in force when they were
// queued.
void Renderer::pushScissor(const Rect& rect, const AffineTransform& nodeToWorld)
{
    if (_passes.empty()) {
        return;
    }
    flush();
    Pass& pass = _passes.back();
    Rect r = (pass.worldToPixels * nodeToWorld).applyToRect(rect);
    // A pass that draws a shifted part of the frame counts its pixels from its own corner, so the
    // box moves with it.
    r.origin -= Vec2(pass.shiftX, pass.shiftY);
    // Whole pixels whose centres lie inside the box.
    int x0 = static_cast<int>(std::lround(r.getMinX()));
    // Edges from 10.6 to 20.4 round to 11 and 20, which covers pixels 11 to 19: the centre of
    // pixel 10, at 10.5, lies outside, as does that of pixel 20.
    int y0 = static_cast<int>(std::lround(r.getMinY()));
    int x1 = static_cast<int>(std::lround(r.getMaxX()));
    int y1 = static_cast<int>(std::lround(r.getMaxY()));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, pass.width);
    y1 = std::min(y1, pass.height);
    if (!pass.scissors.empty()) {
        const PixelBox& outer = pass.scissors.back();
        x0 = std::max(x0, outer.x);
        y0 = std::max(y0, outer.y);
        x1 = std::min(x1, outer.x + outer.w);
        y1 = std::min(y1, outer.y + outer.h);
    }
    // A box that misses the outer one is still pushed, with size 0, so that it clips everything
    // and its popScissor finds an entry to remove. Sizes below 0 must not get through, since
    // glScissor rejects them.
    pass.scissors.push_back(PixelBox{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
}

void Renderer::popScissor()
{
    if (_passes.empty()) {
        return;
    }
    // With baseClip the first entry belongs to the pass itself, so a stack of one counts as empty
    // here.
    if (_passes.back().scissors.size() <= (_passes.back().baseClip ? 1u : 0u)) {
        log("Renderer: popScissor without a matching pushScissor");
        return;
    }
    _passes.back().scissors.pop_back();
}

// Opens the next stencil level; draws up to endStencilMask shape the mask, and later ones are
// clipped by it until popStencil. The level is counted even when the target has no bit for it, so
// begin and pop stay paired; the result tells whether it will really clip.
bool Renderer::beginStencilMask(float alphaThreshold, bool inverted)
{
    if (_passes.empty()) {
        return false;
    }
    flush();
    Pass& pass = _passes.back();
    ++pass.stencilLevels;
    pass.writingMask = true;
    pass.alphaThreshold = alphaThreshold;
    // The mask's box starts empty. If nothing is drawn into the mask it stays so, which makes
    // clipBox hide everything under a plain mask and lets popStencil skip its clear. The test
    // keeps the index inside the array.
    if (pass.stencilLevels <= kMaxStencilLevels) {
        pass.maskBoxes[pass.stencilLevels - 1] = PixelBox{};
    }
    const bool held = pass.stencilLevels <= std::min(pass.stencilBits, kMaxStencilLevels);
    if (held && inverted) {
        pass.stencilInverted |= 1u << (pass.stencilLevels - 1);
    }
    if (!held) {
        log("Renderer: no stencil level left (%d in use, %d bits): drawing unclipped", pass.stencilLevels - 1,
            pass.stencilBits);
    }
    return held;
}

// The flush must come before writingMask is dropped, or mask draws still queued would go out as
// ordinary coloured ones.
void Renderer::endStencilMask()
{
    if (_passes.empty() || !_passes.back().writingMask) {
        return;
    }
    flush();
    Pass& pass = _passes.back();
    pass.writingMask = false;
    pass.alphaThreshold = 1.0f;
}

// Closes the innermost level, whether or not the target could hold it. What was drawn inside the
// mask is flushed first, while the level's bit is still there to test against.
void Renderer::popStencil()
{
    if (_passes.empty() || _passes.back().stencilLevels == 0) {
        return;
    }
    flush();
    Pass& pass = _passes.back();
    const int level = pass.stencilLevels;
    if (level <= std::min(pass.stencilBits, kMaxStencilLevels)) {
        // The level's bit goes back to 0 where its mask can have set it, ready for the
        // next mask; a mask that drew nothing set none.
        const GLuint bit = 1u << (level - 1);
        const PixelBox& mask = pass.maskBoxes[level - 1];
        // glClear obeys both the scissor box and the stencil write mask, so only this level's bit
        // is wiped, only within the mask's box, and the outer levels' bits survive.
        if (mask.w > 0 && mask.h > 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
            glEnable(GL_SCISSOR_TEST);
            // Boxes count rows from the top and glScissor from the bottom: in a pass 600 high, a
            // box at y 100 and 50 high starts at row 450. A flipped pass already stores its top
            // row first, so y is used as it is.
            glScissor(pass.originX + mask.x,
                      pass.originY + (pass.flipY ? mask.y : pass.height - mask.y - mask.h), mask.w, mask.h);
            glStencilMask(bit);
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
            ++_frameStats.stencilClears;
        }
        pass.stencilInverted &= ~bit;
        pass.maskBoxes[level - 1] = PixelBox{};
    }
    --pass.stencilLevels;
    pass.writingMask = false;
    pass.alphaThreshold = 1.0f;
    // The clear left its own scissor box and write mask on the device, so both are set again for
    // the levels that remain.
    applyScissor(pass);
    applyStencil(pass);
}

// Opens a pass that shows worldArea stretched over the whole target. A null clear keeps the
// colours already there, while the stencil, if there is one, starts from 0 either way.
void Renderer::beginTarget(RenderTarget* target, const Rect& worldArea, const Color4B* clear)
{
    if (!target || worldArea.size.width <= 0.0f || worldArea.size.height <= 0.0f) {
        log("Renderer: beginTarget without a target or an area to show");
        return;
    }
    flush();
    if (_passes.empty() && _mode == Mode::CurrentContext) {
        resetDeviceState();
    }
    Pass pass;
    pass.target = target;
    pass.framebuffer = target->getFramebuffer();
    pass.width = target->getWidth();
    pass.height = target->getHeight();
    pass.flipY = true;
    pass.stencilBits = target->hasStencil() ? 8 : 0;
    const float kx = static_cast<float>(pass.width) / worldArea.size.width;
    const float ky = static_cast<float>(pass.height) / worldArea.size.height;
    // The y axis is turned over so that the top of the area lands on row 0. An area at (100, 50)
    // of 200 x 100 in a 400 x 200 target gives scales of 2, tx -200 and ty 300: world (100, 150)
    // goes to pixel (0, 0) and (300, 50) to (400, 200).
    AffineTransform toPixels;
    toPixels.a = kx;
    toPixels.d = -ky;
    toPixels.tx = -worldArea.origin.x * kx;
    toPixels.ty = (worldArea.origin.y + worldArea.size.height) * ky;
    pass.worldToPixels = toPixels;
    _passes.push_back(pass);
    applyPass(_passes.back());
    glDisable(GL_SCISSOR_TEST);
    // An earlier level may have left the write mask at a single bit or at 0, and glClear would
    // then leave old bits behind for new masks to trip over.
    glStencilMask(0xFF);
    glClearStencil(0);
    GLbitfield bits = pass.stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0;
    // Colour times alpha is divided by 255 * 255 = 65025: red 200 at alpha 128 clears to 25600 /
    // 65025, about 0.39.
    if (clear) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Premultiplied, as everything on the device.
        glClearColor(clear->r * clear->a / 65025.0f, clear->g * clear->a / 65025.0f,
                     clear->b * clear->a / 65025.0f, clear->a / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (bits) {
        glClear(bits);
    }
    if (clear) {
        // Cleared to transparent, the picture holds nothing until drawn into again.
        if (clear->a == 0) {
            DeviceTextureCache::setDrawnPart(target->getTexture(), TexelBox{});
        } else {
            DeviceTextureCache::setDrawnWhole(target->getTexture());
        }
    }
    ++_frameStats.targetPasses;
    _frameStats.stencilClears += pass.stencilBits > 0 ? 1 : 0;
    applyStencil(_passes.back());
}

// Flushes into the target, records which part of its picture was drawn, then puts the pass beneath
// back on the device. A pass without a target is refused, so this cannot pop the frame's own.
void Renderer::endTarget()
{
    if (_passes.empty() || !_passes.back().target) {
        log("Renderer: endTarget without a matching beginTarget");
        return;
    }
    flush();
    const Pass& done = _passes.back();
    // The box is rounded outwards so that partly covered texels count: 3.2 to 7.1 becomes 3 to 8.
    // It must be read before the pop, which ends the life of the pass.
    if (done.drewColour) {
        DeviceTextureCache::addDrawnPart(done.target->getTexture(),
                                         TexelBox{static_cast<int>(std::floor(done.drawnMinX)),
                                                  static_cast<int>(std::floor(done.drawnMinY)),
                                                  static_cast<int>(std::ceil(done.drawnMaxX)),
                                                  static_cast<int>(std::ceil(done.drawnMaxY))});
    }
    _passes.pop_back();
    if (!_passes.empty()) {
        applyPass(_passes.back());
    }
}

// Viewport, scissor and stencil settings belong to the context, not to the framebuffer, so binding
// another framebuffer without them would draw with the previous pass's values.
void Renderer::applyPass(const Pass& pass)
{
    glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
    glViewport(pass.originX, pass.originY, pass.width, pass.height);
    applyScissor(pass);
    applyStencil(pass);
}

// Narrows the innermost scissor box by the box of each finished mask, since nothing outside a
// plain mask can pass its stencil test.
Renderer::PixelBox Renderer::clipBox(const Pass& pass) const
{
    PixelBox box = pass.scissors.empty() ? PixelBox{0, 0, pass.width, pass.height} : pass.scissors.back();
    // A level being written is not a clip yet; a level the target cannot hold clips nothing.
    const int finished = pass.writingMask ? pass.stencilLevels - 1 : pass.stencilLevels;
    const int held = std::min(finished, std::min(pass.stencilBits, kMaxStencilLevels));
    for (int level = 0; level < held; ++level) {
        // An inverted mask shows what lies outside its shape, so its box limits nothing.
        if (pass.stencilInverted & (1u << level)) {
            continue;
        }
        const PixelBox& mask = pass.maskBoxes[level];
        const int x0 = std::max(box.x, mask.x);
        const int y0 = std::max(box.y, mask.y);
        const int x1 = std::min(box.x + box.w, mask.x + mask.w);
        const int y1 = std::min(box.y + box.h, mask.y + mask.h);
        box = PixelBox{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    return box;
}

void Renderer::applyScissor(const Pass& pass)
{
    applyScissor(pass, clipBox(pass));
}

void Renderer::applyScissor(const Pass& pass, const PixelBox& box)
{
    // A box that covers the whole pass needs no test, so the scissor is switched off.
    if (box.x <= 0 && box.y <= 0 && box.x + box.w >= pass.width && box.y + box.h >= pass.height) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(pass.originX + box.x, pass.originY + (pass.flipY ? box.y : pass.height - box.y - box.h), box.w,
              box.h);
}

// Level n owns stencil bit n - 1. Writing a mask sets that bit only where all outer levels let
// pixels through; afterwards drawing compares all the held bits at once and changes none.
void Renderer::applyStencil(const Pass& pass)
{
    const int levels = std::min(pass.stencilLevels, std::min(pass.stencilBits, kMaxStencilLevels));
    if (pass.writingMask) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        if (pass.stencilLevels > levels) {
            // A level the target cannot hold: its mask draws leave nothing behind.
            glEnable(GL_STENCIL_TEST);
            glStencilMask(0);
            glStencilFunc(GL_NEVER, 0, 0);
            return;
        }
        const GLuint bit = 1u << (levels - 1);
        const GLuint outer = bit - 1;
        // Writing level 3 with level 1 inverted: bit is 4, outer 3 and ref 2. The test looks at
        // the outer bits alone and passes where they equal 2; the replace value is 6, but the
        // write mask lets only bit 4 through.
        const GLuint ref = outer & ~pass.stencilInverted;
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, static_cast<GLint>(ref | bit), outer);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilMask(bit);
        return;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (levels == 0) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    const GLuint mask = (1u << levels) - 1;
    glEnable(GL_STENCIL_TEST);
    // A plain level wants its bit set and an inverted one wants it clear: with two levels and the
    // second inverted, mask is 3 and the reference 1.
    glStencilFunc(GL_EQUAL, static_cast<GLint>(mask & ~pass.stencilInverted), mask);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0);
}

} // namespace engine
