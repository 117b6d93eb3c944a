// The tooth-brushing stage, the fourth of the habit scene. In the first scene the
// child taps the character three times to put toothpaste on the brush; the view then
// slides to the second scene, where the child rubs the toothbrush over the character
// until the foam gauge is full, and then holds a cup of water to the character's
// mouth until the foam is rinsed away. Each of the three steps awards a card.
//
// Ownership: a layer in its holder, owned by the scene graph; the node pointers
// below are the scene graph's too. `delegate` (the habit scene) is not owned.
//
// How it fails: `createLayer` returns null when the layer cannot be initialised; a
// missing picture, skeleton or card frame leaves that piece out with a log line.
// Main thread only.
#pragma once

#include "habit/HabitFormat.h"

#include "engine/base/Types.h"

#include <string>

namespace engine {
class Layer;
class Sprite;
class SkeletonAnimation;
class Touch;
class Event;
} // namespace engine

class BrushTeethLayer : public HabitFormat {
public:
    // States of `gameState`.
    enum State { kStart = 0, kPaste = 1, kBrushing = 2, kRinsing = 3, kFinished = 4 };

    static BrushTeethLayer* createLayer(const std::string& path);
    bool initLayer(const std::string& path) override;

    // Loads the sheets and builds both scenes' fixed pieces.
    void initEnvironment() override;
    // Resets the play state, makes both characters afresh and builds the gauge.
    void initGame() override;
    void startGame() override;
    void update(float dt) override;

    // Starts or ends the rinse as the cup reaches or leaves the mouth.
    void manageCupSpillingWater();

    int pasteCount = 0;
    bool pasteBusy = false;
    bool brushInHand = false;
    bool brushDone = false;
    float foam = 0.0f;
    bool cupInHand = false;
    bool cupAtMouth = false;
    engine::Layer* sceneOneLayer = nullptr;
    engine::Sprite* sceneOneBackground = nullptr;
    engine::SkeletonAnimation* pasteCharacter = nullptr;
    engine::Layer* sceneTwoLayer = nullptr;
    engine::Sprite* sceneTwoBackground = nullptr;
    engine::SkeletonAnimation* character = nullptr;
    engine::Sprite* foamSprite1 = nullptr;
    engine::Sprite* toothbrush = nullptr;
    engine::Sprite* foamSprite2 = nullptr;
    engine::Sprite* cup = nullptr;
    engine::Sprite* cupInHandPicture = nullptr;
    engine::SkeletonAnimation* rinseAnimation = nullptr;
    engine::Vec2 brushRestPoint;

protected:
    ~BrushTeethLayer() override = default;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

private:
    void playCharacter(const char* animation);
    void wobbleFoam();
    // The cup, its held picture and the rinse back at rest, the cup showing.
    void putCupBack();
    void closePaste();
    void closeBrushing();
    void closeRinsing();
    void finishRinsing();
};
