// A picture the renderer can draw into: a framebuffer object with a colour texture of
// `width` x `height` pixels and, when the device has one to give, an 8-bit stencil
// buffer. Its texture is a Texture2D (premultiplied, no CPU pixels, top row first like
// every other texture), so a sprite shows what was drawn into it; the texture lives
// on while sprites retain it, the framebuffer goes with the target. Made for one
// renderer and only valid while that renderer is open. `create` returns null with one
// log line when the device refuses the size or the attachments. GL thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class Renderer;
class Texture2D;

class RenderTarget {
public:
    // The renderer must be open (its context current).
    static std::unique_ptr<RenderTarget> create(Renderer& renderer, int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // Retained by the target; retain it to keep showing the picture after the target goes.
    Texture2D* getTexture() const { return _texture; }
    bool hasStencil() const { return _stencil != 0; }
    uint32_t getFramebuffer() const { return _framebuffer; }

private:
    RenderTarget() = default;
    bool init(Renderer& renderer, int width, int height);

    int _width = 0;
    int _height = 0;
    uint32_t _framebuffer = 0;
    uint32_t _stencil = 0;         // renderbuffer
    Texture2D* _texture = nullptr; // retained
};

} // namespace engine
