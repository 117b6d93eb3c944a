// The washing base, between HabitFormat and the face-washing stage: a shower head
// that turns to point at the finger and sprays water drops while it is on, the
// flight of each drop (straight, under a constant pull of 0.5 units per frame per
// frame), and what a drop does to the soap bubbles of a layer. The stage supplies
// the shower head, the drop layer, the nozzles and the bubble pictures, and calls
// these from its touch handlers and its per-frame update. The shower head, the drop
// layer and the bubble layer's parent are taken to sit at the screen origin.
//
// Ownership: the shower head and the drop layer are the stage's nodes (scene
// graph); the pointers here are not owned. How it fails: a drop whose picture is
// missing is not made (one log line); nothing else is looked up. Main thread only.
#pragma once

#include "habit/HabitFormat.h"

#include <cstdint>
#include <string>

class WaterDropSprite;

class HabitGameScene_WashType_2 : public HabitFormat {
public:
    // The base initialisation, then the screen centre; shower off, nozzle 0.
    bool init() override;
    void startGame() override {}

    // The shower turns on and points at the touch.
    void startUsingShower(engine::Touch* touch);
    // While on, it follows the finger.
    void useShower(engine::Touch* touch);
    // Off, back at rest.
    void stopUsingShower();
    // One drop from the next nozzle (0, 1, 2, 0, ...) while the shower is on, with
    // `tag` and a speed of `speed` units per frame, spread over -20 to +19 degrees.
    void createWaterDrops(const std::string& frameName, int tag, float speed);
    // One frame of a drop's flight; below y 40 it leaves.
    void updateWaterDropBasicFunction(WaterDropSprite* drop);
    // The first bubble (tag 1 child of `bubbles`) within 30 units of the drop turns
    // 10 degrees and sinks 1 unit (gone at 30 degrees), and the drop leaves. Returns
    // how many bubbles the layer held before.
    int removeBubbleByWaterDrop(WaterDropSprite* drop, engine::Node* bubbles);

    // --- members ---
    engine::Vec2 screenCentre;
    std::string bubbleFrameNames[3];
    uint8_t bubbleOpacity = 0;
    float bubbleScale = 0.0f;
    bool showerOn = false;
    engine::Node* showerHead = nullptr; // not owned: the stage's node
    float showerRestRotation = 0.0f;
    float showerRotationOffset = 0.0f;
    engine::Layer* dropLayer = nullptr; // not owned: the stage's layer
    int nozzleIndex = 0;
    float nozzleDistances[3] = {};
    float nozzleAngles[3] = {};

    static constexpr int kBubbleTag = 1;
    static constexpr float kPullPerFrame = 0.5f;
    static constexpr float kDropFloor = 40.0f;
    static constexpr float kBubbleReach = 30.0f;

protected:
    HabitGameScene_WashType_2() = default;
    ~HabitGameScene_WashType_2() override = default;
};
