// The second habit stage: the child wets the character's face with a shower that
// follows the finger, lathers it with soap until thirty bubbles cover it, rinses
// the bubbles away with the shower and dries the face with a towel; each step
// awards a card. Wetness is also the opacity of the wet-face picture. The stage
// never looks at `playEnable`.
//
// Ownership: every node belongs to the scene graph; the member pointers are the
// stage's descendants. How it fails: a missing picture is logged and left out (an
// empty node stands in its place), a missing skeleton or sound is reported by the
// engine and that piece stays still or silent. Main thread only.
#pragma once

#include "habit/HabitGameScene_WashType_2.h"

namespace engine {
class SkeletonAnimation;
}

class WashFaceLayer : public HabitGameScene_WashType_2 {
public:
    // States of `gameState`.
    enum State { kStart = 0, kWetting = 1, kLathering = 2, kRinsing = 3, kDrying = 4, kFinished = 5 };

    static WashFaceLayer* createLayer(const std::string& path);
    WashFaceLayer() = default;

    void startGame() override;
    void update(float dt) override;

    // One splash on the face: 1.5 wetter, up to 255 (170 splashes).
    void wetFace();
    // A bubble where the touch is, unless one is near or the mouth or an eye is there;
    // returns the number of bubbles.
    int latherFace(engine::Touch* touch, engine::Node* bubbles);
    // The towel near the face dries it by 1.5 (170 moves).
    void dryFace();
    // Moves every drop a frame; a drop in the face band below its tag splashes, and
    // each may wash a bubble.
    void updateWaterDrops();

    // --- members, in the order the stage keeps them ---
    bool loopSoundPending = false;
    bool surprisePlayed = false;
    int showerSoundId = 0;
    bool wetDone = false;
    float wetness = 0.0f;
    bool soapInHand = false;
    bool latherDone = false;
    int bubbleCount = 0;
    bool towelInHand = false;
    engine::Sprite* background = nullptr;
    engine::SkeletonAnimation* character = nullptr;
    engine::Layer* faceLayer = nullptr;
    engine::Sprite* wetFacePicture = nullptr;
    engine::Layer* toolsLayer = nullptr;
    engine::Layer* showerPivot = nullptr;
    engine::Sprite* showerPicture = nullptr;
    engine::Sprite* centrePicture = nullptr;
    engine::Sprite* towel = nullptr;
    engine::Sprite* towelInHandPicture = nullptr;
    engine::Sprite* soap = nullptr;
    engine::Sprite* soapInHandPicture = nullptr;
    int sleepSoundId = 0;

    static constexpr float kFullWetness = 255.0f;
    static constexpr float kWetnessStep = 1.5f;
    static constexpr int kLatherBubbles = 30;
    static constexpr const char* kDropFrame = "3_1.png";
    static constexpr float kDropSpeed = 24.0f;

protected:
    ~WashFaceLayer() override = default;

    void initEnvironment() override;
    void initGame() override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

private:
    engine::Sprite* addPicture(engine::Node* parent, const std::string& frame, const engine::Vec2& position,
                               int z = 0);
    // From the setup pose, on track 0, looped.
    void playCharacter(const char* name);
    // resourcePath + name looped; its id, or -1 when sound is off.
    int startLoop(const char* name);
    void putSoapBack();
    void putTowelBack();
};
