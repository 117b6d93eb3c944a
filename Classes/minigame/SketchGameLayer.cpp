/*
 * Sets up a rubbing game as one scene of a story and moves on when it is done. Setup turns a text
 * grid into dots, hands them with three pictures to the sketch layer, and starts the narration and
 * a schedule that begins the game. The sketch layer reports its end through endFormat, which waits
 * and then replaces the scene. The cover pointer is a gate: while it is set keys are swallowed,
 * and coverGone reopens them together with the option button.
 */
#include "minigame/SketchGameLayer.h"

#include "minigame/HabitSceneLink.h"

#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <string>

using namespace engine;

namespace {

constexpr float kCoverFade = 1.5f;
const char* const kFolder = "game_temo/";
const char* const kBackground = "sketch_bg.jpg";
const char* const kPicture = "sketch_a_2.png";
const char* const kCoverPicture = "sketch_a_1.png";
// The picture's centre: x, and the distance from the top.
constexpr float kPictureX = 547.0f;
constexpr float kPictureTopGap = 290.0f;
const char* const kNarration = "game_temo/narr_3.mp3";
constexpr float kEndWait = 1.0f;
const char* const kGameSchedule = "gameSchedule";

// The coverage dots: 1 where a dot stands; row 0 at the top. Dot (i, j) stands at
// (kGridX + kGridStep * j, height - kGridTopGap - kGridStep * i).
constexpr int kGridRows = 8;
constexpr int kGridColumns = 15;
const char* const kDotGrid[kGridRows] = {
    "000111000000000", //
    "000111110000110", //
    "000111111100000", //
    "000111111111000", //
    "000111111111000", //
    "000011111110000", //
    "111011111110000", //
    "011000011100000",
};
constexpr float kGridX = 170.0f;
constexpr float kGridTopGap = 81.0f;
constexpr float kGridStep = 56.0f;

} // namespace

Scene* SketchGameLayer::createScene()
{
    return MiniGameOpening::scene<SketchGameLayer>();
}

SketchGameLayer* SketchGameLayer::create()
{
    auto* layer = new SketchGameLayer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool SketchGameLayer::init()
{
    if (!GameScene::init()) {
        return false;
    }
    cover = MiniGameOpening::addFadingCover(this, kCoverFade, [this] { coverGone(); });

    addInfo();
    resourceFolder = kFolder;
    Sprite* background = Sprite::create(resourceFolder + kBackground);
    Sprite* picture = Sprite::create(resourceFolder + kPicture);
    Sprite* coverPicture = Sprite::create(resourceFolder + kCoverPicture);
    // The dots must be filled by now, as the target comes from their count: the grid holds 57, so
    // 55 complete the game. With a visible height of 614 the picture's centre lies at y = 614 -
    // 290 = 324.
    sketch = SketchLayer::create(background, picture, coverPicture,
                                 Vec2(kPictureX, visibleSize.height - kPictureTopGap), dots,
                                 static_cast<int>(dots.size()) - kSpareDots);
    if (sketch) {
        sketch->delegate = this;
        sketch->setTag(kSketchTag);
        addChild(sketch);
        sketch->setPlayEnable(true, false);
    }
    const std::string narration[] = {kNarration};
    playEffectsDelayed(narration, 1, 0.0f);
    initOpeningScene(nullptr, GAME_TYPE_DIRECT);
    schedule([this](float dt) { gameSchedule(dt); }, kGameSchedule);
    // The opening turned the button on; it waits for the cover.
    optionMenu->setEnabled(false);
    return true;
}

void SketchGameLayer::coverGone()
{
    cover = nullptr;
    optionMenu->setEnabled(true);
}

void SketchGameLayer::addInfo()
{
    // Emptied first, so that a second call cannot double the dots.
    dots.clear();
    for (int i = 0; i < kGridRows; ++i) {
        for (int j = 0; j < kGridColumns; ++j) {
            if (kDotGrid[i][j] == '1') {
                // Rows count downwards while y grows upwards, hence the subtraction. With a height
                // of 614, dot (6, 0) stands at x = 170, y = 614 - 81 - 336 = 197.
                dots.emplace_back(PointNode::create(
                    Vec2(kGridX + kGridStep * j, visibleSize.height - kGridTopGap - kGridStep * i)));
            }
        }
    }
}

void SketchGameLayer::gameSchedule(float)
{
    // gameBegun is the latch: later calls do nothing, and a pause merely puts the beginning off.
    if (!paused && !stageOver && !gameBegun) {
        gameBegun = true;
        gameBegin();
    }
}

void SketchGameLayer::onKeyReleased(EventKeyboard::KeyCode key, Event* event)
{
    if (cover) {
        return;
    }
    GameScene::onKeyReleased(key, event);
}

void SketchGameLayer::endFormat(GameFormatLayer*)
{
    // The sketch layer has already waited a second after the last dot; this second comes on top.
    runAction(Sequence::create(DelayTime::create(kEndWait), CallFunc::create([this] { endGame(); })));
}

void SketchGameLayer::actionFormat(Node*) {}

void SketchGameLayer::endGame()
{
    Director::getInstance()->replaceScene(HabitSceneLink::createScene());
}
