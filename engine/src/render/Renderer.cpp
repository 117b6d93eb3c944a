/*
 * Sets up drawing on a GL context that belongs to a window, is made offscreen, or is already
 * current, then turns a scene into a frame and hands it on or reads it back. Each frame is sized
 * first, given a base pass that maps design places to pixels, filled by walking the scene, and
 * flushed to the device. The stack of passes says where draws go, and a flag for an already drawn
 * frame lets presenting and reading back decide whether the scene must be drawn again. Opening
 * comes before everything else, and one renderer at most is open at a time.
 */
#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/LabelTextureCache.h"
#include "engine/render/RenderSurface.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/SurfacelessContext.h"
#include "engine/resources/PngWriter.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "render/CutOutCache.h"
#include "render/DevicePixels.h"
#include "render/DrawQueue.h"
#include "render/GLPrograms.h"
#include "render/SceneDrawers.h"
#include "render/StillCache.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Not owned. Set once a renderer has opened fully and cleared by that renderer's destructor, so a
// second one can be created afterwards.
Renderer* current = nullptr;

// glGetString gives null on an error such as no current context; a std::string must not be built
// from that, hence the placeholder.
std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "?";
}

} // namespace

// Returns null when a renderer is already open or opening fails. A half-opened renderer is
// destroyed on the way out, and because it was never made current its destructor leaves that
// pointer alone.
std::unique_ptr<Renderer> Renderer::create(const Settings& settings)
{
    if (current) {
        log("Renderer: cannot open a second renderer while one is open");
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer(new Renderer());
    if (!renderer->open(settings)) {
        return nullptr;
    }
    current = renderer.get();
    scene_drawers::install(*renderer);
    Renderer* made = renderer.get();
    // The raw pointer stays good when the unique_ptr is handed to the caller: the object itself
    // does not move. When drawCutOut returns false, it has left the node to be drawn the usual
    // way.
    renderer->addSubtreeDrawer([made](Renderer&, Node* node, const AffineTransform& world) {
        return made->drawCutOut(node, world);
    });
    return renderer;
}

Renderer* Renderer::getCurrent()
{
    return current;
}

Renderer::Renderer() = default;

bool Renderer::open(const Settings& settings)
{
    _mode = settings.mode;
    bool ok = false;
    switch (_mode) {
    case Mode::Window:
        ok = openWindowContext(settings);
        break;
    case Mode::Offscreen:
        ok = openOffscreenContext();
        break;
    case Mode::CurrentContext: {
        // The host may draw into a framebuffer object of its own rather than framebuffer 0, so the
        // one bound at opening is remembered as the place for frames.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        _hostFramebuffer = static_cast<uint32_t>(bound);
        _ownFrame = settings.ownFrame;
        // A null version string is the sign that no context is current, which stops the set-up
        // before any GL object is made.
        ok = glGetString(GL_VERSION) != nullptr;
        if (!ok) {
            log("Renderer: no GL context is current on this thread");
        }
        break;
    }
    }
    return ok && setUpDevice();
}

bool Renderer::openWindowContext(const Settings& settings)
{
    if (!settings.surface) {
        log("Renderer: a window renderer needs the window to draw into");
        return false;
    }
    _surface = settings.surface;
    return _surface->makeCurrent();
}

bool Renderer::openOffscreenContext()
{
    _offscreenContext = SurfacelessContext::create();
    if (!_offscreenContext) {
        log("Renderer: no offscreen OpenGL ES 2.0 context");
        return false;
    }
    _ownFrame = true;
    return true;
}

void Renderer::makeOwnContextCurrent()
{
    if (_surface) {
        _surface->makeCurrent();
    } else if (_offscreenContext) {
        _offscreenContext->makeCurrent();
    }
}

// Needs a current context. The programs come before resetDeviceState, which uses them, and the
// caches and queue before the first drawScene, which reads their counts as it ends.
bool Renderer::setUpDevice()
{
    _description = glString(GL_RENDERER) + ", " + glString(GL_VERSION);
    _programs = GLPrograms::create();
    if (!_programs) {
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    _textures = std::make_unique<DeviceTextureCache>(maxSize);
    _labels = std::make_unique<LabelTextureCache>();
    _queue = std::make_unique<DrawQueue>();
    chooseStillPictures();
    resetDeviceState();
    if (!_ownFrame) {
        // GL_STENCIL_BITS describes the framebuffer bound at the time, so the host's is bound
        // before asking. A frame of our own gets its figure in ensureFrame instead.
        glBindFramebuffer(GL_FRAMEBUFFER, _hostFramebuffer);
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        _stencilBits = bits;
    }
    if (!ensureFrame()) {
        return false;
    }
    // A frame read back before anything was drawn is black, not whatever the memory held.
    drawScene(nullptr);
    return true;
}

// The director's callback holds this pointer, so it goes first. GL objects can be deleted only in
// the context that made them: that context is made current, everything living in it is released,
// and the context itself goes last.
Renderer::~Renderer()
{
    if (_installed) {
        Director::getInstance()->setSceneDrawer(nullptr);
    }
    makeOwnContextCurrent();
    scene_drawers::uninstall(*this);
    _cutOuts.reset();
    _stills.reset();
    _frame.reset();
    _labels.reset();
    _textures.reset();
    _queue.reset();
    _programs.reset();
    _offscreenContext.reset();
    if (current == this) {
        current = nullptr;
    }
}

void Renderer::resetDeviceState()
{
    // A context shared with a host (a phone's GL view) may have been used by it between
    // our frames: the state every draw relies on is set again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glActiveTexture(GL_TEXTURE0);
    _programs->forgetCurrent();
}

void Renderer::installAsSceneDrawer()
{
    // The callback captures this renderer without owning it; the flag below tells the destructor
    // to take it back.
    Director::getInstance()->setSceneDrawer([this](Scene* scene) { drawScene(scene); });
    _installed = true;
}

// Settles the frame's pixel size before each frame and makes a new target when the size has
// changed. False means there is nothing to draw into, and drawScene then skips the frame.
bool Renderer::ensureFrame()
{
    const Size size = Director::getInstance()->getFrameSize();
    int width = std::max(1, static_cast<int>(std::lround(size.width)));
    int height = std::max(1, static_cast<int>(std::lround(size.height)));
    if (_mode == Mode::Window) {
        int drawableWidth = 0;
        int drawableHeight = 0;
        _surface->getDrawableSize(&drawableWidth, &drawableHeight);
        const SurfaceBox box = _surface->getFrameBox();
        width = box.width;
        height = box.height;
        _frameX = box.x;
        _frameY = box.y;
        // True as soon as the frame's box leaves any part of the drawable uncovered, by its offset
        // or by its size.
        _frameInset = box.x != 0 || box.y != 0 || box.width != drawableWidth || box.height != drawableHeight;
    }
    if (!_ownFrame) {
        _frameWidth = width;
        _frameHeight = height;
        return width > 0 && height > 0;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (maxSize > 0) {
        // Each side is limited by itself. With a limit of 4096, a 5000 x 2000 frame becomes 4096 x
        // 2000, and placeDesignArea makes up for it with a separate scale for each axis.
        width = std::min(width, static_cast<int>(maxSize));
        height = std::min(height, static_cast<int>(maxSize));
    }
    // An unchanged size keeps the target, so its pixels outlast the frame and can still be read
    // back.
    if (_frame && _frame->getWidth() == width && _frame->getHeight() == height) {
        return true;
    }
    _frame = RenderTarget::create(*this, width, height);
    if (!_frame) {
        _frameWidth = _frameHeight = 0;
        return false;
    }
    _frameWidth = width;
    _frameHeight = height;
    _stencilBits = _frame->hasStencil() ? 8 : 0;
    return true;
}

void Renderer::beginFramePass()
{
    Pass pass;
    pass.framebuffer = _ownFrame ? _frame->getFramebuffer() : _hostFramebuffer;
    pass.width = _frameWidth;
    pass.height = _frameHeight;
    // A framebuffer object keeps its top row first, as the device keeps a window's
    // back buffer inside; so a window and a headless frame rasterise alike.
    pass.flipY = _ownFrame;
    pass.stencilBits = _stencilBits;
    if (!_ownFrame) {
        pass.originX = _frameX;
        pass.originY = _frameY;
    }
    // Reads the width and height set above, so it has to follow them.
    placeDesignArea(&pass);
    // The frame's pass is alone at the bottom of the stack; drawCutOut relies on a stack of one to
    // know it is in the frame's own walk.
    _passes.clear();
    _passes.push_back(pass);
}

void Renderer::placeDesignArea(Pass* pass)
{
    // The frame may be smaller than the director's (a device's size limit).
    const Director* director = Director::getInstance();
    const Size frame = director->getFrameSize();
    // Below 1 only when the target was cut to the device's limit.
    const float kx = static_cast<float>(pass->width) / frame.width;
    const float ky = static_cast<float>(pass->height) / frame.height;
    const DesignViewport viewport = director->getDesignViewport();
    // y turned downwards: design y 0 is the frame's bottom row.
    AffineTransform toPixels;
    // A 960 x 640 design shown whole in a 1280 x 720 frame has scale 1.125 and origin (100, 0),
    // giving a = 1.125, d = -1.125, tx = 100 and ty = 720.
    toPixels.a = kx * viewport.scaleX;
    toPixels.d = -ky * viewport.scaleY;
    toPixels.tx = kx * viewport.origin.x;
    toPixels.ty = static_cast<float>(pass->height) - ky * viewport.origin.y;
    pass->worldToPixels = toPixels;

    // Nothing is drawn outside the design area where it does not fill the frame (the
    // bars of show all); where it fills or overflows it, the frame's edge clips anyway.
    const Size design = director->getDesignResolutionSize();
    // As y is turned over, the design's top left corner gives the lowest pixel values. In the
    // example low is (100, 0) and high is (1180, 720), so the area is 1080 wide, does not fill the
    // frame, and becomes the base scissor.
    const Vec2 low = toPixels.apply(Vec2(0, design.height));
    const Vec2 high = toPixels.apply(Vec2(design.width, 0));
    const PixelBox area{static_cast<int>(std::lround(low.x)), static_cast<int>(std::lround(low.y)),
                        static_cast<int>(std::lround(high.x - low.x)),
                        static_cast<int>(std::lround(high.y - low.y))};
    const bool fills =
        area.x <= 0 && area.y <= 0 && area.x + area.w >= pass->width && area.y + area.h >= pass->height;
    pass->scissors.clear();
    pass->baseClip = !fills;
    if (!fills) {
        pass->scissors.push_back(area);
    }
}

void Renderer::drawScene(Scene* scene)
{
    // The test for a running frame comes first, so a nested call cannot replace the target that is
    // being drawn into.
    if (_inFrame || !ensureFrame()) {
        return;
    }
    _inFrame = true;
    if (_mode == Mode::CurrentContext) {
        resetDeviceState();
    }
    beginFramePass();
    // Opaque black, which is also what the bars beside the design area show. Without a scene this
    // is the whole picture.
    _clearColor = Color4B(0, 0, 0, 255);
    _clearPending = true;

    if (scene) {
        visit(scene, AffineTransform::IDENTITY);
    }
    // Draws still queued belong to the pass on the stack, so they go out before the stack is
    // emptied.
    flush();
    // Nodes that left levels or boxes open (a drawer that failed half-way) end with the frame.
    _passes.clear();
    _inFrame = false;
    _frameDrawn = true;
    _labels->endFrame();
    endFrameStatistics();
    // Counted after the walk, so every node of one frame sees the same number; drawCutOut compares
    // it with the last frame it saw a node in.
    ++_stats.frames;
    _stats.textureUploads = _textures->getUploadCount();
    _stats.labelRenders = _labels->getRenderCount();
}

void Renderer::present()
{
    // A window's back buffer, and a host's that it swaps after the frame, hold nothing
    // after a swap: draw the scene again (it has not moved: nothing was drawn because
    // the director is paused). A framebuffer object of ours keeps its pixels.
    if (!_frameDrawn && !_ownFrame) {
        drawScene(Director::getInstance()->getRunningScene());
    }
    if (_mode == Mode::Window) {
        _surface->swapBuffers();
    } else {
        glFlush();
    }
    // After a swap the picture no longer counts as drawn, so a further present without a drawScene
    // between draws the running scene again where the frame is not our own.
    _frameDrawn = false;
}

void Renderer::finish()
{
    glFinish();
}

void Renderer::keepRenderTextures()
{
    scene_drawers::keepRenderTextures(*this);
}

// Fills rgba with tightly packed rows, top row first, whichever way the framebuffer keeps them. It
// leaves that framebuffer bound, so a caller in the middle of a pass has to bind its own again.
bool Renderer::readFramebuffer(uint32_t framebuffer, int x, int y, int width, int height, bool flipY,
                               std::vector<uint8_t>* rgba)
{
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    rgba->assign(rowBytes * static_cast<size_t>(height), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Four-byte pixels always fill rows to a multiple of 4. Under an alignment of 8, a row 3
    // pixels wide would take 16 bytes instead of 12 and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // An error left by an earlier call would otherwise be taken for a failure of this read.
    DevicePixels::clearErrors();
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Renderer: cannot read %d x %d pixels back: GL error 0x%04x", width, height, error);
        return false;
    }
    if (!flipY) {
        // The default framebuffer keeps its bottom row first.
        std::vector<uint8_t> row(rowBytes);
        // Swaps rows from the outside inwards. With 5 rows, 0 trades with 4 and 1 with 3, while
        // row 2 stays in place.
        for (int line = 0; line < height / 2; ++line) {
            uint8_t* a = rgba->data() + rowBytes * static_cast<size_t>(line);
            uint8_t* b = rgba->data() + rowBytes * static_cast<size_t>(height - 1 - line);
            std::swap_ranges(a, a + rowBytes, b);
        }
    }
    return true;
}

// Refused during a frame, whose picture is unfinished. On failure width and height are left
// untouched.
bool Renderer::readPixels(std::vector<uint8_t>* rgba, int* width, int* height)
{
    if (_frameWidth <= 0 || _frameHeight <= 0 || _inFrame) {
        return false;
    }
    // A swapped back buffer has no dependable content, so the scene is drawn again before it is
    // read.
    if (_mode == Mode::Window && !_frameDrawn) {
        drawScene(Director::getInstance()->getRunningScene());
    }
    const uint32_t framebuffer = _ownFrame ? _frame->getFramebuffer() : _hostFramebuffer;
    const int x = _ownFrame ? 0 : _frameX;
    const int y = _ownFrame ? 0 : _frameY;
    if (!readFramebuffer(framebuffer, x, y, _frameWidth, _frameHeight, _ownFrame, rgba)) {
        return false;
    }
    *width = _frameWidth;
    *height = _frameHeight;
    return true;
}

bool Renderer::readPixels(RenderTarget* target, std::vector<uint8_t>* rgba)
{
    if (!target) {
        return false;
    }
    // Draws waiting in the queue may be meant for this target, so they reach the device before its
    // pixels are read.
    flush();
    const bool ok =
        readFramebuffer(target->getFramebuffer(), 0, 0, target->getWidth(), target->getHeight(), true, rgba);
    // Within a frame, later draws still expect the framebuffer of the innermost pass.
    if (!_passes.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, _passes.back().framebuffer);
    }
    return ok;
}

bool Renderer::saveScreenshot(const std::string& path)
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!readPixels(&pixels, &width, &height)) {
        log("Renderer: no frame to write to %s", path.c_str());
        return false;
    }
    // A screen has no transparency; what blending left in the alpha channel is not a picture's.
    for (size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
    }
    std::string error;
    if (!PngWriter::write(path, pixels.data(), width, height, &error)) {
        log("Renderer: cannot write the screenshot %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace engine
