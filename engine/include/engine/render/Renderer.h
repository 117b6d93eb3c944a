// The one renderer: draws the running scene with SDL2's renderer (OpenGL where it
// can be had) as textured triangles with per-vertex colour. The scene graph is
// walked in drawing order; an invisible node is skipped with everything under it, a
// node whose displayed opacity is 0 draws nothing itself (its children still may).
// Every node is drawn through its full node-to-world transform, and design
// coordinates (origin lower left) are laid over the frame by the director's
// resolution policy (black bars under show all, clipped to the design area). Each frame is drawn into a
// render target of the director's frame size, so a finished frame can be read back or saved as a PNG at any
// time, and in a window it is copied to the screen by present().
//
// Two modes: a window, or offscreen on SDL's offscreen video driver, which needs no
// display (the window exists but is never shown). A window needs a real display: on
// the offscreen or dummy driver `create` refuses it. One renderer may be open at a
// time; it owns the window, SDL's renderer, the device copies of the textures it has
// drawn (see DeviceTextureCache) and the label pictures (see LabelTextureCache). Once
// one has opened, SDL video and its OpenGL library stay loaded until the process ends.
// `create` fails with null and one log line with SDL's reason. Main thread only.
#pragma once

#include "engine/base/Types.h"
#include "engine/resources/Texture2D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class DeviceTextureCache;
class DrawQueue;
class LabelTextureCache;
class Node;
class Scene;

// A corner of a triangle as node drawers hand it over: its place in the node's space,
// its texture coordinate (0..1, v down) and its colour (tint and opacity).
struct DrawVertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color;
};

// What the last frame cost, and what was rendered since the renderer opened.
struct RenderStats {
    uint64_t frames = 0;
    uint32_t nodesDrawn = 0; // nodes that drew something in the last frame
    uint32_t drawCalls = 0;  // geometry batches handed to SDL in the last frame
    uint32_t triangles = 0;  // in the last frame
    uint64_t textureUploads = 0;
    uint64_t labelRenders = 0; // labels rasterised, first or again after a change
};

class Renderer {
public:
    enum class Mode { Window, Offscreen };

    struct Settings {
        Mode mode = Mode::Offscreen;
        std::string title = "story";
        // The window's size in pixels; 0 takes the director's frame size.
        int width = 0;
        int height = 0;
    };

    // Draws one node of a type the renderer does not know (or draws differently);
    // returns false to leave the node to the next drawer. Drawers added later are
    // asked first; the built-in ones come last. A drawer draws through the calls
    // below only: they are queued and handed to SDL at the end of the frame, in an
    // order that differs from the calls' only where no pixel can tell.
    using NodeDrawer =
        std::function<bool(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)>;

    static std::unique_ptr<Renderer> create(const Settings& settings);
    // The open renderer, or null.
    static Renderer* getCurrent();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes this the director's scene drawer (called once per frame, not while paused);
    // the renderer takes itself out again when it closes.
    void installAsSceneDrawer();

    // Draws the scene into the frame target (cleared to black first); null clears only.
    // What an opaque draw over the whole frame hides is left out.
    void drawScene(Scene* scene);
    // Window mode: shows the last finished frame. Offscreen: does nothing.
    void present();
    // The last finished frame, RGBA bytes, top row first.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);
    // The last finished frame as an opaque PNG; false with one log line naming the file.
    bool saveScreenshot(const std::string& path);

    void addNodeDrawer(NodeDrawer drawer);

    // --- for node drawers -----------------------------------------------------
    // Triangles of `texture` (null: plain colour), `indices` three to a triangle.
    // Textures with premultiplied alpha get their vertex colours premultiplied too.
    void drawTriangles(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                       const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    // A quad (two triangles) of `texture` in one colour.
    void drawQuad(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                  const TexVertex (&corners)[4], const Color4B& color);
    // The same over a device texture of the renderer's own (label pictures).
    void drawDeviceQuad(SDL_Texture* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                        const Rect& box, const Color4B& color);

    SDL_Window* getWindow() const { return _window; }
    SDL_Renderer* getSDLRenderer() const { return _renderer; }
    Mode getMode() const { return _mode; }
    // SDL's name for its renderer ("opengl", "software", ...) and, for OpenGL, the
    // device and version ("opengl: llvmpipe (LLVM 15.0.6, 256 bits), 4.5 ...").
    const std::string& getDescription() const { return _description; }
    const RenderStats& getStats() const { return _stats; }
    DeviceTextureCache& getDeviceTextures() { return *_textures; }
    LabelTextureCache& getLabelTextures() { return *_labels; }
    // The frame target's size in pixels.
    int getTargetWidth() const { return _targetWidth; }
    int getTargetHeight() const { return _targetHeight; }

private:
    Renderer() = default;
    bool open(const Settings& settings);
    bool ensureTarget();
    void placeDesignArea();
    void visit(Node* node, const AffineTransform& parentToWorld);
    void drawNode(Node* node, const AffineTransform& nodeToWorld);
    // `replaces`: the triangles overwrite what is under them (opaque, no blending), so
    // if they cover the whole frame, what was queued before them is hidden.
    void queue(SDL_Texture* texture, const BlendFunc& blend, bool premultiply,
               const AffineTransform& nodeToWorld, const DrawVertex* vertices, int vertexCount,
               const uint16_t* indices, int indexCount, bool replaces = false);
    void submitQueue();
    int blendModeFor(const BlendFunc& blend);

    Mode _mode = Mode::Offscreen;
    SDL_Window* _window = nullptr;     // owned
    SDL_Renderer* _renderer = nullptr; // owned
    SDL_Texture* _target = nullptr;    // owned: the frame
    int _targetWidth = 0;
    int _targetHeight = 0;
    bool _videoStarted = false;
    bool _installed = false;
    bool _customBlendModes = true; // false once SDL has refused one (the software renderer)
    std::string _description;
    std::unique_ptr<DeviceTextureCache> _textures;
    std::unique_ptr<LabelTextureCache> _labels;
    std::vector<NodeDrawer> _drawers;
    RenderStats _stats;

    // Design units to target pixels, y turned downwards.
    AffineTransform _designToPixels;
    bool _clipped = false; // drawing is held to the design area (show all)
    // The frame's triangles until they are handed to SDL, and the colour the frame
    // starts from: black, or the last opaque colour laid over all of it.
    std::unique_ptr<DrawQueue> _queue;
    Color4B _clearColor{0, 0, 0, 255};
};

} // namespace engine
