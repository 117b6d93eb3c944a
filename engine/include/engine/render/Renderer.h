// The one renderer: draws the running scene through OpenGL ES 2.0 only (shaders,
// vertex buffers, framebuffer objects, stencil, scissor, separate blend factors), so
// the same code draws on a phone's GLES context and on the desktop. The scene graph is
// walked in drawing order; an invisible node is skipped with everything under it, a
// node whose displayed opacity is 0 draws nothing itself (its children still may).
// Every node is drawn through its full node-to-world transform, and design
// coordinates (origin lower left) are laid over the frame by the director's
// resolution policy (black bars under show all, clipped to the design area).
//
// Alpha is premultiplied on the device, everywhere: textures are premultiplied when
// they are uploaded (a texture that says it is premultiplied is taken as it is),
// vertex colours are handed over straight and premultiplied by the renderer, and
// frames and render targets hold premultiplied pixels. A node's BlendFunc is written
// for its own texture's alpha (straight for decoded pictures and plain colour): a
// straight source factor SRC_ALPHA is drawn as ONE, every other factor as given, the
// same factors for alpha. So the erase blend (ZERO, ONE_MINUS_SRC_ALPHA) clears
// colour and alpha alike, and a render target's texture is drawn like any
// premultiplied picture. Opaque pictures drawn over what is under them blend nothing.
//
// Modes:
// - Window: a window the host opened (a RenderSurface: the desktop's, with its own
//   GLES context); frames are drawn straight into its back buffer and present() swaps.
// - Offscreen: the renderer makes a surfaceless EGL context of its own (no display, no
//   window system); frames are drawn into a framebuffer object of the director's frame
//   size.
// - CurrentContext: a GLES context somebody else made current (a phone's GL view, or
//   SurfacelessContext). Frames go into the framebuffer that was
//   bound when the renderer opened, or into a framebuffer object of its own when
//   Settings::ownFrame is set (a context without a default framebuffer). The state it
//   draws with is set again at every frame, since the host may use the context in
//   between; the renderer must close while that context is still current. A lost
//   context means a new renderer: textures from files are decoded again for it, and
//   render textures come back from what keepRenderTextures copied before.
//
// One renderer may be open at a time; it owns the offscreen context it opened, its
// shaders and buffers, the device copies of the textures it has drawn (see
// DeviceTextureCache) and the label pictures (see LabelTextureCache). `create` fails
// with null and one log line with the reason. Main thread (the GL thread) only.
//
// Hooks for node types that draw more than one picture (usage):
//
//     renderer.addSubtreeDrawer([](Renderer& r, Node* node, const AffineTransform& world) {
//         auto* clip = dynamic_cast<MyClippingNode*>(node);
//         if (!clip) return false;                       // not mine: the next drawer's
//         r.beginStencilMask(clip->alphaThreshold(), clip->isInverted());
//         r.drawTree(clip->stencil(), world);            // writes the mask, no colour
//         r.endStencilMask();                            // from here on: clipped
//         r.drawSubtree(node, world);                    // the node and its children
//         r.popStencil();
//         return true;                                   // children were drawn here
//     });
//
// pushScissor/popScissor nest the same way (each box is cut by the ones outside it).
// beginTarget/endTarget draw into a RenderTarget, inside a frame (the frame goes on
// where it was afterwards) or outside one (a brush stroke in a touch handler).
// drawTriangles takes a Texture2D (null: plain colour), straight per-vertex colours
// and either a node's BlendFunc or an exact BlendState (blend modes, separate alpha
// factors, erase). Draws between two state changes are batched together; scissor,
// stencil and target changes end a batch run, so they cost a little each, though
// draws that a scissor box cuts nothing of may share a run with those around it.
//
// What lies wholly outside the target, the scissor box in force or the box of the
// stencil mask in force (not inverted) is not drawn: painters ask `culls` with the box
// a node draws in, and a draw that still arrives wholly outside is dropped. Draws
// inside a stencil level are scissored to its mask's box as well, and a level is
// cleared only inside that box: outside it the stencil lets nothing through anyway.
//
// Pixels that would only be replaced are not drawn, and every pixel drawn is the one
// drawing everything would give: an opaque picture under a later opaque rectangle of
// the same run is scissored to the bands around it (where that spares more than the
// draw calls cost), and a render target's picture is drawn only over the box of what
// was drawn into it since it was last cleared (not at all when nothing was). A sprite
// with a picture clipped to a mask under it (a jigsaw piece) that stands still is
// drawn from an atlas of such cut-outs, without a stencil (see Renderer_cutouts.cpp);
// its pixels agree with the stencil's but for the device's rounding of texture
// coordinates, on a pixel of an edge here and there. On a software rasteriser a large
// quad drawn unchanged frame after frame is drawn once at its pixels and shown from
// there without filtering (see Renderer_stills.cpp), a level apart at most on a pixel
// here and there.
// What each frame cost is in getFrameStatistics().
#pragma once

#include "engine/base/Types.h"
#include "engine/render/FrameStatistics.h"
#include "engine/resources/Texture2D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class DeviceTextureCache;
class DrawQueue;
class GLPrograms;
class LabelTextureCache;
class Node;
class RenderSurface;
class RenderTarget;
class Scene;
class SurfacelessContext;

// A corner of a triangle as node drawers hand it over: its place in the node's space,
// its texture coordinate (0..1, v down from the top row; ignored without a texture)
// and its colour, straight (tint and opacity). A textured draw may also tint the dark
// parts of its picture: with two-colour tint a texel t becomes dark * (1 - t) +
// color * t, so black (the default) leaves the picture as the colour alone makes it.
struct DrawVertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color;
    Color3B dark = Color3B(0, 0, 0);
};

// The blend modes of skeleton slots (and of anything else that names one).
enum class BlendMode { Normal, Additive, Multiply, Screen };

// Blend factors as the device applies them to premultiplied colour, with separate
// factors for alpha; OpenGL's factor values. `enabled` false replaces the pixels.
struct BlendState {
    uint32_t src = 1;           // GL_ONE
    uint32_t dst = 0x0303;      // GL_ONE_MINUS_SRC_ALPHA
    uint32_t srcAlpha = 1;      // GL_ONE
    uint32_t dstAlpha = 0x0303; // GL_ONE_MINUS_SRC_ALPHA
    bool enabled = true;

    bool operator==(const BlendState& o) const
    {
        return enabled == o.enabled && (!enabled || (src == o.src && dst == o.dst && srcAlpha == o.srcAlpha &&
                                                     dstAlpha == o.dstAlpha));
    }
    bool operator!=(const BlendState& o) const { return !(*this == o); }

    // A node's blend function; `straightSource`: it was written for straight alpha
    // (decoded pictures, plain colour), so SRC_ALPHA as source factor becomes ONE.
    static BlendState forNode(const BlendFunc& func, bool straightSource);
    static BlendState separate(uint32_t src, uint32_t dst, uint32_t srcAlpha, uint32_t dstAlpha);
    static BlendState of(BlendMode mode);
    static const BlendState NORMAL;
    static const BlendState ERASE;   // (ZERO, ONE_MINUS_SRC_ALPHA): takes colour and alpha away
    static const BlendState REPLACE; // blending off
};

// What the last frame cost, and what was rendered since the renderer opened.
struct RenderStats {
    uint64_t frames = 0;
    uint32_t nodesDrawn = 0; // nodes that drew something in the last frame
    uint32_t drawCalls = 0;  // glDrawElements calls in the last frame
    uint32_t triangles = 0;  // in the last frame
    uint64_t textureUploads = 0;
    uint64_t labelRenders = 0; // labels rasterised, first or again after a change
};

class Renderer {
public:
    enum class Mode { Window, Offscreen, CurrentContext };

    struct Settings {
        Mode mode = Mode::Offscreen;
        // Window only: what to draw into (not owned; it outlives the renderer).
        RenderSurface* surface = nullptr;
        // CurrentContext only: draw frames into a framebuffer object of the renderer's
        // own (read back with readPixels) instead of the bound framebuffer.
        bool ownFrame = false;
    };

    // Draws one node itself (not its children) for a type the renderer does not know or
    // draws differently; false leaves the node to the next drawer. Drawers added later
    // are asked first; the built-in ones come last.
    using NodeDrawer =
        std::function<bool(Renderer& renderer, Node* node, const AffineTransform& nodeToWorld)>;
    // Draws a node and everything under it (drawSubtree draws them the usual way);
    // false leaves the node to the usual walk. Asked before the node drawers.
    using SubtreeDrawer = NodeDrawer;

    static std::unique_ptr<Renderer> create(const Settings& settings);
    // The open renderer, or null.
    static Renderer* getCurrent();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes this the director's scene drawer (called once per frame, not while paused);
    // the renderer takes itself out again when it closes.
    void installAsSceneDrawer();

    // Draws the scene into the frame (cleared to black first); null clears only.
    // What an opaque draw over the whole frame hides is left out.
    void drawScene(Scene* scene);
    // Draws `node` and its subtree over the frame just drawn, without clearing it, in
    // design coordinates (a host's overlay). Its cost is left out of the frame
    // statistics. Call it after the frame's screenshots and before present(): it is
    // never in them. Draws the running scene first when nothing was drawn since the last
    // present (the director is paused).
    void drawOverlay(Node* node);
    // Ends the frame: a window shows it; otherwise its commands are handed to the device
    // (a host's GL view swaps after that). Where frames go to a window's or a host's
    // framebuffer, the running scene is drawn again first when nothing was drawn since
    // the last present, as while the director is paused.
    void present();
    // The last finished frame, RGBA bytes (premultiplied, as drawn), top row first.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);
    // The last finished frame as an opaque PNG; false with one log line naming the file.
    bool saveScreenshot(const std::string& path);
    // Waits until the device has done every command so far.
    void finish();
    // Copies what was drawn into every render texture into memory, while the context is
    // still current and about to be lost (the host pausing): the next renderer shows
    // those pictures from there, and drawing into them goes on where it was.
    void keepRenderTextures();

    void addNodeDrawer(NodeDrawer drawer);
    void addSubtreeDrawer(SubtreeDrawer drawer);

    // What the last frame cost (see FrameStatistics); zeros before the first.
    const FrameStatistics& getFrameStatistics() const { return _lastFrame; }
    // Still pictures (see Renderer_stills.cpp): large quads drawn unchanged frame after
    // frame are drawn once at their pixels and shown from there. On by default on a
    // software rasteriser, where filtering a picture costs most of a pixel; off on a GPU.
    void setStillPicturesEnabled(bool enabled);
    bool getStillPicturesEnabled() const { return _stillsEnabled; }
    // Off: the pixel areas are not worked out (pixelsDrawn stays 0). On by default.
    void setFrameStatisticsEnabled(bool enabled) { _statisticsEnabled = enabled; }
    // Called with each frame's figures as the frame ends, whichever renderer drew it
    // (benches that run the program's own loop read them here); null: none.
    using FrameListener = std::function<void(const FrameStatistics& frame)>;
    static void setFrameListener(FrameListener listener);

    // --- for drawers --------------------------------------------------------------
    // Draws `node` and its subtree as the frame walk does, under `parentToWorld`.
    void drawTree(Node* node, const AffineTransform& parentToWorld);
    // Draws `node` and its children as the walk does (negative z first, then the node,
    // then the rest), without asking the subtree drawers about `node` itself: a subtree
    // drawer wraps the usual drawing in its own state with this.
    void drawSubtree(Node* node, const AffineTransform& nodeToWorld);
    // Draws `node` itself through the drawers, as the walk does.
    void drawNode(Node* node, const AffineTransform& nodeToWorld);
    // Whether `box` (node space) lies wholly outside what can be drawn now (the target,
    // the scissor box, the mask box of the stencil level): then the caller leaves the
    // node out (counted as culled). False outside a frame or target.
    bool culls(const Rect& box, const AffineTransform& nodeToWorld);

    // Triangles of `texture` (null: plain colour), `indices` three to a triangle.
    void drawTriangles(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                       const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    void drawTriangles(Texture2D* texture, const BlendState& blend, const AffineTransform& nodeToWorld,
                       const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    // A quad (two triangles; corners bl, br, tl, tr) of `texture` in one colour.
    void drawQuad(Texture2D* texture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                  const TexVertex (&corners)[4], const Color4B& color);
    // A segment from `from` to `to` with round ends, `radius` wide on each side, in
    // plain colour (node space).
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4B& color,
                     const BlendState& blend, const AffineTransform& nodeToWorld);
    // A quad over a device texture of the renderer's own (label pictures), straight alpha.
    void drawDeviceQuad(uint32_t glTexture, const BlendFunc& blend, const AffineTransform& nodeToWorld,
                        const Rect& box, const Color4B& color);

    // Scissor boxes: drawing is held to the screen box around `rect` (node space) and
    // to every box pushed before it. Pops must match pushes.
    void pushScissor(const Rect& rect, const AffineTransform& nodeToWorld);
    void popScissor();

    // Stencil levels (up to 8): draws between beginStencilMask and endStencilMask write
    // the new level's mask instead of colour (only where the levels outside pass);
    // fragments whose alpha is not above `alphaThreshold` leave no mask (1 or more: no
    // test). After endStencilMask draws show only inside the mask (outside it when
    // `inverted`) and inside every level outside it. popStencil takes the level away.
    // beginStencilMask returns false (and the level is not clipped) when all 8 are in use
    // or the target has no stencil; pop it all the same.
    bool beginStencilMask(float alphaThreshold = 1.0f, bool inverted = false);
    void endStencilMask();
    void popStencil();

    // Draws into `target` until endTarget, inside a frame or outside one. `worldArea`
    // (design units) is what the target shows, its lower left at the target's lower
    // left. `clear`: colour to clear the target to first (null: keep its pixels).
    // Scissors and stencil levels are the target's own until endTarget; targets nest.
    void beginTarget(RenderTarget* target, const Rect& worldArea, const Color4B* clear = nullptr);
    void endTarget();
    // The pixels of a render target, RGBA premultiplied, top row first.
    bool readPixels(RenderTarget* target, std::vector<uint8_t>* rgba);

    // Window mode: the surface drawn into (not owned); null otherwise.
    RenderSurface* getSurface() const { return _surface; }
    Mode getMode() const { return _mode; }
    // The GL device and version ("llvmpipe (LLVM 15.0.6, 256 bits), OpenGL ES 3.2 Mesa ...").
    const std::string& getDescription() const { return _description; }
    const RenderStats& getStats() const { return _stats; }
    DeviceTextureCache& getDeviceTextures() { return *_textures; }
    LabelTextureCache& getLabelTextures() { return *_labels; }
    // The frame's size in pixels.
    int getTargetWidth() const { return _frameWidth; }
    int getTargetHeight() const { return _frameHeight; }
    int getStencilBits() const { return _stencilBits; }

private:
    // The stencil levels a target can hold, one bit each.
    static constexpr int kMaxStencilLevels = 8;
    // A box of pixels, y down from the top row.
    struct PixelBox {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Where draws go now: the frame or a render target, with its own clip state.
    struct Pass {
        RenderTarget* target = nullptr; // null: the frame
        uint32_t framebuffer = 0;
        int width = 0;
        int height = 0;
        bool flipY = false; // rows stored top first (framebuffer objects)
        AffineTransform worldToPixels;
        std::vector<PixelBox> scissors; // in pixels, y down; the first is the base box (or none)
        bool baseClip = false;          // the first box is the pass's own (show all's design area)
        int stencilLevels = 0;
        uint32_t stencilInverted = 0; // bit per level
        // Per level, the box its mask draws can have touched (empty: none yet).
        PixelBox maskBoxes[8];
        bool writingMask = false;
        float alphaThreshold = 1.0f;
        int stencilBits = 0;
        bool submitted = false; // something of this pass has reached the device
        // Where the pass lies in its framebuffer, from the lower left: a window's frame
        // box (RenderSurface::getFrameBox); 0 elsewhere.
        int originX = 0;
        int originY = 0;
        // A target's: the box (pixels, y down) of what was drawn into it that can have
        // left colour (an erase leaves none).
        bool drewColour = false;
        float drawnMinX = 0, drawnMinY = 0, drawnMaxX = 0, drawnMaxY = 0;
        // Whole pixels taken off every place after worldToPixels (a slot of the cut-out
        // atlas holds a cut-out at its very place in the frame, moved by whole pixels).
        float shiftX = 0, shiftY = 0;
    };
    struct CutOutCache;
    struct StillCache;

    Renderer();
    bool open(const Settings& settings);
    bool openWindowContext(const Settings& settings);
    bool openOffscreenContext();
    // Makes the context drawn with current again (window and offscreen modes).
    void makeOwnContextCurrent();
    bool setUpDevice();
    void resetDeviceState();
    bool ensureFrame();
    void beginFramePass();
    void placeDesignArea(Pass* pass);
    void visit(Node* node, const AffineTransform& parentToWorld);
    // `shownTexels` (texture coordinates): where the texture can hold anything but clear
    // texels (null: anywhere).
    void queue(uint32_t texture, const BlendState& blend, const AffineTransform& nodeToWorld,
               const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
               bool replaces, const Rect* shownTexels = nullptr);
    // Hands what is queued to the device under the pass's state.
    void flush();
    void applyPass(const Pass& pass);
    void applyScissor(const Pass& pass);
    void applyScissor(const Pass& pass, const PixelBox& box);
    void applyStencil(const Pass& pass);
    // The box draws are held to now: the target, the scissor box and the mask box of
    // every finished level that is not inverted.
    PixelBox clipBox(const Pass& pass) const;
    // A cut-out at rest (see Renderer_cutouts.cpp) drawn from the atlas; false leaves
    // the node to the usual walk.
    bool drawCutOut(Node* node, const AffineTransform& nodeToWorld);
    // Draws the slots of the cut-outs waiting for them, in one atlas pass.
    void drawPendingCutOuts();
    // Where a point through a pass's worldToPixels is drawn in its target.
    static Vec2 passPixel(const Pass& pass, const Vec2& p);
    // A still quad (see Renderer_stills.cpp) drawn from its picture; false leaves it
    // to be drawn as it came.
    bool drawStill(Texture2D* texture, const BlendState& blend, const AffineTransform& nodeToWorld,
                   const DrawVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                   bool replaces);
    // Draws the pictures of the stills waiting for them.
    void drawPendingStills();
    // Still pictures on where the device is a software rasteriser.
    void chooseStillPictures();
    // The frame's figures become the last frame's, and the listener hears of them.
    void endFrameStatistics();
    bool readFramebuffer(uint32_t framebuffer, int x, int y, int width, int height, bool flipY,
                         std::vector<uint8_t>* rgba);

    Mode _mode = Mode::Offscreen;
    RenderSurface* _surface = nullptr; // not owned (window mode)
    std::unique_ptr<SurfacelessContext> _offscreenContext;
    bool _installed = false;
    bool _ownFrame = false;        // frames go to _frame, a framebuffer object
    uint32_t _hostFramebuffer = 0; // CurrentContext: the framebuffer bound at open
    std::unique_ptr<RenderTarget> _frame;
    int _frameWidth = 0;
    int _frameHeight = 0;
    // Window mode: the frame box's place in the drawable, and whether bars lie around it.
    int _frameX = 0;
    int _frameY = 0;
    bool _frameInset = false;
    int _stencilBits = 0;
    bool _frameDrawn = false; // drawn since the last present (window)
    bool _inFrame = false;
    std::string _description;
    std::unique_ptr<GLPrograms> _programs;
    std::unique_ptr<DeviceTextureCache> _textures;
    std::unique_ptr<LabelTextureCache> _labels;
    std::vector<NodeDrawer> _drawers;
    std::vector<SubtreeDrawer> _subtreeDrawers;
    RenderStats _stats;
    FrameStatistics _frameStats; // counted since the last frame ended
    FrameStatistics _lastFrame;
    bool _statisticsEnabled = true;
    double _queuedPixels = 0.0; // of the draws queued and not yet handed over
    uint32_t _queuedDraws = 0;

    std::vector<Pass> _passes; // the current pass is the last
    std::unique_ptr<CutOutCache> _cutOuts;
    std::unique_ptr<StillCache> _stills;
    bool _stillsEnabled = false;
    std::unique_ptr<DrawQueue> _queue;
    // The colour the frame starts from: black, or the last opaque colour laid over all of it.
    Color4B _clearColor{0, 0, 0, 255};
    bool _clearPending = false;
};

} // namespace engine
