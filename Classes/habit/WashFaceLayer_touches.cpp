// The face-washing stage's touches: the shower, the soap and the towel.
#include "habit/WashFaceLayer.h"

#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"

#include <cmath>

using namespace engine;

namespace {

// The soap lathers within this box around a point a little below the face's centre.
constexpr float kLatherReachX = 210.0f;
// Together with kLatherBelowFace this gives the reach: for a faceLayer at (500, 300) the box is
// measured from (500, 270).
constexpr float kLatherReachY = 150.0f;
constexpr float kLatherBelowFace = 30.0f;

} // namespace

// A touch refused by gateTouch gets no effect and picks up no tool. One that passes is claimed
// whatever the state, so its moves and its end arrive too.
bool WashFaceLayer::onTouchBegan(Touch* touch, Event*)
{
    if (!gateTouch(touch)) {
        return false;
    }
    const Vec2 location = touch->getLocation();
    showTouchEffect(location);
    switch (gameState) {
    case kWetting:
        if (!showerOn) {
            // Whatever loop the old id names is stopped before the id is overwritten; after that
            // nothing here could stop it.
            stopEffectById(showerSoundId);
            showerSoundId = startLoop("snd_water.mp3");
            startUsingShower(touch);
            playCharacter("2");
        }
        break;
    case kLathering:
        soapInHand = true;
        soap->setVisible(false);
        soapInHandPicture->setVisible(true);
        soapInHandPicture->setPosition(location);
        break;
    case kRinsing:
        // With the shower already on, a further touch leaves the running loop and its id alone.
        if (!showerOn) {
            effectId = startLoop("snd_water.mp3");
            startUsingShower(touch);
            playCharacter("6");
        }
        break;
    case kDrying:
        towelInHand = true;
        towel->setVisible(false);
        towelInHandPicture->setVisible(true);
        towelInHandPicture->setPosition(location);
        break;
    default:
        break;
    }
    return true;
}

void WashFaceLayer::onTouchMoved(Touch* touch, Event*)
{
    const Vec2 location = touch->getLocation();
    switch (gameState) {
    case kWetting:
    case kRinsing:
        if (showerOn) {
            useShower(touch);
        }
        break;
    case kLathering:
        // Without soap in hand, as when the touch began in another state, the move does nothing.
        if (!soapInHand) {
            break;
        }
        soapInHandPicture->setPosition(location);
        if (!latherDone &&
            isCollidedAsPositionWithOffset(location, faceLayer->getPosition() - Vec2(0, kLatherBelowFace),
                                           kLatherReachX, kLatherReachY)) {
            // The flag lets the first rub inside the box start the loop and the animation once per
            // stroke. onTouchEnded sets it again.
            if (loopSoundPending) {
                loopSoundPending = false;
                effectId = startLoop("snd_bubble.mp3");
                playCharacter("4");
            }
            const int bubbles = latherFace(touch, faceLayer);
            // A return of 29 leaves bubbleCount as it was; 30 is stored, and latherDone then stops
            // further lathering while the soap still follows the finger.
            if (bubbles >= kLatherBubbles) {
                bubbleCount = bubbles;
                latherDone = true;
            }
        }
        break;
    case kDrying:
        if (towelInHand) {
            towelInHandPicture->setPosition(location);
            if (wetness > 0.0f) {
                dryFace();
            }
        }
        break;
    default:
        break;
    }
}

// Each case checks its tool's flag first, so a release with nothing in hand changes neither sound
// nor animation.
void WashFaceLayer::onTouchEnded(Touch*, Event*)
{
    switch (gameState) {
    case kWetting:
        if (showerOn) {
            stopEffectById(showerSoundId);
            stopUsingShower();
            playCharacter("3");
        }
        break;
    case kLathering:
        if (soapInHand) {
            stopEffectById(effectId);
            loopSoundPending = true;
            putSoapBack();
            playCharacter("5");
        }
        break;
    case kRinsing:
        if (showerOn) {
            stopEffectById(effectId);
            stopUsingShower();
            playCharacter("7");
        }
        break;
    case kDrying:
        if (towelInHand) {
            stopEffectById(effectId);
            loopSoundPending = true;
            putTowelBack();
            // At exactly 255 the towel has dried nothing yet, so the animation stays. One step of
            // 1.5 brings it to 253.5 and "9" plays.
            if (wetness < kFullWetness) {
                playCharacter("9");
            }
        }
        break;
    default:
        break;
    }
}
