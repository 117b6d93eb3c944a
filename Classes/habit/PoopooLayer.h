// The toilet stage, the fifth and last of the habit scene: five steps over three
// panels that slide in and out. On panel 1 the child drags the character onto the
// toilet (card 1), then holds a finger on it for five unbroken seconds while a gauge
// fills (card 2); panel 3 rises for one touch and its animation; back on panel 1 the
// child pulls paper from the roll to the character (card 3); panel 2 slides in and
// the child turns the flush lever from 30 back to -30 degrees (card 4). The stage
// reports its end five seconds after the flush.
//
// The drop targets are derived from `targetPoint` by taking H minus its y, not its y,
// so the character is dropped 90 units below where it then shows, and the paper 80
// below that: this is how the stage has always been laid out.
//
// Ownership: a layer in its holder, owned by the scene graph; every node pointer
// below is the scene graph's. `delegate` (the habit scene) and `draggedNode` are not owned.
//
// How it fails: `createLayer` returns null when the layer cannot be initialised; a
// missing picture, frame or skeleton leaves that piece empty with a log line.
// Main thread only.
#pragma once

#include "habit/HabitFormat.h"

#include "engine/base/Types.h"

#include <string>

namespace engine {
class Layer;
class Node;
class Sprite;
class SkeletonAnimation;
class TrackEntry;
class Touch;
class Event;
} // namespace engine

class PoopooLayer : public HabitFormat {
public:
    // States of `gameState`.
    enum State {
        kCreated = 0,
        kCatch = 1,  // drag the character onto its target
        kPower = 2,  // hold it until the gauge is full
        kPanel3 = 3, // one touch on panel 3
        kPaper = 4,  // paper from the roll to the target
        kLever = 5,  // the flush lever
        kFinished = 6,
    };

    static PoopooLayer* createLayer(const std::string& path);
    bool initLayer(const std::string& path) override;

    void initEnvironment() override;
    void init3ChainCharacterModel();
    void initGame() override;
    void startGame() override;
    void update(float dt) override;

    // Where the character and the paper must be dropped.
    engine::Vec2 characterTarget() const;
    engine::Vec2 paperTarget() const;

    engine::Node* draggedNode = nullptr;
    float leverStartRotation = 0.0f;
    engine::Vec2 dragOffset;
    bool paperCardGiven = false;
    bool catchDone = false;
    bool pressing = false;
    float powerProgress = 0.0f;
    bool powerDone = false;
    bool panel3Touched = false;
    bool panel3Done = false;
    bool paperUsed = false;
    bool leverPulled = false;
    engine::Layer* panel1 = nullptr;
    engine::Sprite* panel1Background = nullptr;
    engine::Sprite* paperRoll = nullptr;
    engine::Sprite* markSprite = nullptr;
    engine::Sprite* arrowSprite = nullptr;
    engine::Sprite* paper = nullptr;
    engine::Layer* panel2 = nullptr;
    engine::Sprite* panel2Background = nullptr;
    engine::Sprite* lever = nullptr;
    engine::Sprite* leverHint = nullptr;
    engine::Layer* panel3 = nullptr;
    engine::Sprite* panel3Background = nullptr;
    engine::SkeletonAnimation* skeleton1a = nullptr;
    engine::SkeletonAnimation* skeleton1b = nullptr;
    engine::SkeletonAnimation* skeleton1c = nullptr;
    engine::SkeletonAnimation* skeleton3 = nullptr;
    engine::SkeletonAnimation* skeleton2 = nullptr;
    engine::Vec2 startPoint;
    engine::Vec2 markPoint;
    engine::Vec2 targetPoint;
    engine::Vec2 flushPoint;

protected:
    ~PoopooLayer() override = default;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

private:
    // A second-loop watch: the loop count an entry had when it last completed, so
    // that crossing 2 is seen however long the frame was.
    struct LoopWatch {
        const engine::TrackEntry* entry = nullptr;
        int lastCount = 0;
        // True when this completion takes the entry's loop count from below 2 to 2 or more.
        bool crossesSecondLoop(engine::TrackEntry* entry);
    };

    void onPowerLoop(engine::TrackEntry* entry);
    void onPanel3Loop(engine::TrackEntry* entry);
    void onPaperDone(engine::TrackEntry* entry);
    // Stops the power sound and forgets the finger: nothing may go on looping
    // once the holding step is over.
    void stopPressing();
    void slidePanels(engine::Node* first, engine::Node* second, const engine::Vec2& by);
    // Setup pose, then `animation` looped on track 0.
    static void restart(engine::SkeletonAnimation* skeleton, const char* animation);

    LoopWatch _powerWatch;
    LoopWatch _panel3Watch;
};
