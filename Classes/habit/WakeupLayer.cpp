// The wake-up stage: its room, its play state and its per-frame steps.
#include "habit/WakeupLayer.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <algorithm>

using namespace engine;

namespace {

// Where things stand in the room, as (x, distance below the window's top edge).
const char* const kBackground = "back.jpg";
const char* const kDecoration = "d_1.png";
constexpr Vec2 kDecorationAt{522.5f, 555.5f};
// The first four pictures share one place and the last, the made bed, has its own; a new play
// shows the first.
const char* const kBedFrames[5] = {"e_1.png", "e_2.png", "e_3.png", "e_4.png", "e_5.png"};
constexpr Vec2 kBedAt{528.5f, 662.5f};
constexpr Vec2 kMadeBedAt{277.0f, 662.5f};
// Above the character, which goes in at z 0, so the bed covers it although the character is added
// later.
constexpr int kBedZ = 1;
const char* const kClockSkeleton = "hobby_wake_c";
constexpr Vec2 kClockAt{744.0f, 498.0f};
const char* const kWindowFrames[4] = {"a_1.png", "a_2.png", "a_3.png",
                                      "a_4.png"}; // left, opened, right, opened
constexpr Vec2 kLeftWindowAt{315.5f, 214.0f};
constexpr Vec2 kRightWindowAt{709.0f, 214.0f};
const char* const kCurtainFrames[4] = {"b_1.png", "b_2.png", "b_3.png",
                                       "b_4.png"}; // left, gathered, right, gathered
constexpr Vec2 kLeftCurtainAt{288.5f, 229.5f};
constexpr Vec2 kRightCurtainAt{726.5f, 229.5f};
const char* const kSunlight = "f_1.png";
constexpr Vec2 kSunlightAt{486.0f, 373.5f};
const char* const kTopDecoration = "g_1.png";
constexpr Vec2 kTopDecorationAt{508.5f, 100.0f};
const char* const kWindowHint = "k_2.png";
constexpr Vec2 kLeftWindowHintAt{428.0f, 160.0f};
constexpr Vec2 kRightWindowHintAt{586.0f, 160.0f};
const char* const kCurtainHint = "k_1.png";
constexpr Vec2 kLeftCurtainHintAt{478.0f, 360.0f};
constexpr Vec2 kRightCurtainHintAt{536.0f, 360.0f};
constexpr int kCurtainHintZ = 2;
const char* const kCharacterSkeleton = "hobby_wake_d";
constexpr Vec2 kCharacterAt{522.5f, 555.5f};
const char* const kGaugeFrames[4] = {"j_1.png", "j_2.png", "j_3.png", "j_4.png"}; // frame, bar, done, icon
constexpr Vec2 kGaugeAt{500.0f, 336.0f};
constexpr int kGaugeZ = 2;
// The pictures the child touches, with the size a missing one still answers touches over.
struct Touched {
    const char* frame;
    Size size;
};
const Touched kTouchedSizes[] = {
    {"a_1.png", Size(190, 240)}, {"a_3.png", Size(190, 240)}, {"b_1.png", Size(230, 320)},
    {"b_3.png", Size(230, 320)}, {"e_1.png", Size(540, 230)},
};

// A new play sets the tickle progress to this, not to zero.
constexpr float kTickleStart = 0.1f;
constexpr float kSleepDelay = 1.0f;
constexpr float kNarrationDelay = 2.0f;
constexpr float kSunlightFade = 1.0f;
constexpr float kAlarmDelay = 2.0f;
constexpr float kClockTappedSeconds = 1.5f;
constexpr float kClockSettleSeconds = 3.0f;
constexpr float kEndDelay = 4.0f;

const char* const kSleepSound = "snd_sleep.mp3";
const char* const kAlarmSound = "snd_alarm.mp3";
const char* const kHappySound = "snd_happy.mp3";

const char* const kIdle = "1";
const char* const kAwake = "5";
const char* const kClockRinging = "2";

} // namespace

WakeupLayer* WakeupLayer::createLayer(const std::string& path)
{
    return createStage<WakeupLayer>(path);
}

// The number goes into the shared Util instance before the base initialisation runs, and so stays
// set beyond this call.
bool WakeupLayer::initLayer(const std::string& path)
{
    Util::getInstance()->characterNumber = kCharacterNumber;
    return HabitFormat::initLayer(path);
}

Sprite* WakeupLayer::addPicture(const std::string& frame, const Vec2& position, int z)
{
    Size standInSize;
    for (const Touched& touched : kTouchedSizes) {
        if (frame == touched.frame) {
            standInSize = touched.size;
        }
    }
    Sprite* picture = framePicture(frame, standInSize);
    picture->setPosition(position);
    roomLayer->addChild(picture, z);
    return picture;
}

// Builds the room once. The closed and opened pictures of the windows and curtains are all made
// here, one over the other, and initGame decides which of them show. At equal z the later picture
// is drawn on top, so the order of these calls matters.
void WakeupLayer::initEnvironment()
{
    loadStageSheets();

    roomLayer = Layer::create();
    addChild(roomLayer);

    addBackdrop(roomLayer, kBackground);
    addPicture(kDecoration, fromTop(kDecorationAt));
    for (int i = 0; i < 5; ++i) {
        bedPictures[i] = addPicture(kBedFrames[i], fromTop(i < 4 ? kBedAt : kMadeBedAt), kBedZ);
    }

    clock = loadSkeleton(stageFile(kClockSkeleton));
    if (clock) {
        clock->setPosition(fromTop(kClockAt));
        roomLayer->addChild(clock);
    }

    // The closed pictures are anchored at a corner so that they shrink towards the
    // window's outer edge; their centre stands where the opened picture's does.
    auto cornered = [this](const char* frame, Vec2 centre, Vec2 anchor) {
        Sprite* picture = addPicture(frame, fromTop(centre));
        // Read before the position is worked out, since the shift below depends on the picture's
        // size.
        const Size size = picture->getContentSize();
        picture->setAnchorPoint(anchor);
        // Makes up for the moved anchor so the picture itself stays put. For a 190 by 240 picture
        // with anchor (1, 0) the shift is (0.5 * 190, -0.5 * 240) = (95, -120), which is where its
        // lower right corner was.
        picture->setPosition(fromTop(centre) +
                             Vec2((anchor.x - 0.5f) * size.width, (anchor.y - 0.5f) * size.height));
        return picture;
    };
    // The windows are held at their lower outer corner, the curtains further down at their upper
    // outer corner.
    leftWindow = cornered(kWindowFrames[0], kLeftWindowAt, Vec2(0, 0));
    leftWindowOpened = addPicture(kWindowFrames[1], fromTop(kLeftWindowAt));
    rightWindow = cornered(kWindowFrames[2], kRightWindowAt, Vec2(1, 0));
    rightWindowOpened = addPicture(kWindowFrames[3], fromTop(kRightWindowAt));
    leftCurtain = cornered(kCurtainFrames[0], kLeftCurtainAt, Vec2(0, 1));
    leftCurtainOpened = addPicture(kCurtainFrames[1], fromTop(kLeftCurtainAt));
    rightCurtain = cornered(kCurtainFrames[2], kRightCurtainAt, Vec2(1, 1));
    rightCurtainOpened = addPicture(kCurtainFrames[3], fromTop(kRightCurtainAt));
    sunlight = addPicture(kSunlight, fromTop(kSunlightAt));
    addPicture(kTopDecoration, fromTop(kTopDecorationAt));

    leftWindowHint = addPicture(kWindowHint, fromTop(kLeftWindowHintAt));
    rightWindowHint = addPicture(kWindowHint, fromTop(kRightWindowHintAt));
    playAniamtion(leftWindowHint, "Jump");
    playAniamtion(rightWindowHint, "Jump");
    leftCurtainHint = addPicture(kCurtainHint, fromTop(kLeftCurtainHintAt), kCurtainHintZ);
    // The position is not corrected this time: the left hint's right edge stands at x 478 and the
    // right hint's left edge at 536, so the mirrored pair keeps 58 units between them.
    leftCurtainHint->setAnchorPoint(Vec2(1, 0.5f));
    rightCurtainHint = addPicture(kCurtainHint, fromTop(kRightCurtainHintAt));
    rightCurtainHint->setAnchorPoint(Vec2(0, 0.5f));
    rightCurtainHint->setFlippedX(true);
    playAniamtion(leftCurtainHint, "Bounce");
    playAniamtion(rightCurtainHint, "Bounce");
}

// Called for a new play on the same room, so it resets the flags and timers and everything a play
// may have moved, faded or hidden. It needs the pictures made by initEnvironment.
void WakeupLayer::initGame()
{
    gameState = kStart;
    clockState = kClockIdle;
    dragTarget = 0;
    leftCurtainDone = rightCurtainDone = leftWindowDone = rightWindowDone = false;
    clockTappedTime = clockSettleTime = 0.0f;
    bedMade = tickleDone = smileSoundBusy = false;
    tickleProgress = kTickleStart;
    touchBeganPos = Vec2::ZERO;
    leftCurtainStartScale = rightCurtainStartScale = 0.0f;

    // The character is made anew instead of being reset, which drops its tracks and pose with it.
    // The pointer is cleared because removing the node may free it.
    if (character) {
        character->removeFromParentAndCleanup(true);
        character = nullptr;
    }
    character = loadSkeleton(stageFile(kCharacterSkeleton));
    if (character) {
        character->setPosition(fromTop(kCharacterAt));
        // Added last at z 0, so it is drawn over the windows and curtains but under the bed.
        roomLayer->addChild(character, 0);
        character->setAnimation(0, kIdle, true);
    }

    initGageInterfaceLayer(kGaugeFrames[0], kGaugeFrames[1], kGaugeFrames[2], kGaugeFrames[3],
                           fromTop(kGaugeAt));
    roomLayer->addChild(gaugeLayer, kGaugeZ);

    for (int i = 0; i < 5; ++i) {
        bedPictures[i]->setVisible(i == 0);
    }
    for (Sprite* window : {leftWindow, rightWindow}) {
        // The actions stop first; one still running would write over the values set below in the
        // next frame.
        window->stopAllActions();
        window->setScale(1.0f);
        window->setSkewX(0.0f);
        window->setSkewY(0.0f);
        window->setOpacity(255);
    }
    // The windows change over by opacity, so that one picture can fade into the other, while the
    // curtains below change over by visibility.
    leftWindowOpened->setOpacity(0);
    rightWindowOpened->setOpacity(0);
    for (Sprite* curtain : {leftCurtain, rightCurtain}) {
        curtain->setVisible(true);
        curtain->setScale(1.0f);
    }
    leftCurtainOpened->setVisible(false);
    rightCurtainOpened->setVisible(false);
    sunlight->setVisible(false);
    // The curtains come before the windows, so a play starts with the curtain hints alone.
    leftCurtainHint->setVisible(true);
    rightCurtainHint->setVisible(true);
    leftWindowHint->setVisible(false);
    rightWindowHint->setVisible(false);
    // A play that got as far as the alarm has raised the room; it goes back down together with
    // `touchOffset`, which holds the room's position.
    roomLayer->setPosition(Vec2::ZERO);
    touchOffset = Vec2::ZERO;
}

// The first update leaves kStart and sets off the sleeping sound.
void WakeupLayer::startGame()
{
    setPlayEnable(true);
    playEffect(stageFile("narr_01.mp3"), false);
    scheduleUpdate();
}

// The idle is queued behind the one-time animation and takes over when that ends, so the character
// does not freeze on its last frame. With `clearFirst` the running animation is dropped before the
// new one is set, so there is nothing to blend from. Does nothing without a character.
void WakeupLayer::playOnceThenIdle(const char* name, bool clearFirst)
{
    if (!character) {
        return;
    }
    if (clearFirst) {
        character->clearTrack(0);
    }
    character->setAnimation(0, name, false);
    character->addAnimation(0, kIdle, true);
}

// Waits in each state for its flag or timer, gives the card and moves on. A state is left in the
// same frame as its card is given, so a card cannot be given twice in one play.
void WakeupLayer::update(float dt)
{
    if (playHalted()) {
        return;
    }
    switch (gameState) {
    case kStart: {
        // The name is built now and copied into the lambda, which runs a second later when this
        // local is gone. The sound loops until it is stopped by its id.
        const std::string snoring = stageFile(kSleepSound);
        runLater(kSleepDelay, [this, snoring] { playEffectGetId(snoring, true); });
        gameState = kOpening;
        break;
    }
    case kOpening:
        if (leftWindowDone && rightWindowDone) {
            playEffectLater(kNarrationDelay, "narr_02.mp3");
            awardCard("01.png");
            gameState = kAlarm;
            // Light that is already showing is left alone. Otherwise it is made fully transparent
            // before the fade, or it would flash up at full strength for a moment.
            if (!sunlight->isVisible()) {
                sunlight->setVisible(true);
                sunlight->setOpacity(0);
                sunlight->runAction(FadeIn::create(kSunlightFade));
            }
        }
        break;
    case kAlarm:
        // The clock has states of its own; updateColckState moves the stage on to kMakingBed when
        // they have run through.
        updateColckState(dt);
        break;
    case kMakingBed:
        if (bedMade) {
            playEffectLater(kNarrationDelay, "narr_04.mp3");
            awardCard("03.png");
            gameState = kWaking;
            showGageInterfaceLayer();
        }
        break;
    case kWaking:
        if (tickleDone) {
            stopEffectById(effectId);
            runLater(kEndDelay, [this] { endGame(); });
            setStageOver();
            awardCard("04.png");
            playEffect(stageFile(kHappySound), false);
            // This state has no case above, so the end is scheduled once and the switch does
            // nothing more; the room below may still be rising.
            gameState = kFinished;
            if (character) {
                // The tracks and pose left by the tickling are dropped, so nothing of them mixes
                // into the waking animation.
                character->clearTracks();
                character->setToSetupPose();
                character->setAnimation(0, kAwake, true);
            }
            clearAwayGageInterfaceLayer();
        }
        break;
    default:
        break;
    }

    // Relies on the states being declared in playing order. The room is taller than a low window,
    // and what stands near its floor, such as the bed at 662.5 from the top, is out of sight until
    // the room rises. In a window as tall as the room or taller, `top` is zero or less and the
    // room stays where it is.
    if (gameState >= kAlarm) {
        const float top = kRoomHeight - winSize.height;
        const float y = roomLayer->getPositionY();
        if (y < top) {
            // The step is per frame, not per second, so the speed follows the frame rate. The
            // minimum makes the last step land exactly on `top`, where the test above ends the
            // rise.
            roomLayer->setPosition(Vec2(0, std::min(y + kRoomRisePerFrame, top)));
        }
        // Kept equal to the room's position while it moves, so that touches can be matched to the
        // shifted pictures.
        touchOffset = roomLayer->getPosition();
    }
}

// Runs while the stage is in kAlarm. The clock goes from idle to ringing, stays there until its
// state is changed from outside this method, then passes through the tapped and settling waits.
void WakeupLayer::updateColckState(float dt)
{
    switch (clockState) {
    case kClockIdle: {
        if (clock->isStandIn()) {
            // A clock that shows nothing cannot be tapped quiet: its ringing is skipped,
            // and the snoring ends as the alarm would have ended it.
            stopEffectById(effectId);
            clockState = kClockSettling;
            break;
        }
        // Set before the delayed call is made, because that call checks it when its two seconds
        // are up.
        clockState = kClockAlarm;
        const std::string alarm = stageFile(kAlarmSound);
        // A clock tapped before its alarm begins stays quiet: nothing would stop the loop later.
        runLater(kAlarmDelay, [this, alarm] {
            if (clockState == kClockAlarm) {
                playEffectGetId(alarm, true);
            }
        });
        if (clock) {
            clock->setAnimation(0, kClockRinging, true);
        }
        break;
    }
    case kClockSilenced:
        clockTappedTime += dt;
        if (clockTappedTime < kClockTappedSeconds) {
            break;
        }
        clockTappedTime = 0.0f;
        // Falling through lets this frame count for both waits, so the card comes about 1.5 + 3.0
        // = 4.5 seconds after the tap. A clock with no picture skips the first wait and takes
        // about 3.
        clockState = kClockSettling;
        [[fallthrough]];
    case kClockSettling:
        clockSettleTime += dt;
        if (clockSettleTime >= kClockSettleSeconds) {
            clockSettleTime = 0.0f;
            playEffectLater(kNarrationDelay, "narr_03.mp3");
            awardCard("02.png");
            // Ends the calls to this method, so the clock state can stay at kClockSettling until
            // the next initGame.
            gameState = kMakingBed;
            if (character) {
                character->setAnimation(0, kIdle, true);
            }
            playAniamtion(bedPictures[0], "Pulse");
        }
        break;
    default:
        break;
    }
}
