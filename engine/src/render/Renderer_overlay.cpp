// Drawing over a finished frame: a host's overlay, which the game never sees.
#include "engine/render/Renderer.h"

#include "engine/runtime/Director.h"

namespace engine {

void Renderer::drawOverlay(Node* node)
{
    if (_inFrame || !node) {
        return;
    }
    if (!_frameDrawn) {
        // Paused: the frame the overlay goes over has not been drawn yet.
        drawScene(Director::getInstance()->getRunningScene());
    }
    if (!ensureFrame()) {
        return;
    }
    // What the overlay costs is no part of what the game's frames cost.
    const FrameStatistics counted = _frameStats;
    _inFrame = true;
    if (_mode == Mode::CurrentContext) {
        resetDeviceState();
    }
    beginFramePass();
    _clearPending = false;
    visit(node, AffineTransform::IDENTITY);
    flush();
    _passes.clear();
    _inFrame = false;
    _frameStats = counted;
    _queuedPixels = 0.0;
    _queuedDraws = 0;
}

} // namespace engine
