#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "render/SceneDrawers.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {
namespace scene_drawers {
namespace {

const Color4B kTransparent(0, 0, 0, 0);

// Carries the passes of render textures out at once, into a render target of the
// renderer's per render texture, whose texture the render texture's sprite shows.
class RenderTexturePainter : public RenderTextureDrawer {
public:
    explicit RenderTexturePainter(Renderer& renderer) : _renderer(renderer) {}
    RenderTexturePainter(const RenderTexturePainter&) = delete;
    RenderTexturePainter& operator=(const RenderTexturePainter&) = delete;

    ~RenderTexturePainter() override
    {
        // Passes left open end here, so the renderer's targets match again.
        while (!_open.empty()) {
            if (_open.back().drawing) {
                _renderer.endTarget();
            }
            _open.pop_back();
        }
    }

    void begin(RenderTexture* texture) override
    {
        Open pass{texture, false};
        if (RenderTarget* target = targetFor(texture)) {
            // What is drawn from here on makes a copy kept for a lost context stale.
            target->dropKeptContent();
            const bool fresh = _fresh.erase(texture) > 0;
            _renderer.beginTarget(target, area(texture), fresh ? &kTransparent : nullptr);
            pass.drawing = true;
        }
        _open.push_back(pass);
    }

    void clear(RenderTexture* texture, const Color4F& color) override
    {
        if (_open.empty() || _open.back().texture != texture) {
            log("RenderTexture: clear of a render texture whose drawing is not the innermost open one is "
                "left out");
            return;
        }
        if (!_open.back().drawing) {
            return;
        }
        // A target is cleared as its drawing opens: close and open it again.
        const Color4B clearColor = color.toColor4B();
        _renderer.endTarget();
        _renderer.beginTarget(_targets[texture].get(), area(texture), &clearColor);
    }

    void visit(RenderTexture* texture, Node* node) override
    {
        if (_open.empty() || _open.back().texture != texture || !_open.back().drawing) {
            return;
        }
        if (node == texture) {
            log("RenderTexture: a render texture cannot be drawn into itself");
            return;
        }
        _renderer.drawTree(node, AffineTransform::IDENTITY);
    }

    void end(RenderTexture* texture) override
    {
        const auto it =
            std::find_if(_open.rbegin(), _open.rend(), [&](const Open& o) { return o.texture == texture; });
        if (it == _open.rend()) {
            return;
        }
        // Passes opened inside this one and never ended end with it.
        while (!_open.empty()) {
            const Open pass = _open.back();
            _open.pop_back();
            if (pass.drawing) {
                _renderer.endTarget();
            }
            if (pass.texture == texture) {
                break;
            }
        }
    }

    void forget(RenderTexture* texture) override
    {
        end(texture);
        _targets.erase(texture);
        _fresh.erase(texture);
    }

    void keepContent()
    {
        for (auto& [texture, target] : _targets) {
            target->keepContent(_renderer);
        }
    }

private:
    struct Open {
        RenderTexture* texture; // not owned
        bool drawing;           // a target was begun for it
    };

    static Rect area(const RenderTexture* texture)
    {
        return Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                    static_cast<float>(texture->getPixelsHigh()));
    }

    RenderTarget* targetFor(RenderTexture* texture)
    {
        auto it = _targets.find(texture);
        if (it != _targets.end()) {
            return it->second.get();
        }
        // The texture the sprite shows: transparent at first, or what an earlier
        // renderer's target drew, kept through a lost context; the target goes on from it.
        std::unique_ptr<RenderTarget> target =
            RenderTarget::create(_renderer, texture->getPixelsWide(), texture->getPixelsHigh(),
                                 texture->getSprite()->getTexture());
        if (!target) {
            return nullptr;
        }
        texture->getSprite()->setTexture(target->getTexture());
        if (!target->startedFromKeptContent()) {
            _fresh.insert(texture);
        }
        RenderTarget* made = target.get();
        _targets.emplace(texture, std::move(target));
        return made;
    }

    Renderer& _renderer;
    std::unordered_map<RenderTexture*, std::unique_ptr<RenderTarget>> _targets;
    std::unordered_set<RenderTexture*> _fresh; // made, not yet cleared
    std::vector<Open> _open;
};

std::unique_ptr<RenderTexturePainter> gPainter;

} // namespace

void installRenderTextureDrawer(Renderer& renderer)
{
    gPainter = std::make_unique<RenderTexturePainter>(renderer);
    RenderTexture::setDrawer(gPainter.get());
}

void keepRenderTextures(Renderer& renderer)
{
    (void)renderer;
    if (gPainter) {
        gPainter->keepContent();
    }
}

void uninstallRenderTextureDrawer(Renderer& renderer)
{
    (void)renderer;
    if (RenderTexture::getDrawer() == gPainter.get()) {
        RenderTexture::setDrawer(nullptr);
    }
    gPainter.reset();
}

} // namespace scene_drawers
} // namespace engine
