// The face-washing stage: its layout, its steps and the wetting, lathering and drying.
#include "habit/WashFaceLayer.h"

#include "habit/WaterDropSprite.h"

#include "app/Util.h"

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <algorithm>
#include <cstdlib>

using namespace engine;

namespace {

// Places as (x, distance below the window's top edge).

const char* const kBubbleFrames[3] = {"2_15.png", "2_16.png", "2_17.png"};
constexpr uint8_t kBubbleOpacity = 200;
constexpr float kBubbleScale = 1.0f;
// Nozzles: (distance from the pivot, angle from the pointing direction).
constexpr float kNozzleDistances[3] = {40.0f, 65.0f, 65.0f};
// Paired by index with the distances: one nozzle straight ahead at 40, and two at 65 turned 50
// degrees to either side.
constexpr float kNozzleAngles[3] = {0.0f, -50.0f, 50.0f};
constexpr float kShowerRest = -120.0f;

const char* const kBackground = "1_bg.jpg";
const char* const kCharacterSkeleton = "2";
constexpr Vec2 kCharacterAt{515.0f, 307.0f};
constexpr Vec2 kFaceAt{520.0f, 203.5f};
const char* const kWetFace = "2_18.png";
constexpr Vec2 kShowerAt{969.0f, 65.0f};
const char* const kShower = "3_2.png";
const Vec2 kShowerAnchor(0.79f, 0.72f);
const char* const kCentre = "4_1.png";
const char* const kTowel = "4_2.png";
const char* const kTowelInHand = "6.png";
constexpr Vec2 kTowelAt{178.0f, 536.0f};
const char* const kSoap = "4_3.png";
const char* const kSoapInHand = "5.png";
constexpr Vec2 kSoapAt{779.0f, 545.0f};
constexpr int kToolsZ = 1;

// The face: drops splash within this far of the centre line; the soap lathers within
// this box around a point a little below the face's centre; the towel dries within this.
constexpr float kFaceBandHalfWidth = 260.0f;
constexpr float kRinseSplashHeight = 200.0f;
constexpr int kWetSplashLow = 200;
constexpr int kWetSplashSpread = 450;
// Kept free of bubbles: the mouth and the two eyes, with their reach.
constexpr Vec2 kMouth{513.0f, 328.0f};
constexpr float kMouthReach = 80.0f;
constexpr Vec2 kEyes[2] = {{411.0f, 225.0f}, {614.0f, 225.0f}};
constexpr float kEyeReach = 40.0f;
constexpr float kTowelReach = 200.0f;

constexpr float kNarrationDelay = 2.0f;
constexpr float kHappyDelay = 1.0f;
constexpr float kEndDelay = 4.0f;

} // namespace

WashFaceLayer* WashFaceLayer::createLayer(const std::string& path)
{
    return createStage<WashFaceLayer>(path);
}

Sprite* WashFaceLayer::addPicture(Node* parent, const std::string& frame, const Vec2& position, int z)
{
    Sprite* picture = framePicture(frame);
    picture->setPosition(position);
    parent->addChild(picture, z);
    return picture;
}

void WashFaceLayer::initEnvironment()
{
    loadStageSheets();
    // latherFace() reads the bubble settings from these members, not from the constants, so they
    // must be filled before any lathering.
    for (int i = 0; i < 3; ++i) {
        bubbleFrameNames[i] = kBubbleFrames[i];
        nozzleDistances[i] = kNozzleDistances[i];
        nozzleAngles[i] = kNozzleAngles[i];
    }
    bubbleOpacity = kBubbleOpacity;
    bubbleScale = kBubbleScale;
    showerRestRotation = kShowerRest;
    showerRotationOffset = 0.0f;

    background = filePicture(kBackground);
    background->setAnchorPoint(Vec2(0, 0));
    background->setPosition(Vec2::ZERO);
    addChild(background, 0);
    character = loadSkeleton(stageFile(kCharacterSkeleton));
    if (character) {
        character->setPosition(fromTop(kCharacterAt));
        addChild(character, 0);
    }
    // Its origin is the face's centre. Children are placed relative to it, and dryFace() measures
    // the towel's distance from it.
    faceLayer = Layer::create();
    faceLayer->setPosition(fromTop(kFaceAt));
    addChild(faceLayer, 0);
    wetFacePicture = addPicture(faceLayer, kWetFace, Vec2::ZERO);
    // Hidden through opacity and not visibility, because wetFace() and dryFace() fade it by
    // writing the wetness as its opacity.
    wetFacePicture->setOpacity(0);

    toolsLayer = Layer::create();
    toolsLayer->setPosition(Vec2::ZERO);
    addChild(toolsLayer, kToolsZ);
    showerPivot = Layer::create();
    showerPivot->setAnchorPoint(Vec2(0, 0));
    showerPivot->setPosition(fromTop(kShowerAt));
    showerPivot->setRotation(kShowerRest);
    toolsLayer->addChild(showerPivot);
    showerPicture = addPicture(showerPivot, kShower, Vec2::ZERO);
    showerPicture->setAnchorPoint(kShowerAnchor);
    // Cancels the pivot's rotation, so the shower looks upright at rest: -120 + 120 = 0. Change
    // one and the other must follow.
    showerPicture->setRotation(-kShowerRest);
    centrePicture = addPicture(toolsLayer, kCentre, screenCentre);
    // The towel and the soap each have two pictures, one lying in place and one for the hand. They
    // start at the same spot, and picking up or putting back swaps which one is visible.
    towel = addPicture(toolsLayer, kTowel, fromTop(kTowelAt));
    towelInHandPicture = addPicture(toolsLayer, kTowelInHand, fromTop(kTowelAt));
    towelInHandPicture->setVisible(false);
    soap = addPicture(toolsLayer, kSoap, fromTop(kSoapAt));
    soapInHandPicture = addPicture(toolsLayer, kSoapInHand, fromTop(kSoapAt));
    soapInHandPicture->setVisible(false);

    showerHead = showerPivot;
    // Added after the face at the same depth, so drops are drawn over the face yet under the
    // tools. Only WaterDropSprite nodes may go in here, since updateWaterDrops() casts each child
    // without a check.
    dropLayer = Layer::create();
    dropLayer->setPosition(Vec2::ZERO);
    addChild(dropLayer, 0);
}

void WashFaceLayer::initGame()
{
    gameState = kStart;
    wetDone = false;
    wetness = 0.0f;
    soapInHand = false;
    latherDone = false;
    bubbleCount = 0;
    towelInHand = false;
    // True means the next tool's looping sound has yet to start. The first stroke that starts the
    // loop clears it, and update() sets it again between the soap and the towel.
    loopSoundPending = true;
    surprisePlayed = false;
    wetFacePicture->setOpacity(0);
    towelInHandPicture->setVisible(false);
    soapInHandPicture->setVisible(false);
}

void WashFaceLayer::startGame()
{
    playEffect(stageFile("narr_01.mp3"), false);
    sleepSoundId = startLoop("snd_sleep.mp3");
    scheduleUpdate();
}

// Returns -1 when sound is off, the same value update() takes to mean that no sleep sound is
// running.
int WashFaceLayer::startLoop(const char* name)
{
    if (!Util::getInstance()->soundOn) {
        return -1;
    }
    const int id = AudioEngine::play2d(stageFile(name), true, 1.0f);
    keepLoop(id);
    return id;
}

// The setup pose is restored first so that parts moved by the previous animation do not stay
// displaced in the next one, which then loops.
void WashFaceLayer::playCharacter(const char* name)
{
    if (character) {
        character->setToSetupPose();
        character->setAnimation(0, name, true);
    }
}

// The hand picture also returns to the soap's place, ready for the next pick-up. The pulse
// animation is not touched here; update() stops it before calling.
void WashFaceLayer::putSoapBack()
{
    soapInHand = false;
    soap->setVisible(true);
    soapInHandPicture->setVisible(false);
    soapInHandPicture->setPosition(fromTop(kSoapAt));
}

void WashFaceLayer::putTowelBack()
{
    towelInHand = false;
    towel->setVisible(true);
    towelInHandPicture->setVisible(false);
    towelInHandPicture->setPosition(fromTop(kTowelAt));
}

// Drops are created and moved before the step is checked, so a face that becomes wet or a last
// bubble washed off in this frame ends its step in the same frame. While play is halted, drops and
// steps both stand still.
void WashFaceLayer::update(float)
{
    if (playHalted()) {
        return;
    }
    int splashHeight = 0;
    if (gameState == kWetting) {
        // The remainder is 0 to 449, so the height lies between 200 and 649 and is drawn anew each
        // frame; rinsing uses a fixed 200.
        splashHeight = std::rand() % kWetSplashSpread + kWetSplashLow;
    } else if (gameState == kRinsing) {
        splashHeight = static_cast<int>(kRinseSplashHeight);
    }
    createWaterDrops(kDropFrame, splashHeight, kDropSpeed);
    updateWaterDrops();

    switch (gameState) {
    case kStart:
        gameState = kWetting;
        playCharacter("1");
        break;
    case kWetting:
        if (sleepSoundId != -1) {
            stopEffectById(sleepSoundId);
            // Reset so that the sound is stopped once and not on every wetting frame.
            sleepSoundId = -1;
        }
        if (wetDone) {
            if (showerOn) {
                stopUsingShower();
                playCharacter("3");
            }
            stopEffectById(showerSoundId);
            playEffectLater(kNarrationDelay, "narr_02.mp3");
            awardCard("1.png");
            gameState = kLathering;
            playAniamtion(soap, "Pulse");
        }
        break;
    case kLathering:
        if (!latherDone) {
            break;
        }
        if (soapInHand) {
            soap->stopAllActions();
            // Stopping the pulse can leave the soap at an in-between size, so the scale is put
            // back by hand.
            soap->setScale(1.0f);
            putSoapBack();
            playCharacter("5");
        }
        stopEffectById(effectId);
        // Rearmed for the towel: dryFace() starts its loop and the drying animation only while
        // this is true.
        loopSoundPending = true;
        playEffectLater(kNarrationDelay, "narr_03.mp3");
        awardCard("2.png");
        gameState = kRinsing;
        // The rinsing check runs in this same frame; while bubbles remain it simply leaves the
        // switch.
        [[fallthrough]];
    case kRinsing:
        if (bubbleCount == 0) {
            if (showerOn) {
                stopUsingShower();
                playCharacter("7");
            }
            stopEffectById(effectId);
            playEffectLater(kNarrationDelay, "narr_04.mp3");
            awardCard("3.png");
            gameState = kDrying;
            playAniamtion(towel, "Pulse");
        }
        break;
    case kDrying:
        // The exact comparison works because dryFace() clamps with std::max, which yields
        // precisely 0 at the end.
        if (wetness == 0.0f) {
            towel->stopAllActions();
            towel->setScale(1.0f);
            putTowelBack();
            playCharacter("9");
            stopEffectById(effectId);
            playEffectLater(kHappyDelay, "snd_happy.mp3");
            awardCard("4.png");
            gameState = kFinished;
            playCharacter("10");
        }
        break;
    case kFinished:
        // Without this, each further frame would queue another endGame().
        unscheduleUpdate();
        runLater(kEndDelay, [this] { endGame(); });
        break;
    default:
        break;
    }
}

void WashFaceLayer::updateWaterDrops()
{
    // Drops leave through actions, so the list stays as it is during the walk.
    for (Node* child : dropLayer->getChildren()) {
        auto* drop = static_cast<WaterDropSprite*>(child);
        // A leaving drop stays in the list until its action removes it; skipping it keeps one drop
        // from wetting the face twice.
        if (drop->isLeaving()) {
            continue;
        }
        updateWaterDropBasicFunction(drop);
        const Vec2& at = drop->getPosition();
        // The drop's tag holds the height at which it splashes. With tag 200, a drop 100 units
        // from the centre line splashes on the first frame its y is 200 or less; one 300 units
        // away falls past.
        if (std::abs(at.x - screenCentre.x) <= kFaceBandHalfWidth &&
            at.y <= static_cast<float>(drop->getTag())) {
            wetFace();
            drop->leave();
        }
        // A drop that has just splashed is still tested against the bubbles. Only a result of 0 is
        // stored, so `bubbleCount` does not follow the bubbles down one by one.
        if (removeBubbleByWaterDrop(drop, faceLayer) == 0) {
            bubbleCount = 0;
        }
    }
}

// Once `wetDone` is set, drops no longer raise the wetness, so water falling later cannot undo the
// drying. Wetness doubles as the opacity and must stay within 0 to 255.
void WashFaceLayer::wetFace()
{
    if (!wetDone) {
        wetness += kWetnessStep;
        if (wetness >= kFullWetness) {
            wetness = kFullWetness;
            wetDone = true;
        }
        // The first drop to reach the face triggers this, once per game.
        if (!surprisePlayed) {
            surprisePlayed = true;
            stopEffectById(effectId);
            playEffect(stageFile("snd_surp.mp3"), false);
        }
    }
    wetFacePicture->setOpacity(static_cast<uint8_t>(wetness));
}

// Adds at most one bubble under the finger and returns how many there are now, whether or not one
// was added. The mouth, the eyes and spots too near an existing bubble are refused, which spreads
// the lather and limits its number.
int WashFaceLayer::latherFace(Touch* touch, Node* bubbles)
{
    const Vec2 location = touch->getLocation();
    const Vec2 origin = bubbles->getPosition();
    bool allowed = !isCollidedAsPositionWithOffset(location, fromTop(kMouth), kMouthReach);
    for (const Vec2& eye : kEyes) {
        allowed = allowed && !isCollidedAsPositionWithOffset(location, fromTop(eye), kEyeReach);
    }
    for (Node* child : bubbles->getChildren()) {
        if (!allowed) {
            break;
        }
        // A bubble's position is relative to its parent, so the parent's origin is added before
        // comparing it with the touch.
        if (child->getTag() == kBubbleTag &&
            isCollidedAsPositionWithOffset(origin + child->getPosition(), location, kBubbleReach)) {
            allowed = false;
        }
    }
    if (allowed) {
        Sprite* bubble = Sprite::createWithSpriteFrameName(bubbleFrameNames[std::rand() % 3]);
        if (bubble) {
            bubble->setOpacity(bubbleOpacity);
            bubble->setScale(bubbleScale);
            // The reverse conversion: with the parent at x 520, a touch at x 600 places the bubble
            // at x 80.
            bubble->setPosition(location - origin);
            bubbles->addChild(bubble, 1, kBubbleTag);
        } else {
            log("WashFaceLayer: a bubble frame is missing, no bubble");
        }
    }
    int count = 0;
    // Counted by tag because the parent may hold other children, as the face layer does with the
    // wet picture.
    for (Node* child : bubbles->getChildren()) {
        count += child->getTag() == kBubbleTag ? 1 : 0;
    }
    return count;
}

// Each call within reach of the face takes one step off the wetness, and the wet picture fades
// with it.
void WashFaceLayer::dryFace()
{
    if (wetness <= 0.0f) {
        return;
    }
    // Measured from the towel picture, not the finger. The two positions can be compared directly
    // because the tools layer sits at the origin.
    if (isCollidedAsPositionWithOffset(towelInHandPicture->getPosition(), faceLayer->getPosition(),
                                       kTowelReach)) {
        wetness = std::max(0.0f, wetness - kWetnessStep);
        // The loop and the animation start on the first contact only. The id goes into `effectId`,
        // which update() uses to stop the sound once the face is dry.
        if (loopSoundPending) {
            loopSoundPending = false;
            effectId = startLoop("snd_towel.mp3");
            playCharacter("8");
        }
    }
    wetFacePicture->setOpacity(static_cast<uint8_t>(wetness));
}
