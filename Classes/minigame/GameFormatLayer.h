// The base of the mini-game layers (the jigsaw and the sketch reveal). A game fills
// the screen of its scene, counts its steps in `completedCount`, and when it is
// complete turns play off and calls `endGame1`: a sound and a twinkle over the
// game's area, then, 2 s later, `endFormat` on the delegate, once.
//
// Ownership: a layer in its scene, owned by the scene graph; `bling` is the scene
// graph's too; `delegate` (the scene) is not owned. When the layer goes it drops every
// texture no longer in use. How it fails: `init` is false only when the engine layer
// fails, and the game's `create` then returns null. Main thread only.
#pragma once

#include "engine/scene/Layer.h"

class BlingBling;
class GameFormatLayerDelegate;

class GameFormatLayer : public engine::Layer {
public:
    bool init() override;

    // Play touches are accepted only while enabled; the narration flag is unused
    // when false (both scenes pass false).
    void setPlayEnable(bool enable, bool withNarration);
    // Report every completed step through actionFormat.
    void setActionCallBack();
    // Starts the end celebration; a second call does nothing.
    void endGame1();
    // Reports the end to the delegate.
    void endGame2();

    bool endStarted = false;
    BlingBling* bling = nullptr; // owned by the scene graph; null until the end
    engine::Size visibleSize;
    engine::Size blingArea;
    engine::Vec2 blingPosition;
    bool playEnable = false;
    bool actionCallBack = false;
    int completedCount = 0;
    GameFormatLayerDelegate* delegate = nullptr; // not owned: the scene

    static constexpr int kBlingZ = 10;

protected:
    ~GameFormatLayer() override;

    // True while the game scene that runs this game has its pause menu open.
    static bool scenePaused();
};
