/*
 * Runs a tooth-brushing game in three steps: tapping paste on, brushing until the foam is full,
 * and rinsing until it is gone. `initEnvironment` builds the lasting layers and sprites,
 * `initGame` resets them and loads fresh characters, so it needs the former to have run, and
 * `startGame` sets the frame updates going. Touch handlers move things and set flags and counters;
 * `update` reads these, closes a finished step and moves `gameState` on. `foam` links the last two
 * steps: brushing raises it to 255, and rinsing counts the same value down as the foam's opacity.
 */
#include "habit/BrushTeethLayer.h"

#include "engine/actions/Actions.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <algorithm>

using namespace engine;

namespace {

// Layout, in the order the scenes are built; y values are distances from the top.
const char* const kSceneOneBackground = "01_back.jpg";
const char* const kSceneTwoBackground = "02_back.jpg";
const char* const kPasteSkeleton = "habit_tooth_1_a";
const Vec2 kPasteCharacterPlace(530.0f, 303.0f);
const char* const kCharacterSkeleton = "habit_tooth_2_a";
const Vec2 kCharacterPlace(500.0f, 285.5f);
const Vec2 kBrushRestPlace(571.5f, 312.0f);
const char* const kFoamFile1 = "02_b_1.png";
const Vec2 kFoam1Offset(-40.0f, 0.0f);
const char* const kToothbrushFrame = "02_b_2.png";
const char* const kFoamFile2 = "02_b_4.png";
const Vec2 kFoam2Offset(-20.0f, 10.0f);
const char* const kCupFrame = "02_c_1.png";
const Vec2 kCupPlace(908.0f, 389.0f);
const char* const kCupInHandFrame = "02_d_5.png";
const Vec2 kCupInHandPlace(908.0f, 322.0f);
const char* const kRinseSkeleton = "habit_tooth_2_d";
const char* const kRinseAnimationName = "2";
const char* const kGaugeFrame = "02_e_1.png";
const char* const kGaugeBar = "02_e_2.png";
const char* const kGaugeDoneMark = "02_e_3.png";
// Made into a frame from its own file before the gauge is built.
const char* const kGaugeIcon = "02_e_4.png";
const Vec2 kGaugePlace(767.0f, 523.0f);

// The cup and the gauge lie above the brush and foam, which lie above the character.
constexpr int kBackgroundZ = 0;
constexpr int kCharacterZ = 1;
constexpr int kBrushZ = 2;
constexpr int kCupZ = 3;
constexpr int kGaugeZ = 3;

// Toothpaste: taps within this distance of the character (both axes), one
// animation per tap.
constexpr float kPasteReach = 200.0f;
// Indexed by `pasteCount`, so `kPasteTaps` must not exceed the number of names here.
const char* const kPasteAnimations[] = {"1", "2", "3"};
constexpr int kPasteTaps = 3;
// The step is closed once its card is given.
constexpr int kPasteClosed = 4;

// Brushing: the toothbrush works within this distance of the character.
constexpr float kBrushReach = 100.0f;
// Added for each move event within reach, whatever its length: 255 / 0.8 means about 319 moves
// fill the foam.
constexpr float kFoamPerMove = 0.8f;
constexpr float kFoamFull = 255.0f;
// Foam wobble: the step counter lives in the first foam sprite's tag.
constexpr float kFoamSwell = 1.05f;
constexpr float kFoamShrink = 0.96f;
// Turns foam into sprite scale: foam 50 gives 1.0, and the cap of 1.5 is reached at 75.
constexpr float kFoamScalePerUnit = 0.02f;
constexpr float kFoamScaleCap = 1.5f;

// Rinsing: the cup is at the mouth within this distance (both axes); the foam goes
// by this much a frame.
constexpr float kMouthReach = 150.0f;
// From 255 the foam is gone after 128 frames with the cup at the mouth.
constexpr float kRinsePerFrame = 2.0f;

constexpr float kSlideSeconds = 2.0f;
constexpr float kNarrationDelay = 2.0f;
constexpr float kHappyDelay = 1.0f;
constexpr float kEndDelay = 4.0f;
constexpr int kCardNumber = 1000;

// Character animations.
const char* const kIdle = "1";
const char* const kBrushingAnimation = "2";
const char* const kRestAnimation = "3";
const char* const kJoyAnimation = "4";

} // namespace

BrushTeethLayer* BrushTeethLayer::createLayer(const std::string& path)
{
    return createStage<BrushTeethLayer>(path);
}

bool BrushTeethLayer::initLayer(const std::string& path)
{
    // Cleared before the base class's init, because `initGame` removes whatever these two still
    // point to.
    pasteCharacter = nullptr;
    character = nullptr;
    return HabitFormat::initLayer(path);
}

void BrushTeethLayer::initEnvironment()
{
    loadStageSheets();
    // Kept as a member because the brush returns here whenever it is let go.
    brushRestPoint = fromTop(kBrushRestPlace);

    sceneOneLayer = Layer::create();
    sceneOneLayer->setAnchorPoint(Vec2::ZERO);
    sceneOneLayer->setPosition(Vec2::ZERO);
    addChild(sceneOneLayer);
    sceneOneBackground = filePicture(kSceneOneBackground);
    sceneOneBackground->setAnchorPoint(Vec2::ZERO);
    sceneOneBackground->setPosition(Vec2::ZERO);
    sceneOneLayer->addChild(sceneOneBackground, kBackgroundZ);

    sceneTwoLayer = Layer::create();
    sceneTwoLayer->setAnchorPoint(Vec2::ZERO);
    // The second scene waits one window width to the right until `closePaste` slides it in.
    sceneTwoLayer->setPosition(Vec2(winSize.width, 0.0f));
    addChild(sceneTwoLayer);
    sceneTwoBackground = filePicture(kSceneTwoBackground);
    sceneTwoBackground->setAnchorPoint(Vec2::ZERO);
    sceneTwoBackground->setPosition(Vec2::ZERO);
    sceneTwoLayer->addChild(sceneTwoBackground, kBackgroundZ);

    // The two foam pictures and the toothbrush share one z, so the order of adding decides: the
    // first foam lies behind the brush, the second in front of it.
    foamSprite1 = filePicture(kFoamFile1);
    foamSprite1->setPosition(brushRestPoint + kFoam1Offset);
    sceneTwoLayer->addChild(foamSprite1, kBrushZ);
    toothbrush = framePicture(kToothbrushFrame);
    toothbrush->setPosition(brushRestPoint);
    sceneTwoLayer->addChild(toothbrush, kBrushZ);
    foamSprite2 = filePicture(kFoamFile2);
    foamSprite2->setPosition(brushRestPoint + kFoam2Offset);
    sceneTwoLayer->addChild(foamSprite2, kBrushZ);

    cup = framePicture(kCupFrame);
    // Anchored at the middle of its bottom edge, so `kCupPlace` and any finger position mark the
    // cup's foot, not its centre.
    cup->setAnchorPoint(Vec2(0.5f, 0.0f));
    cup->setPosition(fromTop(kCupPlace));
    sceneTwoLayer->addChild(cup, kCupZ);
    cupInHandPicture = framePicture(kCupInHandFrame);
    cupInHandPicture->setPosition(fromTop(kCupInHandPlace));
    cupInHandPicture->setVisible(false);
    sceneTwoLayer->addChild(cupInHandPicture, kCupZ);
    // May be null when the skeleton does not load, which is why later uses check it.
    rinseAnimation = loadSkeleton(stageFile(kRinseSkeleton));
    if (rinseAnimation) {
        rinseAnimation->setPosition(fromTop(kCupInHandPlace));
        rinseAnimation->setAnimation(0, kRinseAnimationName, true);
        rinseAnimation->setVisible(false);
        sceneTwoLayer->addChild(rinseAnimation, kCupZ);
    }
}

// Puts all state back to the start and can run again: characters of an earlier round are removed
// before new ones are loaded, and both scenes return to their places before the slide.
void BrushTeethLayer::initGame()
{
    gameState = kStart;
    pasteCount = 0;
    pasteBusy = brushInHand = brushDone = cupInHand = cupAtMouth = false;
    foam = 0.0f;

    if (pasteCharacter) {
        pasteCharacter->removeFromParentAndCleanup(true);
    }
    pasteCharacter = loadSkeleton(stageFile(kPasteSkeleton));
    if (pasteCharacter) {
        pasteCharacter->setPosition(fromTop(kPasteCharacterPlace));
        // A tap counts when its animation ends, not when it lands. The first tap sets `pasteBusy`
        // and plays "1"; its completion clears the flag and makes `pasteCount` 1, which picks "2"
        // for the next tap. The state check keeps completions outside the paste step from
        // counting.
        pasteCharacter->setCompleteListener([this](TrackEntry*) {
            if (gameState == kPaste) {
                pasteBusy = false;
                pasteCount += 1;
            }
        });
        sceneOneLayer->addChild(pasteCharacter, kCharacterZ);
    }
    if (character) {
        character->removeFromParentAndCleanup(true);
    }
    character = loadSkeleton(stageFile(kCharacterSkeleton));
    if (character) {
        character->setPosition(fromTop(kCharacterPlace));
        sceneTwoLayer->addChild(character, kCharacterZ);
        playCharacter(kIdle);
    }

    sceneOneLayer->setPosition(Vec2::ZERO);
    sceneTwoLayer->setPosition(Vec2(winSize.width, 0.0f));
    // Full opacity undoes the fading of an earlier rinse; scale 0 hides the foam until
    // `wobbleFoam` first sizes it.
    for (Sprite* foamSprite : {foamSprite1, foamSprite2}) {
        foamSprite->setOpacity(255);
        foamSprite->setScale(0.0f);
    }
    foamSprite1->setTag(Node::INVALID_TAG); // the wobble's step counter starts afresh
    cupInHandPicture->setVisible(false);
    if (rinseAnimation) {
        rinseAnimation->setVisible(false);
    }
    toothbrush->setVisible(true);

    // The gauge's icon is a file of its own, made into a frame under its file name.
    if (!SpriteFrameCache::getInstance()->findSpriteFrame(kGaugeIcon)) {
        addFileFrame(kGaugeIcon);
    }
    initGageInterfaceLayer(kGaugeFrame, kGaugeBar, kGaugeDoneMark, kGaugeIcon, fromTop(kGaugePlace));
    if (gaugeLayer) {
        sceneTwoLayer->addChild(gaugeLayer, kGaugeZ);
    }
}

void BrushTeethLayer::startGame()
{
    // Until updates run, `gameState` stays at `kStart`, in which touches move nothing on.
    scheduleUpdate();
    playEffect(stageFile("narr_01.mp3"), false);
}

// Loops the given animation. The setup pose comes first so that nothing the previous animation
// changed, such as a swapped attachment, stays behind in the new one.
void BrushTeethLayer::playCharacter(const char* animation)
{
    if (!character) {
        return;
    }
    character->setToSetupPose();
    character->setAnimation(0, animation, true);
}

// --- per frame ---------------------------------------------------------------

void BrushTeethLayer::update(float)
{
    // While play is halted no step can close and the rinse does not drain.
    if (playHalted()) {
        return;
    }
    switch (gameState) {
    case kStart:
        gameState = kPaste;
        // The first frame opens the paste step and checks it at once.
        [[fallthrough]];
    case kPaste:
        // Three finished animations close the step; `closePaste` then sets the count to 4, so this
        // test cannot match twice.
        if (pasteCount == kPasteTaps) {
            closePaste();
        }
        break;
    case kBrushing:
        if (brushDone) {
            closeBrushing();
        }
        break;
    case kRinsing:
        closeRinsing();
        break;
    default:
        break;
    }
}

// Opens the brushing state at once, while the slide still runs for two seconds. Both layers move
// left by the same width, so with a window of 1024 the first goes from 0 to -1024 and the second
// from 1024 to 0, staying edge to edge.
void BrushTeethLayer::closePaste()
{
    pasteCount = kPasteClosed;
    awardCard("01.png", kCardNumber);
    playEffectLater(kNarrationDelay, "narr_02.mp3");
    gameState = kBrushing;
    sceneOneLayer->runAction(MoveBy::create(kSlideSeconds, Vec2(-winSize.width, 0.0f)));
    sceneTwoLayer->runAction(MoveBy::create(kSlideSeconds, Vec2(-winSize.width, 0.0f)));
    showGageInterfaceLayer();
}

// Called from `update` once `onTouchMoved` has set `brushDone`, often with the finger still down.
// It therefore lets go of the brush itself: once the state has changed, `onTouchEnded` no longer
// takes its brushing branch, so the sound and the rest animation must be dealt with here.
void BrushTeethLayer::closeBrushing()
{
    if (brushInHand) {
        brushInHand = false;
        playCharacter(kRestAnimation);
    }
    // Brushing is over: the toothbrush goes back to its place and out of sight.
    toothbrush->setPosition(brushRestPoint);
    toothbrush->setVisible(false);
    playEffectLater(kNarrationDelay, "narr_03.mp3");
    stopEffectById(effectId);
    awardCard("02.png", kCardNumber);
    gameState = kRinsing;
    playAniamtion(cup, "Pulse");
    clearAwayGageInterfaceLayer();
}

// Runs every frame of the rinsing step, but drains foam only while the cup is at the mouth; taking
// it away pauses the rinse and keeps what was reached.
void BrushTeethLayer::closeRinsing()
{
    if (foam > 0.0f && cupAtMouth) {
        // The clamp makes the last step land on exactly 0, from 1 rather than to -1. The
        // comparison with 0 below depends on that, and the cast to an unsigned byte needs a value
        // that is not negative.
        foam = std::max(0.0f, foam - kRinsePerFrame);
        for (Sprite* foamSprite : {foamSprite1, foamSprite2}) {
            foamSprite->setOpacity(static_cast<uint8_t>(foam));
        }
    }
    if (foam == 0.0f) {
        finishRinsing();
    }
}

void BrushTeethLayer::finishRinsing()
{
    // A cup still held is put back here, because `onTouchEnded` does nothing once the state is
    // `kFinished`.
    if (cupInHand) {
        cupInHand = false;
        putCupBack();
    }
    cup->stopAllActions();
    // The pulse may be stopped halfway, so the scale is set back by hand.
    cup->setScale(1.0f);
    stopEffectById(effectId);
    awardCard("03.png", kCardNumber);
    // Leaves the rinsing state, so `update` cannot come here again and give the card twice.
    gameState = kFinished;
    playEffectLater(kHappyDelay, "snd_happy.mp3");
    playCharacter(kJoyAnimation);
    runLater(kEndDelay, [this] { endGame(); });
    setStageOver();
}

// --- touches -------------------------------------------------------------------

bool BrushTeethLayer::onTouchBegan(Touch* touch, Event*)
{
    if (!gateTouch(touch)) {
        return false;
    }
    const Vec2 location = touch->getLocation();
    showTouchEffect(location);

    switch (gameState) {
    case kPaste:
        if (!pasteBusy && pasteCharacter &&
            isCollidedAsPositionWithOffset(location, pasteCharacter->getPosition(), kPasteReach)) {
            playEffect(stageFile("snd_paste.mp3"), false);
            // The third animation may have ended before `update` closes the step. A tap in that
            // gap would otherwise read index 3, past the end of the three names.
            if (pasteCount < kPasteTaps) {
                pasteBusy = true;
                pasteCharacter->setAnimation(0, kPasteAnimations[pasteCount], false);
            }
        }
        break;
    case kBrushing:
        // What counts is the finger's distance from the character, not from the resting brush; the
        // brush then jumps to the finger.
        if (!brushInHand && character &&
            isCollidedAsPositionWithOffset(location, character->getPosition(), kBrushReach)) {
            brushInHand = true;
            toothbrush->setPosition(location);
            playEffectGetId(stageFile("snd_chika.mp3"), true);
            playCharacter(kBrushingAnimation);
        }
        break;
    case kRinsing:
        // A touch anywhere picks up the cup and brings it to the finger. The hidden rinse
        // animation is moved along, since its position is what the mouth test measures.
        if (!cupInHand) {
            cupInHand = true;
            cup->setVisible(false);
            cupInHandPicture->setVisible(true);
            cup->setPosition(location);
            cupInHandPicture->setPosition(location);
            if (rinseAnimation) {
                rinseAnimation->setVisible(false);
                rinseAnimation->setPosition(location);
            }
            // Tested at once, so a touch that lands at the mouth starts the rinse without any
            // move.
            manageCupSpillingWater();
        }
        break;
    default:
        break;
    }
    // Claims the touch even when it hit nothing, so that its moves and its end are delivered too.
    return true;
}

// The brush follows the finger everywhere, but foam grows only within reach of the character.
// Reaching 255 merely sets `brushDone`; the next `update` closes the step.
void BrushTeethLayer::onTouchMoved(Touch* touch, Event*)
{
    const Vec2 location = touch->getLocation();
    if (gameState == kBrushing && brushInHand) {
        toothbrush->setPosition(location);
        if (!brushDone && character &&
            isCollidedAsPositionWithOffset(toothbrush->getPosition(), character->getPosition(),
                                           kBrushReach)) {
            foam += kFoamPerMove;
            if (foam >= kFoamFull) {
                foam = kFoamFull;
                brushDone = true;
            }
            wobbleFoam();
            // The gauge takes a share from 0 to 1: foam 51 gives 0.2.
            progressGageInterfaceLayer(foam / kFoamFull);
        }
    } else if (gameState == kRinsing && cupInHand) {
        cup->setPosition(location);
        cupInHandPicture->setPosition(location);
        if (rinseAnimation) {
            rinseAnimation->setPosition(location);
        }
        manageCupSpillingWater();
    }
}

// Letting go keeps the progress made: `foam` is not touched, and the next grab carries on from it.
void BrushTeethLayer::onTouchEnded(Touch*, Event*)
{
    if (gameState == kBrushing && brushInHand) {
        brushInHand = false;
        stopEffectById(effectId);
        toothbrush->setPosition(brushRestPoint);
        playCharacter(kRestAnimation);
    } else if (gameState == kRinsing && cupInHand) {
        cupInHand = false;
        stopEffectById(effectId);
        // The cup goes back first, because the test after it measures from the new place. At rest
        // it is 408 from the character across, well beyond 150, so a running rinse ends there.
        putCupBack();
        manageCupSpillingWater();
    }
}

void BrushTeethLayer::putCupBack()
{
    cup->setVisible(true);
    cupInHandPicture->setVisible(false);
    cup->setPosition(fromTop(kCupPlace));
    cupInHandPicture->setPosition(fromTop(kCupInHandPlace));
    if (rinseAnimation) {
        rinseAnimation->setVisible(false);
        rinseAnimation->setPosition(fromTop(kCupInHandPlace));
    }
}

// Gives the foam a five-move rhythm: two swells by 1.05, two shrinks by 0.96, then a fresh size
// taken from `foam`. The first four moves multiply 0 and show nothing; the fifth, with foam at 4,
// sets 0.08. The counter relies on INVALID_TAG + 1 being 0.
void BrushTeethLayer::wobbleFoam()
{
    const int step = foamSprite1->getTag();
    const float scale = foamSprite1->getScale();
    float next;
    int nextStep;
    if (step == Node::INVALID_TAG || step == 0) {
        next = scale * kFoamSwell;
        nextStep = step + 1;
    } else if (step == 1 || step == 2) {
        next = scale * kFoamShrink;
        nextStep = step + 1;
    } else {
        // The cap tests the current scale, not the new one, so foam 76 may still set 1.52; the
        // next round then settles at 1.5.
        next = scale < kFoamScaleCap ? foam * kFoamScalePerUnit : kFoamScaleCap;
        nextStep = Node::INVALID_TAG;
    }
    foamSprite1->setTag(nextStep);
    foamSprite1->setScale(next);
    foamSprite2->setScale(next);
}

// Acts only when the cup crosses the edge of the mouth's reach, in or out, so the gargling sound
// and the animation are not restarted by every move. Callers must place `rinseAnimation` and set
// `cupInHand` first, as both are read here.
void BrushTeethLayer::manageCupSpillingWater()
{
    if (!rinseAnimation || !character) {
        return;
    }
    const bool near =
        isCollidedAsPositionWithOffset(rinseAnimation->getPosition(), character->getPosition(), kMouthReach);
    if (cupAtMouth) {
        if (near) {
            return;
        }
        cupAtMouth = false;
        // The held picture shows only while the cup is in hand; a cup put down at
        // the mouth is back at rest and shows as the cup.
        cup->setVisible(!cupInHand);
        cupInHandPicture->setVisible(cupInHand);
        rinseAnimation->setVisible(false);
        stopEffectById(effectId);
        playCharacter(kRestAnimation);
    } else if (near) {
        // This flag is what lets `closeRinsing` drain the foam; the rinse animation now stands in
        // for both cup pictures.
        cupAtMouth = true;
        cup->setVisible(false);
        cupInHandPicture->setVisible(false);
        rinseAnimation->setVisible(true);
        playEffectGetId(stageFile("snd_gaggle.mp3"), true);
        playCharacter(kBrushingAnimation);
    }
}
