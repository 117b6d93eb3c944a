// The renderer's drawing side: the scene walk, the calls node drawers make, and how
// the queue is flushed to the device (the state they push and pop is
// Renderer_state.cpp's).
#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/NodePainter.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Node.h"
#include "render/CoveredArea.h"
#include "render/CutOutCache.h"
#include "render/DrawQueue.h"
#include "render/GLPrograms.h"
#include "render/PixelGeometry.h"
#include "render/StillCache.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

using namespace pixel_geometry;

constexpr uint32_t kGlZero = GL_ZERO;
constexpr uint32_t kGlOne = GL_ONE;
constexpr uint32_t kGlSrcAlpha = GL_SRC_ALPHA;
constexpr uint32_t kGlOneMinusSrcAlpha = GL_ONE_MINUS_SRC_ALPHA;

// Device factors of the blend modes, for premultiplied colour; alpha gathers coverage.
struct ModeBlend {
    BlendMode mode;
    uint32_t src;
    uint32_t dst;
};
constexpr ModeBlend kModeBlends[] = {
    {BlendMode::Normal, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Additive, GL_ONE, GL_ONE},
    {BlendMode::Multiply, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
    {BlendMode::Screen, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
};

// Edges that fall exactly on pixel centres (a sprite at a whole position with an
// odd size) would be settled by the device's rule for ties, which differs between a
// target stored top row first and one stored bottom row first. Nudged up by one step
// of the rasteriser's sub-pixel grid, they are settled the same way in every target,
// and as frames have always had them.
constexpr float kTieBreak = -1.0f / 256.0f;
// Corners of a round segment end.
constexpr int kArcSteps = 8;

// Whether drawing with `blend` can leave colour behind (an erase only takes it away).
bool addsColour(const BlendState& blend)
{
    return !blend.enabled || blend.src != kGlZero || blend.srcAlpha != kGlZero;
}

bool sameBox(const DrawQueue::Box& a, const DrawQueue::Box& b)
{
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// Whether every pixel centre vertices in `inner` can cover lies in `outer`, a box of
// whole pixels: centres lie half a pixel inside its edges.
bool holds(const DrawQueue::Box& outer, const DrawQueue::Box& inner)
{
    return inner.minX > outer.minX - 0.5f && inner.minY > outer.minY - 0.5f &&
           inner.maxX < outer.maxX + 0.5f && inner.maxY < outer.maxY + 0.5f;
}

uint8_t premultiplied(uint8_t channel, uint8_t alpha)
{
    return static_cast<uint8_t>((static_cast<unsigned>(channel) * alpha + 127u) / 255u);
}

Renderer::FrameListener& frameListener()
{
    static Renderer::FrameListener listener;
    return listener;
}

} // namespace

void Renderer::setFrameListener(FrameListener listener)
{
    frameListener() = std::move(listener);
}

void Renderer::endFrameStatistics()
{
    _lastFrame = _frameStats;
    _frameStats = FrameStatistics{};
    _stats.nodesDrawn = _lastFrame.nodesDrawn;
    _stats.drawCalls = _lastFrame.drawCalls;
    _stats.triangles = _lastFrame.triangles;
    if (const FrameListener& listener = frameListener()) {
        listener(_lastFrame);
    }
}

const BlendState BlendState::NORMAL{};
const BlendState BlendState::ERASE{kGlZero, kGlOneMinusSrcAlpha, kGlZero, kGlOneMinusSrcAlpha, true};
const BlendState BlendState::REPLACE{kGlOne, kGlZero, kGlOne, kGlZero, false};

BlendState BlendState::forNode(const BlendFunc& func, bool straightSource)
{
    // The shaders hand over premultiplied colour: a straight source's alpha is in it already.
    const uint32_t src = straightSource && func.src == kGlSrcAlpha ? kGlOne : func.src;
    return BlendState{src, func.dst, src, func.dst, true};
}

BlendState BlendState::separate(uint32_t src, uint32_t dst, uint32_t srcAlpha, uint32_t dstAlpha)
{
    return BlendState{src, dst, srcAlpha, dstAlpha, true};
}

BlendState BlendState::of(BlendMode mode)
{
    for (const ModeBlend& row : kModeBlends) {
        if (row.mode == mode) {
            return BlendState{row.src, row.dst, kGlOne, kGlOneMinusSrcAlpha, true};
        }
    }
    return NORMAL;
}

void Renderer::visit(Node* node, const AffineTransform& parentToWorld)
{
    if (!node->isVisible()) {
        return;
    }
    const AffineTransform world = parentToWorld * node->getNodeToParentTransform();
    for (auto it = _subtreeDrawers.rbegin(); it != _subtreeDrawers.rend(); ++it) {
        if ((*it)(*this, node, world)) {
            return;
        }
    }
    drawSubtree(node, world);
}

void Renderer::drawTree(Node* node, const AffineTransform& parentToWorld)
{
    if (node) {
        visit(node, parentToWorld);
    }
}

void Renderer::drawSubtree(Node* node, const AffineTransform& world)
{
    const std::vector<Node*>& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        visit(children[i], world);
    }
    drawNode(node, world);
    for (; i < children.size(); ++i) {
        visit(children[i], world);
    }
}

void Renderer::drawNode(Node* node, const AffineTransform& nodeToWorld)
{
    if (node->getDisplayedOpacity() == 0) {
        return;
    }
    for (auto it = _drawers.rbegin(); it != _drawers.rend(); ++it) {
        if ((*it)(*this, node, nodeToWorld)) {
            ++_frameStats.nodesDrawn;
            return;
        }
    }
    if (NodePainter::draw(*this, node, nodeToWorld)) {
        ++_frameStats.nodesDrawn;
    }
}

bool Renderer::culls(const Rect& box, const AffineTransform& nodeToWorld)
{
    if (_passes.empty()) {
        return false;
    }
    const Pass& pass = _passes.back();
    Rect r = (pass.worldToPixels * nodeToWorld).applyToRect(box);
    r.origin -= Vec2(pass.shiftX, pass.shiftY);
    const PixelBox clip = clipBox(pass);
    // Pixels are covered by their centres: a box that reaches no centre inside the clip covers none.
    const bool outside =
        r.getMaxX() <= static_cast<float>(clip.x) || r.getMinX() >= static_cast<float>(clip.x + clip.w) ||
        r.getMaxY() <= static_cast<float>(clip.y) || r.getMinY() >= static_cast<float>(clip.y + clip.h);
    if (outside) {
        ++_frameStats.nodesCulled;
    }
    return outside;
}

void Renderer::addNodeDrawer(NodeDrawer drawer)
{
    _drawers.push_back(std::move(drawer));
}

void Renderer::addSubtreeDrawer(SubtreeDrawer drawer)
{
    _subtreeDrawers.push_back(std::move(drawer));
}

void Renderer::drawTriangles(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                             const DrawVertex* vertices, int vertexCount, const uint16_t* indices,
                             int indexCount)
{
    drawTriangles(texture, BlendState::forNode(blend, !texture || !texture->hasPremultipliedAlpha()),
                  nodeToWorld, vertices, vertexCount, indices, indexCount);
}

void Renderer::drawTriangles(Texture2D* texture, const BlendState& blend, const AffineTransform& nodeToWorld,
                             const DrawVertex* vertices, int vertexCount, const uint16_t* indices,
                             int indexCount)
{
    if (_passes.empty()) {
        return;
    }
    // Plain colour is drawn untextured: no texture to sample is cheaper per pixel.
    const uint32_t device = texture ? _textures->get(texture) : 0;
    if (texture && !device) {
        return;
    }
    // A render target's picture is clear outside what was drawn into it.
    TexelBox drawn;
    Rect shown;
    const Rect* shownTexels = nullptr;
    if (texture && DeviceTextureCache::drawnPart(texture, &drawn)) {
        if (drawn.empty()) {
            ++_frameStats.drawsDropped;
            return;
        }
        // A texel further on each side, for the filter's reach.
        const float w = static_cast<float>(texture->getPixelsWide());
        const float h = static_cast<float>(texture->getPixelsHigh());
        shown = Rect(static_cast<float>(drawn.x0 - 1) / w, static_cast<float>(drawn.y0 - 1) / h,
                     static_cast<float>(drawn.x1 - drawn.x0 + 2) / w,
                     static_cast<float>(drawn.y1 - drawn.y0 + 2) / h);
        shownTexels = &shown;
    }
    // Opaque pixels laid over the frame replace it: the same picture without reading
    // the frame back for blending, which matters most for full-screen backdrops.
    const bool opaqueSource = !texture || DeviceTextureCache::isOpaque(texture);
    const bool replaces =
        opaqueSource && blend == BlendState::NORMAL &&
        std::all_of(vertices, vertices + vertexCount, [](const DrawVertex& v) { return v.color.a == 255; });
    const BlendState& applied = replaces ? BlendState::REPLACE : blend;
    if (texture && !shownTexels &&
        drawStill(texture, applied, nodeToWorld, vertices, vertexCount, indices, indexCount, replaces)) {
        return;
    }
    queue(device, applied, nodeToWorld, vertices, vertexCount, indices, indexCount, replaces, shownTexels);
}

void Renderer::drawQuad(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                        const TexVertex (&corners)[4], const Color4B& color)
{
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3}; // corners: bl, br, tl, tr
    const DrawVertex vertices[4] = {{corners[0].position, corners[0].texCoord, color},
                                    {corners[1].position, corners[1].texCoord, color},
                                    {corners[2].position, corners[2].texCoord, color},
                                    {corners[3].position, corners[3].texCoord, color}};
    drawTriangles(texture, blend, nodeToWorld, vertices, 4, kIndices, 6);
}

void Renderer::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4B& color,
                           const BlendState& blend, const AffineTransform& nodeToWorld)
{
    if (radius <= 0.0f || color.a == 0) {
        return;
    }
    const Vec2 along = to - from;
    const float length = along.length();
    const Vec2 d = length > 0.0f ? along / length : Vec2(1, 0);
    const Vec2 n(-d.y, d.x);
    // A convex ring: the half circle round `to` from +n over +d to -n, then the one
    // round `from` from -n over -d to +n; a fan from its first corner fills it.
    DrawVertex ring[2 * (kArcSteps + 1)];
    int count = 0;
    constexpr float kPi = 3.14159265358979f;
    for (int end = 0; end < 2; ++end) {
        const Vec2 centre = end == 0 ? to : from;
        const float sign = end == 0 ? 1.0f : -1.0f;
        for (int i = 0; i <= kArcSteps; ++i) {
            const float t = kPi * static_cast<float>(i) / static_cast<float>(kArcSteps);
            const Vec2 offset = (n * std::cos(t) + d * std::sin(t)) * (radius * sign);
            ring[count++] = DrawVertex{centre + offset, Vec2(0, 0), color};
        }
    }
    uint16_t indices[(2 * (kArcSteps + 1) - 2) * 3];
    int indexCount = 0;
    for (int i = 1; i + 1 < count; ++i) {
        indices[indexCount++] = 0;
        indices[indexCount++] = static_cast<uint16_t>(i);
        indices[indexCount++] = static_cast<uint16_t>(i + 1);
    }
    queue(0, blend, nodeToWorld, ring, count, indices, indexCount, false);
}

void Renderer::drawDeviceQuad(uint32_t glTexture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                              const Rect& box, const Color4B& color)
{
    if (!glTexture || color.a == 0 || _passes.empty()) {
        return;
    }
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    const DrawVertex vertices[4] = {{Vec2(box.getMinX(), box.getMinY()), Vec2(0, 1), color},
                                    {Vec2(box.getMaxX(), box.getMinY()), Vec2(1, 1), color},
                                    {Vec2(box.getMinX(), box.getMaxY()), Vec2(0, 0), color},
                                    {Vec2(box.getMaxX(), box.getMaxY()), Vec2(1, 0), color}};
    queue(glTexture, BlendState::forNode(blend, true), nodeToWorld, vertices, 4, kIndices, 6, false);
}

Vec2 Renderer::passPixel(const Pass& pass, const Vec2& p)
{
    // The shift is whole pixels: taken off exactly, the place keeps its fraction.
    return Vec2(p.x - pass.shiftX, p.y - pass.shiftY + kTieBreak);
}

void Renderer::queue(uint32_t texture, const BlendState& blend, const AffineTransform& nodeToWorld,
                     const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                     bool replaces, const Rect* shownTexels)
{
    if (vertexCount <= 0 || indexCount <= 0 || _passes.empty()) {
        return;
    }
    Pass& pass = _passes.back();
    const AffineTransform m = pass.worldToPixels * nodeToWorld;
    DrawQueue::Vertex* out = _queue->scratch(vertexCount);
    bool tinted = false;
    DrawQueue::Box bounds{};
    for (int i = 0; i < vertexCount; ++i) {
        const DrawVertex& in = vertices[i];
        const Color4B& c = in.color;
        const Vec2 p = passPixel(pass, m.apply(in.position));
        out[i] = DrawQueue::Vertex{p.x,
                                   p.y,
                                   premultiplied(c.r, c.a),
                                   premultiplied(c.g, c.a),
                                   premultiplied(c.b, c.a),
                                   c.a,
                                   in.texCoord.x,
                                   in.texCoord.y,
                                   premultiplied(in.dark.r, c.a),
                                   premultiplied(in.dark.g, c.a),
                                   premultiplied(in.dark.b, c.a),
                                   255};
        tinted = tinted || in.dark.r != 0 || in.dark.g != 0 || in.dark.b != 0;
        const float x = out[i].x;
        const float y = out[i].y;
        if (i == 0) {
            bounds = DrawQueue::Box{x, y, x, y};
        } else {
            bounds.minX = std::min(bounds.minX, x);
            bounds.minY = std::min(bounds.minY, y);
            bounds.maxX = std::max(bounds.maxX, x);
            bounds.maxY = std::max(bounds.maxY, y);
        }
    }
    const PixelBox clip = clipBox(pass);
    const AreaBox area{static_cast<float>(clip.x), static_cast<float>(clip.y),
                       static_cast<float>(clip.x + clip.w), static_cast<float>(clip.y + clip.h)};
    if (bounds.maxX <= area.minX || bounds.minX >= area.maxX || bounds.maxY <= area.minY ||
        bounds.minY >= area.maxY) {
        // No pixel centre of the clip lies in its box: the device would draw nothing of it.
        ++_frameStats.drawsDropped;
        ++_frameStats.offscreenDraws;
        return;
    }
    // A run is drawn under one scissor box, and any box that cuts none of its draws
    // gives the same pixels. A draw under another box than the run's joins the run when
    // neither box cuts it, or when no box cuts the run so far and the box in force cuts
    // neither (the run goes on under that one): what a scroll view shows wholly inside
    // its box then batches with what is drawn after it. Any other draw ends the run.
    const DrawQueue::Box inForce{area.minX, area.minY, area.maxX, area.maxY};
    if (!_queue->empty() && !sameBox(_queue->runClip(), inForce)) {
        const DrawQueue::Box& runBounds = _queue->runBounds();
        if (holds(inForce, bounds) && holds(inForce, runBounds) && holds(_queue->runClip(), runBounds)) {
            _queue->setRunClip(inForce);
        } else if (!holds(inForce, bounds) || !holds(_queue->runClip(), bounds)) {
            flush();
            queue(texture, blend, nodeToWorld, vertices, vertexCount, indices, indexCount, replaces,
                  shownTexels);
            return;
        }
    }
    if (_queue->empty()) {
        _queue->setRunClip(inForce);
    }
    if (pass.target && !pass.writingMask && addsColour(blend)) {
        const float x0 = std::max(area.minX, bounds.minX - 1.0f);
        const float y0 = std::max(area.minY, bounds.minY - 1.0f);
        const float x1 = std::min(area.maxX, bounds.maxX + 1.0f);
        const float y1 = std::min(area.maxY, bounds.maxY + 1.0f);
        if (!pass.drewColour) {
            pass.drawnMinX = x0, pass.drawnMinY = y0, pass.drawnMaxX = x1, pass.drawnMaxY = y1;
            pass.drewColour = true;
        } else {
            pass.drawnMinX = std::min(pass.drawnMinX, x0);
            pass.drawnMinY = std::min(pass.drawnMinY, y0);
            pass.drawnMaxX = std::max(pass.drawnMaxX, x1);
            pass.drawnMaxY = std::max(pass.drawnMaxY, y1);
        }
    }
    if (pass.writingMask && pass.stencilLevels <= kMaxStencilLevels) {
        // The mask's bits can only be set inside this box (and the clip around it).
        PixelBox& mask = pass.maskBoxes[pass.stencilLevels - 1];
        const int x0 = std::max(clip.x, static_cast<int>(std::floor(bounds.minX)) - 1);
        const int y0 = std::max(clip.y, static_cast<int>(std::floor(bounds.minY)) - 1);
        const int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(bounds.maxX)) + 1);
        const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(bounds.maxY)) + 1);
        if (mask.w <= 0 || mask.h <= 0) {
            mask = PixelBox{x0, y0, x1 - x0, y1 - y0};
        } else {
            const int mx1 = std::max(mask.x + mask.w, x1);
            const int my1 = std::max(mask.y + mask.h, y1);
            mask.x = std::min(mask.x, x0);
            mask.y = std::min(mask.y, y0);
            mask.w = mx1 - mask.x;
            mask.h = my1 - mask.y;
        }
    }
    // Only the frame's first run, unclipped, can leave out what a cover hides: what has
    // reached the device already, or lies outside a clip, is not the cover's to hide.
    const bool plainFrame = _passes.size() == 1 && !pass.submitted && pass.scissors.empty() &&
                            pass.stencilLevels == 0 && _clearPending;
    if (replaces && plainFrame &&
        coversTarget(out, vertexCount, indices, indexCount, pass.width, pass.height)) {
        // Everything drawn so far is hidden. One colour over all of it is what the
        // frame is cleared to, which costs a software rasteriser next to nothing.
        _queue->discard();
        _frameStats.drawsDropped += _queuedDraws;
        _queuedDraws = 0;
        _queuedPixels = 0.0;
        const bool oneColour = std::all_of(out, out + vertexCount, [&](const DrawQueue::Vertex& v) {
            return v.r == out[0].r && v.g == out[0].g && v.b == out[0].b;
        });
        if (!texture && oneColour) {
            _clearColor = Color4B(out[0].r, out[0].g, out[0].b, 255);
            ++_frameStats.drawsDropped;
            return;
        }
        _clearColor = Color4B(0, 0, 0, 255);
    }
    // A picture drawn into only in part shows nothing elsewhere: drawn through the box
    // of its drawn part, as far as its filter reaches.
    DrawQueue::Box band{};
    const bool banded = shownTexels && bandOfTexels(*shownTexels, vertices, vertexCount, m, &band);
    if (banded) {
        band = DrawQueue::Box{std::max(band.minX, area.minX), std::max(band.minY, area.minY),
                              std::min(band.maxX, area.maxX), std::min(band.maxY, area.maxY)};
        if (band.minX >= band.maxX || band.minY >= band.maxY) {
            ++_frameStats.drawsDropped;
            return;
        }
    }
    if (_statisticsEnabled) {
        const AreaBox counted = banded ? AreaBox{band.minX, band.minY, band.maxX, band.maxY} : area;
        _queuedPixels += coveredPixels(out, vertexCount, indices, indexCount, bounds, counted);
    }
    ++_queuedDraws;
    _queue->add(texture, blend, out, vertexCount, indices, indexCount, tinted, bounds,
                banded ? &band : nullptr, banded ? 1 : 0);
    DrawQueue::Box cover{};
    if (replaces && !pass.writingMask && pass.stencilLevels == 0 &&
        tilesBox(out, vertexCount, indices, indexCount, &cover)) {
        // Opaque pixels over an opaque picture drawn before: its pixels under them
        // would only be replaced.
        uint32_t hidden = 0;
        const double pixels = _queue->hideUnder(
            pixelsInside(cover), DrawQueue::Box{area.minX, area.minY, area.maxX, area.maxY}, &hidden);
        if (_statisticsEnabled) {
            _queuedPixels -= pixels;
        }
        _frameStats.drawsDropped += hidden;
    }
}

void Renderer::flush()
{
    if (_passes.empty()) {
        return;
    }
    // The frame's run shows stills and cut-outs from pictures that are drawn first.
    if (_passes.size() == 1 && _stills && _stills->pending) {
        drawPendingStills();
    }
    if (_passes.size() == 1 && _cutOuts && !_cutOuts->pending.empty()) {
        drawPendingCutOuts();
    }
    Pass& pass = _passes.back();
    const bool clearFrame = _passes.size() == 1 && _clearPending;
    if (_queue->empty() && !clearFrame) {
        return;
    }
    // The run goes under its own box, which may hold more than the box in force now.
    const DrawQueue::Box& run = _queue->runClip();
    const PixelBox box = _queue->empty() ? clipBox(pass)
                                         : PixelBox{static_cast<int>(run.minX), static_cast<int>(run.minY),
                                                    static_cast<int>(run.maxX - run.minX),
                                                    static_cast<int>(run.maxY - run.minY)};
    applyPass(pass);
    if (clearFrame) {
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask(0xFF);
        if (_frameInset) {
            // The bars around a frame kept to its shape stay black, whatever colour
            // the frame itself starts from.
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(pass.originX, pass.originY, pass.width, pass.height);
        }
        glClearColor(_clearColor.r / 255.0f, _clearColor.g / 255.0f, _clearColor.b / 255.0f, 1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | (pass.stencilBits > 0 ? GL_STENCIL_BUFFER_BIT : 0));
        _frameStats.stencilClears += pass.stencilBits > 0 ? 1 : 0;
        _clearPending = false;
        applyStencil(pass);
    }
    applyScissor(pass, box);
    // Pixels (y down) to clip space; a framebuffer object keeps its top row first.
    const float toClip[4] = {2.0f / static_cast<float>(pass.width),
                             (pass.flipY ? 2.0f : -2.0f) / static_cast<float>(pass.height), -1.0f,
                             pass.flipY ? -1.0f : 1.0f};
    const float threshold = pass.writingMask ? pass.alphaThreshold : 1.0f;
    DrawQueue::Clip clip;
    clip.x = box.x;
    clip.y = box.y;
    clip.w = box.w;
    clip.h = box.h;
    clip.targetHeight = pass.height;
    clip.flipY = pass.flipY;
    clip.scissored =
        !(box.x <= 0 && box.y <= 0 && box.x + box.w >= pass.width && box.y + box.h >= pass.height);
    const DrawQueue::SubmitResult result = _queue->submit(*_programs, toClip, threshold, clip);
    _frameStats.drawCalls += result.drawCalls;
    _frameStats.triangles += result.triangles;
    _frameStats.textureBinds += result.textureBinds;
    _frameStats.blendChanges += result.blendChanges;
    _frameStats.programChanges += result.programChanges;
    _frameStats.pixelsDrawn += _queuedPixels;
    _queuedPixels = 0.0;
    _queuedDraws = 0;
    pass.submitted = true;
}

} // namespace engine
