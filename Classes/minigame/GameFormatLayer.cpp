/*
 * Keeps the state the mini-games share and runs their ending as a timed chain. init clears the
 * flags, the count and the delegate, so a scene has to set its delegate and enable play after the
 * layer is made. endGame1 places the twinkle by blingArea and blingPosition, which the game must
 * have filled in by then, and its delayed action leads to endGame2.
 */
#include "minigame/GameFormatLayer.h"

#include "app/BlingBling.h"
#include "app/Util.h"
#include "minigame/GameFormatLayerDelegate.h"
#include "story/GameScene.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/resources/TextureCache.h"
#include "engine/runtime/Director.h"

using namespace engine;

namespace {

const char* const kEndSound = "minigame_assets/sound/game_base_7.mp3";
// The end twinkle: kind, scale, delay.
constexpr int kEndBlingKind = BlingBling::kTwinkle;
constexpr float kEndBlingScale = 1.5f;
constexpr float kEndBlingDelay = 0.0f;
// From the start of the celebration to the report.
constexpr float kEndReportDelay = 2.0f;

} // namespace

GameFormatLayer::~GameFormatLayer()
{
    TextureCache::getInstance()->removeUnusedTextures();
}

bool GameFormatLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    endStarted = playEnable = actionCallBack = false;
    completedCount = 0;
    delegate = nullptr;
    // Read once, so the design resolution has to be set before the layer is made.
    visibleSize = Director::getInstance()->getVisibleSize();
    return true;
}

void GameFormatLayer::setPlayEnable(bool enable, bool)
{
    playEnable = enable;
}

void GameFormatLayer::setActionCallBack()
{
    actionCallBack = true;
}

void GameFormatLayer::endGame1()
{
    if (endStarted) {
        return;
    }
    // This latch is what keeps the report to one: endGame2 has no guard of its own.
    endStarted = true;
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kEndSound, false, 1.0f);
    }
    bling = BlingBling::create(blingArea, kEndBlingKind, kEndBlingScale, kEndBlingDelay, true);
    if (bling) {
        bling->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        bling->setPosition(blingPosition);
        addChild(bling, kBlingZ);
    }
    runAction(Sequence::create(DelayTime::create(kEndReportDelay), CallFunc::create([this] { endGame2(); })));
}

void GameFormatLayer::endGame2()
{
    if (delegate) {
        delegate->endFormat(this);
    }
}

bool GameFormatLayer::scenePaused()
{
    const GameScene* scene = Util::getInstance()->currentGameScene;
    // With no current game scene the game counts as running.
    return scene && scene->paused;
}
