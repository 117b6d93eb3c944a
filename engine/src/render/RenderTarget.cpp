#include "engine/render/RenderTarget.h"

#include "engine/base/Log.h"
#include "engine/render/DeviceTextureCache.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Texture2D.h"
#include "render/DevicePixels.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <vector>

namespace engine {

std::unique_ptr<RenderTarget> RenderTarget::create(Renderer& renderer, int width, int height,
                                                   Texture2D* picture, bool stencil)
{
    std::unique_ptr<RenderTarget> target(new RenderTarget());
    if (!target->init(renderer, width, height, picture, stencil)) {
        return nullptr;
    }
    return target;
}

bool RenderTarget::init(Renderer& renderer, int width, int height, Texture2D* picture, bool stencil)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        log("RenderTarget: the device cannot draw into %d x %d pixels (at most %d)", width, height, maxSize);
        return false;
    }
    _width = width;
    _height = height;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

    const GLuint colour = DevicePixels::newBoundTexture();
    const bool reuse = picture && picture->getPath().empty() && picture->getPixelsWide() == width &&
                       picture->getPixelsHigh() == height;
    _texture = reuse ? picture : Texture2D::createForDevice(width, height, true);
    _texture->retain();
    // The texture's device copy from now on is this target's picture (one it had,
    // uploaded for a sprite on this context, goes).
    renderer.getDeviceTextures().adopt(_texture, colour);
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);

    // What the texture kept through a lost context, in the device's layout.
    std::vector<uint8_t> kept;
    const uint8_t* keptPixels = reuse ? _texture->getPixels() : nullptr;
    _restored = keptPixels != nullptr;
    // Laid out as a window's back buffer where the device draws into that (BGRA), so
    // blending rounds alike in a window and in a headless frame; else RGBA, which
    // every device draws into.
    const GLenum preferred = DevicePixels::formatForContext();
    for (const GLenum format : {preferred, static_cast<GLenum>(GL_RGBA)}) {
        if (_restored) {
            kept.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            DevicePixels::convert(keptPixels, _texture->getPitch(), width, height,
                                  !_texture->hasPremultipliedAlpha(), format, kept.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     _restored ? kept.data() : nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE || format == GL_RGBA) {
            break;
        }
    }
    // An 8-bit stencil of its own, or stencil packed with depth where the device wants
    // that; without either the target still draws, unclipped by stencil levels.
    if (stencil) {
        glGenRenderbuffers(1, &_stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, _stencil);
        bool stencilled = false;
        DevicePixels::clearErrors();
        for (const GLenum storage :
             {static_cast<GLenum>(GL_STENCIL_INDEX8), static_cast<GLenum>(GL_DEPTH24_STENCIL8_OES)}) {
            glRenderbufferStorage(GL_RENDERBUFFER, storage, width, height);
            if (glGetError() != GL_NO_ERROR) {
                continue;
            }
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _stencil);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
                stencilled = true;
                break;
            }
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        if (!stencilled) {
            glDeleteRenderbuffers(1, &_stencil);
            _stencil = 0;
        }
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // A new target is clear, not whatever the memory held, unless it was given its picture.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        const GLbitfield buffers =
            (_restored ? 0 : GL_COLOR_BUFFER_BIT) | (_stencil ? GL_STENCIL_BUFFER_BIT : 0);
        if (buffers) {
            glClear(buffers);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // What can show of the picture: nothing of a new one, the box of the texels that
    // are not clear of one it was given.
    TexelBox drawn;
    if (_restored) {
        drawn = TexelBox{width, height, 0, 0};
        const int pitch = _texture->getPitch();
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = keptPixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = row + static_cast<size_t>(x) * 4;
                if (p[0] | p[1] | p[2] | p[3]) {
                    drawn = TexelBox{std::min(drawn.x0, x), std::min(drawn.y0, y), std::max(drawn.x1, x + 1),
                                     std::max(drawn.y1, y + 1)};
                }
            }
        }
    }
    DeviceTextureCache::setDrawnPart(_texture, drawn.empty() ? TexelBox{} : drawn);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("RenderTarget: the device cannot draw into a %d x %d texture (status 0x%04x)", width, height,
            status);
        return false;
    }
    return true;
}

bool RenderTarget::keepContent(Renderer& renderer)
{
    std::vector<uint8_t> rgba;
    if (!renderer.readPixels(this, &rgba)) {
        log("RenderTarget: cannot keep a %d x %d picture through a lost context", _width, _height);
        return false;
    }
    if (!_texture->initWithRGBA(rgba.data(), _width, _height, true)) {
        return false;
    }
    // Until drawing starts again, every renderer to come shows this copy.
    _texture->setKeepPixels(true);
    return true;
}

void RenderTarget::dropKeptContent()
{
    _texture->setKeepPixels(false);
    _texture->releasePixels();
}

RenderTarget::~RenderTarget()
{
    // Each handle is tested because init may have stopped before making it.
    if (_framebuffer) {
        glDeleteFramebuffers(1, &_framebuffer);
    }
    if (_stencil) {
        glDeleteRenderbuffers(1, &_stencil);
    }
    if (_texture) {
        _texture->release();
    }
}

} // namespace engine
