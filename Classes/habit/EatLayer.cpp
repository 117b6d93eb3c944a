/*
 * Runs a feeding game in which the spoon carries one bite per pick-up and counters kept by slot
 * decide when the meal is over. initEnvironment builds empty sprites once, and initGame dresses
 * them with the frame names drawn by initImageData, so it must come after. startGame schedules
 * update, whose first unhalted frame opens play to touches. From there the touch handlers drive
 * everything: foodOnSpoon links a pick-up to its bite or its cancellation, and eatFood moves the
 * slot on until the last finished food leads to finishMeal.
 */
#include "habit/EatLayer.h"

#include "story/GameScene.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace engine;

namespace {

// Layout; y values are distances from the top.
const char* const kBackgroundFile = "back.jpg";
// The table is a file of its own, made into a frame under its file name.
const char* const kTableFile = "table.png";
const Vec2 kTablePlace(512.0f, 495.0f);
// Plate and food share a place, bottom centre.
const Vec2 kSlotPlaces[EatLayer::kSlots] = {
    {595.0f, 429.0f}, {438.0f, 431.0f}, {157.0f, 533.0f},
    {409.0f, 593.0f}, {883.0f, 535.0f}, {648.0f, 570.5f},
};
const Vec2 kFoodAnchor(0.5f, 0.0f);
// A food whose picture is missing is still picked up over this much of its place.
const Size kFoodStandInSize(150.0f, 110.0f);

constexpr int kBackgroundZ = 0;
// Shares the background's z, so the character stands in front only because initGame adds it later.
constexpr int kSkeletonZ = 0;
constexpr int kTableZ = 1;
constexpr int kPlateZ = 2;
constexpr int kFoodZ = 3;
constexpr int kSpoonZ = 4;

// The spoon is at the mouth within this distance of the skeleton (both axes).
constexpr float kMouthReach = 80.0f;

// Skeleton animations.
const char* const kIdle = "1";
const char* const kBite = "2";
const char* const kJoy = "3";
constexpr float kBiteMix = 0.1f;

constexpr float kHungryDelay = 2.0f;
constexpr float kEndDelay = 5.0f;
constexpr float kHappyDelay = 1.5f;

void showFrame(Sprite* sprite, const std::string& name, const Size& standInSize = Size::ZERO)
{
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        sprite->setSpriteFrame(frame);
    } else {
        log("EatLayer: frame %s is missing and is not shown", name.c_str());
        if (standInSize.width > 0.0f && sprite->getContentSize().width <= 0.0f) {
            sprite->setContentSize(standInSize);
        }
    }
}

} // namespace

EatLayer* EatLayer::createLayer(const std::string& path)
{
    return createStage<EatLayer>(path);
}

bool EatLayer::initLayer(const std::string& path)
{
    // initGame removes whatever this points to, so it has to be null until the first skeleton is
    // loaded.
    skeleton = nullptr;
    return HabitFormat::initLayer(path);
}

void EatLayer::initEnvironment()
{
    loadStageSheets();

    background = filePicture(kBackgroundFile);
    background->setAnchorPoint(Vec2::ZERO);
    background->setPosition(Vec2::ZERO);
    addChild(background, kBackgroundZ);

    // The frame must be registered before showFrame looks it up by the same name.
    addFileFrame(kTableFile);
    table = Sprite::create();
    showFrame(table, kTableFile);
    table->setPosition(fromTop(kTablePlace));
    addChild(table, kTableZ);

    for (int slot = 0; slot < kSlots; ++slot) {
        const Vec2 place = fromTop(kSlotPlaces[slot]);
        plates[slot] = Sprite::create();
        plates[slot]->setAnchorPoint(kFoodAnchor);
        plates[slot]->setPosition(place);
        addChild(plates[slot], kPlateZ);
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        const Vec2 place = fromTop(kSlotPlaces[slot]);
        foods[slot] = Sprite::create();
        foods[slot]->setAnchorPoint(kFoodAnchor);
        foods[slot]->setPosition(place);
        addChild(foods[slot], kFoodZ);
    }
    // The spoon sprites sit at the layer's origin, so moving the layer alone carries whichever
    // spoon is visible. initImageData later replaces these sprites with fresh hidden ones.
    spoonLayer = Layer::create();
    addChild(spoonLayer, kSpoonZ);
    for (Sprite*& spoon : spoons) {
        spoon = Sprite::create();
        spoon->setPosition(Vec2::ZERO);
        spoonLayer->addChild(spoon);
    }
}

void EatLayer::initGame()
{
    gameState = kWaiting;
    allEaten = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        foodPresent[slot] = true;
        biteCount[slot] = 0;
    }
    foodOnSpoon = -1;
    // Must precede the rest: it fills in the skeleton's name and place and the frame names used
    // below, and it hides the spoon layer, matching the empty foodOnSpoon.
    initImageData();

    if (skeleton) {
        skeleton->removeFromParentAndCleanup(true);
    }
    skeleton = loadSkeleton(skeletonName);
    if (skeleton) {
        skeleton->setPosition(skeletonPosition);
        addChild(skeleton, kSkeletonZ);
        skeleton->setAnimation(0, kIdle, true);
        skeleton->setCompleteListener([](TrackEntry*) {});
    } else {
        log("EatLayer: skeleton %s is missing and is left out", skeletonName.c_str());
    }

    for (int slot = 0; slot < kSlots; ++slot) {
        showFrame(plates[slot], plateFrameName[slot]);
        showFrame(foods[slot], foodFrameName[slot], kFoodStandInSize);
        showFrame(spoons[slot], spoonFrameName[slot]);
        // eatFood hides a finished food, so a new game has to show it again.
        foods[slot]->setVisible(true);
    }
}

void EatLayer::startGame()
{
    playEffect(stageFile("narr_01.mp3"), false);
    runLater(kHungryDelay, [this] { playEffectGetId(stageFile("snd_hungry.mp3"), false); });
    scheduleUpdate();
}

void EatLayer::update(float)
{
    if (playHalted()) {
        return;
    }
    // Until this switch a touch shows its effect but picks nothing up. While play is halted the
    // state stays at kWaiting.
    if (gameState == kWaiting) {
        gameState = kPlaying;
    }
}

// --- the spoon -----------------------------------------------------------------

void EatLayer::putFoodOnSpoon(int slot)
{
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    foodOnSpoon = slot;
    spoonLayer->setVisible(true);
    spoons[slot]->setVisible(true);
}

void EatLayer::removeFoodFromSpoon()
{
    if (foodOnSpoon < 0) {
        return;
    }
    spoonLayer->setVisible(false);
    spoons[foodOnSpoon]->setVisible(false);
    foodOnSpoon = -1;
}

bool EatLayer::onTouchBegan(Touch* touch, Event*)
{
    // This stage asks no touch gate of the scene: a quick second tap may pick up a food.
    GameScene* game = gameScene();
    // Only the touch with id 0 plays, so a second finger cannot move or drop the spoon.
    if ((game && game->stageOver) || touch->getId() != 0) {
        return false;
    }
    const Vec2 location = touch->getLocation();
    showTouchEffect(location);
    // The touch is still claimed here, although it picks nothing up.
    if (gameState != kPlaying || foodOnSpoon >= 0) {
        return true;
    }
    // The foods overlap; the highest slot is the one in front.
    for (int slot = kSlots - 1; slot >= 0; --slot) {
        // The foodPresent test skips finished foods, so a hidden one in front does not block a
        // food behind it.
        if (foodPresent[slot] && isSpriteTouched(foods[slot], touch)) {
            putFoodOnSpoon(slot);
            spoonLayer->setPosition(location);
            playEffect(stageFile("snd_spoon.mp3"), false);
            break;
        }
    }
    return true;
}

void EatLayer::onTouchMoved(Touch* touch, Event*)
{
    if (gameState != kPlaying || foodOnSpoon < 0) {
        return;
    }
    spoonLayer->setPosition(touch->getLocation());
    if (skeleton &&
        isCollidedAsPositionWithOffset(spoonLayer->getPosition(), skeleton->getPosition(), kMouthReach)) {
        // The bite comes first because removeFoodFromSpoon sets foodOnSpoon to -1. That reset also
        // makes later moves of the same touch do nothing, so holding the spoon at the mouth gives
        // one bite, not one per move.
        eatFood(foodOnSpoon);
        removeFoodFromSpoon();
    }
}

void EatLayer::onTouchEnded(Touch*, Event*)
{
    if (gameState != kPlaying || foodOnSpoon < 0) {
        return;
    }
    // Lifting the finger short of the mouth costs nothing: biteCount is unchanged and the food can
    // be picked up again.
    removeFoodFromSpoon();
    spoonLayer->setPosition(Vec2::ZERO);
}

// --- bites -----------------------------------------------------------------------

void EatLayer::eatFood(int slot)
{
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    // Bites taken before this one: 0 and 1 lead to a bitten picture, 2 makes this the third bite
    // and finishes the food.
    const int bites = biteCount[slot];
    biteCount[slot] = bites + 1;
    const int category = categoryOfSlot(slot);

    if (bites < kBitesPerFood - 1) {
        stopEffectById(effectId);
        playEffect(stageFile("snd_eat.mp3"), false);
        if (skeleton) {
            // Blends the bite back into the idle over 0.1 seconds instead of snapping; the idle is
            // queued and starts after the bite has played.
            skeleton->setMix(kBite, kIdle, kBiteMix);
            skeleton->setAnimation(0, kBite, false);
            skeleton->addAnimation(0, kIdle, true);
        }
        // For example, food number 4 of category 3 shows "03-5_1.png" after its first bite and
        // "03-5_2.png" after its second. If the frame is missing, the previous picture stays.
        showFrame(foods[slot], bittenFrameName(category, foodNumber[slot], bites + 1));
        return;
    }

    foodPresent[slot] = false;
    foods[slot]->setVisible(false);
    // Food number 4 of category 3 gives the card frame "03-5c.png" and card number 11, which is 7
    // + 4.
    const Food food = foodOf(category, foodNumber[slot]);
    awardCard(food.card, food.cardNumber);
    if (skeleton) {
        skeleton->setToSetupPose();
    }
    // One slot below three bites is enough to go on: the character cheers twice, returns to idle
    // and the meal continues. Only when no such slot is left does finishMeal run.
    for (int each = 0; each < kSlots; ++each) {
        if (biteCount[each] < kBitesPerFood) {
            if (skeleton) {
                skeleton->setAnimation(0, kJoy, false);
                skeleton->addAnimation(0, kJoy, false);
                skeleton->addAnimation(0, kIdle, true);
            }
            return;
        }
    }
    finishMeal();
}

// The cheer loops to fill the wait: the happy sound is set for 1.5 seconds and endGame for 5.
void EatLayer::finishMeal()
{
    allEaten = true;
    unscheduleUpdate();
    runLater(kEndDelay, [this] { endGame(); });
    setStageOver();
    if (skeleton) {
        skeleton->setAnimation(0, kJoy, true);
    }
    playEffectLater(kHappyDelay, "snd_happy.mp3");
}
