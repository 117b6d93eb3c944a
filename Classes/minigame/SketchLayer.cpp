/*
 * Lets a finger rub a cover picture off the picture beneath and decides when enough is gone. Each
 * accepted movement does two separate things: it queues a stroke for drawing and at once tests
 * points along it against the remaining dots. The queue is drawn later by update, so progress does
 * not depend on rendering. playEnable and drawing gate the movements; the last needed dot switches
 * playEnable off, stops the sound, clears the canvas and starts the delay before the end.
 */
#include "minigame/SketchLayer.h"

#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"

#include <cmath>
#include <cstdlib>

using namespace engine;

namespace {

constexpr float kBrushRadius = 27.0f;
// A tap starts its stroke this far from the touch, so that it has a length.
const Vec2 kTapNudge(0.01f, 0.01f);
const char* const kPaintSound = "sound/snd_paint.mp3";
// The brush: a capsule of the brush radius, drawn so that it clears the canvas.
constexpr float kStrokeLineWidth = 2.0f;
const Color4F kStrokeColour(1.0f, 0.0f, 0.0f, 1.0f);
// The result is source x 0 + canvas x (1 - source alpha). With the stroke's alpha of 1 that leaves
// 0 in colour and alpha, so the red itself does not show.
const BlendFunc kEraseBlend{BlendFactor::ZERO, BlendFactor::ONE_MINUS_SRC_ALPHA};
constexpr float kEndDelay = 1.0f;

} // namespace

SketchLayer* SketchLayer::create(Sprite* background, Sprite* picture, Sprite* coverPicture,
                                 const Vec2& position, const PointList& dots, int targetCount)
{
    auto* layer = new SketchLayer();
    if (layer->initWithInfo(background, picture, coverPicture, position, dots, targetCount)) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool SketchLayer::initWithInfo(Sprite* background, Sprite* picture, Sprite* coverPicture,
                               const Vec2& position, const PointList& givenDots, int target)
{
    if (!GameFormatLayer::init()) {
        return false;
    }
    if (!background || !picture || !coverPicture) {
        log("SketchLayer: a picture of the sketch is missing");
        return false;
    }
    srand(randomSeed());

    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    touches->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    touches->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    // A phone cancels a touch for its own gestures: the finger has left all the same.
    touches->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);

    blingArea = picture->getContentSize();
    blingPosition = position;
    drawing = rendering = false;
    paintSoundId = -1;
    brushRadius = kBrushRadius;
    targetCount = target;

    for (const RefPtr<PointNode>& dot : givenDots) {
        dots.emplace_back(PointNode::create(dot->point));
    }

    background->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    addChild(background);
    picture->setPosition(position);
    addChild(picture);

    const Size size = picture->getContentSize();
    // Grown by the brush radius on each side, because a brush centred just off the picture still
    // wipes its edge. A picture 600 wide centred at x = 547 gives a range from 547 - 300 - 27 =
    // 220 to 874.
    paintArea = Rect(position.x - size.width / 2 - brushRadius, position.y - size.height / 2 - brushRadius,
                     size.width + 2 * brushRadius, size.height + 2 * brushRadius);

    canvas = RenderTexture::create(static_cast<int>(visibleSize.width), static_cast<int>(visibleSize.height));
    if (!canvas) {
        log("SketchLayer: no canvas for the cover");
        return false;
    }
    canvas->setPosition(Vec2(visibleSize.width / 2, visibleSize.height / 2));
    addChild(canvas, kCanvasZ);
    coverPicture->setPosition(position);
    // The cover picture is not added as a child: it is drawn here, and the canvas shows it. The
    // canvas fills the visible area, so the same position lines it up with the picture below.
    canvas->begin();
    coverPicture->visit();
    canvas->end();

    scheduleUpdate();
    return true;
}

bool SketchLayer::onTouchBegan(Touch* touch, Event* event)
{
    if (touch->getId() != 0 || !playEnable || scenePaused()) {
        return false;
    }
    drawing = true;
    lastPoint = touch->getLocation() + kTapNudge;
    // Passing the start through onTouchMoved makes a plain tap erase and count too.
    onTouchMoved(touch, event);
    return true;
}

void SketchLayer::onTouchMoved(Touch* touch, Event*)
{
    if (!playEnable || !drawing || scenePaused()) {
        return;
    }
    const Vec2 at = touch->getLocation();
    if (!paintArea.containsPoint(at)) {
        return;
    }
    if (paintSoundId == -1 && Util::getInstance()->soundOn) {
        paintSoundId = AudioEngine::play2d(kPaintSound, true, 1.0f);
    }
    pendingStrokes.emplace_back(PointNode::create(lastPoint, at));

    // Samples a brush radius apart, so that no dot on the way is skipped.
    const Vec2 from = lastPoint;
    // Rounding down and adding one keeps each step shorter than the radius and gives at least one
    // sample. A move of 100 gives 100 / 27 = 3.7, so 4 samples 25 apart; a tap gives 1.
    const int samples = static_cast<int>(from.distance(at) / brushRadius) + 1;
    for (int k = 1; k <= samples; ++k) {
        const Vec2 sample = k == samples ? at : from + (at - from) * (static_cast<float>(k) / samples);
        if (uncoverAround(sample)) {
            break;
        }
    }
    lastPoint = at;
}

// A pause is not checked here: a finger lifted during it must still end the stroke and its sound.
// After the last needed dot, finish has already stopped the sound.
void SketchLayer::onTouchEnded(Touch*, Event*)
{
    if (!playEnable) {
        return;
    }
    stopPaintSound();
    drawing = false;
}

// Compares squared distances, so no root is needed; a dot exactly on the rim counts. A hit dot is
// erased and cannot count twice, and erase yields the next one to test. The target must lie
// between 1 and the number of dots, as only an exact match ends the game.
bool SketchLayer::uncoverAround(const Vec2& at)
{
    const float reach = brushRadius * brushRadius;
    for (auto dot = dots.begin(); dot != dots.end();) {
        const Vec2 off = (*dot)->point - at;
        if (off.x * off.x + off.y * off.y > reach) {
            ++dot;
            continue;
        }
        dot = dots.erase(dot);
        if (++completedCount == targetCount) {
            finish();
            return true;
        }
    }
    return false;
}

void SketchLayer::finish()
{
    playEnable = false;
    stopPaintSound();
    // Strokes still queued are drawn by a later update, which changes nothing on an empty canvas.
    canvas->clear(0, 0, 0, 0);
    runAction(Sequence::create(DelayTime::create(kEndDelay), CallFunc::create([this] { endGame1(); })));
}

void SketchLayer::stopPaintSound()
{
    if (paintSoundId != -1) {
        AudioEngine::stop(paintSoundId);
        paintSoundId = -1;
    }
}

void SketchLayer::update(float)
{
    if (rendering || pendingStrokes.empty()) {
        return;
    }
    rendering = true;
    canvas->begin();
    for (const RefPtr<PointNode>& stroke : pendingStrokes) {
        DrawNode* brush = DrawNode::create(kStrokeLineWidth);
        brush->drawSegment(stroke->point, stroke->endPoint, brushRadius, kStrokeColour);
        brush->setBlendFunc(kEraseBlend);
        brush->visit();
    }
    pendingStrokes.clear();
    canvas->end();
    rendering = false;
}
