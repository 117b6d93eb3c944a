// A picture the renderer can draw into: a framebuffer object with a colour texture of
// `width` x `height` pixels and, when the device has one to give, an 8-bit stencil
// buffer. Its texture is a Texture2D (premultiplied, no CPU pixels, top row first like
// every other texture), so a sprite shows what was drawn into it; the texture lives
// on while sprites retain it, the framebuffer goes with the target. Made for one
// renderer and only valid while that renderer is open. `create` returns null with one
// log line when the device refuses the size or the attachments. GL thread only.
//
// A lost context takes the picture with it. `keepContent`, while the context is still
// there (the host pausing), copies it into its texture's memory: a later renderer
// uploads that copy to show the texture, and a target made for the same texture on it
// starts from it, so drawing goes on where it was. The copy is let go when drawing
// into the texture starts again (`dropKeptContent`).
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class Renderer;
class Texture2D;

class RenderTarget {
public:
    // The renderer must be open (its context current). With `picture` (a texture of
    // `width` x `height` that no file backs, such as an earlier target's) the target
    // draws into that texture, starting from the pixels it holds, if any; without one,
    // into a new texture, starting clear. Without `stencil` the target has none (what
    // is drawn into it is never clipped by a mask).
    static std::unique_ptr<RenderTarget> create(Renderer& renderer, int width, int height,
                                                Texture2D* picture = nullptr, bool stencil = true);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // Retained by the target; retain it to keep showing the picture after the target goes.
    Texture2D* getTexture() const { return _texture; }
    bool hasStencil() const { return _stencil != 0; }
    uint32_t getFramebuffer() const { return _framebuffer; }
    // Whether the target started from the pixels its texture held rather than clear.
    bool startedFromKeptContent() const { return _restored; }

    // Copies what was drawn into the texture's memory (premultiplied, top row first),
    // kept until dropKeptContent; false with a log line when it cannot be read back.
    bool keepContent(Renderer& renderer);
    void dropKeptContent();

private:
    RenderTarget() = default;
    bool init(Renderer& renderer, int width, int height, Texture2D* picture, bool stencil);

    int _width = 0;
    int _height = 0;
    uint32_t _framebuffer = 0;
    uint32_t _stencil = 0;         // renderbuffer
    Texture2D* _texture = nullptr; // retained
    bool _restored = false;
};

} // namespace engine
