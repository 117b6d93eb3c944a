// The sketch scene, the second of the story: the sketch reveal is playable from the
// start, under a black cover that fades away, with its narration. The coverage dots
// stand on a grid over the picture; all but two of them complete the game. One
// second after the sketch reveal reports its end, the habit scene takes over at the
// same design resolution.
//
// While the black cover runs, neither the back key nor the option button opens the
// pause menu: it would open under the black and freeze it.
//
// Ownership: a game scene in its engine scene, owned by the scene graph, as is the
// sketch reveal it creates; it retains its dots. How it fails: `create` returns null
// when the game scene fails to initialise, and `createScene` then returns an empty
// scene. Main thread only.
#pragma once

#include "minigame/MiniGameOpening.h"

#include "minigame/GameFormatLayerDelegate.h"
#include "minigame/SketchLayer.h"
#include "story/GameScene.h"

namespace engine {
class Scene;
}

class SketchGameLayer : public GameScene, public GameFormatLayerDelegate {
public:
    // Switches the design resolution to 1024 x 614 first.
    static engine::Scene* createScene();
    static SketchGameLayer* create();
    bool init() override;

    // The coverage dots of the grid, in row-major order.
    void addInfo();
    void gameSchedule(float dt);
    void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event) override;

    void endFormat(GameFormatLayer* layer) override;
    // Never called: the sketch reveal reports no steps.
    void actionFormat(engine::Node* node) override;
    // Gives way to the habit scene.
    void endGame();

    SketchLayer::PointList dots;
    SketchLayer* sketch = nullptr;       // owned by the scene graph
    engine::LayerColor* cover = nullptr; // owned by the scene graph; null once it has gone

    static constexpr float kWidth = MiniGameOpening::kWidth;
    static constexpr float kHeight = MiniGameOpening::kHeight;
    static constexpr int kBlackZ = MiniGameOpening::kBlackZ;
    static constexpr int kSketchTag = 0;
    // Dots that may stay covered.
    static constexpr int kSpareDots = 2;

protected:
    ~SketchGameLayer() override = default;

private:
    void coverGone();
};
