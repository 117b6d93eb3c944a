// The wake-up stage's touches: curtains, windows, the clock, the bed and the tickling.
#include "habit/WakeupLayer.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace engine;

namespace {

// Matches the numbers listed for `dragTarget`. onTouchBegan() picks the target, onTouchMoved()
// acts on the curtains and the tickling alone, and onTouchEnded() clears it; the tap and window
// values only mark a touch as spent.
enum DragTarget {
    kNone = 0,
    kTapUsed = 1,
    kLeftCurtain = 3,
    kRightCurtain = 4,
    kLeftWindow = 5,
    kRightWindow = 6,
    kTickling = 7,
};

// A curtain's width follows the finger: this much scale per unit dragged; it is
// open once its scale is down to kCurtainOpenScale (about 208 units from closed).
constexpr float kCurtainScalePerUnit = 0.0024f;
constexpr float kCurtainOpenScale = 0.5f;

constexpr float kWindowOpenSeconds = 0.2f;
constexpr float kWindowOpenScale = 0.8f;
constexpr float kWindowOpenSkew = 20.0f;

const char* const kClockTapSound = "sound/game_base_5.mp3"; // shared, not in the stage folder
constexpr float kClockTapSoundDelay = 1.84f;
const char* const kClockTapped = "2";

constexpr float kTicklePerMove = 0.003f;
// The 300th float step of 0.003 from 0.1 passes 1 by itself (1.000003): the slack
// changes no count here. It stays for the same rule as the toilet gauge's, where float
// frame times do fall a hair short of full, and is far less than one move's share.
constexpr float kTickleSlack = 1e-4f;
constexpr float kSmileRest = 4.0f;

} // namespace

// Claims the touch even when it hits nothing. The target is chosen here alone, so a finger that
// lands beside the bed and slides onto it does not tickle.
bool WakeupLayer::onTouchBegan(Touch* touch, Event*)
{
    if (!gateTouch(touch) || !playEnable) {
        return false;
    }
    const Vec2 location = touch->getLocation();
    showTouchEffect(location);
    touchBeganPos = location;

    switch (gameState) {
    case kOpening:
        // Either curtain may go first. The windows are tried once both curtains are done; with
        // only the left one done, the test falls through to the right curtain.
        if (!leftCurtainDone && isSpriteTouched(leftCurtain, touch)) {
            dragTarget = kLeftCurtain;
            // The drag continues from the present width: a curtain released at 0.8 starts the next
            // drag at 0.8 and does not jump back to 1.
            leftCurtainStartScale = leftCurtain->getScaleX();
        } else if (leftCurtainDone && rightCurtainDone) {
            if (!leftWindowDone && isSpriteTouched(leftWindow, touch)) {
                openWindow(true);
            } else if (!rightWindowDone && isSpriteTouched(rightWindow, touch)) {
                openWindow(false);
            }
        } else if (!rightCurtainDone && isSpriteTouched(rightCurtain, touch)) {
            dragTarget = kRightCurtain;
            rightCurtainStartScale = rightCurtain->getScaleX();
        }
        break;
    case kAlarm:
        // The clock is a child of the room, so the touch is moved into room coordinates first.
        // With the room risen to y 100, a touch at y 300 is tested at y 200.
        if (clockState == kClockAlarm && clock &&
            clock->getBoundingBox().containsPoint(location - roomLayer->getPosition())) {
            clockState = kClockSilenced;
            dragTarget = kTapUsed;
            // The first call replaces the ringing animation and the second queues a repeat, so the
            // tapped animation plays twice and does not loop.
            clock->setAnimation(0, kClockTapped, false);
            clock->addAnimation(0, kClockTapped, false);
            runLater(kClockTapSoundDelay, [this] { playEffectGetId(kClockTapSound, false); });
            playOnceThenIdle("2", false);
        }
        break;
    case kMakingBed:
        // The first picture serves as the bed's touch area for all four taps and for the tickling,
        // though advanceBed() hides it on the first tap. The test must therefore keep working on a
        // hidden sprite.
        if (isSpriteTouched(bedPictures[0], touch)) {
            advanceBed();
        }
        break;
    case kWaking:
        if (isSpriteTouched(bedPictures[0], touch)) {
            dragTarget = kTickling;
        }
        break;
    default:
        break;
    }
    return true;
}

void WakeupLayer::openWindow(bool left)
{
    playEffect(stageFile("snd_window.mp3"), false);
    Sprite* closed = left ? leftWindow : rightWindow;
    Sprite* opened = left ? leftWindowOpened : rightWindowOpened;
    dragTarget = left ? kLeftWindow : kRightWindow;
    (left ? leftWindowDone : rightWindowDone) = true;
    closed->runAction(
        Spawn::create(ScaleTo::create(kWindowOpenSeconds, kWindowOpenScale),
                      SkewTo::create(kWindowOpenSeconds, left ? kWindowOpenSkew : -kWindowOpenSkew, 0)));
    // The swap waits for the swing above to finish. It changes opacity only, so the opened picture
    // has to be a visible node at opacity 0 beforehand.
    closed->runAction(Sequence::create(DelayTime::create(kWindowOpenSeconds), FadeTo::create(0, 0)));
    opened->runAction(Sequence::create(DelayTime::create(kWindowOpenSeconds), FadeTo::create(0, 255)));
    (left ? leftWindowHint : rightWindowHint)->setVisible(false);
}

// The visible picture is the bed's progress. With picture 1 showing, a tap hides it and shows
// picture 2; with picture 4 showing, the loop finds nothing and the tap has no effect.
void WakeupLayer::advanceBed()
{
    for (int i = 0; i < 4; ++i) {
        if (!bedPictures[i]->isVisible()) {
            continue;
        }
        playEffect(stageFile("snd_bed.mp3"), false);
        bedPictures[i]->setVisible(false);
        bedPictures[i + 1]->setVisible(true);
        dragTarget = kTapUsed;
        if (i + 1 == 4) {
            bedMade = true;
        }
        playOnceThenIdle("3", true);
        // Without this return the loop would meet the picture it has just shown and make the whole
        // bed in one tap.
        return;
    }
}

void WakeupLayer::onTouchMoved(Touch* touch, Event*)
{
    const float dx = touch->getLocation().x - touchBeganPos.x;
    switch (dragTarget) {
    case kLeftCurtain:
        dragCurtain(true, dx);
        break;
    case kRightCurtain:
        // The sign is flipped so that pulling outward is negative for both curtains.
        dragCurtain(false, -dx);
        break;
    case kTickling:
        tickle(touch);
        break;
    default:
        break;
    }
}

// A negative `shrink` narrows the curtain: -100 from scale 1 gives 1 - 0.24 = 0.76. The scale is
// worked out from the start of the drag each time, so moves do not add up errors.
void WakeupLayer::dragCurtain(bool left, float shrink)
{
    Sprite* curtain = left ? leftCurtain : rightCurtain;
    bool& done = left ? leftCurtainDone : rightCurtainDone;
    const float start = left ? leftCurtainStartScale : rightCurtainStartScale;
    curtain->setScale(start + kCurtainScalePerUnit * shrink, 1.0f);
    if (curtain->getScaleX() > 1.0f) {
        curtain->setScale(1.0f);
    }
    // The target stays set until the finger lifts, so moves still arrive after the curtain has
    // opened; `done` stops them from repeating the sounds.
    if (done || curtain->getScaleX() > kCurtainOpenScale) {
        return;
    }
    done = true;
    curtain->setVisible(false);
    (left ? leftCurtainOpened : rightCurtainOpened)->setVisible(true);
    playEffect(stageFile("snd_curtain.mp3"), false);
    (left ? leftCurtainHint : rightCurtainHint)->setVisible(false);

    if (leftCurtainDone && rightCurtainDone) {
        playEffect(stageFile("narr_01_1.mp3"), false);
        if (!leftWindowHint->isVisible() && !rightWindowHint->isVisible()) {
            leftWindowHint->setVisible(true);
            rightWindowHint->setVisible(true);
        }
    }
}

void WakeupLayer::tickle(Touch* touch)
{
    if (gameState != kWaking || !isSpriteTouched(bedPictures[0], touch)) {
        return;
    }
    // The gain is per move event, whatever the distance. A resting finger adds nothing, and
    // leaving the bed pauses the gauge without emptying it.
    tickleProgress += kTicklePerMove;
    TrackEntry* current = character ? character->getCurrent(0) : nullptr;
    // A new reaction starts only from animation "1", so the stream of moves does not restart one
    // that is still playing.
    if (current && current->getAnimationName() == "1") {
        playOnceThenIdle("4", true);
        if (!smileSoundBusy) {
            effectId = Util::getInstance()->soundOn
                           ? AudioEngine::play2d(stageFile("snd_smile.mp3"), false, 1.0f)
                           : -1;
            smileSoundBusy = true;
            runLater(kSmileRest, [this] { smileSoundBusy = false; });
        }
    }
    if (tickleProgress >= 1.0f - kTickleSlack) {
        tickleProgress = 1.0f;
        tickleDone = true;
    }
    progressGageInterfaceLayer(tickleProgress);
}

void WakeupLayer::onTouchEnded(Touch*, Event*)
{
    dragTarget = kNone;
}
