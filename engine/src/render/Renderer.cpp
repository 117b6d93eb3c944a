#include "engine/render/Renderer.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/LabelTextureCache.h"
#include "engine/render/NodePainter.h"
#include "engine/resources/Texture2D.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "render/DrawQueue.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {
namespace {

Renderer* current = nullptr;

// The most of the screen a new window takes.
constexpr double kScreenShare = 0.9;

// OpenGL's blend factors, as BlendFunc holds them, and SDL's names for them.
struct BlendFactorName {
    uint32_t gl;
    SDL_BlendFactor sdl;
};
constexpr BlendFactorName kBlendFactors[] = {
    {0x0000, SDL_BLENDFACTOR_ZERO},      {0x0001, SDL_BLENDFACTOR_ONE},
    {0x0300, SDL_BLENDFACTOR_SRC_COLOR}, {0x0301, SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR},
    {0x0302, SDL_BLENDFACTOR_SRC_ALPHA}, {0x0303, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA},
    {0x0304, SDL_BLENDFACTOR_DST_ALPHA}, {0x0305, SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA},
    {0x0306, SDL_BLENDFACTOR_DST_COLOR}, {0x0307, SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR},
};

constexpr uint32_t kGlOne = 0x0001;
constexpr uint32_t kGlSrcAlpha = 0x0302;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;
const BlendFunc kReplace{kGlOne, 0x0000};

// Blends every SDL renderer has, by their factors.
struct StandardBlend {
    uint32_t src;
    uint32_t dst;
    SDL_BlendMode mode;
};
constexpr StandardBlend kStandardBlends[] = {
    {0x0302, 0x0303, SDL_BLENDMODE_BLEND},
    {0x0302, 0x0001, SDL_BLENDMODE_ADD},
    {0x0306, 0x0000, SDL_BLENDMODE_MOD},
    {0x0001, 0x0000, SDL_BLENDMODE_NONE},
};

bool blendFactor(uint32_t gl, SDL_BlendFactor* out)
{
    for (const BlendFactorName& name : kBlendFactors) {
        if (name.gl == gl) {
            *out = name.sdl;
            return true;
        }
    }
    return false;
}

// The nearest blend of the standard ones, for a renderer without custom blending.
SDL_BlendMode nearestStandardBlend(const BlendFunc& blend)
{
    if (blend.dst == 0x0001) {
        return SDL_BLENDMODE_ADD;
    }
    if (blend.src == 0x0306) {
        return SDL_BLENDMODE_MUL;
    }
    if (blend.src == 0x0001 && blend.dst == 0x0000) {
        return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
}

// The OpenGL device and version behind SDL's OpenGL renderers, for the description.
std::string glDeviceOf()
{
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString || !SDL_GL_GetCurrentContext()) {
        return "";
    }
    constexpr unsigned int kGlRenderer = 0x1F01;
    constexpr unsigned int kGlVersion = 0x1F02;
    const unsigned char* device = getString(kGlRenderer);
    const unsigned char* version = getString(kGlVersion);
    std::string text = device ? reinterpret_cast<const char*>(device) : "?";
    if (version) {
        text += std::string(", OpenGL ") + reinterpret_cast<const char*>(version);
    }
    return text;
}

// Sets a hint for the next call only when neither the caller nor the environment chose
// (a null value sets nothing).
class DefaultHint {
public:
    DefaultHint(const char* name, const char* value) : _name(name)
    {
        if (value && !SDL_GetHint(name)) {
            SDL_SetHint(name, value);
            _set = true;
        }
    }
    ~DefaultHint()
    {
        if (_set) {
            SDL_ResetHint(_name);
        }
    }
    DefaultHint(const DefaultHint&) = delete;
    DefaultHint& operator=(const DefaultHint&) = delete;

private:
    const char* _name;
    bool _set = false;
};

// Once a renderer has opened, SDL video and its OpenGL library stay loaded until the
// process ends. Reopening is then cheap, and the OpenGL driver's own bookkeeping
// stays mapped and reachable: unloaded at every close, it would be reported as
// leaked by leak checkers at exit, hiding real leaks among the driver's.
void keepOpenGLLoaded()
{
    static bool kept = false;
    if (kept) {
        return;
    }
    kept = true;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        log("Renderer: no OpenGL library (%s); SDL's software renderer will be used", SDL_GetError());
    }
}

// Whether the triangles, a quad in target pixels, cover every pixel of a target of
// this size.
bool coversTarget(const DrawQueue::Vertex* corners, int vertexCount, const uint16_t* indices, int indexCount,
                  int width, int height)
{
    if (vertexCount != 4 || indexCount != 6) {
        return false;
    }
    const auto [minX, maxX] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    const auto [minY, maxY] = std::minmax({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    // Every corner on a corner of the box, and the two triangles as large as the box
    // together: then they tile it, whatever their order.
    for (int i = 0; i < 4; ++i) {
        const DrawQueue::Vertex& c = corners[i];
        if ((c.x != minX && c.x != maxX) || (c.y != minY && c.y != maxY)) {
            return false;
        }
    }
    float area = 0.0f;
    for (int t = 0; t < 6; t += 3) {
        if (indices[t] > 3 || indices[t + 1] > 3 || indices[t + 2] > 3) {
            return false;
        }
        const DrawQueue::Vertex& o = corners[indices[t]];
        const DrawQueue::Vertex& a = corners[indices[t + 1]];
        const DrawQueue::Vertex& b = corners[indices[t + 2]];
        area += std::fabs((a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x)) / 2.0f;
    }
    if (std::fabs(area - (maxX - minX) * (maxY - minY)) > 0.5f) {
        return false;
    }
    // Pixels are covered by their centres, half a pixel in from the target's edges.
    constexpr float kInside = 0.25f;
    return minX <= kInside && minY <= kInside && maxX >= static_cast<float>(width) - kInside &&
           maxY >= static_cast<float>(height) - kInside;
}

} // namespace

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
    return renderer;
}

Renderer* Renderer::getCurrent()
{
    return current;
}

bool Renderer::open(const Settings& settings)
{
    _mode = settings.mode;
    {
        // Offscreen means no display is needed, whatever this machine has.
        DefaultHint driver(SDL_HINT_VIDEODRIVER, _mode == Mode::Offscreen ? "offscreen" : nullptr);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            log("Renderer: cannot start SDL video: %s", SDL_GetError());
            return false;
        }
    }
    _videoStarted = true;
    keepOpenGLLoaded();
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (_mode == Mode::Window && videoDriver &&
        (SDL_strcasecmp(videoDriver, "offscreen") == 0 || SDL_strcasecmp(videoDriver, "dummy") == 0)) {
        log("Renderer: no display to open a window on (SDL's video driver is %s)", videoDriver);
        return false;
    }

    const Size frame = Director::getInstance()->getFrameSize();
    int width = settings.width > 0 ? settings.width : static_cast<int>(std::lround(frame.width));
    int height = settings.height > 0 ? settings.height : static_cast<int>(std::lround(frame.height));
    SDL_Rect usable{};
    if (_mode == Mode::Window && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
        // A window larger than the screen shrinks to fit, keeping its shape.
        const double fit = std::min({1.0, kScreenShare * usable.w / width, kScreenShare * usable.h / height});
        width = static_cast<int>(width * fit);
        height = static_cast<int>(height * fit);
    }
    const Uint32 flags = _mode == Mode::Window ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_HIDDEN;
    _window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!_window) {
        log("Renderer: cannot open a %d x %d window on %s: %s", width, height, SDL_GetCurrentVideoDriver(),
            SDL_GetError());
        return false;
    }
    {
        DefaultHint driver(SDL_HINT_RENDER_DRIVER, "opengl");
        // SDL queues its commands only when asked, once a driver has been named.
        DefaultHint batching(SDL_HINT_RENDER_BATCHING, "1");
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!_renderer) {
            log("Renderer: no OpenGL renderer (%s); trying the others", SDL_GetError());
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
            _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_TARGETTEXTURE);
        }
    }
    if (!_renderer) {
        log("Renderer: cannot create SDL's renderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(_renderer, &info);
    _description = info.name ? info.name : "?";
    if (_description.rfind("opengl", 0) == 0) {
        const std::string device = glDeviceOf();
        if (!device.empty()) {
            _description += ": " + device;
        }
    }
    _textures = std::make_unique<DeviceTextureCache>(_renderer);
    _labels = std::make_unique<LabelTextureCache>(_renderer);
    _queue = std::make_unique<DrawQueue>();
    return ensureTarget();
}

Renderer::~Renderer()
{
    if (_installed) {
        Director::getInstance()->setSceneDrawer(nullptr);
    }
    _labels.reset();
    _textures.reset();
    if (_target) {
        SDL_DestroyTexture(_target);
    }
    if (_renderer) {
        SDL_DestroyRenderer(_renderer);
    }
    if (_window) {
        SDL_DestroyWindow(_window);
    }
    if (_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (current == this) {
        current = nullptr;
    }
}

void Renderer::installAsSceneDrawer()
{
    Director::getInstance()->setSceneDrawer([this](Scene* scene) { drawScene(scene); });
    _installed = true;
}

bool Renderer::ensureTarget()
{
    const Size frame = Director::getInstance()->getFrameSize();
    int width = std::max(1, static_cast<int>(std::lround(frame.width)));
    int height = std::max(1, static_cast<int>(std::lround(frame.height)));
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(_renderer, &info) == 0 && info.max_texture_width > 0) {
        width = std::min(width, info.max_texture_width);
        height = std::min(height, info.max_texture_height);
    }
    if (_target && width == _targetWidth && height == _targetHeight) {
        return true;
    }
    if (_target) {
        SDL_DestroyTexture(_target);
    }
    _target = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!_target) {
        log("Renderer: cannot make a %d x %d frame target: %s", width, height, SDL_GetError());
        _targetWidth = _targetHeight = 0;
        return false;
    }
    _targetWidth = width;
    _targetHeight = height;
    // A frame read back before anything was drawn is black, not whatever the memory held.
    SDL_SetRenderTarget(_renderer, _target);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    return true;
}

void Renderer::drawScene(Scene* scene)
{
    if (!ensureTarget()) {
        return;
    }
    SDL_SetRenderTarget(_renderer, _target);
    _clearColor = Color4B(0, 0, 0, 255);
    placeDesignArea();

    _stats.nodesDrawn = 0;
    _stats.drawCalls = 0;
    _stats.triangles = 0;
    if (scene) {
        visit(scene, AffineTransform::IDENTITY);
    }
    submitQueue();
    _labels->endFrame();
    ++_stats.frames;
    _stats.textureUploads = _textures->getUploadCount();
    _stats.labelRenders = _labels->getRenderCount();
}

void Renderer::placeDesignArea()
{
    // The target may be smaller than the frame (a device's texture size limit).
    const Director* director = Director::getInstance();
    const Size frame = director->getFrameSize();
    const float kx = static_cast<float>(_targetWidth) / frame.width;
    const float ky = static_cast<float>(_targetHeight) / frame.height;
    const DesignViewport viewport = director->getDesignViewport();
    // y turned downwards: design y 0 is the target's bottom row.
    AffineTransform toPixels;
    toPixels.a = kx * viewport.scaleX;
    toPixels.d = -ky * viewport.scaleY;
    toPixels.tx = kx * viewport.origin.x;
    toPixels.ty = static_cast<float>(_targetHeight) - ky * viewport.origin.y;
    _designToPixels = toPixels;

    // Nothing is drawn outside the design area where it does not fill the frame (the
    // bars of show all); where it fills or overflows it, the frame's edge clips anyway.
    const Size design = director->getDesignResolutionSize();
    const Vec2 low = _designToPixels.apply(Vec2(0, design.height));
    const Vec2 high = _designToPixels.apply(Vec2(design.width, 0));
    const SDL_Rect area{static_cast<int>(std::lround(low.x)), static_cast<int>(std::lround(low.y)),
                        static_cast<int>(std::lround(high.x - low.x)),
                        static_cast<int>(std::lround(high.y - low.y))};
    const bool fills =
        area.x <= 0 && area.y <= 0 && area.x + area.w >= _targetWidth && area.y + area.h >= _targetHeight;
    SDL_RenderSetClipRect(_renderer, fills ? nullptr : &area);
    _clipped = !fills;
}

void Renderer::visit(Node* node, const AffineTransform& parentToWorld)
{
    if (!node->isVisible()) {
        return;
    }
    const AffineTransform world = parentToWorld * node->getNodeToParentTransform();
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
            ++_stats.nodesDrawn;
            return;
        }
    }
    if (NodePainter::draw(*this, node, nodeToWorld)) {
        ++_stats.nodesDrawn;
    }
}

void Renderer::addNodeDrawer(NodeDrawer drawer)
{
    _drawers.push_back(std::move(drawer));
}

void Renderer::drawTriangles(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                             const DrawVertex* vertices, int vertexCount, const uint16_t* indices,
                             int indexCount)
{
    // Plain colour is drawn untextured: no texture to sample is cheaper per pixel.
    SDL_Texture* device = texture ? _textures->get(texture) : nullptr;
    if (texture && !device) {
        return;
    }
    // Opaque pixels laid over the frame replace it: the same picture without reading
    // the frame back for blending, which matters most for full-screen backdrops.
    const bool opaqueSource = !texture || DeviceTextureCache::isOpaque(texture);
    const bool over = (blend.src == kGlSrcAlpha || blend.src == kGlOne) && blend.dst == kGlOneMinusSrcAlpha;
    if (opaqueSource && over &&
        std::all_of(vertices, vertices + vertexCount, [](const DrawVertex& v) { return v.color.a == 255; })) {
        queue(device, kReplace, false, nodeToWorld, vertices, vertexCount, indices, indexCount, true);
        return;
    }
    queue(device, blend, texture && texture->hasPremultipliedAlpha(), nodeToWorld, vertices, vertexCount,
          indices, indexCount);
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

void Renderer::drawDeviceQuad(SDL_Texture* texture, const BlendFunc& blend,
                              const AffineTransform& nodeToWorld, const Rect& box, const Color4B& color)
{
    if (!texture || color.a == 0) {
        return;
    }
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    const DrawVertex vertices[4] = {{Vec2(box.getMinX(), box.getMinY()), Vec2(0, 1), color},
                                    {Vec2(box.getMaxX(), box.getMinY()), Vec2(1, 1), color},
                                    {Vec2(box.getMinX(), box.getMaxY()), Vec2(0, 0), color},
                                    {Vec2(box.getMaxX(), box.getMaxY()), Vec2(1, 0), color}};
    queue(texture, blend, false, nodeToWorld, vertices, 4, kIndices, 6);
}

void Renderer::queue(SDL_Texture* texture, const BlendFunc& blend, bool premultiply,
                     const AffineTransform& nodeToWorld, const DrawVertex* vertices, int vertexCount,
                     const uint16_t* indices, int indexCount, bool replaces)
{
    if (vertexCount <= 0 || indexCount <= 0) {
        return;
    }
    const AffineTransform m = _designToPixels * nodeToWorld;
    DrawQueue::Vertex* out = _queue->scratch(vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
        const DrawVertex& in = vertices[i];
        Color4B c = in.color;
        if (premultiply) {
            c.r = static_cast<uint8_t>((c.r * c.a + 127) / 255);
            c.g = static_cast<uint8_t>((c.g * c.a + 127) / 255);
            c.b = static_cast<uint8_t>((c.b * c.a + 127) / 255);
        }
        const Vec2 p = m.apply(in.position);
        out[i] = DrawQueue::Vertex{p.x, p.y, c.r, c.g, c.b, c.a, in.texCoord.x, in.texCoord.y};
    }
    if (replaces && !_clipped &&
        coversTarget(out, vertexCount, indices, indexCount, _targetWidth, _targetHeight)) {
        // Everything drawn so far is hidden. One colour over all of it is what the
        // frame is cleared to, which costs a software rasteriser next to nothing.
        _queue->discard();
        const bool oneColour = std::all_of(out, out + vertexCount, [&](const DrawQueue::Vertex& v) {
            return v.r == out[0].r && v.g == out[0].g && v.b == out[0].b;
        });
        if (!texture && oneColour) {
            _clearColor = Color4B(out[0].r, out[0].g, out[0].b, 255);
            return;
        }
        _clearColor = Color4B(0, 0, 0, 255);
    }
    _queue->add(texture, blendModeFor(blend), out, vertexCount, indices, indexCount);
}

void Renderer::submitQueue()
{
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, _clearColor.r, _clearColor.g, _clearColor.b, 255);
    SDL_RenderClear(_renderer);
    const DrawQueue::SubmitResult result = _queue->submit(_renderer);
    if (result.blendModeRefused) {
        _customBlendModes = false;
    }
    _stats.drawCalls += result.drawCalls;
    _stats.triangles += result.triangles;
}

int Renderer::blendModeFor(const BlendFunc& blend)
{
    for (const StandardBlend& standard : kStandardBlends) {
        if (standard.src == blend.src && standard.dst == blend.dst) {
            return standard.mode;
        }
    }
    SDL_BlendFactor src;
    SDL_BlendFactor dst;
    if (!_customBlendModes || !blendFactor(blend.src, &src) || !blendFactor(blend.dst, &dst)) {
        return nearestStandardBlend(blend);
    }
    // Alpha is accumulated as coverage, so an opaque frame stays opaque.
    return SDL_ComposeCustomBlendMode(src, dst, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE, dst,
                                      SDL_BLENDOPERATION_ADD);
}

void Renderer::present()
{
    if (_mode != Mode::Window || !_target) {
        return;
    }
    SDL_SetRenderTarget(_renderer, nullptr);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    SDL_RenderCopy(_renderer, _target, nullptr, nullptr);
    SDL_RenderPresent(_renderer);
}

bool Renderer::readPixels(std::vector<uint8_t>* rgba, int* width, int* height)
{
    if (!_target) {
        return false;
    }
    rgba->assign(static_cast<size_t>(_targetWidth) * static_cast<size_t>(_targetHeight) * 4, 0);
    SDL_SetRenderTarget(_renderer, _target);
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba->data(), _targetWidth * 4) !=
        0) {
        log("Renderer: cannot read the frame back: %s", SDL_GetError());
        return false;
    }
    *width = _targetWidth;
    *height = _targetHeight;
    return true;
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
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        log("Renderer: cannot write the screenshot %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    const bool written = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!written) {
        log("Renderer: cannot write the screenshot %s: %s", path.c_str(), IMG_GetError());
    }
    return written;
}

} // namespace engine
