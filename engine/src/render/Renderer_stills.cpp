// Still pictures: on a software rasteriser, sampling a picture between its texels (a
// picture shown larger or smaller than it is, as every backdrop is on a frame of
// another size than the design) is most of what a pixel costs: llvmpipe takes about
// 4.4 ns a pixel filtering, 2.6 ns reading one texel as it is. A large quad of a
// picture that is drawn the same way frame after frame (the same picture, corners,
// texture coordinates, colours and transform) is drawn once into a picture of its own
// at its very pixel places, less a whole-pixel shift, exactly as the shader would draw
// it into the frame; from then on the same triangles are drawn from there, each pixel
// reading the one texel drawn for it, with the quad's own blend. A GPU filters for
// nothing, so there the renderer draws as it always has.
//
// A quad becomes a still on the third frame in a row it is drawn unchanged (one a
// frame at most), so what moves is never drawn twice; a still not drawn for half a
// second lets go of its picture, and the pictures together hold at most four frames'
// worth of pixels (32 MB at most).
#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/RenderTarget.h"
#include "render/DrawQueue.h"
#include "render/StillCache.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Below this a picture of its own saves less than the pass that draws it costs.
constexpr int kMinPixels = 256 * 256;
// Drawn the same in this many frames in a row before it is drawn into a picture.
constexpr uint64_t kFramesBeforeStill = 3;
// A still not drawn for this many frames lets go of its picture.
constexpr uint64_t kForgetAfterFrames = 30;
// What the pictures may hold: four frames of pixels, and 32 MB at most on a large window.
constexpr uint64_t kFramesOfPixels = 4;
constexpr uint64_t kMostPixels = 8u * 1024u * 1024u;
// Quads remembered at once, stills or not yet.
constexpr size_t kMaxEntries = 24;

void addFloats(std::vector<float>* out, const void* data, size_t bytes)
{
    const size_t start = out->size();
    out->resize(start + (bytes + sizeof(float) - 1) / sizeof(float), 0.0f);
    std::memcpy(out->data() + start, data, bytes);
}

// Bit for bit: a serial read as floats may be anything, NaN included.
bool sameKey(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool softwareRasteriser(const std::string& description)
{
    for (const char* name : {"llvmpipe", "softpipe", "SwiftShader", "swrast"}) {
        if (description.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

void Renderer::chooseStillPictures()
{
    _stillsEnabled = softwareRasteriser(_description);
}

void Renderer::setStillPicturesEnabled(bool enabled)
{
    _stillsEnabled = enabled;
    if (!enabled) {
        _stills.reset();
    }
}

bool Renderer::drawStill(Texture2D* texture, const BlendState& blend, const AffineTransform& nodeToWorld,
                         const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         bool replaces)
{
    if (!_stillsEnabled || vertexCount != 4 || indexCount != 6 || _passes.size() != 1 ||
        _passes.back().writingMask) {
        return false;
    }
    const uint64_t serial = DeviceTextureCache::pictureSerial(texture);
    if (serial == 0) {
        return false;
    }
    const Pass& pass = _passes.back();
    const AffineTransform m = pass.worldToPixels * nodeToWorld;
    Vec2 pixels[4];
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        pixels[i] = passPixel(pass, m.apply(vertices[i].position));
        minX = i == 0 ? pixels[i].x : std::min(minX, pixels[i].x);
        minY = i == 0 ? pixels[i].y : std::min(minY, pixels[i].y);
        maxX = i == 0 ? pixels[i].x : std::max(maxX, pixels[i].x);
        maxY = i == 0 ? pixels[i].y : std::max(maxY, pixels[i].y);
    }
    // What the frame can show of the quad, a pixel further round for the edges.
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)) - 1);
    const int x1 = std::min(pass.width, static_cast<int>(std::ceil(maxX)) + 1);
    const int y1 = std::min(pass.height, static_cast<int>(std::ceil(maxY)) + 1);
    if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) < kMinPixels) {
        return false;
    }
    if (!_stills) {
        _stills = std::make_unique<StillCache>();
    }
    StillCache& cache = *_stills;
    if (cache.failed) {
        return false;
    }
    const uint64_t frame = _stats.frames;
    cache.key.clear();
    addFloats(&cache.key, &serial, sizeof serial);
    addFloats(&cache.key, &m, sizeof m);
    for (int i = 0; i < 4; ++i) {
        const DrawVertex& v = vertices[i];
        const float corner[4] = {v.position.x, v.position.y, v.texCoord.x, v.texCoord.y};
        addFloats(&cache.key, corner, sizeof corner);
        const uint8_t colours[7] = {v.color.r, v.color.g, v.color.b, v.color.a, v.dark.r, v.dark.g, v.dark.b};
        addFloats(&cache.key, colours, sizeof colours);
    }
    addFloats(&cache.key, indices, 6 * sizeof(uint16_t));

    // Those not drawn lately go first, with their pictures: once a frame.
    auto& entries = cache.entries;
    if (cache.sweptFrame != frame) {
        cache.sweptFrame = frame;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const StillCache::Entry& e) {
                                         const bool forgotten = e.lastFrame + kForgetAfterFrames < frame;
                                         if (forgotten && e.picture) {
                                             cache.heldPixels -= static_cast<uint64_t>(e.box.w) * e.box.h;
                                         }
                                         return forgotten;
                                     }),
                      entries.end());
    }
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const StillCache::Entry& e) { return sameKey(e.key, cache.key); });
    if (found == entries.end()) {
        if (entries.size() >= kMaxEntries) {
            // The one drawn least lately makes room, unless all were drawn in this frame.
            auto oldest = std::min_element(entries.begin(), entries.end(),
                                           [](const StillCache::Entry& a, const StillCache::Entry& b) {
                                               return a.lastFrame < b.lastFrame;
                                           });
            if (oldest->lastFrame == frame) {
                return false;
            }
            if (oldest->picture) {
                cache.heldPixels -= static_cast<uint64_t>(oldest->box.w) * oldest->box.h;
            }
            entries.erase(oldest);
        }
        StillCache::Entry entry;
        entry.key = cache.key;
        entry.firstFrame = frame;
        entry.lastFrame = frame;
        entries.push_back(std::move(entry));
        return false;
    }
    StillCache::Entry& entry = *found;
    if (entry.lastFrame + 1 < frame) {
        entry.firstFrame = frame; // drawn again after a gap: a new run of frames
    }
    entry.lastFrame = frame;
    if (!entry.picture) {
        // One picture drawn a frame at most, so a scene's first frames cost no more than
        // one extra draw each; the rest wait their turn.
        if (frame - entry.firstFrame + 1 < kFramesBeforeStill || cache.madeFrame == frame) {
            return false;
        }
        const uint64_t area = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
        const uint64_t budget =
            std::min(kMostPixels, kFramesOfPixels * static_cast<uint64_t>(pass.width) * pass.height);
        while (cache.heldPixels + area > budget) {
            // Room is made by the still drawn least lately, not one of this frame.
            StillCache::Entry* oldest = nullptr;
            for (StillCache::Entry& e : entries) {
                if (e.picture && e.lastFrame != frame && (!oldest || e.lastFrame < oldest->lastFrame)) {
                    oldest = &e;
                }
            }
            if (!oldest) {
                return false;
            }
            cache.heldPixels -= static_cast<uint64_t>(oldest->box.w) * oldest->box.h;
            oldest->picture.reset();
            oldest->drawn = false;
        }
        entry.picture = RenderTarget::create(*this, x1 - x0, y1 - y0, nullptr, false);
        applyPass(_passes.back()); // making the picture moved the device's state
        if (!entry.picture) {
            log("Renderer: no picture for still quads: they are drawn as they come");
            cache.failed = true;
            cache.entries.clear();
            cache.heldPixels = 0;
            return false;
        }
        // Texel for texel: each pixel shows exactly the texel drawn for it.
        entry.texture = _textures->get(entry.picture->getTexture());
        glBindTexture(GL_TEXTURE_2D, entry.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        cache.heldPixels += area;
        cache.madeFrame = frame;
        entry.box = PixelBox{x0, y0, x1 - x0, y1 - y0};
        entry.drawn = false;
        entry.source = _textures->get(texture);
        entry.nodeToWorld = nodeToWorld;
        std::copy(vertices, vertices + 4, entry.corners);
        std::copy(indices, indices + 6, entry.indices);
        cache.pending = true;
    }

    // The same triangles, each pixel reading the texel drawn for it.
    const PixelBox& box = entry.box;
    DrawVertex shown[4];
    for (int i = 0; i < 4; ++i) {
        shown[i] = DrawVertex{vertices[i].position,
                              Vec2((pixels[i].x - static_cast<float>(box.x)) / static_cast<float>(box.w),
                                   (pixels[i].y - static_cast<float>(box.y)) / static_cast<float>(box.h)),
                              Color4B(255, 255, 255, 255)};
    }
    queue(entry.texture, blend, nodeToWorld, shown, 4, indices, 6, replaces);
    return true;
}

void Renderer::drawPendingStills()
{
    StillCache& cache = *_stills;
    cache.pending = false;
    // A copy: the passes pushed below may move the frame's.
    const AffineTransform worldToPixels = _passes.back().worldToPixels;
    // The frame's run waits, with its figures, until the pictures are drawn.
    if (!cache.queue) {
        cache.queue = std::make_unique<DrawQueue>();
    }
    std::swap(_queue, cache.queue);
    const double framePixels = _queuedPixels;
    const uint32_t frameDraws = _queuedDraws;
    _queuedPixels = 0.0;
    _queuedDraws = 0;
    for (StillCache::Entry& entry : cache.entries) {
        if (!entry.picture || entry.drawn) {
            continue;
        }
        Pass pass;
        pass.target = entry.picture.get();
        pass.framebuffer = entry.picture->getFramebuffer();
        pass.width = entry.box.w;
        pass.height = entry.box.h;
        pass.flipY = true;
        pass.worldToPixels = worldToPixels;
        pass.shiftX = static_cast<float>(entry.box.x);
        pass.shiftY = static_cast<float>(entry.box.y);
        _passes.push_back(pass);
        applyPass(_passes.back());
        ++_frameStats.targetPasses;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // What the shader makes of the quad, as it is, whatever its blend.
        queue(entry.source, BlendState::REPLACE, entry.nodeToWorld, entry.corners, 4, entry.indices, 6,
              false);
        flush();
        _passes.pop_back();
        entry.drawn = true;
    }
    std::swap(_queue, cache.queue);
    _queuedPixels = framePixels;
    _queuedDraws = frameDraws;
    applyPass(_passes.back());
}

} // namespace engine
