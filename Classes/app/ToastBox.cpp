/*
 * Builds a message dialog sized to its text and carries a button press back to whoever opened it.
 * The constructor does all the building through setContents: first the dimmed cover that takes
 * touches, then the message, which is measured before the panel because the panel's size depends
 * on it, and last the buttons. Both buttons lead to menuButtonCallback, which tells them apart by
 * the tag makeButton gave them. That handler reports the press first and removes the dialog
 * afterwards.
 */
#include "app/ToastBox.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scale9Sprite.h"
#include "engine/scene/Sprite.h"

#include <algorithm>

using namespace engine;

namespace {

const char* const kFont = "common/font/wesoka.ttf";
const char* const kPanelImage = "image/toast/background.png";
const char* const kButtonImage = "image/toast/button.png";
const char* const kClickSound = "sound/ui_base_2.mp3";

const Color4B kDim(0, 0, 0, 100);
const Color4B kTextColor(72, 42, 20, 255);

constexpr float kOneButtonMinWidth = 450.0f;
constexpr float kTwoButtonMinWidth = 512.0f;
constexpr float kSideMargin = 60.0f;
constexpr float kBaseHeight = 131.0f;
constexpr float kMessageTopMargin = 30.0f;
constexpr float kButtonY = 50.0f;
constexpr float kButtonGap = 50.0f;
constexpr float kLabelMargin = 20.0f;
constexpr float kPressedScale = 1.05f;
constexpr float kPressedShift = -0.025f;
constexpr float kPopInScale = 0.7f;
constexpr float kPopInTime = 0.3f;

// A copy of a button's text at the size that keeps it inside the button less the margin.
Label* makeButtonLabel(const std::string& text, const Size& item)
{
    Label* label = Label::createWithTTF(text, kFont, ToastBox::kButtonFontSize);
    if (!label) {
        return nullptr;
    }
    const float width = label->getContentSize().width;
    if (width > 0.0f) {
        // The text only ever shrinks. On a button 200 wide, a text 240 wide gives (200 - 20) / 240
        // = 0.75, and 23 * 0.75 = 17.25 is cut to size 17.
        const float fit = std::min((item.width - kLabelMargin) / width, 1.0f);
        const int size = static_cast<int>(ToastBox::kButtonFontSize * fit);
        // A button no wider than the margin would give a size of zero or less; the label then
        // keeps its first size.
        if (size > 0 && size != static_cast<int>(ToastBox::kButtonFontSize)) {
            label->setTTFConfig(TTFConfig(kFont, static_cast<float>(size)));
        }
    }
    label->setTextColor(kTextColor);
    label->setPosition(Vec2(item.width / 2, item.height / 2));
    return label;
}

} // namespace

// popIn has to be set before setContents runs, which reads it for the panel's starting scale and
// its action. The autorelease comes last and gives up the constructor's own reference, so a caller
// who wants to keep the dialog must add or retain it.
ToastBox::ToastBox(const ButtonCallback& buttonCallback, const std::string& message,
                   const std::string& button0, const std::string& button1, bool popsIn)
    : onButton(buttonCallback), popIn(popsIn)
{
    Layer::init();
    setContents("", message, button0, button1);
    autorelease();
}

ToastBox* ToastBox::create(const ButtonCallback& onButton, const std::string& message,
                           const std::string& button0, const std::string& button1, bool popIn)
{
    return new ToastBox(onButton, message, button0, button1, popIn);
}

void ToastBox::setContents(const std::string& /*title*/, const std::string& message,
                           const std::string& button0, const std::string& button1)
{
    const Size window = Director::getInstance()->getWinSize();
    LayerColor* dim = LayerColor::create(kDim, window.width, window.height);
    addChild(dim, 0, kDimTag);

    // Each menu tracks one finger, so eight of them keep every finger of a hand off
    // the scene beneath; the dialog's own buttons lie above and are asked first.
    for (int i = 0; i < kSwallowMenuCount; ++i) {
        MenuItem* cover = MenuItem::create();
        cover->setContentSize(dim->getContentSize());
        cover->setPosition(Vec2(dim->getContentSize().width / 2, dim->getContentSize().height / 2));
        Menu* menu = Menu::create(cover);
        menu->setPosition(Vec2::ZERO);
        dim->addChild(menu);
    }

    // Created without a width limit, so that the natural width can be measured first.
    Label* text = Label::createWithTTF(message, kFont, kMessageFontSize, Size::ZERO, TextHAlignment::CENTER);
    Size textSize;
    if (text) {
        text->setTextColor(kTextColor);
        if (text->getContentSize().width > kWrapWidth) {
            // Only a message wider than 600 is wrapped; height 0 lets it grow by as many lines as
            // it needs. The size is read again below because wrapping changes it.
            text->setDimensions(kWrapWidth, 0);
        }
        textSize = text->getContentSize();
    }

    const float minWidth = button1.empty() ? kOneButtonMinWidth : kTwoButtonMinWidth;
    // A one-button message 300 wide and 30 high gets a panel of 450 by 161, the minimum width
    // winning over 360. A message 600 wide gets 660 with either number of buttons.
    const Size panelSize(std::max(minWidth, textSize.width + kSideMargin), kBaseHeight + textSize.height);
    Node* panel = Scale9Sprite::create(kPanelImage);
    if (!panel) {
        // Without its picture the dialog still works: an invisible panel of the same size.
        panel = Node::create();
        panel->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    }
    panel->setContentSize(panelSize);
    panel->setPosition(Vec2(dim->getContentSize().width / 2, dim->getContentSize().height / 2));
    panel->setScale(popIn ? kPopInScale : 1.0f);
    // The panel has the same z order as the dim layer, so it is being added later that puts it and
    // its buttons on top.
    addChild(panel, 0, kPanelTag);

    if (text) {
        text->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        // The text's top edge lies 30 below the panel's. Since the panel grows with the text, the
        // bottom edge stays at about 131 - 30 = 101, clear of the button row centred at 50. The
        // cast drops the fraction so that the text sits on a whole coordinate.
        text->setPosition(Vec2(panelSize.width / 2,
                               static_cast<float>(static_cast<int>(panelSize.height - textSize.height / 2 -
                                                                   kMessageTopMargin))));
        panel->addChild(text, 2, kMessageTag);
    }

    if (popIn) {
        // Overshoots full size a little before settling on it.
        panel->runAction(EaseBackOut::create(ScaleTo::create(kPopInTime, 1.0f)));
    }

    Menu* menu = Menu::create();
    menu->setPosition(Vec2::ZERO);
    panel->addChild(menu, 3, kButtonMenuTag);

    MenuItemImage* first = makeButton(button0, 0, true);
    if (!first) {
        return;
    }
    menu->addChild(first);
    const float middle = panelSize.width / 2;
    const float halfItem = first->getContentSize().width / 2;
    if (button1.empty()) {
        first->setPosition(Vec2(middle, kButtonY));
        return;
    }
    // The gap is counted from the panel's middle to each button, so the two are 100 apart. With
    // buttons 200 wide on a panel of 512, the centres are at 256 - 150 = 106 and 256 + 150 = 406.
    first->setPosition(Vec2(middle - (halfItem + kButtonGap), kButtonY));
    if (MenuItemImage* second = makeButton(button1, 1, false)) {
        second->setPosition(Vec2(middle + halfItem + kButtonGap, kButtonY));
        menu->addChild(second);
    }
}

MenuItemImage* ToastBox::makeButton(const std::string& text, int tag, bool shiftPressed)
{
    Sprite* picture = Sprite::create(kButtonImage);
    if (!picture) {
        return nullptr;
    }
    auto* item = new MenuItemImage();
    // The handler holds a bare `this`; the item sits in the dialog's own node tree and does not
    // keep the dialog alive.
    if (!item->initWithCallback([this](Ref* button) { menuButtonCallback(button); })) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    item->setNormalSpriteFrame(picture->getSpriteFrame());
    item->setSelectedSpriteFrame(picture->getSpriteFrame());
    item->setTag(tag);

    // Read after the normal picture is set, since the item takes its size from it.
    const Size size = item->getContentSize();
    if (Node* pressed = item->getSelectedImage()) {
        pressed->setScale(kPressedScale);
        // The left button's pressed picture grows about its centre; the right one's
        // grows from its corner towards the upper right.
        if (shiftPressed) {
            // At scale 1.05 a picture 200 wide grows by 10; moving it by 200 * -0.025 = -5 spreads
            // that evenly over both sides.
            pressed->setPosition(Vec2(size.width * kPressedShift, size.height * kPressedShift));
        }
    }
    // A node can have only one parent, so each picture gets a label of its own. As a child, the
    // pressed one's label is enlarged with it.
    for (Node* image : {item->getNormalImage(), item->getSelectedImage()}) {
        if (!image) {
            continue;
        }
        if (Label* label = makeButtonLabel(text, size)) {
            image->addChild(label);
        }
    }
    return item;
}

void ToastBox::menuButtonCallback(Ref* button)
{
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
    auto* item = dynamic_cast<Node*>(button);
    // A sender that is not a node counts as button 0.
    const int index = item ? item->getTag() : 0;
    // The receiver may remove the dialog itself; keep it alive until it is gone here.
    retain();
    if (onButton) {
        // The running function is a member of this dialog, so destroying the dialog during the
        // call would destroy the function too; the retain above prevents that.
        onButton(this, index);
    } else if (delegate) {
        delegate->clickedButtonAtIndex(this, index);
    }
    removeFromParentAndCleanup(true);
    // May destroy the dialog, so no member may be used after this.
    release();
}
