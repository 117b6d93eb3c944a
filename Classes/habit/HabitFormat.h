// The base of the five habit stages (wake-up, face washing, eating, tooth brushing,
// toilet). A stage is a full-screen layer that the habit sequencer creates, puts in
// a holder layer, starts with `startGame` and hears from through its delegate: a
// card when the stage awards one, and its end once. The base gives every stage the
// same members (folder, window size, state number, touch flag, progress gauge),
// sound effects that respect the sound setting, the emphasis animations, the box
// hit test, headings and closeness tests, and the common ending step.
//
// Touches: the base registers one single-touch listener (not swallowing) at the
// stage's scene-graph priority and passes its events to the stage's handlers. While
// the game scene is paused (its pause menu is open) a touch that begins is refused
// and moves are dropped; an ended touch still reaches the stage so that it can put
// things down, and a stage awards nothing from an ended touch while `gamePaused()`.
// A cancelled touch (the phone's notification shade, a gesture) is handled as an
// ended one.
//
// Construction: a stage class has a static `createLayer(path)` that returns null when
// `initLayer` fails (see `createStage`). `initLayer` runs the layer's initialisation
// step (`init`), stores the folder, registers the touches, builds the scenery
// (`initEnvironment`, which loads the card and item sheets first) and resets the play
// state (`initGame`).
//
// Ownership: the scene graph owns the stage and everything it builds, the gauge
// included; `delegate` is not owned. How it fails: a missing sheet, frame, skeleton
// or sound is reported by the engine's caches and players; a missing picture stands in
// as an empty one (with a log line, at the size the child touches when it is touched),
// a missing skeleton as an empty one whose animations end at once, a card without its
// frame is not awarded (with a log line), and the stage still plays to its end. Main
// thread only.
#pragma once

#include "habit/HabitFormatDelegate.h"

#include "engine/base/Types.h"
#include "engine/scene/Layer.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Event;
class ProgressTimer;
class SkeletonAnimation;
class Sprite;
class Touch;
} // namespace engine

class GameScene;

class HabitFormat : public engine::Layer {
public:
    // Allocates a `Stage`, runs `initLayer(path)` and returns it autoreleased, or null
    // (the stage destroyed) when that fails. Every stage's `createLayer` is this.
    template <typename Stage> static Stage* createStage(const std::string& path)
    {
        return engine::createAutoreleasedWith<Stage>([&](Stage* stage) { return stage->initLayer(path); });
    }

    // The base initialisation: the engine layer's, then the window size, the shared
    // services, and the touch angle, gauge, touch flag and touch offset cleared.
    bool init() override;
    // A stage that goes leaves none of its looping sounds playing.
    void onExit() override;
    // See the header comment; false when `init` fails.
    virtual bool initLayer(const std::string& path);
    // The sequencer: play begins.
    virtual void startGame() = 0;

    // Sets `playEnable` to true whatever the argument (callers bind it into delayed calls).
    void setPlayEnable(bool enable);

    // --- sound: every file plays once or looped at volume 1.0, only while sound is on.
    void playEffect(const std::string& path, bool loop);
    // Stops the sound in `effectId`, then plays `path` keeping its id there (-1 with sound off).
    void playEffectGetId(const std::string& path, bool loop);
    // Stops one sound through both audio players; ids of 0 or less (none started) are left alone.
    static void stopEffectById(int id);
    // Notes a looping sound the stage started itself, so that it stops when the stage goes.
    void keepLoop(int id);

    // The skeleton of these files, or, when it cannot be loaded, a stand-in that shows
    // nothing and ends each animation at once, so that whatever waits on it goes on.
    static engine::SkeletonAnimation* loadSkeleton(const std::string& jsonFile, const std::string& atlasFile);
    // The same for `stem` + ".json" and `stem` + ".atlas".
    static engine::SkeletonAnimation* loadSkeleton(const std::string& stem);

    // --- emphasis: stops the node's actions, resets scale 1 and rotation 0, then
    // starts "Jump", "Pulse", "Bounce", "Shake" or "Shine" forever; any other kind
    // leaves it still.
    void playAniamtion(engine::Node* sprite, const std::string& kind);

    // --- the progress gauge (frames from the stage's sheets; the caller adds
    // `gaugeLayer` to its own scene graph).
    void initGageInterfaceLayer(const std::string& frameName, const std::string& barName,
                                const std::string& doneMarkName, const std::string& iconName,
                                const engine::Vec2& position);
    void showGageInterfaceLayer();
    // `ratio` 0 to 1 (not clamped); at 1 or more the done mark shows and shines.
    void progressGageInterfaceLayer(float ratio);
    void completeGageInterfaceLayer();
    // After 2 s the gauge slides a window's width to the right over 3 s and turns transparent.
    void clearAwayGageInterfaceLayer();

    // --- geometry ---
    // The sprite's scaled box (position in its parent's space, raised by
    // `touchOffset`.y) holds the touch, edges included. Rotation and skew are ignored.
    bool isSpriteTouched(engine::Node* sprite, engine::Touch* touch) const;
    bool isSpriteTouched(engine::Node* sprite, const engine::Vec2& location) const;
    // Clockwise heading in degrees from straight up, from `from` towards `to`, in (0, 360].
    static float getAngleOffset(const engine::Vec2& from, const engine::Vec2& to);
    static bool isCollidedAsPositionWithOffset(const engine::Vec2& a, const engine::Vec2& b, float range);
    static bool isCollidedAsPositionWithOffset(const engine::Vec2& a, const engine::Vec2& b, float rangeX,
                                               float rangeY);

    // Unloads the stage's card and item sheets and reports `endFormat` to the delegate.
    void endGame();

    // --- members, in the order the stages know them ---
    HabitFormatDelegate* delegate = nullptr; // not owned: the sequencer
    bool playEnable = false;
    std::string resourcePath; // the stage's folder, ending in "/"
    engine::Size winSize;
    int effectId = 0; // the stage's stoppable sound; -1 when sound was off, 0 before any
    float touchAngle = 0.0f;
    int gameState = 0;
    engine::Layer* gaugeLayer = nullptr; // owned by the scene graph, once the stage adds it
    engine::Vec2 touchOffset;
    engine::Sprite* gaugeFrame = nullptr;
    engine::ProgressTimer* gaugeBar = nullptr;
    engine::Sprite* gaugeDoneMark = nullptr;
    engine::Sprite* gaugeIcon = nullptr;

    // The sheets every stage has in its folder.
    static constexpr const char* kCardSheet = "data_card.plist";
    static constexpr const char* kItemSheet = "data_item.plist";
    // The card number the stages without numbered cards pass.
    static constexpr int kPlainCardNumber = 1000;

protected:
    HabitFormat() = default;
    ~HabitFormat() override = default;

    // Builds the scenery; starts by loading the two sheets (`loadStageSheets`).
    virtual void initEnvironment() = 0;
    // Resets the play state.
    virtual void initGame() = 0;

    // The stage's touch handlers, called through the base's listener (see the header
    // comment for what the base filters). The base versions refuse and do nothing.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);

    // --- helpers the stages share ---
    // The running game scene (the shared services' `currentGameScene`), or null.
    static GameScene* gameScene();
    // The game scene's pause menu is open.
    static bool gamePaused();
    // Paused, or the game scene's stage is over: updates do nothing then.
    static bool playHalted();
    // The common refusal of a beginning touch: the stage is over, a second finger, or
    // the game scene's 0.1 s touch gate. True when the touch may be used; the caller
    // then shows the touch effect (`showTouchEffect`).
    static bool gateTouch(engine::Touch* touch);
    static void showTouchEffect(const engine::Vec2& location);
    // Sets the game scene's stage-over flag.
    static void setStageOver();
    // Loads resourcePath + the card and item sheets into the sprite-frame cache.
    void loadStageSheets();
    // Awards the card `frameName` of the card sheet with `number` through the
    // delegate; a missing frame is logged and nothing is awarded.
    void awardCard(const std::string& frameName, int number = kPlainCardNumber);
    // resourcePath + name.
    std::string stageFile(const std::string& name) const { return resourcePath + name; }
    // A place given as (x, distance below the window's top edge), in design units.
    engine::Vec2 fromTop(const engine::Vec2& place) const
    {
        return engine::Vec2(place.x, winSize.height - place.y);
    }

    // The stages' pictures: a missing one is logged and an empty picture stands in, of
    // `standInSize` for one the child touches (so the step it belongs to can still be
    // played), so that every stage builds whole and plays to its end.
    // A frame of the stage's sheets.
    engine::Sprite* framePicture(const std::string& frameName,
                                 const engine::Size& standInSize = engine::Size::ZERO) const;
    // A picture file of the stage's folder.
    engine::Sprite* filePicture(const std::string& name,
                                const engine::Size& standInSize = engine::Size::ZERO) const;
    // The stage's backdrop: `filePicture(name)` with its top left corner at the window's
    // top left corner, added to `parent`.
    engine::Sprite* addBackdrop(engine::Node* parent, const std::string& name) const;
    // Makes the picture file `name` of the stage's folder a frame of its own, under that
    // name, for the pieces that are drawn apart from the sheets; a missing file adds none.
    void addFileFrame(const std::string& name) const;
    // Runs `call` after `seconds` (an action on the stage: paused with it, gone with it).
    void runLater(float seconds, const std::function<void()>& call);
    // Plays resourcePath + name after `seconds`, when sound is on then.
    void playEffectLater(float seconds, const std::string& name);

private:
    void registerTouches();

    std::vector<int> _loops; // looping sounds started, stopped when the stage goes
};
