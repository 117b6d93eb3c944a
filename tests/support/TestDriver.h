// The fixed-step driver every engine and game test runs on. It gives each test a
// fresh process state: the director reset, an empty writable folder, a freshly
// opened settings store, silent audio with an empty log, a fixed random seed, and
// the asset folder as the only search path. Time advances in 1/60 s frames with no
// sleeping. Input is given in design coordinates and each input event is delivered
// in a frame of its own. In strict mode (the default) any missing file, sprite frame
// or animation the code asks for fails the test.
#pragma once

#include "engine/base/Types.h"
#include "engine/scene/EventDispatcher.h"

#include <mutex>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
struct AudioLogEntry;
class UserDefault;
} // namespace engine

namespace testing_support {

class TestDriver {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    struct Options {
        // Where the assets are; empty means the generated pack in the build tree.
        std::string assetRoot;
        bool strict = true;
        unsigned int seed = 1;
    };

    TestDriver();
    explicit TestDriver(const Options& options);
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // The generated asset pack of this build.
    static std::string defaultAssetRoot();

    // Runs (or replaces the running scene with) `scene`, then one frame so it has entered.
    void runScene(engine::Scene* scene);
    engine::Scene* runningScene() const;

    void step(int frames = 1);
    // Whole frames: the number of frames nearest to seconds * 60.
    void advance(double seconds);
    // Steps until `condition` holds or `maxSeconds` pass; true when it held.
    template <typename Condition> bool advanceUntil(Condition condition, double maxSeconds)
    {
        const int frames = static_cast<int>(maxSeconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (condition()) {
                return true;
            }
            step();
        }
        return condition();
    }

    void touchBegan(const engine::Vec2& location, int id = 0);
    void touchMoved(const engine::Vec2& location, int id = 0);
    void touchEnded(const engine::Vec2& location, int id = 0);
    void touchCancelled(const engine::Vec2& location, int id = 0);
    // Down and up at one place, a frame each.
    void tap(const engine::Vec2& location, int id = 0);
    // Down at `from`, `moves` evenly spaced moves ending at `to`, then up there.
    void drag(const engine::Vec2& from, const engine::Vec2& to, int moves = 10, int id = 0);
    void keyReleased(engine::EventKeyboard::KeyCode key);
    // The back key pressed and released.
    void backKey();

    // A node reached from the running scene by child tags, one per level; null if the path breaks.
    engine::Node* findByTagPath(const std::vector<int>& tags) const;
    // The first node, depth first in drawing order, with this name; null if none.
    engine::Node* findByName(const std::string& name, engine::Node* root = nullptr) const;
    std::vector<engine::Node*> findAllByName(const std::string& name, engine::Node* root = nullptr) const;

    // Worker threads log too: the lines are copied out under the log's lock.
    std::vector<std::string> logLines() const;
    bool logContains(const std::string& text) const;
    void clearLog();

    const std::vector<engine::AudioLogEntry>& audioLog() const;
    // The files of the sounds playing or paused now.
    std::vector<std::string> playingSounds() const;

    engine::UserDefault* settings() const;
    // Closes and reopens the settings store, as a new start of the app would.
    void reopenSettings();
    const std::string& writablePath() const { return _writablePath; }
    const std::string& assetRoot() const { return _assetRoot; }

    // What strict mode would have failed on, as "kind: name" (recorded in both modes).
    const std::vector<std::string>& missingAssets() const { return _missing; }
    void setStrict(bool strict) { _strict = strict; }

private:
    static void resetEngineState();
    void queueTouchAndStep(engine::EventTouch::EventCode code, const engine::Vec2& location, int id);

    std::string _assetRoot;
    std::string _writablePath;
    bool _strict;
    int _logSink = 0;
    mutable std::mutex _logMutex;
    std::vector<std::string> _log; // guarded by _logMutex
    std::vector<std::string> _missing;
};

} // namespace testing_support
