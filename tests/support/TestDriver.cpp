/*
 * Puts the engine's process-wide singletons into a known state for one test and drives them frame
 * by frame. Construction hooks the log and the missing-asset handler, clears the director, audio
 * and caches, then points file access at a temporary folder; destruction undoes this. Input
 * helpers queue an event on the director and step it, so its effects can be checked as soon as the
 * call returns. Since the state is shared by the process, two drivers must not be alive at once.
 */
#include "support/TestDriver.h"

#include "engine/actions/AnimationCache.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioLog.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonDataCache.h"
#include "engine/store/UserDefault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace testing_support {

using namespace engine;

namespace {

std::string makeTemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "storytest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot create a temporary writable folder";
        return "/tmp/";
    }
    return pattern + "/";
}

// The visit covers the whole tree even after a match; firstOnly merely stops further matches from
// being added. It judges by whether out is empty, so out must be empty at the start.
void collectByName(Node* node, const std::string& name, std::vector<Node*>& out, bool firstOnly)
{
    node->visitInDrawOrder([&](Node* n) {
        if (n->getName() == name && !(firstOnly && !out.empty())) {
            out.push_back(n);
        }
    });
}

} // namespace

std::string TestDriver::defaultAssetRoot()
{
    return std::string(STORY_BINARY_DIR) + "/assets/";
}

TestDriver::TestDriver() : TestDriver(Options{}) {}

TestDriver::TestDriver(const Options& options)
    : _assetRoot(options.assetRoot.empty() ? defaultAssetRoot() : options.assetRoot), _strict(options.strict)
{
    setLogToStderr(false);
    // The sink captures this and may be called from worker threads, hence the lock. Its id is kept
    // so that the destructor can detach it.
    _logSink = addLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(_logMutex);
        _log.push_back(line);
    });
    setMissingAssetHandler([this](const std::string& kind, const std::string& name) {
        _missing.push_back(kind + ": " + name);
        // _strict is read at each report, so setStrict takes effect in the middle of a test. The
        // entry is recorded first, whichever mode is on.
        if (_strict) {
            ADD_FAILURE() << "missing " << kind << ": " << name;
        }
    });

    // The hooks are already in place, so anything logged or reported missing during the reset is
    // recorded too.
    resetEngineState();
    setFixedRandomSeed(options.seed);

    _writablePath = makeTemporaryFolder();
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({_assetRoot});
    files->setWritablePath(_writablePath);
    // Drops a settings store that may have been opened on an earlier folder. This comes after the
    // writable path is set, so the next use starts from the new one.
    UserDefault::destroyInstance();
}

TestDriver::~TestDriver()
{
    // The reset comes first, while the sink and the handler can still reach this object. Both must
    // be detached before the members are destroyed, or a later log line or missing asset would
    // call into a dead driver.
    resetEngineState();
    UserDefault::destroyInstance();
    clearFixedRandomSeed();
    setMissingAssetHandler(nullptr);
    removeLogSink(_logSink);
    setLogToStderr(true);
    std::error_code ignored;
    std::filesystem::remove_all(_writablePath, ignored);
}

// Static because it touches only process-wide objects. The constructor calls it to clear what came
// before, the destructor to leave nothing of this test behind.
void TestDriver::resetEngineState()
{
    Director::getInstance()->reset();
    AudioBackend::reset();
    // The caches are process-wide; a test must not see what an earlier one loaded.
    AnimationCache::getInstance()->removeAllAnimations();
    SkeletonDataCache::getInstance()->removeAll();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
}

void TestDriver::runScene(Scene* scene)
{
    Director::getInstance()->replaceScene(scene);
    step();
}

Scene* TestDriver::runningScene() const
{
    return Director::getInstance()->getRunningScene();
}

void TestDriver::step(int frames)
{
    Director* director = Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        director->mainLoop(kFrame);
    }
}

void TestDriver::advance(double seconds)
{
    // Adding 0.5 before the cast rounds to the nearest frame: 0.5 s gives 30 frames, 0.02 s (1.2
    // frames) gives 1, and 0.005 s (0.3 frames) gives none.
    step(static_cast<int>(seconds * 60.0 + 0.5));
}

void TestDriver::queueTouchAndStep(EventTouch::EventCode code, const Vec2& location, int id)
{
    Director::getInstance()->queueTouch(code, id, location);
    step();
}

void TestDriver::touchBegan(const Vec2& location, int id)
{
    queueTouchAndStep(EventTouch::EventCode::BEGAN, location, id);
}

void TestDriver::touchMoved(const Vec2& location, int id)
{
    queueTouchAndStep(EventTouch::EventCode::MOVED, location, id);
}

void TestDriver::touchEnded(const Vec2& location, int id)
{
    queueTouchAndStep(EventTouch::EventCode::ENDED, location, id);
}

void TestDriver::touchCancelled(const Vec2& location, int id)
{
    queueTouchAndStep(EventTouch::EventCode::CANCELLED, location, id);
}

void TestDriver::tap(const Vec2& location, int id)
{
    touchBegan(location, id);
    touchEnded(location, id);
}

void TestDriver::drag(const Vec2& from, const Vec2& to, int moves, int id)
{
    touchBegan(from, id);
    for (int i = 1; i <= moves; ++i) {
        // Counting from 1 makes the last t exactly 1. From x = 0 to x = 100 with 10 moves, the
        // touch visits 10, 20 and so on up to 100, taking 12 frames with the press and release.
        // With no moves the loop is skipped, so nothing is divided by zero and the touch just ends
        // at the target.
        const float t = static_cast<float>(i) / static_cast<float>(moves);
        touchMoved(from + (to - from) * t, id);
    }
    touchEnded(to, id);
}

void TestDriver::keyReleased(EventKeyboard::KeyCode key)
{
    Director::getInstance()->queueKey(key, false);
    step();
}

void TestDriver::backKey()
{
    // The press gets a frame of its own before keyReleased queues the release and steps again, so
    // a back key takes two frames.
    Director::getInstance()->queueKey(EventKeyboard::KeyCode::KEY_BACK, true);
    step();
    keyReleased(EventKeyboard::KeyCode::KEY_BACK);
}

Node* TestDriver::findByTagPath(const std::vector<int>& tags) const
{
    Node* node = runningScene();
    // An empty path gives the running scene itself. A tag not found at the last level leaves node
    // null, which is returned as it is.
    for (int tag : tags) {
        if (!node) {
            return nullptr;
        }
        node = node->getChildByTag(tag);
    }
    return node;
}

Node* TestDriver::findByName(const std::string& name, Node* root) const
{
    Node* start = root ? root : runningScene();
    if (!start) {
        return nullptr;
    }
    std::vector<Node*> found;
    collectByName(start, name, found, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<Node*> TestDriver::findAllByName(const std::string& name, Node* root) const
{
    std::vector<Node*> found;
    if (Node* start = root ? root : runningScene()) {
        collectByName(start, name, found, false);
    }
    return found;
}

std::vector<std::string> TestDriver::logLines() const
{
    std::lock_guard<std::mutex> lock(_logMutex);
    return _log;
}

void TestDriver::clearLog()
{
    std::lock_guard<std::mutex> lock(_logMutex);
    _log.clear();
}

bool TestDriver::logContains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(_logMutex);
    for (const std::string& line : _log) {
        // The text must lie within one logged entry, since entries are searched separately and
        // never joined.
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

const std::vector<AudioLogEntry>& TestDriver::audioLog() const
{
    return AudioLog::entries();
}

std::vector<std::string> TestDriver::playingSounds() const
{
    std::vector<std::string> files;
    for (const AudioSound& sound : AudioLog::nowPlaying()) {
        files.push_back(sound.file);
    }
    return files;
}

UserDefault* TestDriver::settings() const
{
    return UserDefault::getInstance();
}

void TestDriver::reopenSettings()
{
    // Only the closing happens here. The store is obtained again by the next settings() call, so
    // pointers taken from settings() earlier must not be used after this.
    UserDefault::destroyInstance();
}

} // namespace testing_support
