/*
 * Draws the video card and the figures panel as two small node trees, each built when first needed
 * and then reused. Each draw empties a common root, updates the parts that show, hangs them under
 * the root and passes it to the renderer. The card's progress comes from the host's game time,
 * while the panel's figures come from the caller and the renderer. The raw pointers to bars and
 * labels stay valid because the card and panel trees are held by reference even while detached
 * from the root.
 */
#include "desktop/DesktopOverlay.h"

#include "desktop/DesktopHost.h"
#include "desktop/EventLog.h"

#include "engine/render/DeviceTextureCache.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"

#include <algorithm>
#include <cstdio>

namespace desktop {
namespace {

// The card is opaque and hides the game; the panel's 170 of 255 lets about a third of it through.
const engine::Color4B kCardColour(24, 28, 40, 255);
const engine::Color4B kCardBarColour(120, 170, 255, 255);
const engine::Color4B kCardTrackColour(60, 66, 84, 255);
const engine::Color4B kPanelColour(0, 0, 0, 170);
const char* const kCardTitle = "Intro video";
const char* const kCardNote = "the desktop stands in for the video a phone plays here";

// Sizes are shares of the visible height, so the card and the panel read alike at any
// design size.
constexpr float kTitleShare = 1.0f / 14.0f;
// At a visible height of 720 the title is about 51 units high, the note 26 and the panel's text
// 18.
constexpr float kNoteShare = 1.0f / 28.0f;
constexpr float kPanelShare = 1.0f / 40.0f;
constexpr float kBarWidthShare = 0.6f;    // of the visible width
constexpr float kBarHeightShare = 0.015f; // of the visible height

// Gives null when the label cannot be made, and then adds nothing to the parent. Callers check the
// result before they place or change the label.
engine::Label* addLabel(engine::Node* parent, const std::string& text, float size,
                        engine::TextHAlignment align)
{
    engine::Label* label =
        engine::Label::createWithTTF(text, DesktopOverlay::kFont, size, engine::Size::ZERO, align);
    if (label) {
        parent->addChild(label);
    }
    return label;
}

double cardSeconds()
{
    return static_cast<double>(DesktopHost::kCardFrames) * EventLog::kFrameSeconds;
}

} // namespace

DesktopOverlay::DesktopOverlay() = default;

DesktopOverlay::~DesktopOverlay() = default;

std::string DesktopOverlay::panelText(double frameMilliseconds, uint32_t drawCalls, uint32_t textureBinds,
                                      uint64_t textureBytes)
{
    // snprintf cuts text that would not fit, so the result has at most 159 characters. Memory is
    // in units of 1024 * 1024 bytes: 12582912 bytes read as 12.0 MB.
    char text[160];
    std::snprintf(text, sizeof text, "frame %.1f ms\ndraw calls %u\ntexture binds %u\ntexture memory %.1f MB",
                  frameMilliseconds, drawCalls, textureBinds,
                  static_cast<double>(textureBytes) / (1024.0 * 1024.0));
    return text;
}

// Runs once, for the first card drawn, and takes its measures from the visible area at that
// moment. Children are placed relative to the card's back, so only the back itself needs the
// visible origin.
void DesktopOverlay::buildCard()
{
    const engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    engine::LayerColor* back = engine::LayerColor::create(kCardColour, visible.width, visible.height);
    back->setPosition(origin);
    _card = back;
    const float middle = visible.width / 2.0f;
    if (engine::Label* title =
            addLabel(back, kCardTitle, visible.height * kTitleShare, engine::TextHAlignment::CENTER)) {
        title->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        title->setPosition(middle, visible.height * 0.6f);
    }
    if (engine::Label* note =
            addLabel(back, kCardNote, visible.height * kNoteShare, engine::TextHAlignment::CENTER)) {
        note->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        note->setPosition(middle, visible.height * 0.5f);
    }
    // The bar is centred by hand: at a visible width of 1280 the track is 768 wide and starts at
    // 640 - 384 = 256.
    const float barWidth = visible.width * kBarWidthShare;
    const float barHeight = visible.height * kBarHeightShare;
    engine::LayerColor* track = engine::LayerColor::create(kCardTrackColour, barWidth, barHeight);
    track->setPosition(middle - barWidth / 2.0f, visible.height * 0.38f);
    back->addChild(track);
    // A child of the track, starting with no width; draw() widens it as the video runs.
    _cardBar = engine::LayerColor::create(kCardBarColour, 0.0f, barHeight);
    track->addChild(_cardBar);
    _cardTime = addLabel(back, "", visible.height * kNoteShare, engine::TextHAlignment::CENTER);
    if (_cardTime) {
        // Anchored at its top edge, so the time hangs one bar height below the track's position.
        _cardTime->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
        _cardTime->setPosition(middle, visible.height * 0.38f - barHeight);
    }
}

void DesktopOverlay::buildPanel()
{
    const engine::Director* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    _panel = engine::Node::create();
    // The panel's origin is the top left corner of the visible area, so its contents lie at
    // negative heights. The background gets its size in draw(), once the text has been measured.
    _panel->setPosition(origin.x, origin.y + visible.height);
    _panelBack = engine::LayerColor::create(kPanelColour);
    _panel->addChild(_panelBack);
    _panelText = addLabel(_panel.get(), panelText(0, 0, 0, 0), visible.height * kPanelShare,
                          engine::TextHAlignment::LEFT);
    if (_panelText) {
        _panelText->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
    }
}

void DesktopOverlay::draw(engine::Renderer* renderer, const DesktopHost& host, uint64_t frame,
                          double frameMilliseconds)
{
    const bool card = host.isShowingVideoCard();
    if (!renderer || (!card && !_panelShown)) {
        return;
    }
    if (!_root) {
        _root = engine::Node::create();
    }
    // Only detaches the parts; _card and _panel keep them for the next draw. Adding them afresh
    // leaves out what no longer shows and puts the panel after the card.
    _root->removeAllChildren();
    if (card) {
        if (!_card) {
            buildCard();
        }
        const double shown = host.getVideoCardSeconds();
        // At 0.5 s of 2.0 s the share is 0.25, so a track 768 wide gets a bar of 192. The clamp
        // keeps the bar within its track.
        const float share = static_cast<float>(std::clamp(shown / cardSeconds(), 0.0, 1.0));
        _cardBar->changeWidth(_cardBar->getParent()->getContentSize().width * share);
        if (_cardTime) {
            char time[48];
            std::snprintf(time, sizeof time, "%.1f s / %.1f s", shown, cardSeconds());
            _cardTime->setString(time);
        }
        _root->addChild(_card.get());
    }
    if (_panelShown) {
        if (!_panel) {
            buildPanel();
            // Makes a new panel's figures due at once, so its starting zeros are replaced before
            // it is drawn.
            _panelFrame = frame;
        }
        // Figures written at frame 100 stay until frame 115. The statistics are read before
        // drawOverlay below.
        if (_panelText && frame >= _panelFrame) {
            const engine::FrameStatistics& last = renderer->getFrameStatistics();
            _panelText->setString(panelText(frameMilliseconds, last.drawCalls, last.textureBinds,
                                            renderer->getDeviceTextures().getDeviceBytes()));
            _panelFrame = frame + kPanelFrames;
            // Measured after setString, since the size follows the new text. A text of 200 x 80
            // has a margin of 80 * 0.05 + 4 = 8, so the background is 216 x 96, placed at -96 with
            // its top at the panel's origin.
            const engine::Size text = _panelText->getContentSize();
            const float margin = text.height * 0.05f + 4.0f;
            _panelBack->changeWidthAndHeight(text.width + 2 * margin, text.height + 2 * margin);
            _panelBack->setPosition(0.0f, -(text.height + 2 * margin));
            _panelText->setPosition(margin, -margin);
        }
        _root->addChild(_panel.get());
    }
    renderer->drawOverlay(_root.get());
}

} // namespace desktop
