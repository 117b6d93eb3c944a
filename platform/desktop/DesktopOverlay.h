// What the desktop window draws over the game, never into its frames: the card that
// stands in for the intro video while the host plays it (what it is, and its time
// running), and with F3 a panel of what the last frame cost (its time, draw calls and
// texture binds, from the renderer's frame statistics) and the texture memory in use.
// Drawn through Renderer::drawOverlay after the frame's screenshots, so neither is ever
// in a screenshot or the gallery, and the panel's own draws are not in its figures.
// It owns its nodes; the renderer and host are only used while drawing. A font that
// cannot be read leaves the texts out (the card's bar still runs). Main thread only.
#pragma once

#include "engine/base/Ref.h"

#include <cstdint>
#include <string>

namespace engine {
class Label;
class LayerColor;
class Node;
class Renderer;
} // namespace engine

namespace desktop {

class DesktopHost;

class DesktopOverlay {
public:
    // The asset pack's font, which has the letters both languages need.
    static constexpr const char* kFont = "common/font/wesoka.ttf";
    // The panel's figures change this often, so its label is not drawn anew every frame.
    static constexpr uint64_t kPanelFrames = 15;

    DesktopOverlay();
    ~DesktopOverlay();
    DesktopOverlay(const DesktopOverlay&) = delete;
    DesktopOverlay& operator=(const DesktopOverlay&) = delete;

    void setPanelShown(bool shown) { _panelShown = shown; }
    bool isPanelShown() const { return _panelShown; }

    // The panel's text for these figures (the frame's time in milliseconds).
    static std::string panelText(double frameMilliseconds, uint32_t drawCalls, uint32_t textureBinds,
                                 uint64_t textureBytes);

    // Over the frame just drawn: the video card while `host` shows one, then the panel
    // when shown; nothing at all when neither is. `frameMilliseconds`: what the last
    // frame took.
    void draw(engine::Renderer* renderer, const DesktopHost& host, uint64_t frame, double frameMilliseconds);

private:
    void buildCard();
    void buildPanel();

    bool _panelShown = false;
    engine::RefPtr<engine::Node> _root;
    engine::RefPtr<engine::Node> _card;
    engine::LayerColor* _cardBar = nullptr; // the card's, owned by it
    engine::Label* _cardTime = nullptr;     // the card's, owned by it
    engine::RefPtr<engine::Node> _panel;
    engine::LayerColor* _panelBack = nullptr; // the panel's, owned by it
    engine::Label* _panelText = nullptr;      // the panel's, owned by it
    uint64_t _panelFrame = 0;
};

} // namespace desktop
