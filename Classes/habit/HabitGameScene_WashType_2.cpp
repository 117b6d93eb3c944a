/*
 * Turns a finger position into a spray: the touch sets the shower head's rotation, that rotation
 * decides where each drop appears and which way it flies, and per-frame calls then move the drop
 * and test it against bubbles. `showerOn` gates only the making of drops, so those in flight carry
 * on after the shower stops. The stage must set `showerHead` before the touch methods run, and
 * `dropLayer` and the nozzle values before drops are made.
 */
#include "habit/HabitGameScene_WashType_2.h"

#include "habit/WaterDropSprite.h"

#include "engine/base/Log.h"
#include "engine/scene/Touch.h"

#include <cmath>
#include <cstdlib>

using namespace engine;

namespace {

constexpr int kNozzleCount = 3;
// The spray leaves within this many whole degrees either side of the pointing direction.
constexpr int kSpreadLow = 20;
constexpr int kSpreadSteps = 40;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr float kBubbleTurn = 10.0f;
constexpr float kBubbleSink = 1.0f;
constexpr float kBubbleGoneAt = 30.0f;

// A clockwise-from-up rotation as an anticlockwise angle from +x, within (-180, 270].
double mathAngle(double rotation)
{
    // Rotation 0 gives 90 and 90 gives 0; 300 gives -210, which wraps to 150.
    double a = 90.0 - rotation;
    if (a < -180.0) {
        a += 360.0;
    }
    return a;
}

} // namespace

bool HabitGameScene_WashType_2::init()
{
    // The base must run first, since it fills in `winSize`.
    if (!HabitFormat::init()) {
        return false;
    }
    screenCentre = Vec2(winSize.width * 0.5f, winSize.height * 0.5f);
    showerOn = false;
    nozzleIndex = 0;
    return true;
}

void HabitGameScene_WashType_2::startUsingShower(Touch* touch)
{
    showerOn = true;
    const float heading = getAngleOffset(showerHead->getPosition(), touch->getLocation());
    // Keeps the bare heading, without the picture's offset; `useShower` does not update it.
    touchAngle = heading;
    showerHead->setRotation(heading + showerRotationOffset);
}

void HabitGameScene_WashType_2::useShower(Touch* touch)
{
    showerHead->setRotation(getAngleOffset(showerHead->getPosition(), touch->getLocation()) +
                            showerRotationOffset);
}

void HabitGameScene_WashType_2::stopUsingShower()
{
    showerOn = false;
    showerHead->setRotation(showerRestRotation);
}

void HabitGameScene_WashType_2::createWaterDrops(const std::string& frameName, int tag, float speed)
{
    if (!showerOn) {
        return;
    }
    const float r = showerHead->getRotation();
    const int i = nozzleIndex;
    // Advanced before the picture lookup, so a failed drop still uses up its nozzle's turn.
    nozzleIndex = i + 1 < kNozzleCount ? i + 1 : 0;

    // The nozzle is stored as a distance and angle around the head, so it turns along: with
    // rotation 0, angle 0 and distance 50 the drop starts 50 units above the head.
    const double a1 = (mathAngle(r) + nozzleAngles[i]) * kRadiansPerDegree;
    const double d = nozzleDistances[i];
    const Vec2 spawn = showerHead->getPosition() +
                       Vec2(static_cast<float>(std::cos(a1) * d), static_cast<float>(std::sin(a1) * d));

    WaterDropSprite* drop = WaterDropSprite::createWithSpriteFrameName(frameName);
    if (!drop) {
        log("HabitGameScene_WashType_2: no drop frame \"%s\", no drop", frameName.c_str());
        return;
    }
    drop->setPosition(spawn);
    dropLayer->addChild(drop, 0, tag);

    const double a2 =
        (mathAngle(r + showerRotationOffset) - kSpreadLow + std::rand() % kSpreadSteps) * kRadiansPerDegree;
    drop->setForce(Vec2(static_cast<float>(std::cos(a2) * speed), static_cast<float>(std::sin(a2) * speed)));
}

void HabitGameScene_WashType_2::updateWaterDropBasicFunction(WaterDropSprite* drop)
{
    // The pull acts before the move: an upward force of 10 lifts the drop 9.5 in the first frame
    // and 9 in the next.
    drop->force.y -= kPullPerFrame;
    const Vec2 from = drop->getPosition();
    const Vec2 to = from + drop->force;
    drop->setPosition(to);
    // Falling straight down is heading 180, so the picture is then unrotated.
    drop->setRotation(getAngleOffset(from, to) - 180.0f);
    if (to.y < kDropFloor) {
        drop->leave();
    }
}

int HabitGameScene_WashType_2::removeBubbleByWaterDrop(WaterDropSprite* drop, Node* bubbles)
{
    const Vec2 origin = bubbles->getPosition();
    const Vec2 at = drop->getPosition();
    int count = 0;
    Node* hit = nullptr;
    for (Node* child : bubbles->getChildren()) {
        if (child->getTag() != kBubbleTag) {
            continue;
        }
        // Counting goes on after a hit, so the total includes a bubble removed by this very call;
        // 0 is first returned on the call after the last one goes.
        ++count;
        if (!hit && isCollidedAsPositionWithOffset(origin + child->getPosition(), at, kBubbleReach)) {
            hit = child;
        }
    }
    // One drop affects at most one bubble. Starting at rotation 0, a bubble reaches 10, 20, then
    // 30 and goes on the third hit.
    if (hit) {
        hit->setRotation(hit->getRotation() + kBubbleTurn);
        hit->setPosition(hit->getPosition() + Vec2(0, -kBubbleSink));
        if (hit->getRotation() >= kBubbleGoneAt) {
            // Safe here: the walk over the bubbles is over.
            hit->removeFromParentAndCleanup(true);
        }
        drop->leave();
    }
    return count;
}
