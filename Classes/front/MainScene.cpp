// The title scene's creation, its picture, its header and the taps on it. The server's
// reply, the popup chain and the back key are in MainScene_popups.cpp.
#include "front/MainScene.h"

#include "app/AppConfig.h"
#include "app/HostBridge.h"
#include "app/HostLink.h"
#include "app/MyMenuItem.h"
#include "app/ScaleMenuItem.h"
#include "app/ScenePointers.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "front/FrontRpc.h"
#include "front/OptionPopup.h"
#include "minigame/PuzzleGameLayer.h"

#include "engine/actions/Actions.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/store/UserDefault.h"

using namespace engine;

namespace {

constexpr float kDesignWidth = 1280.0f;
constexpr float kDesignHeight = 720.0f;

// Each pair is a sheet's frame list and its picture, in the order addSpriteFramesWithFile takes
// them.
const char* const kSheets[][2] = {{"main_img.plist", "main_img.png"}, {"img_box.plist", "img_box.png"}};
const char* const kStartImage = "start.png";
// The second frame comes back at the end so that a repeated run swings 1, 2, 3, 2 without a jump.
// Four frames of 0.2 seconds make a round of 0.8 seconds.
const char* const kLoadingFrames[] = {"load_1.png", "load_2.png", "load_3.png", "load_2.png"};
constexpr float kLoadingFrameTime = 0.2f;
const char* const kLoadingAnimation = "load_anim";

const char* const kBackground = "temo_back.jpg";
const char* const kTitleLogo = "title_temo.png";
const Vec2 kTitleLogoAt(715.0f, 669.0f);
const char* const kCharacterJson = "temo/temo.json";
const char* const kCharacterAtlas = "temo/temo.atlas";
const Vec2 kCharacterAt(513.0f, 385.0f);
const char* const kIdleAnimation = "1";
const char* const kTouchAnimation = "2";
constexpr float kStartX = 1014.0f;
// Measured from the top of the visible area: at a height of 720 the start button sits at y = 720 -
// 498 = 222.
constexpr float kStartTopGap = 498.0f;

const char* const kTitleMusic = "back.mp3";
const char* const kTouchSound = "main_touch.mp3";
const char* const kStartSound = "sound/ui_base_4.mp3";
const char* const kHeaderSound = "sound/ui_base_2.mp3";

const char* const kOptionsImage = "image/main/button_setup.png";
const char* const kAdMarkImage = "image/main/button_ad.png";
const Vec2 kAdMarkAt(145.0f, 69.0f); // y: distance from the top
// An icon up to 112 wide is brought to 112, a wider one to 105. A picture 100 wide gets the scale
// 112 / 100 = 1.12, one 210 wide gets 105 / 210 = 0.5.
constexpr float kIconFitWidth = 112.0f;
constexpr float kWideIconWidth = 105.0f;

struct HeaderItem {
    int tag;
    float x;
    float topGap;
    bool scaled; // the downloaded icons are fitted to the header
};
// The order must match the images array in setHeader, which pairs picture and place by index. The
// gaps run from the window's top to the item's top edge, because the items are anchored at their
// middle top.
const HeaderItem kHeaderItems[] = {
    {MainScene::kMoreAppsTag, 102.0f, 19.0f, true},
    {MainScene::kVideoChannelTag, 216.0f, 19.0f, true},
    {MainScene::kOptionsButtonTag, 1198.0f, 9.0f, false},
};

constexpr float kStartFadeTime = 1.5f;
constexpr int kStartFadeZ = 1000;

const Vec2 kAnchorMiddleTop(0.5f, 1.0f);

void playEffect(const char* file)
{
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(file, false, 1.0f);
    }
}

} // namespace

// The design size is set before the layer exists because the layer places its parts by it while it
// is being created. If the layer cannot be created, the caller still gets a scene, only an empty
// one.
Scene* MainScene::createScene()
{
    Scene* scene = Scene::create();
    Director::getInstance()->setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                                     ResolutionPolicy::EXACT_FIT);
    if (MainScene* layer = MainScene::create()) {
        scene->addChild(layer);
    }
    return scene;
}

MainScene* MainScene::create()
{
    return createAutoreleased<MainScene>();
}

bool MainScene::init()
{
    if (!Layer::init()) {
        return false;
    }
    UserDefault* store = UserDefault::getInstance();
    // Written each time the title scene is set up, so a different value stored earlier does not
    // survive a return here. The notices and Util::getLanguage read the same key, so it comes
    // before anything that picks a text or reports a language.
    store->setIntegerForKey(SettingsKeys::kIsKorean, 1);
    store->flush();

    // Has to be set before makeBg, which does nothing while it is false; setHeader checks it too.
    isFirstBuild = true;
    Director::getInstance()->setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                                     ResolutionPolicy::EXACT_FIT);
    mainScene = this;

    auto* touches = EventListenerTouchOneByOne::create();
    // onTouchBegan claims every touch that reaches it, and with swallowing on, such a touch goes
    // no further. The menu items are drawn above this layer, so they are asked first and keep
    // their taps.
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    touches->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    touches->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    touches->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    for (const auto& sheet : kSheets) {
        frames->addSpriteFramesWithFile(sheet[0], sheet[1]);
    }
    if (Sprite* start = Sprite::create(kStartImage)) {
        // The start picture is a file of its own, not part of a sheet; adding its frame under the
        // file name lets it be found by name like the sheets' frames.
        frames->addSpriteFrame(start->getSpriteFrame(), kStartImage);
    }

    // The frames are looked up by name in the cache, so the sheets must have been loaded by then.
    std::vector<SpriteFrame*> loading;
    for (const char* name : kLoadingFrames) {
        loading.push_back(frames->getSpriteFrameByName(name));
    }
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames(loading, kLoadingFrameTime),
                                                kLoadingAnimation);

    // The picture comes before the request because setHeader, which needs the server's data, adds
    // its items to the titleMenu made in makeBg.
    makeBg();
    requestInfo();
    return true;
}

MainScene::~MainScene()
{
    // A new title scene may already have taken the pointer before the old one is destroyed;
    // clearing it without this test would lose the new one.
    if (mainScene == this) {
        mainScene = nullptr;
    }
}

void MainScene::makeBg()
{
    if (!isFirstBuild) {
        return;
    }
    const Size visible = Director::getInstance()->getVisibleSize();
    titleMenu = Menu::create();
    titleMenu->setPosition(Vec2::ZERO);
    addChild(titleMenu, 3);

    // Background and character share z order 0, where the one added first is drawn first. The
    // background therefore has to be added before the character, or it would cover it.
    if (Sprite* background = Sprite::create(kBackground)) {
        background->setPosition(Vec2(visible.width / 2, visible.height / 2));
        addChild(background, 0);
    }
    if (Sprite* logo = Sprite::create(kTitleLogo)) {
        logo->setPosition(kTitleLogoAt);
        addChild(logo, 1);
    }
    titleCharacter = SkeletonAnimation::createWithJsonFile(kCharacterJson, kCharacterAtlas, 1.0f);
    if (titleCharacter) {
        titleCharacter->setPosition(kCharacterAt);
        // Track 0 loops the idle animation; onTouchBegan later replaces it on the same track and
        // puts it back.
        titleCharacter->setAnimation(0, kIdleAnimation, true);
        addChild(titleCharacter, 0);
    }

    MyMenuItem* start = MyMenuItem::create(kStartImage, [this](Ref* sender) { menuStartCallback(sender); });
    start->setPosition(Vec2(kStartX, visible.height - kStartTopGap));
    titleMenu->addChild(start);

    // The players may have been made again since the sound was switched off (a game
    // scene ends them when it leaves): the setting decides the volume, not the player.
    Util* util = Util::getInstance();
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    const float volume = util->soundOn ? 1.0f : 0.0f;
    music->setBackgroundMusicVolume(volume);
    music->setEffectsVolume(volume);
    // The music is started even with the sound off, at volume 0.
    music->playBackgroundMusic(kTitleMusic, true);
}

void MainScene::setHeader()
{
    if (!isFirstBuild) {
        return;
    }
    Util* util = Util::getInstance();
    const std::string images[] = {CommonRPC::cachedImagePath(Util::getImageName(util->moreIcon)),
                                  CommonRPC::cachedImagePath(Util::getImageName(util->youtubeImage)),
                                  kOptionsImage};
    const Size window = Director::getInstance()->getWinSize();
    if (Sprite* mark = Sprite::create(kAdMarkImage)) {
        mark->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        mark->setPosition(Vec2(kAdMarkAt.x, window.height - kAdMarkAt.y));
        addChild(mark, 2);
    }
    for (size_t i = 0; i < 3; ++i) {
        const HeaderItem& spot = kHeaderItems[i];
        // An item already in the menu is left alone, so a further call adds only those still
        // absent, for instance an icon whose picture has been cached since.
        if (titleMenu->getChildByTag(spot.tag)) {
            continue;
        }
        if (images[i].empty()) {
            log("MainScene: header item %d has no cached picture", spot.tag);
            continue;
        }
        ScaleMenuItem* item =
            ScaleMenuItem::create(images[i], [this](Ref* sender) { callbackHeaderButtons(sender); });
        item->setAnchorPoint(kAnchorMiddleTop);
        const float width = item->getContentSize().width;
        // A picture that could not be loaded has no width to fit.
        if (spot.scaled && width > 0.0f) {
            item->setScale((width <= kIconFitWidth ? kIconFitWidth : kWideIconWidth) / width);
        }
        item->setPosition(Vec2(spot.x, window.height - spot.topGap));
        item->setTag(spot.tag);
        titleMenu->addChild(item);
    }
    // The header's impression is reported even when the more-apps icon was left out above.
    frontRpc()->setUserAction("show", util->getPackageID(), util->getOS(), util->getLanguage(), 1, 0, 0, 0,
                              util->morePackage);
}

void MainScene::callbackHeaderButtons(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) {
        return;
    }
    playEffect(kHeaderSound);
    Util* util = Util::getInstance();
    switch (item->getTag()) {
    case kMoreAppsTag:
        // A refused package name keeps the store shut, but the tap is still reported below.
        if (HostLink::checkPackageName(util->morePackage, "more-apps package")) {
            util->move_app(util->morePackage);
        }
        frontRpc()->setUserAction("click", util->getPackageID(), util->getOS(), util->getLanguage(), 1, 0, 0,
                                  0, util->morePackage);
        break;
    case kVideoChannelTag:
        if (HostLink::checkWebAddress(util->youtubeLink, "video-channel link")) {
            HostBridge::get()->moveYoutubeJni(util->youtubeLink);
        }
        break;
    case kOptionsButtonTag: {
        OptionPopup* options = OptionPopup::create(CATEGORY_TWO, [this](int index) {
            log("%s [%d] %s , Button Index : %d", "MainScene.cpp", __LINE__, "callbackHeaderButtons", index);
            if (index == OptionPopup::kPrivacyPolicy) {
                showWebView();
            }
        });
        options->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        options->setPosition(Vec2::ZERO);
        // Height 180 puts the options above the title's own parts, which go up to 3, and below the
        // fade to black at 1000.
        addChild(options, 180, kOptionTag);
        break;
    }
    default:
        break;
    }
}

void MainScene::menuStartCallback(Ref* sender)
{
    if (auto* item = dynamic_cast<MenuItem*>(sender)) {
        // Disabled at once, so a second tap during the fade cannot start another fade and replace
        // the scene twice.
        item->setEnabled(false);
    }
    _stage = Stage::Leaving;
    playEffect(kStartSound);
    // Starts fully transparent and reaches full black after 1.5 seconds. The game scene is created
    // only then, so the time it takes to build falls behind the black screen.
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 0));
    black->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    black->setPosition(Vec2::ZERO);
    addChild(black, kStartFadeZ);
    black->runAction(Sequence::create(
        FadeTo::create(kStartFadeTime, 255),
        CallFunc::create([] { Director::getInstance()->replaceScene(PuzzleGameLayer::createScene()); }),
        RemoveSelf::create()));
}

bool MainScene::onTouchBegan(Touch*, Event*)
{
    // While a reaction runs, further taps neither restart it nor repeat the sound, but they are
    // still claimed by returning true.
    if (!isCharacterBusy && titleCharacter) {
        isCharacterBusy = true;
        playEffect(kTouchSound);
        TrackEntry* reaction = titleCharacter->setAnimation(0, kTouchAnimation, false);
        // Without a track no completion would ever be reported, so the flag is taken back here;
        // otherwise the character would ignore all later taps.
        if (!reaction) {
            isCharacterBusy = false;
            return true;
        }
        // The reaction does not loop, so its completion marks the end: the idle loop is put back
        // first, then the character accepts taps again.
        titleCharacter->setTrackCompleteListener(reaction, [this](TrackEntry*) {
            titleCharacter->setAnimation(0, kIdleAnimation, true);
            isCharacterBusy = false;
        });
    }
    return true;
}

// The listener made in init forwards these three events too, but the character reacts at the start
// of a touch, so nothing is left to do for them.
void MainScene::onTouchMoved(Touch*, Event*) {}

void MainScene::onTouchEnded(Touch*, Event*) {}

void MainScene::onTouchCancelled(Touch*, Event*) {}

void MainScene::clickedButtonAtIndex(ToastBox*, int) {}

void MainScene::showWebView()
{
    AppConfig* config = AppConfig::getInstance();
    Util* util = Util::getInstance();
    // The address comes from the app's configuration, by language: "korean" takes the Korean page,
    // and any other answer the English one.
    util->openNativeWebView(config->get(util->getLanguage() == "korean" ? AppConfig::kPrivacyPageKorean
                                                                        : AppConfig::kPrivacyPageEnglish));
}
