// The frame of every playable scene of the story (the puzzle, sketch and habit
// scenes derive from it). It loads the shared sprite sheets, shows the row of
// item-card slots and the option button, runs the opening picture before play and
// the ending pictures after it, plays music, effects and the narration queue, shows
// the item-card popup and the touch effect, opens the pause menu, gates touches,
// answers the back key, and leaves for the title scene through one exit sequence.
// A subclass supplies the game itself through `gameBegin`.
//
// Ownership: a layer in its scene, owned by the scene graph like any node. While it
// lives it is `gameScene_` (the latest one initialised) and, once its opening has
// started, the shared services' `currentGameScene`; both are cleared when it is
// destroyed. `coverLayer` is not owned: it is the scene graph's.
//
// How it fails: missing sheets, frames, pictures, fonts and sounds are reported by
// the engine's caches and players and leave that piece out; unreadable text files
// keep the texts that were there. Main thread only.
#pragma once

#include "story/GameType.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"

#include <set>
#include <string>

namespace engine {
class Menu;
class MenuItem;
class SpriteFrame;
} // namespace engine

class GameScene : public engine::Layer {
public:
    GameScene();

    // Loads the sheets, builds the card slots, the option button and the touch
    // effect's animation. Subclasses set `itemSlotCount` first, then call this.
    bool init() override;
    // The back key: the pause menu, or on an enabled ending picture the exit.
    virtual void onKeyReleased(engine::EventKeyboard::KeyCode key, engine::Event* event);
    // Play may begin; the base does nothing.
    virtual void gameBegin();

    // --- play and exit ---------------------------------------------------------
    // The music starts, the option button works, the cover goes, then gameBegin.
    void startGame(engine::Node* sender);
    // The tap on the enabled opening picture: a fade to black, then startGame.
    void menuStartCallback(engine::Ref* sender);
    // Makes the picture's item tappable and marks the picture enabled.
    void setIsEdEnable(engine::MenuItem* item);
    // The touch gate: true at most once every 0.1 s.
    bool touchStart();
    void setTouchStart();
    void removeSprite(engine::Node* node);
    // Fades `node` and every descendant, at any depth, to 0 (fadeOut) or 255.
    void fadeAll(engine::Node* node, bool fadeOut, float duration);
    // Stops all actions and sounds, clears the frame and texture caches, fades to
    // black and leaves for the title scene.
    void exitGame();
    // Replaces the running scene with the title scene.
    void changeScene();

    // --- opening and ending pictures -------------------------------------------
    // `picture` may be null: the texts are read and play starts at once (or, for
    // GAME_TYPE_VIDEO, the host plays the intro video first).
    void initOpeningScene(engine::Node* picture, GAME_TYPE type);
    // GAME_TYPE_HABIT_END or GAME_TYPE_STORY_END.
    void initEndingScene(engine::Node* picture, GAME_TYPE type);
    void menuEndCallback(engine::Ref* sender, GAME_TYPE type);

    // --- pause menu ------------------------------------------------------------
    // Opens the pause menu (once): the scene freezes under a dimmed layer.
    void menuStopCallback(engine::Ref* sender);
    // Switches the sound setting; `sender` is the sound button.
    void menuSoundCallback(engine::Ref* sender);
    // Closes the pause menu; `sender` is the continue button.
    void menuResumeCallback(engine::Ref* sender);
    // Leaves the game; `sender` is the home button.
    void menuExitCallback(engine::Ref* sender);

    // --- sound -----------------------------------------------------------------
    // The opening narration for "op", the ending narration otherwise; only with sound on.
    void playNarration(const std::string& kind);
    void startNarration(GAME_TYPE type);
    void endingNarration();
    // Replaces the narration queue with the first `count` paths (at most ten) and
    // plays it, whatever the sound setting.
    void playEffects(const std::string* paths, int count);
    // The same after `delay` seconds; the paths are copied at once.
    void playEffectsDelayed(const std::string* paths, int count, float delay);
    // Stops every sound of both players and the host's music.
    static void stopEffect();
    // Silences the game, pauses the engine and asks the host to play the intro video.
    static void showVideo();

    // --- item cards and effects ------------------------------------------------
    // The card pops up over a turning light, then flies into the next slot.
    void showGetItemPopup(engine::SpriteFrame* frame, int number);
    void setItemAnimation(engine::Node* card, int number);
    // Shows or hides slots 0 to count - 1.
    void setVisibleCardLayer(bool visible, int count);
    // Removes the collected cards.
    void setInitCardLayer();
    // The star burst where a touch lands, `position` in scene coordinates.
    void showEffect(const engine::Vec2& position);

    // --- members ---------------------------------------------------------------
    engine::Size visibleSize;
    int itemSlotCount = 0;
    std::string resourceFolder; // ends in "/" once set
    bool gameBegun = false;
    bool stageOver = false;
    bool paused = false;
    bool videoEnded = false;
    bool touchBusy = false;
    engine::Layer* cardLayer = nullptr; // owned by the scene graph
    bool exitStarted = false;
    bool pictureEnabled = false;
    bool pauseOpenedByKey = false;
    bool finalEndingShown = false;
    int cardCount = 0;
    std::string openingText;
    std::string endingText;
    engine::LayerColor* coverLayer = nullptr; // not owned
    engine::Menu* optionMenu = nullptr;       // owned by the scene graph

    // Children of the scene and their places, for those who build on it.
    static constexpr int kSlotTagBase = 0;
    static constexpr int kCardTagBase = 10;
    static constexpr int kSlotZ = 0;
    static constexpr int kCardZ = 1;
    static constexpr int kOptionMenuZ = 10;
    static constexpr int kCardLayerZ = 12;
    static constexpr int kTouchEffectZ = 98;
    static constexpr int kCoverZ = 99;
    static constexpr int kFadeLayerZ = 99;
    static constexpr int kOpeningFadeZ = 100;
    static constexpr int kItemPopupZ = 100;
    static constexpr int kPauseLayerZ = 101;
    static constexpr int kExitFadeZ = 1000;
    static constexpr int kPictureMenuTag = 10;
    static constexpr int kPictureMenuZ = 3;
    static constexpr int kEndingMenuZ = 2;
    static constexpr int kPictureTextZ = 1;
    static constexpr int kEndingTextTag = 2;
    static constexpr int kCopyrightZ = 150;

    // The slot a card k flies to.
    engine::Vec2 slotPosition(int index) const;

protected:
    ~GameScene() override;

private:
    void readStoryTexts();
    engine::Node* makePictureText(const std::string& text, float kerning, float y);

    // What the pause menu paused, for its continue and for the exit.
    std::set<void*> _pausedTargets;
    std::string _copyrightText;
};
