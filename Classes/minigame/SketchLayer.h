// The sketch reveal: a coloured picture lies under its uncoloured sketch, drawn once
// into a full-screen canvas. Rubbing with one finger erases the canvas with a round
// brush and the colour shows through. Invisible coverage dots measure the progress:
// a dot is uncovered when the brush passes within its radius. When `targetCount`
// dots are uncovered the canvas is cleared at once and the end celebration follows.
// The touch handlers only queue strokes; the per-frame update draws the queue into
// the canvas in one pass, so a fast finger costs one pass a frame.
//
// Ownership: a layer owned by the scene graph, with the canvas as its child. It
// keeps its own copies of the dots it is given and retains its pending strokes.
// How it fails: `create` returns null when the base layer fails or a picture is
// missing (the caches report which). Touches are refused while the game scene is
// paused. Main thread only.
#pragma once

#include "minigame/GameFormatLayer.h"
#include "minigame/PointNode.h"

#include "engine/base/Ref.h"

#include <vector>

namespace engine {
class RenderTexture;
class Sprite;
class Touch;
class Event;
} // namespace engine

class SketchLayer : public GameFormatLayer {
public:
    using PointList = std::vector<engine::RefPtr<PointNode>>;

    // `picture` is the coloured picture at `position`, `coverPicture` the sketch over
    // it; `dots` are copied; `targetCount` uncovered dots complete the game.
    static SketchLayer* create(engine::Sprite* background, engine::Sprite* picture,
                               engine::Sprite* coverPicture, const engine::Vec2& position,
                               const PointList& dots, int targetCount);
    bool initWithInfo(engine::Sprite* background, engine::Sprite* picture, engine::Sprite* coverPicture,
                      const engine::Vec2& position, const PointList& dots, int targetCount);

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    // Draws the pending strokes into the canvas.
    void update(float dt) override;

    engine::Vec2 lastPoint;
    bool drawing = false;
    bool rendering = false;
    int targetCount = 0;
    int paintSoundId = -1;
    float brushRadius = 27.0f;
    engine::Rect paintArea;
    engine::RenderTexture* canvas = nullptr; // owned by the scene graph
    PointList pendingStrokes;
    PointList dots; // not yet uncovered

    static constexpr int kCanvasZ = 1;

protected:
    ~SketchLayer() override = default;

private:
    // Uncovers the dots within the brush of `at`; true when that completed the game.
    bool uncoverAround(const engine::Vec2& at);
    void finish();
    void stopPaintSound();
};
