/*
 * Builds the consent panel and carries a tap from its button to the stored answer. init reads the
 * language, setUi hangs the pictures and texts on the panel, and setMenu then adds the buttons to
 * that same panel, so it must come second. The buttons share one callback, menuButtonCallbacks,
 * which picks the action by tag. Whether a row is checked is kept in no field: it is the
 * visibility of the row's highlight sprite, flipped by clickTermBox and read by isCheckEnable.
 * Accepting sets _accepted, which blocks further changes, and leads to MainScene after a fade.
 */
#include "front/PrivacyPopupScene.h"

#include "app/AppConfig.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "front/MainScene.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <string>

using namespace engine;

namespace {

const char* const kFolder = "common/img/popup/privacy/";
const char* const kFont = "common/font/wesoka.ttf";
const Color4B kTextColor(73, 42, 21, 255);
const char* const kClickSound = "sound/ui_base_2.mp3";

// What differs between the languages: three picture files, the wording, and readX, the centre of
// both read buttons counted from the panel's left edge.
struct Texts {
    const char* panel;
    const char* form;
    const char* formSelect;
    const char* title;
    const char* row1;
    const char* row2;
    const char* read;
    const char* accept;
    float readX;
};

// The consent's own texts, kept exactly as they were written.
const Texts kKorean = {"popup.png",
                       "form.png",
                       "form_select.png",
                       "서비스 약관 / 개인정보 보호 정책",
                       "서비스 이용 약관 동의 (필수)",
                       "개인정보 수집 및 이용 동의 (필수)",
                       "읽기",
                       "확인",
                       664.0f};
const Texts kEnglish = {"popup_en.png",
                        "form_en.png",
                        "form_select_en.png",
                        "Term of Service / Privacy Policy",
                        "I've read and accept the terms of Service (Rquired)",
                        "I've read and Accept the Privacy Policy (Required)",
                        "View",
                        "Accept",
                        720.0f};

constexpr float kTitleSize = 31.0f;
constexpr float kRowSize = 20.0f;
constexpr float kReadSize = 21.0f;
constexpr float kAcceptSize = 27.0f;

// Gaps count downward from the panel's top edge while y grows upward, so they are subtracted from
// the panel's height: on a panel 450 high, the first row lies at y = 450 - 165 = 285.
constexpr float kTitleTopGap = 65.0f;
constexpr float kRow1TopGap = 165.0f;
constexpr float kRow2TopGap = 253.0f;
constexpr float kRead2TopGap = 254.0f;
constexpr float kAcceptTopGap = 351.0f;
constexpr float kRowLabelX = 126.0f;
constexpr float kCheckX = 98.0f;
// Left edge and size of a row's tap area: it spans x 76 to 576 and 35 units above and below the
// row's centre. The rows are 88 apart, so 18 units between them belong to neither.
constexpr float kRowButtonX = 76.0f;
const Size kRowButtonSize(500.0f, 70.0f);

const char* const kCheckImage = "check.png";
const char* const kCheckedImage = "check_select.png";
const char* const kButtonOff = "button_off.png";
const char* const kButtonOn = "button_on.png";

// Used twice on accepting, for the fade and for the wait before the scene changes, so the two end
// together.
constexpr float kFadeTime = 1.5f;
constexpr int kFadeZ = 100;

const Vec2 kAnchorMiddleLeft(0.0f, 0.5f);

std::string image(const char* name)
{
    return std::string(kFolder) + name;
}

Label* makeLabel(const std::string& text, float size, TextHAlignment alignment)
{
    Label* label = Label::createWithTTF(text, kFont, size, Size::ZERO, alignment);
    if (label) {
        label->setTextColor(kTextColor);
    }
    return label;
}

// A sprite of `file` centred at `at` on `parent`, hidden when not `shown`.
void addPicture(Node* parent, const std::string& file, const Vec2& at, int z, int tag, bool shown)
{
    // A picture that fails to load adds no child, so looking up its tag later gives null. Tag -1
    // marks pictures that are not looked up again.
    if (Sprite* picture = Sprite::create(file)) {
        picture->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        picture->setPosition(at);
        picture->setVisible(shown);
        parent->addChild(picture, z, tag);
    }
}

} // namespace

Scene* PrivacyPopupScene::createScene()
{
    Scene* scene = Scene::create();
    if (PrivacyPopupScene* layer = PrivacyPopupScene::create()) {
        scene->addChild(layer);
    }
    return scene;
}

PrivacyPopupScene* PrivacyPopupScene::create()
{
    return createAutoreleased<PrivacyPopupScene>();
}

bool PrivacyPopupScene::init()
{
    if (!Layer::init()) {
        return false;
    }
    // With no setting stored the default -1 applies, which is not 1 and so selects the English
    // texts.
    _korean = UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, -1) == 1;
    setUi();
    setMenu();
    return true;
}

// Found by tag rather than kept in a field. setUi adds a board in every case, so after it the
// result is used without a null test.
Node* PrivacyPopupScene::panel() const
{
    return getChildByTag(kPanelTag);
}

MenuItemSprite* PrivacyPopupScene::acceptButton() const
{
    return privacyMenu ? dynamic_cast<MenuItemSprite*>(privacyMenu->getChildByTag(kAcceptTag)) : nullptr;
}

void PrivacyPopupScene::setUi()
{
    const Texts& texts = _korean ? kKorean : kEnglish;
    const Size window = Director::getInstance()->getWinSize();
    const Vec2 centre(window.width / 2, window.height / 2);
    addPicture(this, image("background.jpg"), centre, 0, -1, true);
    Sprite* board = Sprite::create(image(texts.panel));
    if (!board) {
        // The rows still work on an invisible panel of the picture's usual place.
        board = Sprite::create();
    }
    board->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    board->setPosition(centre);
    addChild(board, 1, kPanelTag);

    const Size size = board->getContentSize();
    const float y1 = size.height - kRow1TopGap;
    const float y2 = size.height - kRow2TopGap;
    if (Label* title = makeLabel(texts.title, kTitleSize, TextHAlignment::CENTER)) {
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        title->setPosition(Vec2(size.width / 2, size.height - kTitleTopGap));
        board->addChild(title, 3);
    }
    // Both highlights start hidden, which means unchecked; their tags are what clickTermBox and
    // isCheckEnable look for.
    addPicture(board, image(texts.formSelect), Vec2(size.width / 2, y1), 0, kRow1HighlightTag, false);
    addPicture(board, image(texts.formSelect), Vec2(size.width / 2, y2), 0, kRow2HighlightTag, false);
    const struct {
        const char* text;
        float y;
        int checkTag;
    } rows[] = {{texts.row1, y1, kRow1CheckTag}, {texts.row2, y2, kRow2CheckTag}};
    for (const auto& row : rows) {
        if (Label* label = makeLabel(row.text, kRowSize, TextHAlignment::LEFT)) {
            label->setAnchorPoint(kAnchorMiddleLeft);
            label->setPosition(Vec2(kRowLabelX, row.y));
            board->addChild(label, 3);
        }
        addPicture(board, image(texts.form), Vec2(size.width / 2, row.y), 0, -1, true);
    }
    for (const auto& row : rows) {
        // The empty box stays visible throughout; checking a row only shows the ticked picture at
        // the same spot.
        addPicture(board, image(kCheckImage), Vec2(kCheckX, row.y), 3, -1, true);
        addPicture(board, image(kCheckedImage), Vec2(kCheckX, row.y), 3, row.checkTag, false);
    }
}

void PrivacyPopupScene::setMenu()
{
    const Texts& texts = _korean ? kKorean : kEnglish;
    Node* board = panel();
    const Size size = board->getContentSize();
    const float y1 = size.height - kRow1TopGap;
    const float y2 = size.height - kRow2TopGap;
    const auto callback = [this](Ref* sender) { menuButtonCallbacks(sender); };

    privacyMenu = Menu::create();
    privacyMenu->setPosition(Vec2::ZERO);
    board->addChild(privacyMenu, 2);

    for (const auto& [tag, y] : {std::pair<int, float>{kRow1ButtonTag, y1}, {kRow2ButtonTag, y2}}) {
        MenuItem* row = MenuItem::create(callback);
        row->setContentSize(kRowButtonSize);
        row->setAnchorPoint(kAnchorMiddleLeft);
        row->setPosition(Vec2(kRowButtonX, y));
        privacyMenu->addChild(row, 0, tag);
    }
    for (const auto& [tag, y] :
         {std::pair<int, float>{kTermsButtonTag, y1}, {kPrivacyButtonTag, size.height - kRead2TopGap}}) {
        MenuItem* read = MenuItem::create(callback);
        Label* label = makeLabel(texts.read, kReadSize, TextHAlignment::CENTER);
        if (label) {
            // The tap area is just the word itself. The label goes at half its own size to sit in
            // the middle: one of 40 by 24 is placed at (20, 12).
            read->setContentSize(label->getContentSize());
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            label->setPosition(Vec2(label->getContentSize().width / 2, label->getContentSize().height / 2));
            read->addChild(label);
        }
        read->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        read->setPosition(Vec2(texts.readX, y));
        privacyMenu->addChild(read, 0, tag);
    }

    Sprite* off = Sprite::create(image(kButtonOff));
    Sprite* on = Sprite::create(image(kButtonOn));
    // Only the off picture is required; without it an empty sprite is used, so that the accept
    // button exists for its label and for clickTermBox.
    MenuItemSprite* accept = off ? MenuItemSprite::create(off, on, callback) : nullptr;
    if (!accept) {
        accept = MenuItemSprite::create(Sprite::create(), nullptr, callback);
    }
    accept->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    accept->setPosition(Vec2(size.width / 2, size.height - kAcceptTopGap));
    accept->setEnabled(false);
    if (Label* label = makeLabel(texts.accept, kAcceptSize, TextHAlignment::CENTER)) {
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        label->setPosition(Vec2(accept->getContentSize().width / 2, accept->getContentSize().height / 2));
        accept->addChild(label, 3);
    }
    privacyMenu->addChild(accept, 0, kAcceptTag);
}

void PrivacyPopupScene::menuButtonCallbacks(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    // Sounds before the tag is looked at, so a tap that changes nothing, such as on a row after
    // accepting, still clicks.
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kClickSound, false, 1.0f);
    }
    switch (item->getTag()) {
    case kRow1ButtonTag:
        clickTermBox(kRow1HighlightTag);
        break;
    case kRow2ButtonTag:
        clickTermBox(kRow2HighlightTag);
        break;
    case kTermsButtonTag:
    case kPrivacyButtonTag:
        clickViewBox(item->getTag());
        break;
    case kAcceptTag:
        clickAcceptButton();
        break;
    default:
        break;
    }
}

void PrivacyPopupScene::clickTermBox(int tag)
{
    // Once accepted, the consent is given: the rows no longer change anything.
    if (_accepted) {
        return;
    }
    Node* board = panel();
    // tag is the row's highlight, and its check mark lies 5 lower: 9 goes with 4, 10 with 5.
    // Renumbering the tags in the header must keep this distance, or the wrong child is flipped.
    for (int toggled : {tag, tag - 5}) {
        if (Node* node = board->getChildByTag(toggled)) {
            node->setVisible(!node->isVisible());
        }
    }
    const bool both = isCheckEnable();
    if (MenuItemSprite* accept = acceptButton()) {
        accept->setEnabled(both);
    }
    showAcceptPictures(both);
}

void PrivacyPopupScene::showAcceptPictures(bool bothChecked)
{
    MenuItemSprite* accept = acceptButton();
    if (!accept) {
        return;
    }
    // Pressing shows the opposite picture: with both rows checked the button looks on and turns
    // off while held. A picture that cannot be made leaves the former one in place.
    Sprite* normal = Sprite::create(image(bothChecked ? kButtonOn : kButtonOff));
    Sprite* selected = Sprite::create(image(bothChecked ? kButtonOff : kButtonOn));
    if (normal) {
        accept->setNormalImage(normal);
    }
    if (selected) {
        accept->setSelectedImage(selected);
    }
}

// page is the tag of the tapped read button; another value leaves key null and opens nothing. The
// setting is read anew here, and a missing one gives 0, hence the English page.
void PrivacyPopupScene::clickViewBox(int page)
{
    const bool korean = UserDefault::getInstance()->getIntegerForKey(SettingsKeys::kIsKorean, 0) == 1;
    const char* key = nullptr;
    if (page == kTermsButtonTag) {
        key = korean ? AppConfig::kTermsPageKorean : AppConfig::kTermsPageEnglish;
    } else if (page == kPrivacyButtonTag) {
        key = korean ? AppConfig::kPrivacyPageKorean : AppConfig::kPrivacyPageEnglish;
    }
    if (key) {
        Util::getInstance()->openNativeWebView(AppConfig::getInstance()->get(key));
    }
}

void PrivacyPopupScene::clickAcceptButton()
{
    // Checks the rows itself instead of relying on the disabled button. _accepted is set before
    // anything else so that a second tap can neither store nor start a second change of scene.
    if (_accepted || !isCheckEnable()) {
        return;
    }
    _accepted = true;
    if (MenuItemSprite* accept = acceptButton()) {
        accept->setEnabled(false);
    }
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey(SettingsKeys::kIsCheckPrivacy, true);
    // Written out before the fade begins, so the consent does not depend on the next scene being
    // reached.
    store->flush();

    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 0), 1280.0f, 720.0f);
    black->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    black->setPosition(Vec2::ZERO);
    addChild(black, kFadeZ);
    black->runAction(Sequence::create(FadeIn::create(kFadeTime), RemoveSelf::create()));
    // Runs on this layer, not on the black one, which removes itself once its fade ends.
    runAction(Sequence::create(DelayTime::create(kFadeTime), CallFunc::create([] {
                                   Director::getInstance()->replaceScene(MainScene::createScene());
                               })));
}

bool PrivacyPopupScene::isCheckEnable()
{
    Node* board = panel();
    Node* first = board->getChildByTag(kRow1HighlightTag);
    Node* second = board->getChildByTag(kRow2HighlightTag);
    return first && second && first->isVisible() && second->isVisible();
}
