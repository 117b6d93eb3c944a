// The toilet stage's play: the per-frame steps, the skeletons' loop listeners and the touches.
#include "habit/PoopooLayer.h"

#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <cmath>

using namespace engine;

namespace {

constexpr float kCatchReach = 60.0f;
constexpr float kPaperReach = 80.0f;
// The gauge fills at this rate a second of holding: five seconds.
constexpr float kPowerPerSecond = 0.2f;
// Frame times do not add up to whole seconds exactly in floats (300 frames of 1/60 s
// at 0.2 a second come to 0.9999992); far less than a frame's share counts as full.
constexpr float kPowerFullSlack = 1e-4f;
constexpr float kLeverPulled = -30.0f;
// The same angle that PoopooLayer.cpp gives the lever at the start, so a pulled lever returns to
// where it was.
constexpr float kLeverRest = 30.0f;
constexpr float kLeverBackSeconds = 0.5f;
constexpr float kSlideSeconds = 2.0f;
constexpr int kSecondLoop = 2;
constexpr int kCardNumber = 1000;
constexpr float kGoodDelay = 1.0f;
constexpr float kNarration02Delay = 1.0f;
constexpr float kNarration04Delay = 2.0f;
constexpr float kSmileDelay = 2.0f;
constexpr float kEndDelay = 5.0f;

const char* const kIdle = "1";
const char* const kPressed = "2";
const char* const kTouched = "2";
const char* const kFlushed = "2";
const char* const kWiped = "2";
// The wipe has a track of its own, so that its end can be told from the loops of the idle on track
// 0.
constexpr int kWipeTrack = 1;

int loopCount(const TrackEntry* entry)
{
    const float length = entry->getAnimationEnd();
    // One of no length (its skeleton missing) has played all its loops when it completes.
    return length > 0.0f ? static_cast<int>(std::floor(entry->getTrackTime() / length)) : kSecondLoop;
}

} // namespace

// The old and new counts are compared instead of testing for exactly 2. A long frame that takes
// the count from 0 to 3 is still seen, and going from 2 to 3 gives false, so an entry reports its
// crossing once. The count must be kept up on each completion, so listeners call this before their
// other tests.
bool PoopooLayer::LoopWatch::crossesSecondLoop(TrackEntry* completed)
{
    if (completed != entry) {
        entry = completed; // an entry this watch has not seen: its count starts at 0
        lastCount = 0;
    }
    const int count = loopCount(completed);
    const bool crosses = lastCount < kSecondLoop && count >= kSecondLoop;
    lastCount = count;
    return crosses;
}

// Both panels move by the same amount, so they stay edge to edge. The move is relative and must
// start with both at rest. Touches were turned off by the step that just ended, not here; they
// come back when the slide is over.
void PoopooLayer::slidePanels(Node* first, Node* second, const Vec2& by)
{
    first->runAction(MoveBy::create(kSlideSeconds, by));
    second->runAction(MoveBy::create(kSlideSeconds, by));
    runLater(kSlideSeconds, [this] { setPlayEnable(true); });
}

void PoopooLayer::stopPressing()
{
    pressing = false;
    stopEffectById(effectId);
}

// --- per frame ---------------------------------------------------------------

void PoopooLayer::update(float dt)
{
    if (playHalted()) {
        return;
    }
    // Each step falls through to the next in the same frame once its state has changed.
    switch (gameState) {
    // Touch handlers and listeners mostly raise flags, and the change of state is made here. The
    // exception is onPowerLoop, which moves on to kPanel3 itself.
    case kCreated:
        gameState = kCatch;
        [[fallthrough]];
    case kCatch:
        if (!catchDone) {
            break;
        }
        markSprite->setVisible(false);
        if (skeleton1a) {
            skeleton1a->setVisible(false);
        }
        if (skeleton1b) {
            skeleton1b->setVisible(true);
            skeleton1b->setAnimation(0, kIdle, true);
            // Set after setAnimation, so that it holds the entry just made.
            _powerWatch = LoopWatch{skeleton1b->getCurrent(0), 0};
        }
        gameState = kPower;
        showGageInterfaceLayer();
        [[fallthrough]];
    case kPower:
        // Progress grows only while the finger is down; once full, this case does nothing more and
        // waits for onPowerLoop to change the state.
        if (powerDone || !pressing) {
            break;
        }
        powerProgress += dt * kPowerPerSecond;
        if (powerProgress >= 1.0f - kPowerFullSlack) {
            powerProgress = 1.0f;
            powerDone = true;
            playEffectLater(kGoodDelay, "snd_good.mp3");
            playEffect(stageFile("narr_03.mp3"), false);
            awardCard("02.png", kCardNumber);
            // New touches are refused from here until the slide to panel 3 has ended.
            playEnable = false;
            clearAwayGageInterfaceLayer();
            // Hidden but not stopped: its animation runs on, and its loop listener is what ends
            // this step.
            if (skeleton1b) {
                skeleton1b->setVisible(false);
            }
            if (skeleton1c) {
                skeleton1c->setVisible(true);
                restart(skeleton1c, kIdle);
            }
        }
        progressGageInterfaceLayer(powerProgress);
        break;
    case kPanel3:
        if (!panel3Done) {
            break;
        }
        gameState = kPaper;
        playAniamtion(paperRoll, "Pulse");
        arrowSprite->setVisible(true);
        // Takes back the earlier rise: panel 1 goes from H to 0, panel 3 from 0 to -H.
        slidePanels(panel1, panel3, Vec2(0.0f, -winSize.height));
        [[fallthrough]];
    case kPaper:
        // The first flag is raised when the paper reaches the character, the second when the wipe
        // has played out. Waiting for both keeps panel 1 from sliding off in the middle of the
        // wipe.
        if (!paperUsed || !paperCardGiven) {
            break;
        }
        gameState = kLever;
        playAniamtion(paperRoll, "Stop");
        slidePanels(panel1, panel2, Vec2(-winSize.width, 0.0f));
        [[fallthrough]];
    case kLever:
        if (!leverPulled) {
            break;
        }
        playEffect(stageFile("snd_water.mp3"), false);
        awardCard("04.png", kCardNumber);
        // The state becomes kFinished in the same frame, so the card and this delayed end are
        // given once.
        runLater(kEndDelay, [this] { endGame(); });
        gameState = kFinished;
        break;
    default:
        break;
    }
}

// --- loop listeners ----------------------------------------------------------

void PoopooLayer::onPowerLoop(TrackEntry* entry)
{
    // The crossing is tested first so the count stays right even when the rest fails. If the
    // pressed animation's second loop came before the gauge was full, that crossing is spent;
    // lifting the finger then starts the idle as a new entry, and its second loop brings the step
    // to an end.
    if (!_powerWatch.crossesSecondLoop(entry) || gameState != kPower || !powerDone) {
        return;
    }
    // The finger may still be down: the holding step must not leave its sound looping.
    stopPressing();
    // The state changes before the panel has arrived, but touches stay off until the slide ends.
    gameState = kPanel3;
    slidePanels(panel1, panel3, Vec2(0.0f, winSize.height));
}

void PoopooLayer::onPanel3Loop(TrackEntry* entry)
{
    // The idle's loops are counted here too in the earlier steps, so a second loop already passed
    // then does not finish panel 3. The touch sets a fresh watch, and two loops of the touched
    // animation raise the flag.
    if (_panel3Watch.crossesSecondLoop(entry) && gameState == kPanel3 && !panel3Done) {
        panel3Done = true;
    }
}

void PoopooLayer::onPaperDone(TrackEntry* entry)
{
    // The wipe is not looped, so it completes once and gives one card.
    if (entry->getTrackIndex() != kWipeTrack || gameState != kPaper || !paperUsed) {
        return;
    }
    paperCardGiven = true;
    awardCard("03.png", kCardNumber);
    playEffectLater(kNarration04Delay, "narr_04.mp3");
}

// --- touches -------------------------------------------------------------------

bool PoopooLayer::onTouchBegan(Touch* touch, Event*)
{
    // Returning false leaves the touch unclaimed, so no move or end follows for it.
    if (!gateTouch(touch) || !playEnable) {
        return false;
    }
    const Vec2 location = touch->getLocation();
    showTouchEffect(location);

    switch (gameState) {
    case kCatch:
        // The bounding box is in the coordinates of panel 1, the skeleton's parent, so the touch
        // is converted to them first.
        if (skeleton1a && skeleton1a->getBoundingBox().containsPoint(panel1->convertToNodeSpace(location))) {
            stopEffectById(effectId);
            playEffect(stageFile("snd_catch.mp3"), false);
            draggedNode = skeleton1a;
        }
        break;
    case kPower:
        if (skeleton1b && skeleton1b->getBoundingBox().containsPoint(panel1->convertToNodeSpace(location))) {
            pressing = true;
            playEffectGetId(stageFile("snd_power.mp3"), true);
            restart(skeleton1b, kPressed);
            // The restart made a new entry, so the loops are counted afresh from this press.
            _powerWatch = LoopWatch{skeleton1b->getCurrent(0), 0};
        }
        break;
    case kPanel3:
        // One touch is enough: the flag and playEnable both shut out a second, which would start
        // the animation and its loop count over.
        if (!panel3Touched) {
            panel3Touched = true;
            playEffect(stageFile("snd_touch.mp3"), false);
            restart(skeleton3, kTouched);
            _panel3Watch = LoopWatch{skeleton3 ? skeleton3->getCurrent(0) : nullptr, 0};
            playEnable = false;
        }
        break;
    case kPaper:
        if (!paperUsed && isSpriteTouched(paperRoll, touch)) {
            // The window position is used as a panel position, which holds because panel 1 is back
            // at the origin in this step.
            paper->setPosition(location);
            paper->setVisible(true);
            draggedNode = paper;
            // The paper has just been put under the finger, so this comes to zero; onTouchEnded
            // relies on that.
            dragOffset = paper->getPosition() - location;
            playAniamtion(paperRoll, "Stop");
        }
        break;
    case kLever:
        if (isSpriteTouched(lever, touch)) {
            draggedNode = lever;
            leverStartRotation = lever->getRotation();
            touchAngle = getAngleOffset(lever->getPosition(), location);
        }
        break;
    default:
        break;
    }
    return true;
}

void PoopooLayer::onTouchMoved(Touch* touch, Event*)
{
    const Vec2 location = touch->getLocation();
    if (gameState == kCatch && !catchDone && draggedNode && draggedNode == skeleton1a) {
        skeleton1a->setPosition(location + dragOffset);
        if (isCollidedAsPositionWithOffset(skeleton1a->getPosition(), characterTarget(), kCatchReach)) {
            playEffectLater(kNarration02Delay, "narr_02.mp3");
            awardCard("01.png", kCardNumber);
            // Ends the drag at once, so the card is given once; the next update swaps this
            // skeleton for the one standing at `targetPoint`.
            catchDone = true;
        }
    } else if (gameState == kPaper && !paperUsed && draggedNode && draggedNode == paper) {
        paper->setPosition(location + dragOffset);
        if (isCollidedAsPositionWithOffset(paper->getPosition(), paperTarget(), kPaperReach)) {
            paperUsed = true;
            arrowSprite->setVisible(false);
            playEffect(stageFile("snd_paper.mp3"), false);
            playEffectLater(kSmileDelay, "snd_smile.mp3");
            if (skeleton1c) {
                // Stops the idle on track 0, so that it does not play together with the wipe on
                // track 1.
                skeleton1c->clearTracks();
                skeleton1c->setToSetupPose();
                skeleton1c->setAnimation(kWipeTrack, kWiped, false);
            }
            paper->setVisible(false);
            playEnable = false;
        }
    } else if (gameState == kLever && !leverPulled && draggedNode && draggedNode == lever) {
        // The lever turns by as much as the finger has, from where it was grabbed, so it does not
        // jump to the finger. Grabbed at rotation 30 with the finger at angle 100, it stands at 40
        // - 100 + 30 = -30 when the finger reaches 40, and counts as pulled.
        lever->setRotation(getAngleOffset(lever->getPosition(), location) - touchAngle + leverStartRotation);
        if (lever->getRotation() <= kLeverPulled) {
            // Further moves are ignored from here on, so the finger does not work against the turn
            // back to rest.
            leverPulled = true;
            leverHint->setVisible(false);
            restart(skeleton2, kFlushed);
            lever->runAction(RotateTo::create(kLeverBackSeconds, kLeverRest));
        }
    }
}

void PoopooLayer::onTouchEnded(Touch* touch, Event*)
{
    if (gameState == kCatch && !catchDone) {
        if (skeleton1a) {
            skeleton1a->setPosition(startPoint);
        }
    } else if (gameState == kPower && pressing) {
        stopPressing();
        // The hold has to be unbroken: lifting the finger after four seconds drops the progress
        // from 0.8 to 0. When the gauge was already full, `powerDone` stays set and the idle
        // started below leads on to panel 3.
        powerProgress = 0.0f;
        progressGageInterfaceLayer(0.0f);
        restart(skeleton1b, kIdle);
        if (skeleton1b) {
            _powerWatch = LoopWatch{skeleton1b->getCurrent(0), 0};
        }
    } else if (gameState == kPaper && !paperUsed) {
        // With a zero drag offset the paper lies exactly at the finger, so equality means it was
        // being dragged and was let go too early. After a touch that missed the roll the paper is
        // elsewhere and stays as it is.
        if (paper->getPosition() == touch->getLocation()) {
            paper->setVisible(false);
            playAniamtion(paperRoll, "Pulse");
        }
    }
    draggedNode = nullptr;
}
