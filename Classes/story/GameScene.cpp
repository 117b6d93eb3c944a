/*
 * Builds the common parts of a game scene and runs its start, touch gate, back key and exit. init
 * loads the sheets first, then makes the card slots, the option button and the star animation from
 * their frames. A tap on the opening picture goes through menuStartCallback and a fade to
 * startGame, which ends in the subclass's gameBegin. The flags stageOver, pictureEnabled and
 * exitStarted decide what the back key does. Leaving goes through exitGame, which stops and clears
 * everything before its own fade leads to changeScene.
 */
#include "story/GameScene.h"

#include "app/HostBridge.h"
#include "app/MyMenuItem.h"
#include "app/ScenePointers.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "front/MainScene.h"

#include "engine/actions/Actions.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"
#include "engine/timing/Scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace engine;

namespace {

// The shared sheets every game scene loads: plist, texture.
const char* const kSheets[][2] = {
    {"img_game.plist", "img_game.png"},
    {"data_game.plist", "data_game.png"},
    {"img_effect.plist", "img_effect.png"},
    {"item_etc.plist", "item_etc.png"},
};

const char* const kSlotFrame = "item_slot.png";
const char* const kOptionFrame = "option.png";
// Slot i sits at (kSlotX + kSlotStep * i, height - kSlotTopGap).
constexpr float kSlotX = 40.0f;
constexpr float kSlotStep = 75.0f;
constexpr float kSlotTopGap = 40.0f;
constexpr float kOptionGap = 40.0f;

// showEffect looks the animation up under this name through a constant of its own, so the two
// strings must stay equal.
const char* const kEffectAnimation = "effect_anim";
const char* const kEffectFrameFormat = "effectStar%d.png";
constexpr int kEffectFrames = 10;
constexpr float kEffectFrameSeconds = 0.05f;

constexpr float kTouchGateSeconds = 0.1f;

const char* const kStartTapSound = "sound/game_base_5.mp3";
// While the stored game key has this value, the start fade is longer and the music comes from the
// resource folder.
const char* const kSeasonalGameKey = "christmasZilo";
constexpr float kStartFade = 1.5f;
constexpr float kSeasonalStartFade = 3.0f;
const char* const kPlayMusic = "sound/play0.mp3";
const char* const kSeasonalMusic = "bgm_main.mp3";

constexpr float kBackKeyFade = 1.0f;
constexpr float kExitFade = 1.5f;
// The exit stops actions this many levels below the scene.
constexpr int kExitStopDepth = 6;

bool seasonal()
{
    return UserDefault::getInstance()->getStringForKey(SettingsKeys::kGameKey, "") == kSeasonalGameKey;
}

// Level 0 still stops the node itself, so a call with 6 reaches the node and six generations under
// it.
void stopActionsBelow(Node* node, int levels)
{
    node->stopAllActions();
    if (levels == 0) {
        return;
    }
    // A copy: nothing here removes children, but the list must not move under the walk.
    const std::vector<Node*> children = node->getChildren();
    for (Node* child : children) {
        stopActionsBelow(child, levels - 1);
    }
}

// Starts one FadeTo per node, so each descendant fades from its own current opacity to the same
// target.
void fadeTree(Node* node, uint8_t opacity, float duration)
{
    node->runAction(FadeTo::create(duration, opacity));
    const std::vector<Node*> children = node->getChildren();
    for (Node* child : children) {
        fadeTree(child, opacity, duration);
    }
}

} // namespace

GameScene::GameScene() = default;

GameScene::~GameScene()
{
    // A scene that goes with the pause menu open must not leave the engine frozen.
    if (!_pausedTargets.empty()) {
        Director::getInstance()->getScheduler()->resumeTargets(_pausedTargets);
    }
    // A newer scene may have registered itself before this one is destroyed, so the pointers are
    // cleared only if they still name this scene.
    if (gameScene_ == this) {
        gameScene_ = nullptr;
    }
    if (Util::s_player && Util::s_player->currentGameScene == this) {
        Util::s_player->currentGameScene = nullptr;
    }
}

bool GameScene::init()
{
    if (!Layer::init()) {
        return false;
    }
    gameScene_ = this;

    auto* keys = EventListenerKeyboard::create();
    // The call is virtual, so a subclass that overrides onKeyReleased gets the key.
    keys->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    srand(randomSeed());
    coverLayer = nullptr;
    visibleSize = Director::getInstance()->getVisibleSize();
    gameBegun = stageOver = paused = videoEnded = touchBusy = false;
    exitStarted = pictureEnabled = pauseOpenedByKey = finalEndingShown = false;
    cardCount = 0;

    Util::getInstance();

    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    // The sheets must be in the cache before the slots, the option button and the star frames are
    // looked up by name below.
    for (const auto& sheet : kSheets) {
        frames->addSpriteFramesWithFile(sheet[0], sheet[1]);
    }

    cardLayer = Layer::create();
    addChild(cardLayer, kCardLayerZ);
    for (int i = 0; i < itemSlotCount; ++i) {
        if (Sprite* slot = Sprite::createWithSpriteFrameName(kSlotFrame)) {
            slot->setPosition(slotPosition(i));
            // The tag is the slot's index plus the base; setVisibleCardLayer finds the slot by it.
            cardLayer->addChild(slot, kSlotZ, kSlotTagBase + i);
        }
    }

    MyMenuItem* option = MyMenuItem::create(kOptionFrame, [this](Ref* sender) { menuStopCallback(sender); });
    option->setPosition(Vec2(visibleSize.width - kOptionGap, visibleSize.height - kOptionGap));
    optionMenu = Menu::create(option);
    // With the menu at the origin, the option item's position counts from the corner of the scene.
    optionMenu->setPosition(Vec2::ZERO);
    addChild(optionMenu, kOptionMenuZ);

    Animation* effect = Animation::create();
    for (int i = 0; i < kEffectFrames; ++i) {
        char name[32];
        // Gives effectStar0.png to effectStar9.png. A missing frame is skipped and shortens the
        // animation; all ten last 0.5 s.
        std::snprintf(name, sizeof name, kEffectFrameFormat, i);
        if (SpriteFrame* frame = frames->getSpriteFrameByName(name)) {
            effect->addSpriteFrame(frame);
        }
    }
    effect->setDelayPerUnit(kEffectFrameSeconds);
    AnimationCache::getInstance()->addAnimation(effect, kEffectAnimation);
    return true;
}

// Slot 2 sits at x = 40 + 75 * 2 = 190, 40 below the top edge. It reads visibleSize, so it is
// valid only after init has set that.
Vec2 GameScene::slotPosition(int index) const
{
    return Vec2(kSlotX + kSlotStep * static_cast<float>(index), visibleSize.height - kSlotTopGap);
}

void GameScene::gameBegin() {}

void GameScene::startGame(Node*)
{
    // The joined path is a temporary that lives until the call returns, so its c_str stays valid
    // for the player. The seasonal path needs resourceFolder to be set before play starts.
    SimpleAudioEngine::getInstance()->playBackgroundMusic(
        seasonal() ? (resourceFolder + kSeasonalMusic).c_str() : kPlayMusic, true);
    optionMenu->setEnabled(true);
    if (coverLayer) {
        coverLayer->removeFromParentAndCleanup(true);
        coverLayer = nullptr;
    }
    // Comes last, so the subclass begins with the cover gone, coverLayer null and the option
    // button working.
    gameBegin();
}

void GameScene::menuStartCallback(Ref*)
{
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kStartTapSound, false, 1.0f);
    }
    // Without its menu the picture can't be tapped again, so a second tap can't start a second
    // fade and a second startGame.
    if (coverLayer && coverLayer->getChildByTag(kPictureMenuTag)) {
        coverLayer->removeChildByTag(kPictureMenuTag);
    }
    const float fade = seasonal() ? kSeasonalStartFade : kStartFade;
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 0));
    addChild(black, kFadeLayerZ);
    // The black layer belongs to the scene, not to the cover, so it outlives the cover. startGame
    // runs once the screen is fully black, which hides the change; then the layer removes itself
    // and play is visible.
    black->runAction(Sequence::create(FadeIn::create(fade), CallFunc::create([this] { startGame(nullptr); }),
                                      RemoveSelf::create()));
    HostBridge::get()->stopMusicJni();
    AudioEngine::stopAll();
}

void GameScene::setIsEdEnable(MenuItem* item)
{
    item->setEnabled(true);
    // The menu looks at the item's state and onKeyReleased at this flag, so both are set together.
    pictureEnabled = true;
}

// The first call closes the gate and returns true; calls in the next 0.1 s return false. The gate
// is reopened by an action of this layer, so stopping the layer's actions in that time leaves it
// closed.
bool GameScene::touchStart()
{
    if (touchBusy) {
        return false;
    }
    touchBusy = true;
    runAction(Sequence::create(DelayTime::create(kTouchGateSeconds),
                               CallFunc::create([this] { setTouchStart(); })));
    return true;
}

void GameScene::setTouchStart()
{
    touchBusy = false;
}

void GameScene::removeSprite(Node* node)
{
    if (node) {
        node->removeFromParent();
    }
}

void GameScene::fadeAll(Node* node, bool fadeOut, float duration)
{
    if (node) {
        fadeTree(node, fadeOut ? 0 : 255, duration);
    }
}

// Once an exit has started, further keys are ignored. After the stage is over the key leaves the
// game, but only if pictureEnabled is set; before that it opens the pause menu, and
// pauseOpenedByKey keeps a repeated key from opening it again.
void GameScene::onKeyReleased(EventKeyboard::KeyCode key, Event*)
{
    if (key != EventKeyboard::KeyCode::KEY_BACK || exitStarted) {
        return;
    }
    if (stageOver) {
        if (!pictureEnabled) {
            return;
        }
        exitStarted = true;
        LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 0));
        addChild(black, kFadeLayerZ);
        // This layer stays up, so the screen remains black during exitGame's fade: the title scene
        // comes after 1.0 + 1.5 = 2.5 s.
        black->runAction(
            Sequence::create(FadeIn::create(kBackKeyFade), CallFunc::create([this] { exitGame(); })));
        return;
    }
    if (!pauseOpenedByKey) {
        pauseOpenedByKey = true;
        menuStopCallback(nullptr);
    }
}

void GameScene::exitGame()
{
    Director::getInstance()->getScheduler()->resumeTargets(_pausedTargets);
    // Emptied so that the destructor does not resume the same targets a second time.
    _pausedTargets.clear();
    // Must come before the black layer below is added, or the fade that leads to changeScene would
    // be stopped too.
    stopActionsBelow(this, kExitStopDepth);

    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    music->stopAllEffects();
    music->stopBackgroundMusic();
    AudioEngine::stopAll();
    stopEffect();

    // The next game scene loads its sheets again in init, so the shared caches can be emptied
    // here.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();

    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 0));
    black->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    black->setPosition(Vec2::ZERO);
    // The highest place in the scene, above the pause layer at 101, which may still be open.
    addChild(black, kExitFadeZ);
    black->runAction(Sequence::create(FadeTo::create(kExitFade, 255),
                                      CallFunc::create([this] { GameScene::changeScene(); }),
                                      RemoveSelf::create()));

    AudioEngine::stopAll();
}

void GameScene::changeScene()
{
    Director::getInstance()->replaceScene(MainScene::createScene());
}
