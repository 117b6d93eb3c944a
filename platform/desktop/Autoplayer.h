// Plays the whole story as a child would, for `story --autoplay`: from the logo
// scene through the consent, the title scene, the puzzle, the sketch, the five habit
// stages and both endings, on to the replay in the puzzle scene, as many times as
// asked. Each frame, before the director's frame, it looks at the scene graph (the
// running scene, nodes found by class, tag and picture, their places turned into
// world space) and lets the player of the scene or stage (autoplay/Player.h) decide
// what a child would touch next; the touches go into the director's input queue as
// the window's and a script's do, and into the event log. It never calls the game
// and never writes to it.
//
// It watches what the child sees and hears too: each scene and stage entered, each
// ending picture and each item card popping up (its number is the one the card's
// sound names; with the sound off it is not known). That timeline goes to the event
// log ("autoplay" lines) or, without one, to standard output.
//
// How it fails: a story that makes no progress for kStuckSeconds (no new scene, stage,
// picture or card) stops the run, reported as stuck with where it was. Main thread
// only.
#pragma once

#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Player.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace desktop {

class EventLog;

class Autoplayer : private Witness {
public:
    // A story that shows nothing new for this long is stuck.
    static constexpr double kStuckSeconds = 120.0;
    // How long the replay's puzzle scene is shown before the last loop ends.
    static constexpr double kLingerSeconds = 2.0;

    struct Settings {
        int loops = 1;
        bool printTimeline = true;
        // Where to write a screenshot of each scene, stage, picture and card popup
        // (ending in "/"); empty: none.
        std::string gallery;
    };

    // `events` is not owned and must outlive the autoplayer.
    Autoplayer(Settings settings, EventLog* events);

    // Looks at the scene graph after the frames so far and queues the touches due at
    // the start of `frame`. False once the story has been played `loops` times, or
    // when it is stuck (failed() tells).
    bool step(uint64_t frame);

    // The gallery's screenshots due at the frame just run, as files.
    std::vector<std::string> takeShots();

    bool failed() const { return !_failure.empty(); }
    const std::string& failure() const { return _failure; }
    // The timeline so far, one line per entry, and the total.
    std::string timeline(double wallSeconds) const;

    // One thing the child saw: a scene, a stage, a picture or a card.
    struct Entry {
        double t = 0.0;
        std::string what; // "scene", "popup", "stage", "ending", "card", "done"
        std::string name;
        int slot = -1;   // cards: 1 for the first card of the stage
        int number = -1; // cards: the number the card sound names; -1: not heard
    };
    const std::vector<Entry>& entries() const { return _entries; }

private:
    void saw(const std::string& what, const std::string& name) override { record(what, name); }
    void record(const std::string& what, const std::string& name, int slot = -1, int number = -1);
    void planShot(const std::string& what, const std::string& name);
    void watchScene(engine::Scene* scene, const std::string& name);
    void watchStage(engine::Scene* scene);
    void watchEndings(engine::Scene* scene);
    void watchCards(engine::Scene* scene);
    void decide(engine::Scene* scene);
    // A story picture (opening or ending) waiting for its tap: taps it once.
    void tapPicture(engine::Node* layer);

    Settings _settings;
    EventLog* _events;
    uint64_t _frame = 0;
    Finger _finger;
    std::vector<Entry> _entries;
    std::string _failure;

    std::string _scene; // the running scene's name
    engine::Scene* _sceneNode = nullptr;
    uint64_t _sceneFrame = 0;        // when it was entered
    std::unique_ptr<Player> _player; // of the scene, or of its stage being played
    std::string _stage;              // the habit stage being played
    uint64_t _stageFrame = 0;        // when its play begins
    int _stagesSeen = 0;             // in this habit scene
    int _endingsSeen = 0;            // in this habit scene
    int _stageCards = 0;
    SeenNodes _pictures;         // the story pictures tapped in this scene
    SeenNodes _endings;          // the ending pictures seen in this scene
    SeenNodes _cards;            // the card popups seen in this scene
    std::deque<int> _heardCards; // card numbers heard, not yet matched with a popup
    size_t _soundsSeen = 0;
    uint64_t _lastProgress = 0;
    int _puzzleScenes = 0;
    int _loopsDone = 0;
    uint64_t _doneFrame = 0;
    struct Shot {
        uint64_t frame;
        std::string file;
    };
    std::vector<Shot> _shots;
    int _shotCount = 0;
};

} // namespace desktop
