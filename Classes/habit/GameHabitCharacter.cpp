#include "habit/GameHabitCharacter.h"

#include "habit/BrushTeethLayer.h"
#include "habit/EatLayer.h"
#include "habit/HabitFormat.h"
#include "habit/PoopooLayer.h"
#include "habit/WakeupLayer.h"
#include "habit/WashFaceLayer.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/resources/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <cstdlib>

using namespace engine;

namespace {

// How the sequencer makes a stage of a class: through its createLayer.
template <typename Stage> HabitFormat* stageFactory(const std::string& path)
{
    return Stage::createLayer(path);
}

const char* const kHabitFolder = "habit/game5_5/";
const char* const kOpeningPicture = "habit/game5_5/op.jpg";
const char* const kEndingPicture = "habit/game5_5/ed.jpg";

// The change from one stage to the next, from the old stage's end.
constexpr float kFadeStart = 1.0f;      // the old stage starts to fade, the new one is in place
constexpr float kFadeSeconds = 2.0f;    // the old stage fades over this, then goes
constexpr float kSlotsSwitch = 1.0f;    // the slots of the new stage are shown
constexpr float kNextStageStart = 3.0f; // the new stage begins
// A frame after the old stage has gone, the pictures only it showed are let go, so a
// habit scene holds one or two stages' pictures at a time rather than all five.
constexpr float kReleaseAfterGone = 0.1f;

} // namespace

// index: the stage class, its folder, its holder's z-order, its item slots.
const GameHabitCharacter::StageEntry GameHabitCharacter::kStages[kStageCount] = {
    {"WakeupLayer", "1/", &stageFactory<WakeupLayer>, 4, 4},
    {"WashFaceLayer", "2/", &stageFactory<WashFaceLayer>, 3, 4},
    {"EatLayer", "3/", &stageFactory<EatLayer>, 2, 6},
    {"BrushTeethLayer", "4/", &stageFactory<BrushTeethLayer>, 1, 3},
    {"PoopooLayer", "5/", &stageFactory<PoopooLayer>, 0, 4},
};

Scene* GameHabitCharacter::createScene()
{
    Scene* scene = Scene::create();
    if (GameHabitCharacter* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

Scene* GameHabitCharacter::createSceneFromStage(int firstStage, StageTable stages)
{
    Scene* scene = Scene::create();
    if (GameHabitCharacter* layer = create(firstStage, false, stages)) {
        scene->addChild(layer);
    }
    return scene;
}

GameHabitCharacter* GameHabitCharacter::create()
{
    return create(0, true);
}

GameHabitCharacter* GameHabitCharacter::create(int firstStage, bool withOpening, StageTable stages)
{
    auto* layer = new GameHabitCharacter();
    layer->_stages = stages;
    layer->_firstStage = (firstStage >= 0 && firstStage < kStageCount) ? firstStage : 0;
    layer->_withOpening = withOpening;
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameHabitCharacter::init()
{
    itemSlotCount = kItemSlots;
    if (!GameScene::init()) {
        return false;
    }
    srand(randomSeed());
    if (_withOpening) {
        initOpeningScene(Sprite::create(kOpeningPicture), GAME_TYPE_HABIT);
    } else {
        // Without a picture the habit opening starts play at once.
        initOpeningScene(nullptr, GAME_TYPE_HABIT);
    }
    return true;
}

void GameHabitCharacter::gameBegin()
{
    if (paused || stageOver) {
        return;
    }
    resourceFolder = kHabitFolder;
    initGame();
    makeBg();
    if (stageIndex >= kStageCount) {
        log("GameHabitCharacter: no stage to play");
        setInitCardLayer();
        endGame();
        return;
    }
    // makeBg may have skipped to a later stage than initGame placed.
    stageHolders[stageIndex]->setPosition(Vec2::ZERO);
    showStageSlots();
    startInGame();
}

void GameHabitCharacter::initGame()
{
    stageIndex = _firstStage;
    for (int i = 0; i < kStageCount; ++i) {
        stageCardCounts[i] = _stages[i].slots;
        Layer* holder = Layer::create();
        holder->setPosition(Vec2(visibleSize.width, 0));
        addChild(holder, _stages[i].holderZ);
        stageHolders[i] = holder;
    }
    stageHolders[stageIndex]->setPosition(Vec2::ZERO);
    showStageSlots();
}

void GameHabitCharacter::showStageSlots()
{
    setVisibleCardLayer(false, kItemSlots);
    setVisibleCardLayer(true, stageCardCounts[stageIndex]);
}

void GameHabitCharacter::makeBg()
{
    while (stageIndex >= 0 && stageIndex < kStageCount) {
        const StageEntry& entry = _stages[stageIndex];
        HabitFormat* stage = entry.create ? entry.create(std::string(kHabitFolder) + entry.folder) : nullptr;
        if (stage && stageHolders[stageIndex]) {
            stage->delegate = this;
            stageHolders[stageIndex]->addChild(stage, 0, kStageTag);
            return;
        }
        log("GameHabitCharacter: stage %d (%s) %s, skipped", stageIndex, entry.name,
            entry.create ? "could not be created" : "is not built yet");
        stageIndex += 1;
    }
}

HabitFormat* GameHabitCharacter::stageAt(int index) const
{
    if (index < 0 || index >= kStageCount || !stageHolders[index]) {
        return nullptr;
    }
    return dynamic_cast<HabitFormat*>(stageHolders[index]->getChildByTag(kStageTag));
}

void GameHabitCharacter::startInGame()
{
    if (HabitFormat* stage = stageAt(stageIndex)) {
        stage->startGame();
    }
}

void GameHabitCharacter::endFormat(HabitFormat* stage)
{
    log("endFormat");
    if (stage != stageAt(stageIndex)) {
        log("GameHabitCharacter: an end from a stage that is not running, ignored");
        return;
    }
    if (stageIndex >= kStageCount - 1) {
        setInitCardLayer();
        endGame();
        return;
    }
    const int old = stageIndex;
    Layer* holder = stageHolders[old];
    holder->runAction(Sequence::create(
        DelayTime::create(kFadeStart),
        CallFunc::create([this, holder] { fadeAll(holder, true, kFadeSeconds); }),
        DelayTime::create(kFadeSeconds), CallFunc::create([this, old] { stageHolders[old] = nullptr; }),
        RemoveSelf::create(true)));
    runAction(
        Sequence::create(DelayTime::create(kFadeStart + kFadeSeconds + kReleaseAfterGone),
                         CallFunc::create([] { TextureCache::getInstance()->removeUnusedTextures(); })));
    makeBgNext();
}

void GameHabitCharacter::makeBgNext()
{
    stageIndex += 1;
    makeBg();
    if (GameScene* scene = Util::getInstance()->currentGameScene) {
        scene->stageOver = false;
    }
    if (stageIndex >= kStageCount) {
        // Nothing left to play: the ending comes when the next stage would have begun.
        runAction(Sequence::create(DelayTime::create(kNextStageStart), CallFunc::create([this] {
                                       setInitCardLayer();
                                       endGame();
                                   })));
        return;
    }
    stageHolders[stageIndex]->runAction(
        Sequence::create(DelayTime::create(kFadeStart), Place::create(Vec2::ZERO)));
    runAction(
        Sequence::create(DelayTime::create(kNextStageStart), CallFunc::create([this] { startInGame(); })));
    runAction(Sequence::create(DelayTime::create(kSlotsSwitch), CallFunc::create([this] {
                                   showStageSlots();
                                   setInitCardLayer();
                               })));
}

void GameHabitCharacter::cardFormat(SpriteFrame* frame, int number)
{
    log("cardFormat");
    showGetItemPopup(frame, number);
}

void GameHabitCharacter::endGame()
{
    initEndingScene(Sprite::create(kEndingPicture), GAME_TYPE_HABIT_END);
    if (stageIndex >= 0 && stageIndex < kStageCount && stageHolders[stageIndex]) {
        stageHolders[stageIndex]->removeFromParentAndCleanup(true);
        stageHolders[stageIndex] = nullptr;
    }
}
