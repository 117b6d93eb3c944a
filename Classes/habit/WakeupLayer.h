// The first habit stage: the character sleeps behind closed curtains and windows.
// The child drags the two curtains apart, taps the two windows open, taps the
// ringing alarm clock quiet, taps the bed made in four taps and tickles the
// character awake by rubbing over the bed until the gauge is full; each step awards
// a card. The whole room is one layer that rises into view once the windows are
// open, and the hit tests follow it through `touchOffset`.
//
// Ownership: the room and everything in it belong to the scene graph; the member
// pointers are the room's children. How it fails: a missing picture is logged and
// left out (an empty node stands in its place), a missing skeleton or sound is
// reported by the engine and that piece stays still or silent. Main thread only.
#pragma once

#include "habit/HabitFormat.h"

namespace engine {
class SkeletonAnimation;
}

class WakeupLayer : public HabitFormat {
public:
    // States of `gameState`.
    enum State { kStart = 0, kOpening = 1, kAlarm = 2, kMakingBed = 3, kWaking = 4, kFinished = 5 };
    // States of `clockState`: not started, ringing, tapped quiet, settling before the card.
    enum ClockState { kClockIdle = 0, kClockAlarm = 1, kClockSilenced = 2, kClockSettling = 3 };

    static WakeupLayer* createLayer(const std::string& path);
    WakeupLayer() = default;

    // Sets the shared character number (5) before the scenery reads it.
    bool initLayer(const std::string& path) override;
    void startGame() override;
    void update(float dt) override;
    // The alarm clock's steps, each frame of the clock state.
    void updateColckState(float dt);

    // --- members, in the order the stage keeps them ---
    int clockState = kClockIdle;
    int dragTarget = 0; // 0 none, 1 a tap used, 3/4 left/right curtain, 5/6 left/right window, 7 tickling
    bool leftCurtainDone = false;
    bool rightCurtainDone = false;
    bool leftWindowDone = false;
    bool rightWindowDone = false;
    float clockTappedTime = 0.0f;
    float clockSettleTime = 0.0f;
    bool bedMade = false;
    bool tickleDone = false;
    float tickleProgress = 0.0f;
    engine::Layer* roomLayer = nullptr;
    engine::Vec2 touchBeganPos;
    float leftCurtainStartScale = 0.0f;
    float rightCurtainStartScale = 0.0f;
    engine::SkeletonAnimation* character = nullptr;
    engine::Sprite* bedPictures[5] = {};
    engine::SkeletonAnimation* clock = nullptr;
    engine::Sprite* leftWindow = nullptr;
    engine::Sprite* rightWindow = nullptr;
    engine::Sprite* leftWindowOpened = nullptr;
    engine::Sprite* rightWindowOpened = nullptr;
    engine::Sprite* leftCurtain = nullptr;
    engine::Sprite* rightCurtain = nullptr;
    engine::Sprite* leftCurtainOpened = nullptr;
    engine::Sprite* rightCurtainOpened = nullptr;
    engine::Sprite* sunlight = nullptr;
    engine::Sprite* leftCurtainHint = nullptr;
    engine::Sprite* rightCurtainHint = nullptr;
    engine::Sprite* leftWindowHint = nullptr;
    engine::Sprite* rightWindowHint = nullptr;
    bool smileSoundBusy = false;

    // The room is this high; it rises until its bottom meets the window's.
    static constexpr float kRoomHeight = 780.0f;
    static constexpr float kRoomRisePerFrame = 2.0f;
    static constexpr int kCharacterNumber = 5;

protected:
    ~WakeupLayer() override = default;

    void initEnvironment() override;
    void initGame() override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

private:
    engine::Sprite* addPicture(const std::string& frame, const engine::Vec2& position, int z = 0);
    void openWindow(bool left);
    void dragCurtain(bool left, float dx);
    void tickle(engine::Touch* touch);
    void advanceBed();
    // Plays `name` once on the character, then its idle loop.
    void playOnceThenIdle(const char* name, bool clearFirst);
};
