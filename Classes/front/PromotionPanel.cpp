/*
 * Lays out a promotion picture with its buttons under a cover and hands the pieces back in Parts.
 * build leaves the panel at its small starting scale, so the caller tests the panel for null, adds
 * what else it needs and then calls popIn, without which the panel stays small. Both buttons
 * report to the one callback, told apart by tag.
 */
#include "front/PromotionPanel.h"

#include "app/ScaleMenuItem.h"
#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

const char* const kFolder = "common/img/popup/adpopup/";
const char* const kCloseImage = "button_close.png";
const char* const kButtonImage = "button.png";
const char* const kFont = "common/font/wesoka.ttf";
const char* const kClickSound = "sound/ui_base_2.mp3";

constexpr float kCloseInset = 20.0f;
constexpr float kButtonY = -5.0f;
constexpr float kActionLabelSize = 23.0f;
constexpr float kPopInScale = 0.3f;
constexpr float kPopInTime = 0.3f;
const Color4B kButtonTextColor(72, 42, 20, 255);

} // namespace

namespace PromotionPanel {

Parts build(Node* cover, const Spec& spec, const MenuItem::Callback& callback)
{
    Parts parts;
    parts.panel = spec.picturePath.empty() ? nullptr : Sprite::create(spec.picturePath);
    // With no picture nothing has been added to the cover yet, and every pointer in Parts is null.
    if (!parts.panel) {
        return parts;
    }
    Sprite* panel = parts.panel;
    const Size window = Director::getInstance()->getWinSize();
    panel->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    panel->setPosition(Vec2(window.width / 2, window.height / 2));
    panel->setScale(kPopInScale);
    cover->addChild(panel, 1, spec.panelTag);
    // The size before scaling, so the layout below holds although the panel is at 0.3 now.
    const Size size = panel->getContentSize();

    parts.menu = Menu::create();
    parts.menu->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    parts.menu->setPosition(Vec2::ZERO);
    parts.menu->setContentSize(size);
    panel->addChild(parts.menu, 2);
    ScaleMenuItem* close = ScaleMenuItem::create(std::string(kFolder) + kCloseImage, callback);
    close->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    close->setPosition(Vec2(size.width - kCloseInset, size.height - kCloseInset));
    close->setTag(kCloseTag);
    parts.menu->addChild(close);
    parts.action = ScaleMenuItem::create(std::string(kFolder) + kButtonImage, callback);
    parts.action->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // kButtonY is negative: the button's centre lies 5 units under the panel's lower edge.
    parts.action->setPosition(Vec2(size.width / 2, kButtonY));
    parts.action->setTag(spec.actionTag);
    parts.menu->addChild(parts.action);

    parts.actionLabel =
        Label::createWithTTF(spec.actionText, kFont, kActionLabelSize, Size::ZERO, TextHAlignment::CENTER);
    if (Label* label = parts.actionLabel) {
        label->setTextColor(kButtonTextColor);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        const Size item = parts.action->getContentSize();
        label->setPosition(Vec2(item.width / 2, item.height / 2));
        const float width = label->getContentSize().width;
        // A label 250 wide under a limit of 200 is scaled by 200 / 250 = 0.8; a narrower one keeps
        // its size.
        if (spec.actionLabelMaxWidth > 0.0f && width > spec.actionLabelMaxWidth) {
            label->setScale(spec.actionLabelMaxWidth / width);
        }
        parts.action->addChild(label, 1, spec.actionLabelTag);
    }
    return parts;
}

void popIn(Sprite* panel)
{
    // The ease runs a little past full size before settling at 1.
    panel->runAction(EaseBackOut::create(ScaleTo::create(kPopInTime, 1.0f)));
}

void playClick()
{
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
}

const char* font()
{
    return kFont;
}

} // namespace PromotionPanel
