// Plays the whole story as a child would, for `story --autoplay`: from the logo
// scene through the consent, the title scene, the puzzle, the sketch, the five habit
// stages and both endings, on to the replay in the puzzle scene, as many times as
// asked. Each frame, before the director's frame, it looks at the scene graph (the
// running scene, nodes found by class, tag and picture, their places turned into
// world space) and decides what a child would touch next; the touches go into the
// director's input queue as the window's and a script's do, and into the event log.
// It never calls the game and never writes to it.
//
// What it knows of each scene is a small strategy (Autoplayer.cpp): tap the consent
// rows and the accept button, close the title scene's popups and press start, drag
// the top piece a child sees in the jigsaw's tray to where the part of the picture it
// shows lies, rub the sketch's covered picture row by row, carry the front food to
// the character's mouth, tap a story picture once it is tappable. The other habit
// stages are played with the gestures of their scripts under scripts/ (a table),
// started when the stage is seen to begin.
//
// It watches what the child sees and hears too: each scene and stage entered, each
// ending picture and each item card (the card sound names its number). That timeline
// goes to the event log ("autoplay" lines) or, without one, to standard output.
//
// How it fails: a story that makes no progress for kStuckSeconds (no new scene, stage,
// picture or card) stops the run, reported as stuck with where it was. A stage
// script that cannot be read is reported the same way. Main thread only.
#pragma once

#include "desktop/ScriptRunner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace desktop {

class EventLog;

class Autoplayer {
public:
    // A story that shows nothing new for this long is stuck.
    static constexpr double kStuckSeconds = 120.0;
    // How long the replay's puzzle scene is shown before the last loop ends.
    static constexpr double kLingerSeconds = 2.0;

    struct Settings {
        int loops = 1;
        std::string scriptFolder; // the stage scripts, ending in "/"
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
        int number = -1; // cards: the number the card sound names
    };
    const std::vector<Entry>& entries() const { return _entries; }

private:
    struct Touch {
        uint64_t frame;
        ScriptInput::Type type;
        float x;
        float y;
    };

    void record(const std::string& what, const std::string& name, int slot = -1, int number = -1);
    void planShot(const std::string& what, const std::string& name);
    void watchScene(engine::Scene* scene, const std::string& name);
    void watchCards();
    void forgetGone(engine::Scene* scene);
    void decide(engine::Scene* scene, const std::string& name);
    void tapAt(float x, float y, double delay = 0.0);
    void tapNode(engine::Node* node, double delay = 0.0);
    // The stage script `file` from now on, `delay` seconds later.
    void playScript(const std::string& file, double delay);
    void applyDue();
    bool busy() const { return _next < _touches.size(); }

    // Strategies of the scenes without a script.
    // Each is given the scene's layer; true when it has dealt with the frame (acted, or
    // is waiting for its moment), false when a story picture may be tapped instead.
    bool playPrivacy(engine::Node* layer);
    bool playTitle(engine::Node* layer);
    // The jigsaw: the top piece a child sees in the tray, dragged to where the part of
    // the picture it shows lies. False when this is not the jigsaw's moment.
    bool playJigsaw(engine::Node* layer);
    // The sketch: rubs the covered picture row by row.
    bool playSketch(engine::Node* layer);
    // The eating stage: a bite of the front food on the table at a time.
    bool playEating(engine::Node* layer);
    // A story picture (opening or ending) waiting for its tap: taps it once.
    bool tapPicture(engine::Node* layer);
    // The delay to the title scene's next beat at least `atLeast` seconds from now.
    double onTitleBeat(double atLeast) const;

    struct Strategy {
        const char* scene;
        const char* stage; // null: any
        bool (Autoplayer::*play)(engine::Node* layer);
    };
    static const Strategy kStrategies[];

    Settings _settings;
    EventLog* _events;
    uint64_t _frame = 0;
    std::vector<Touch> _touches;
    size_t _next = 0;
    std::vector<Entry> _entries;
    std::string _failure;

    std::string _scene; // the running scene's name
    engine::Scene* _sceneNode = nullptr;
    uint64_t _sceneFrame = 0; // when it was entered
    std::string _stage;       // the habit stage being played
    int _stagesSeen = 0;      // in this habit scene
    int _endingsSeen = 0;     // in this habit scene
    int _stageCards = 0;
    std::vector<engine::Node*> _tappedPictures; // of this scene
    std::vector<engine::Node*> _seenEndings;    // of this scene
    int _privacyStep = 0;
    uint64_t _idleUntil = 0;      // no new decision before this frame
    uint64_t _stagePlayFrame = 0; // when the stage being played begins
    uint64_t _lastProgress = 0;
    int _puzzleScenes = 0;
    int _loopsDone = 0;
    uint64_t _doneFrame = 0;
    size_t _soundsSeen = 0;
    struct Shot {
        uint64_t frame;
        std::string file;
    };
    std::vector<Shot> _shots;
    int _shotCount = 0;
};

} // namespace desktop
