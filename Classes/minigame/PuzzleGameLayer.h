// The puzzle scene, the first of the story: a black cover fades, the host plays the
// intro video, and once it has ended the jigsaw begins with its narration. The
// last piece plays a sound of its own here; when the jigsaw reports its end the
// scene waits 1 s, fades to black and gives way to the sketch scene. A jigsaw that
// cannot be made (its pictures missing) is left out: the scene goes on to its end as
// if it had been played.
//
// While the black cover or the leaving fade runs, neither the back key nor the
// option button opens the pause menu: it would open under the black and freeze it.
//
// Ownership: a game scene in its engine scene, owned by the scene graph, as is the
// jigsaw it creates. How it fails: `create` returns null when the game scene fails
// to initialise, and `createScene` then returns an empty scene. Main thread only.
#pragma once

#include "minigame/MiniGameOpening.h"

#include "minigame/GameFormatLayerDelegate.h"
#include "story/GameScene.h"

namespace engine {
class Scene;
}

class Jigsaw_PuzzleLayer;

class PuzzleGameLayer : public GameScene, public GameFormatLayerDelegate {
public:
    // Switches the design resolution to 1024 x 614 first.
    static engine::Scene* createScene();
    static PuzzleGameLayer* create();
    bool init() override;

    // Begins the jigsaw once, when the video has ended and the scene is neither
    // paused nor over.
    void gameSchedule(float dt);
    void gameBegin() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event) override;

    void actionFormat(engine::Node* node) override;
    void endFormat(GameFormatLayer* layer) override;
    // The black fade, then the sketch scene.
    void endGame();
    void changeScene();

    int placedCount = 0;
    engine::LayerColor* cover = nullptr;  // owned by the scene graph; null once it has gone
    Jigsaw_PuzzleLayer* jigsaw = nullptr; // owned by the scene graph

    static constexpr float kWidth = MiniGameOpening::kWidth;
    static constexpr float kHeight = MiniGameOpening::kHeight;
    static constexpr int kBlackZ = MiniGameOpening::kBlackZ;

protected:
    ~PuzzleGameLayer() override = default;

private:
    void coverGone();
    bool leaving = false; // the black fade to the sketch scene runs
};
