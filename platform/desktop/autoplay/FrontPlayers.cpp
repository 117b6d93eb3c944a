// The consent scene and the title scene, played as a child would.
#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"
#include "desktop/autoplay/Player.h"

#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"

#include <cmath>
#include <iterator>

namespace desktop {
namespace {

// The pause between a child's taps on buttons.
constexpr double kButtonPause = 0.5;
// The consent rows, then the accept button, by tag on the consent panel's menu.
constexpr int kPanelTag = 1;
constexpr int kPrivacyTaps[] = {2, 3, 8};

// The title scene: the loading overlay, the popups (with their names for the
// timeline) and their close button, by tag; the start button by its picture.
constexpr int kLoadingTag = 2;
struct TitlePopup {
    int tag;
    const char* name;
};
constexpr TitlePopup kPopups[] = {{106, "EventAppPopup"}, {103, "AdAppPopup"}};
constexpr int kCloseTag = 100;
const char* const kStartPicture = "start.png";
// A child looks at a popup a moment before closing it.
constexpr double kPopupLook = 0.8;
// The popups come when the server's answers do, which takes real time; the child's
// taps keep to a beat counted from the scene's start, so that a few frames more or
// less of waiting do not shift the rest of the story.
constexpr double kTitleBeat = 1.0;

// The delay to the next beat at least `atLeast` seconds after `elapsed`.
double onBeat(double elapsed, double atLeast)
{
    return std::ceil((elapsed + atLeast) / kTitleBeat) * kTitleBeat - elapsed;
}

class PrivacyPlayer : public Player {
public:
    bool play(engine::Node* layer, double elapsed, Finger& finger) override
    {
        if (_step >= static_cast<int>(std::size(kPrivacyTaps)) || elapsed < kButtonPause) {
            return true;
        }
        engine::Node* menu = look::findNode(layer->getChildByTag(kPanelTag), [](engine::Node* node) {
            return dynamic_cast<engine::Menu*>(node) != nullptr;
        });
        if (engine::Node* button = menu ? menu->getChildByTag(kPrivacyTaps[_step]) : nullptr) {
            finger.tapNode(button);
            _step += 1;
        }
        return true;
    }

private:
    int _step = 0;
};

class TitlePlayer : public Player {
public:
    explicit TitlePlayer(Witness* witness) : _witness(witness) {}

    bool play(engine::Node* layer, double elapsed, Finger& finger) override
    {
        _tapped.forgetGone(layer);
        if (elapsed < kButtonPause) {
            return true;
        }
        if (engine::Node* loading = layer->getChildByTag(kLoadingTag); loading && look::isShown(loading)) {
            return true;
        }
        for (const TitlePopup& kind : kPopups) {
            engine::Node* popup = layer->getChildByTag(kind.tag);
            if (!popup || !look::isShown(popup)) {
                continue;
            }
            if (!_tapped.contains(popup)) {
                _tapped.add(popup);
                _witness->saw("popup", kind.name);
            }
            engine::Node* close = look::findNode(popup, [](engine::Node* node) {
                return node->getTag() == kCloseTag && dynamic_cast<engine::MenuItem*>(node);
            });
            if (close) {
                finger.tapNode(close, onBeat(elapsed, kPopupLook));
            }
            return true;
        }
        engine::Node* start = look::findNode(layer, [](engine::Node* node) {
            return dynamic_cast<engine::MenuItem*>(node) && look::findNode(node, [](engine::Node* child) {
                       return look::endsWith(look::picturePath(child), kStartPicture);
                   });
        });
        if (start && !_tapped.contains(start)) {
            _tapped.add(start);
            finger.tapNode(start, onBeat(elapsed, kButtonPause));
        }
        return true;
    }

private:
    Witness* _witness;
    SeenNodes _tapped;
};

} // namespace

std::unique_ptr<Player> makePrivacyPlayer()
{
    return std::make_unique<PrivacyPlayer>();
}

std::unique_ptr<Player> makeTitlePlayer(Witness* witness)
{
    return std::make_unique<TitlePlayer>(witness);
}

} // namespace desktop
