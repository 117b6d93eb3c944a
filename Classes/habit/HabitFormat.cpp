/*
 * Runs what the habit stages have in common: touch routing, sounds, emphasis animations, a
 * progress gauge, hit tests, and picture and sheet loading. `initLayer` sets up the state, the
 * folder and the touch listener, then calls the stage's own hooks to build the scenery and reset
 * play. From then on the stage's files are named through `resourcePath`, while pause and
 * stage-over are read afresh from the current game scene at the time of asking. `endGame` closes
 * the run by unloading the two sheets and handing control to the delegate, which may create the
 * next stage within that same call.
 */
#include "habit/HabitFormat.h"

#include "app/Util.h"
#include "story/GameScene.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/Texture2D.h"
#include "engine/resources/TextureCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <cmath>

using namespace engine;

namespace {

constexpr float kEffectVolume = 1.0f;

// Degrees per radian, as the headings have always been turned.
constexpr float kDegreesPerRadian = 57.29578f;

// The emphasis animations, each step (seconds, target).
constexpr float kJumpSeconds = 0.5f;
constexpr float kJumpHeight = 30.0f;
constexpr float kPulseUpSeconds = 0.1f;
// Only the height pulses: a quick 0.1 s stretch, then a slow 1 s return, so a cycle lasts 1.1 s.
constexpr float kPulseUpScaleY = 1.1f;
constexpr float kPulseDownSeconds = 1.0f;
constexpr float kBounceSeconds = 0.5f;
constexpr float kBounceScaleX = 1.2f;
constexpr float kBounceScaleY = 0.8f;
constexpr float kShakeSeconds = 0.05f;
constexpr float kShakeDegrees = 10.0f;
constexpr float kShineTurnSeconds = 5.0f;
constexpr float kShineGrowSeconds = 2.0f;
constexpr float kShineScale = 1.5f;

// The gauge: the done mark and the icon stand this far left of the gauge's centre.
constexpr float kGaugeMarkLeft = 130.0f;
// A fifth of the way in from the picture's left edge, at mid height, so pictures of different
// widths line up near their left ends.
const Vec2 kGaugeMarkAnchor(0.2f, 0.5f);
constexpr float kGaugeClearDelay = 2.0f;
constexpr float kGaugeClearSeconds = 3.0f;

// Squashes to 1.2 wide and 0.8 high, then returns to scale 1, in 1 s. Each call builds a new
// action, because a running action belongs to one node and cannot be shared.
ActionInterval* bounceStep()
{
    return Sequence::create(ScaleTo::create(kBounceSeconds, kBounceScaleX, kBounceScaleY),
                            ScaleTo::create(kBounceSeconds, 1.0f, 1.0f));
}

} // namespace

// Only resets state: an existing gauge layer is forgotten here, not removed. `initLayer` calls
// this before the stage builds anything, so values set by the stage's hooks are not overwritten.
bool HabitFormat::init()
{
    if (!Layer::init()) {
        return false;
    }
    winSize = Director::getInstance()->getWinSize();
    Util::getInstance();
    touchAngle = 0.0f;
    gaugeLayer = nullptr;
    playEnable = false;
    touchOffset = Vec2::ZERO;
    return true;
}

bool HabitFormat::initLayer(const std::string& path)
{
    if (!init()) {
        return false;
    }
    // Has to be set before `initEnvironment`, since `stageFile` puts it in front of the sheet and
    // picture names loaded there.
    resourcePath = path;
    registerTouches();
    initEnvironment();
    // Comes after the scenery, so a stage's reset may use the nodes that `initEnvironment` built.
    initGame();
    return true;
}

void HabitFormat::registerTouches()
{
    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(false);
    touches->onTouchBegan = [this](Touch* touch, Event* event) {
        // Refusing the beginning means this listener gets no moves and no end for that touch, so a
        // finger put down during a pause stays ignored after the pause closes.
        if (gamePaused()) {
            return false;
        }
        return onTouchBegan(touch, event);
    };
    touches->onTouchMoved = [this](Touch* touch, Event* event) {
        if (!gamePaused()) {
            onTouchMoved(touch, event);
        }
    };
    // An end while paused still puts things down; the stages award nothing then.
    touches->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    touches->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
}

bool HabitFormat::onTouchBegan(Touch*, Event*)
{
    return false;
}

void HabitFormat::onTouchMoved(Touch*, Event*) {}

void HabitFormat::onTouchEnded(Touch*, Event*) {}

void HabitFormat::setPlayEnable(bool)
{
    playEnable = true;
}

// --- sound -------------------------------------------------------------------

void HabitFormat::playEffect(const std::string& path, bool loop)
{
    if (Util::getInstance()->soundOn) {
        const int id = AudioEngine::play2d(path, loop, kEffectVolume);
        // The id of a sound played once is dropped, since it ends by itself; a loop has to be
        // remembered so that `onExit` can stop it.
        if (loop) {
            keepLoop(id);
        }
    }
}

void HabitFormat::playEffectGetId(const std::string& path, bool loop)
{
    // Done before the sound setting is checked, so the previous sound stops even when sound has
    // been turned off since. On the first call `effectId` is 0 and nothing is stopped.
    stopEffectById(effectId);
    if (Util::getInstance()->soundOn) {
        effectId = AudioEngine::play2d(path, loop, kEffectVolume);
        if (loop) {
            keepLoop(effectId);
        }
    } else {
        effectId = -1;
    }
}

void HabitFormat::keepLoop(int id)
{
    // A failed start gives an id that is not positive, which there is nothing to stop for later.
    if (id > 0) {
        _loops.push_back(id);
    }
}

// Ids are not taken out of `_loops` when a loop is stopped earlier, so such an id simply gets a
// second stop request here. The list is emptied so that a stage entered again starts with none.
void HabitFormat::onExit()
{
    for (int id : _loops) {
        stopEffectById(id);
    }
    _loops.clear();
    Layer::onExit();
}

void HabitFormat::stopEffectById(int id)
{
    // 0 is "nothing started yet" and -1 "not started": neither names a sound.
    if (id <= 0) {
        return;
    }
    // The id does not tell which player started the sound, so both are asked. The cast cannot
    // wrap, as ids below 1 have already returned.
    SimpleAudioEngine::getInstance()->stopEffect(static_cast<unsigned int>(id));
    AudioEngine::stop(id);
}

void HabitFormat::playEffectLater(float seconds, const std::string& name)
{
    // The path is built now and copied into the call; the sound setting is read when the delay is
    // over, inside `playEffect`.
    const std::string path = stageFile(name);
    runLater(seconds, [this, path] { playEffect(path, false); });
}

void HabitFormat::runLater(float seconds, const std::function<void()>& call)
{
    // Several delayed calls can wait side by side. `stopAllActions` on the stage would drop them
    // all, so a stage that uses it loses its pending sounds and steps too.
    runAction(Sequence::create(DelayTime::create(seconds), CallFunc::create(call)));
}

// --- emphasis ------------------------------------------------------------------

void HabitFormat::playAniamtion(Node* sprite, const std::string& kind)
{
    if (!sprite) {
        return;
    }
    // The animations below repeat forever, so without this a second call would run on top of the
    // first. It also cancels actions the caller had put on the node. Scale and rotation are reset
    // because the stop may come in mid-cycle, say at a width of 1.2.
    sprite->stopAllActions();
    sprite->setScale(1.0f);
    sprite->setRotation(0.0f);

    if (kind == "Jump") {
        // Up 30 and down 30 cancel out, so the node is back at its starting height after each 1 s
        // cycle.
        sprite->runAction(
            RepeatForever::create(Sequence::create(MoveBy::create(kJumpSeconds, Vec2(0, kJumpHeight)),
                                                   MoveBy::create(kJumpSeconds, Vec2(0, -kJumpHeight)))));
    } else if (kind == "Pulse") {
        sprite->runAction(
            RepeatForever::create(Sequence::create(ScaleTo::create(kPulseUpSeconds, 1.0f, kPulseUpScaleY),
                                                   ScaleTo::create(kPulseDownSeconds, 1.0f, 1.0f))));
    } else if (kind == "Bounce") {
        sprite->runAction(RepeatForever::create(bounceStep()));
    } else if (kind == "Shake") {
        // The two actions run together without clashing, one changing scale and the other
        // rotation. A swing there and back takes 0.1 s, so there are ten to each 1 s bounce.
        sprite->runAction(RepeatForever::create(bounceStep()));
        sprite->runAction(
            RepeatForever::create(Sequence::create(RotateTo::create(kShakeSeconds, kShakeDegrees),
                                                   RotateTo::create(kShakeSeconds, -kShakeDegrees))));
    } else if (kind == "Shine") {
        // A full turn takes 5 s and a grow and shrink 4 s, so the combined movement repeats every
        // 20 s.
        sprite->runAction(RepeatForever::create(RotateBy::create(kShineTurnSeconds, 360.0f)));
        sprite->runAction(RepeatForever::create(Sequence::create(
            ScaleTo::create(kShineGrowSeconds, kShineScale), ScaleTo::create(kShineGrowSeconds, 1.0f))));
    }
}

// --- gauge -----------------------------------------------------------------------

void HabitFormat::initGageInterfaceLayer(const std::string& frameName, const std::string& barName,
                                         const std::string& doneMarkName, const std::string& iconName,
                                         const Vec2& position)
{
    if (gaugeLayer) {
        gaugeLayer->removeFromParentAndCleanup(true);
    }
    // The new layer has no parent yet. The caller has to add it to the scene graph in the same
    // frame, before the autorelease pool lets it go.
    gaugeLayer = Layer::create();
    // These pointed into the layer just removed. Any picture that cannot be created below leaves
    // its pointer null, which the later gauge methods check for.
    gaugeFrame = nullptr;
    gaugeBar = nullptr;
    gaugeDoneMark = nullptr;
    gaugeIcon = nullptr;

    gaugeFrame = Sprite::createWithSpriteFrameName(frameName);
    if (gaugeFrame) {
        gaugeFrame->setPosition(position);
        gaugeLayer->addChild(gaugeFrame);
        if (Sprite* fill = Sprite::createWithSpriteFrameName(barName)) {
            gaugeBar = ProgressTimer::create(fill);
            gaugeBar->setType(ProgressTimer::Type::BAR);
            // A midpoint at the left with a change rate of (1, 0) makes the bar grow from left to
            // right at full height.
            gaugeBar->setMidpoint(Vec2(0, 0));
            gaugeBar->setBarChangeRate(Vec2(1, 0));
            gaugeBar->setAnchorPoint(Vec2(0, 0));
            gaugeBar->setPercentage(0.0f);
            // The bar is a child of the frame, so its lower left corner sits on the frame's lower
            // left corner wherever the gauge is placed.
            gaugeBar->setPosition(Vec2::ZERO);
            gaugeFrame->addChild(gaugeBar);
        }
    }
    // The done mark and the icon share this place: a gauge at x = 512 puts both at x = 382. The
    // icon is added later and is drawn over the mark.
    const Vec2 markPosition(position.x - kGaugeMarkLeft, position.y);
    gaugeDoneMark = Sprite::createWithSpriteFrameName(doneMarkName);
    if (gaugeDoneMark) {
        gaugeDoneMark->setAnchorPoint(kGaugeMarkAnchor);
        gaugeDoneMark->setPosition(markPosition);
        gaugeLayer->addChild(gaugeDoneMark);
        gaugeDoneMark->setVisible(false);
    }
    gaugeIcon = Sprite::createWithSpriteFrameName(iconName);
    if (gaugeIcon) {
        gaugeIcon->setAnchorPoint(kGaugeMarkAnchor);
        gaugeIcon->setPosition(markPosition);
        gaugeLayer->addChild(gaugeIcon);
    }
    gaugeLayer->setVisible(false);
}

void HabitFormat::showGageInterfaceLayer()
{
    if (gaugeLayer) {
        gaugeLayer->setVisible(true);
    }
}

void HabitFormat::progressGageInterfaceLayer(float ratio)
{
    if (gaugeBar) {
        // A ratio of 0.4 fills the bar to 40 percent.
        gaugeBar->setPercentage(ratio * 100.0f);
    }
    // Tested even without a bar, so the done mark can still appear. Each further call at 1 or more
    // restarts the shine from its beginning.
    if (ratio >= 1.0f) {
        completeGageInterfaceLayer();
    }
}

void HabitFormat::completeGageInterfaceLayer()
{
    if (gaugeDoneMark) {
        gaugeDoneMark->setVisible(true);
        playAniamtion(gaugeDoneMark, "Shine");
    }
}

void HabitFormat::clearAwayGageInterfaceLayer()
{
    if (gaugeLayer) {
        // The whole run takes 5 s. The layer is not removed at the end: it stays in the scene
        // graph and `gaugeLayer` still points to it.
        gaugeLayer->runAction(Sequence::create(DelayTime::create(kGaugeClearDelay),
                                               MoveBy::create(kGaugeClearSeconds, Vec2(winSize.width, 0)),
                                               FadeOut::create(0.0f)));
    }
}

// --- geometry ----------------------------------------------------------------------

bool HabitFormat::isSpriteTouched(Node* sprite, Touch* touch) const
{
    return touch && isSpriteTouched(sprite, touch->getLocation());
}

bool HabitFormat::isSpriteTouched(Node* sprite, const Vec2& location) const
{
    if (!sprite) {
        return false;
    }
    // The location is compared with no conversion into the parent's space, so the parent has to
    // sit unscaled at the window's origin. Example: a 100 x 50 sprite at (200, 300), scale 2,
    // centre anchor, covers x 100 to 300 and y 250 to 350; a `touchOffset`.y of 20 makes that y
    // 270 to 370.
    const Vec2& p = sprite->getPosition();
    const Size& c = sprite->getContentSize();
    const Vec2& a = sprite->getAnchorPoint();
    const float width = c.width * sprite->getScaleX();
    const float height = c.height * sprite->getScaleY();
    const float left = p.x - width * a.x;
    const float right = p.x + width * (1.0f - a.x);
    const float bottom = p.y - height * a.y + touchOffset.y;
    const float top = p.y + height * (1.0f - a.y) + touchOffset.y;
    return left <= location.x && location.x <= right && bottom <= location.y && location.y <= top;
}

float HabitFormat::getAngleOffset(const Vec2& from, const Vec2& to)
{
    // `atan2` measures counterclockwise from the right, and the steps below turn that into a
    // clockwise heading from the top. Right: 0 gives 450, then 90. Down: -90 becomes 270 and gives
    // 180. Up: 90 gives 360, which is kept, not turned into 0. Two equal points give 90.
    float a = std::atan2(to.y - from.y, to.x - from.x) * kDegreesPerRadian;
    if (a < 0.0f) {
        a += 360.0f;
    }
    float r = 360.0f - a + 90.0f;
    if (r > 360.0f) {
        r -= 360.0f;
    }
    return r;
}

bool HabitFormat::isCollidedAsPositionWithOffset(const Vec2& a, const Vec2& b, float range)
{
    return isCollidedAsPositionWithOffset(a, b, range, range);
}

bool HabitFormat::isCollidedAsPositionWithOffset(const Vec2& a, const Vec2& b, float rangeX, float rangeY)
{
    // The test is a box, not a circle: with a range of 10, points 10 apart on both axes count as
    // close although they are about 14 apart.
    return std::fabs(a.x - b.x) <= rangeX && std::fabs(a.y - b.y) <= rangeY;
}

// --- the end and the shared helpers ------------------------------------------------------

void HabitFormat::endGame()
{
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    // Unloaded before the delegate hears of the end, because `endFormat` may create the next stage
    // at once and that stage loads its own sheets. Unloading afterwards could take away new frames
    // that have the same names.
    frames->removeSpriteFramesFromFile(stageFile(kCardSheet));
    frames->removeSpriteFramesFromFile(stageFile(kItemSheet));
    if (delegate) {
        // Must stay the last step: after the final stage the delegate removes the holder this
        // stage is in, so no member may be used once this returns.
        delegate->endFormat(this);
    }
}

GameScene* HabitFormat::gameScene()
{
    return Util::getInstance()->currentGameScene;
}

bool HabitFormat::gamePaused()
{
    GameScene* scene = gameScene();
    // Without a current game scene the stage counts as not paused.
    return scene && scene->paused;
}

bool HabitFormat::playHalted()
{
    GameScene* scene = gameScene();
    return scene && (scene->paused || scene->stageOver);
}

bool HabitFormat::gateTouch(Touch* touch)
{
    GameScene* scene = gameScene();
    if (scene && scene->stageOver) {
        return false;
    }
    if (!touch || touch->getId() != 0) {
        return false;
    }
    // Asked last, so a touch refused above never reaches the scene's gate. Pause is not tested
    // here, as the listener has already turned away touches that begin during it.
    return !scene || scene->touchStart();
}

void HabitFormat::showTouchEffect(const Vec2& location)
{
    if (GameScene* scene = gameScene()) {
        scene->showEffect(location);
    }
}

void HabitFormat::setStageOver()
{
    if (GameScene* scene = gameScene()) {
        // From here `gateTouch` refuses and `playHalted` is true, until the sequencer clears the
        // flag after creating the next stage.
        scene->stageOver = true;
    }
}

void HabitFormat::loadStageSheets()
{
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    // The cache is shared and finds frames by name without the folder, so `framePicture` and
    // `awardCard` depend on this having run.
    frames->addSpriteFramesWithFile(stageFile(kCardSheet));
    frames->addSpriteFramesWithFile(stageFile(kItemSheet));
}

void HabitFormat::awardCard(const std::string& frameName, int number)
{
    // The card sheet has to be loaded still, so a stage awards its cards before calling `endGame`.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("HabitFormat: no card frame \"%s\" in %s%s, card not awarded", frameName.c_str(),
            resourcePath.c_str(), kCardSheet);
        return;
    }
    if (delegate) {
        delegate->cardFormat(frame, number);
    }
}

SkeletonAnimation* HabitFormat::loadSkeleton(const std::string& jsonFile, const std::string& atlasFile)
{
    if (SkeletonAnimation* skeleton = SkeletonAnimation::createWithJsonFile(jsonFile, atlasFile, 1.0f)) {
        return skeleton;
    }
    return SkeletonAnimation::createStandIn(jsonFile);
}

SkeletonAnimation* HabitFormat::loadSkeleton(const std::string& stem)
{
    return loadSkeleton(stem + ".json", stem + ".atlas");
}

namespace {

Sprite* standInPicture(const Size& size)
{
    Sprite* standIn = Sprite::create();
    // The size gives `isSpriteTouched` a box to hit although nothing is drawn. With the default
    // zero size that box shrinks to a single point.
    standIn->setContentSize(size);
    return standIn;
}

} // namespace

Sprite* HabitFormat::framePicture(const std::string& frameName, const Size& standInSize) const
{
    if (Sprite* sprite = Sprite::createWithSpriteFrameName(frameName)) {
        return sprite;
    }
    log("HabitFormat: no frame \"%s\" in the sheets of %s, an empty picture stands in", frameName.c_str(),
        resourcePath.c_str());
    return standInPicture(standInSize);
}

Sprite* HabitFormat::filePicture(const std::string& name, const Size& standInSize) const
{
    if (Sprite* sprite = Sprite::create(stageFile(name))) {
        return sprite;
    }
    log("HabitFormat: picture %s%s is missing, an empty picture stands in", resourcePath.c_str(),
        name.c_str());
    return standInPicture(standInSize);
}

Sprite* HabitFormat::addBackdrop(Node* parent, const std::string& name) const
{
    // Used without a null check, because `filePicture` hands back an empty picture when the file
    // is missing.
    Sprite* backdrop = filePicture(name);
    // Hung from the top left, so a picture taller than the window loses its lower part, not its
    // upper.
    backdrop->setAnchorPoint(Vec2(0.0f, 1.0f));
    backdrop->setPosition(Vec2(0.0f, winSize.height));
    parent->addChild(backdrop);
    return backdrop;
}

void HabitFormat::addFileFrame(const std::string& name) const
{
    if (Texture2D* texture = TextureCache::getInstance()->addImage(stageFile(name))) {
        const Size size = texture->getContentSize();
        // The frame covers the whole texture and is stored under the bare name, so
        // `framePicture(name)` finds it like a frame of the sheets.
        SpriteFrameCache::getInstance()->addSpriteFrame(
            SpriteFrame::createWithTexture(texture, Rect(0, 0, size.width, size.height)), name);
    }
}
