#include "minigame/PuzzleGameLayer.h"

#include "app/Util.h"
#include "minigame/Jigsaw_PuzzleLayer.h"
#include "minigame/SketchGameLayer.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <string>

using namespace engine;

namespace {

constexpr float kCoverFade = 1.5f;
const char* const kFolder = "game_temo/";
const char* const kBackground = "puzzle_bg.jpg";
const char* const kPicture = "puzzle_a.jpg";
const char* const kNarration = "game_temo/narr_1.mp3";
const char* const kLastPieceSound = "snd_cold.mp3";
constexpr float kEndWait = 1.0f;
constexpr float kLeaveFade = 1.5f;
const char* const kGameSchedule = "gameSchedule";

} // namespace

Scene* PuzzleGameLayer::createScene()
{
    return MiniGameOpening::scene<PuzzleGameLayer>();
}

PuzzleGameLayer* PuzzleGameLayer::create()
{
    auto* layer = new PuzzleGameLayer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool PuzzleGameLayer::init()
{
    if (!GameScene::init()) {
        return false;
    }
    cover = MiniGameOpening::addFadingCover(this, kCoverFade, [this] { coverGone(); });
    // The button comes back with play, after the video.
    optionMenu->setEnabled(false);
    return true;
}

void PuzzleGameLayer::coverGone()
{
    cover = nullptr;
    initOpeningScene(nullptr, GAME_TYPE_VIDEO);
    schedule([this](float dt) { gameSchedule(dt); }, kGameSchedule);
}

void PuzzleGameLayer::gameSchedule(float)
{
    // Checked on every tick, so a pause as the video ends only delays the start; gameBegun keeps
    // it to one start.
    if (!paused && !stageOver && videoEnded && !gameBegun) {
        gameBegun = true;
        gameBegin();
    }
}

void PuzzleGameLayer::gameBegin()
{
    if (paused || stageOver || !gameBegun) {
        return;
    }
    placedCount = 0;
    resourceFolder = kFolder;
    // The background first: siblings of one z-order are drawn in the order they were made.
    Sprite* background = Sprite::create(resourceFolder + kBackground);
    Sprite* picture = Sprite::create(resourceFolder + kPicture);
    jigsaw = Jigsaw_PuzzleLayer::create(background, picture);
    if (jigsaw) {
        jigsaw->delegate = this;
        jigsaw->setPlayEnable(true, false);
        jigsaw->setActionCallBack();
        addChild(jigsaw);
    } else {
        log("PuzzleGameLayer: no jigsaw could be made from %s, the scene goes on without it",
            resourceFolder.c_str());
        endFormat(nullptr);
    }
    const std::string narration[] = {kNarration};
    playEffectsDelayed(narration, 1, 0.0f);
}

void PuzzleGameLayer::onKeyReleased(EventKeyboard::KeyCode key, Event* event)
{
    // Keys are ignored during both fades, when the scene is still opening or already on its way
    // out.
    if (cover || leaving) {
        return;
    }
    GameScene::onKeyReleased(key, event);
}

void PuzzleGameLayer::actionFormat(Node*)
{
    if (jigsaw && ++placedCount == jigsaw->pieceCount && Util::getInstance()->soundOn) {
        AudioEngine::play2d(resourceFolder + kLastPieceSound, false, 1.0f);
    }
}

void PuzzleGameLayer::endFormat(GameFormatLayer*)
{
    runAction(Sequence::create(DelayTime::create(kEndWait), CallFunc::create([this] { endGame(); })));
}

void PuzzleGameLayer::endGame()
{
    leaving = true;
    optionMenu->setEnabled(false);
    // Starts fully transparent and rises to alpha 255 in 1.5 s, so the scene changes behind solid
    // black.
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 0));
    black->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    black->setPosition(Vec2::ZERO);
    addChild(black, kBlackZ);
    black->runAction(Sequence::create(FadeTo::create(kLeaveFade, 255),
                                      CallFunc::create([this] { changeScene(); }), RemoveSelf::create()));
}

void PuzzleGameLayer::changeScene()
{
    Director::getInstance()->replaceScene(SketchGameLayer::createScene());
}
