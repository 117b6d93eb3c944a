#include "desktop/Autoplayer.h"

#include "desktop/EventLog.h"
#include "desktop/SceneDirectory.h"
#include "desktop/autoplay/Look.h"

#include "engine/audio/AudioLog.h"
#include "engine/runtime/Director.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace desktop {
namespace {

// The players of the scenes, by the scene's name; a scene without one has its story
// pictures tapped.
struct ScenePlay {
    const char* scene;
    std::unique_ptr<Player> (*make)(Witness* witness);
};
const ScenePlay kScenePlays[] = {
    {"PrivacyPopupScene", [](Witness*) { return makePrivacyPlayer(); }},
    {"MainScene", [](Witness* witness) { return makeTitlePlayer(witness); }},
    {"PuzzleGameLayer", [](Witness*) { return makeJigsawPlayer(); }},
    {"SketchGameLayer", [](Witness*) { return makeSketchPlayer(); }},
};

// The habit stages in the order they come, with their players.
struct StagePlay {
    const char* stage;
    std::unique_ptr<Player> (*make)();
};
const StagePlay kStagePlays[] = {
    {"WakeupLayer", makeWakeupPlayer}, {"WashFaceLayer", makeWashFacePlayer},
    {"EatLayer", makeEatingPlayer},    {"BrushTeethLayer", makeBrushingPlayer},
    {"PoopooLayer", makeToiletPlayer},
};
const char* const kHabitScene = "GameHabitCharacter";
// A stage is played from its start: at once for the first stage of a habit scene; a
// later one 3 s after it appears (it slides in while the last one fades).
constexpr double kLaterStageStart = 3.0;
// The habit scene names its two ending pictures in this order.
// The opening picture's menu, by tag; the ending pictures' menus have none.
constexpr int kOpeningMenuTag = 10;
const char* const kEndingNames[] = {"HabitEnding", "FinalEnding"};

// An item card pops up as a layer of its own over the game's layer at this depth (the
// opening's fading cover, at the same depth, is a colour layer), the card its last
// picture; the card's sound is "<folder>card_<number>.mp3".
constexpr int kCardPopupZ = 100;
const char* const kCardPopupClass = "engine::Layer";
const char* const kCardSound = "card_";

// When the gallery takes its picture of each thing seen: a telling moment after it
// began (the scene laid out, the stage in play, the picture faded in, the card popped).
struct ShotDelay {
    const char* what;
    double seconds;
};
// Scenes with a better moment than the default: mid-drag in the jigsaw, halfway
// through the rubbing, the habit opening picture faded in, the title before its popups.
constexpr ShotDelay kSceneShotDelays[] = {
    {"PuzzleGameLayer", 5.3},
    {"SketchGameLayer", 2.5},
    {"GameHabitCharacter", 1.5},
    {"MainScene", 0.4},
};
constexpr ShotDelay kShotDelays[] = {
    {"scene", 0.9}, {"stage", 4.0}, {"ending", 2.5}, {"card", 0.8}, {"popup", 0.6},
};

int stageOrder(const std::string& stage)
{
    for (size_t i = 0; i < std::size(kStagePlays); ++i) {
        if (stage == kStagePlays[i].stage) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

Autoplayer::Autoplayer(Settings settings, EventLog* events) : _settings(std::move(settings)), _events(events)
{
    if (_settings.loops < 1) {
        _settings.loops = 1;
    }
}

void Autoplayer::record(const std::string& what, const std::string& name, int slot, int number)
{
    Entry entry;
    entry.t = EventLog::frameTime(_frame);
    entry.what = what;
    entry.name = name;
    entry.slot = slot;
    entry.number = number;
    _entries.push_back(entry);
    _events->autoplay(what, name, slot, number);
    _lastProgress = _frame;
    planShot(what, name);
}

void Autoplayer::planShot(const std::string& what, const std::string& name)
{
    if (_settings.gallery.empty()) {
        return;
    }
    for (ShotDelay delay : kShotDelays) {
        if (what == delay.what) {
            for (const ShotDelay& scene : kSceneShotDelays) {
                if (what == "scene" && name == scene.what) {
                    delay.seconds = scene.seconds;
                }
            }
            char file[160];
            std::snprintf(file, sizeof file, "%02d-%s-%s.png", ++_shotCount, what.c_str(), name.c_str());
            _shots.push_back({_frame + static_cast<uint64_t>(delay.seconds / EventLog::kFrameSeconds),
                              _settings.gallery + file});
        }
    }
}

std::vector<std::string> Autoplayer::takeShots()
{
    std::vector<std::string> due;
    for (auto it = _shots.begin(); it != _shots.end();) {
        if (it->frame <= _frame) {
            due.push_back(it->file);
            it = _shots.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

bool Autoplayer::step(uint64_t frame)
{
    _frame = frame;
    _finger.setNow(frame);
    if (!_failure.empty()) {
        return false;
    }
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    const std::string name = scene ? SceneDirectory::nameOf(scene) : "";
    watchScene(scene, name);
    if (scene) {
        // One walk of the graph for all that is remembered of this scene.
        if (!_pictures.empty() || !_endings.empty() || !_cards.empty()) {
            const std::vector<engine::Node*> shown = SeenNodes::nodesUnder(scene);
            _pictures.forgetAllBut(shown);
            _endings.forgetAllBut(shown);
            _cards.forgetAllBut(shown);
        }
        if (name == kHabitScene) {
            watchStage(scene);
            watchEndings(scene);
        }
    }
    watchCards(scene);
    if (_doneFrame) {
        if (frame >= _doneFrame) {
            record("done", std::to_string(_loopsDone));
            return false;
        }
        return true;
    }
    if (frame - _lastProgress > Finger::frames(kStuckSeconds)) {
        _failure = "stuck in " + _scene + (_stage.empty() ? "" : " (" + _stage + ")") + " since " +
                   std::to_string(EventLog::frameTime(_lastProgress)) + " s";
        return false;
    }
    if (scene && _finger.free()) {
        decide(scene);
    }
    _finger.apply(_events);
    return _failure.empty();
}

void Autoplayer::watchScene(engine::Scene* scene, const std::string& name)
{
    if (scene == _sceneNode && name == _scene) {
        return;
    }
    _sceneNode = scene;
    _scene = name;
    _sceneFrame = _frame;
    _stage.clear();
    _stagesSeen = 0;
    _endingsSeen = 0;
    _pictures.clear();
    _endings.clear();
    _cards.clear();
    _player.reset();
    // Touches meant for the scene that left would land on the new one.
    _finger.forget();
    if (name.empty()) {
        return;
    }
    record("scene", name);
    for (const ScenePlay& play : kScenePlays) {
        if (name == play.scene) {
            _player = play.make(this);
        }
    }
    if (name == "PuzzleGameLayer") {
        _puzzleScenes += 1;
        if (_puzzleScenes > 1) {
            _loopsDone += 1;
            if (_loopsDone >= _settings.loops) {
                _doneFrame = _frame + Finger::frames(kLingerSeconds);
            }
        }
    }
}

void Autoplayer::watchStage(engine::Scene* scene)
{
    // The stage a habit scene shows: the newest stage class in its holders. The stage
    // that has just ended stays a while, fading; only a later one is new.
    for (const StagePlay& play : kStagePlays) {
        if (play.stage == _stage || (!_stage.empty() && stageOrder(play.stage) < stageOrder(_stage)) ||
            !look::findClass(scene, play.stage, 3)) {
            continue;
        }
        _stage = play.stage;
        _stageCards = 0;
        record("stage", _stage);
        _finger.forget();
        _stageFrame = _frame + (_stagesSeen == 0 ? 0 : Finger::frames(kLaterStageStart));
        _stagesSeen += 1;
        _player = play.make();
        return;
    }
}

void Autoplayer::watchEndings(engine::Scene* scene)
{
    // The ending pictures: a picture item outside the opening cover.
    std::vector<engine::Node*> items;
    look::findAll(scene, look::isPictureItem, &items, 5);
    for (engine::Node* item : items) {
        const engine::Node* menu = item->getParent();
        if ((menu && menu->getTag() == kOpeningMenuTag) || _endings.contains(item)) {
            continue;
        }
        _endings.add(item);
        const int index = std::min<int>(_endingsSeen, 1);
        _endingsSeen += 1;
        _stage.clear();
        _player.reset();
        _finger.forget();
        record("ending", kEndingNames[index]);
    }
}

void Autoplayer::watchCards(engine::Scene* scene)
{
    // What the card sounds name, in the order they were heard.
    const auto& sounds = engine::AudioLog::entries();
    if (sounds.size() < _soundsSeen) {
        _soundsSeen = 0;
    }
    for (; _soundsSeen < sounds.size(); ++_soundsSeen) {
        const engine::AudioLogEntry& entry = sounds[_soundsSeen];
        const size_t at = entry.file.rfind(kCardSound);
        if (entry.op == engine::AudioOp::Play && at != std::string::npos &&
            look::endsWith(entry.file, ".mp3")) {
            _heardCards.push_back(
                std::atoi(entry.file.c_str() + at + std::char_traits<char>::length(kCardSound)));
        }
    }
    engine::Node* layer = scene && !scene->getChildren().empty() ? scene->getChildren().front() : nullptr;
    if (!layer) {
        return;
    }
    // What the child sees: a card popping up over the game's layer. Its sound comes with
    // it, when there is one.
    for (engine::Node* child : layer->getChildren()) {
        if (child->getLocalZOrder() != kCardPopupZ || look::className(child) != kCardPopupClass ||
            _cards.contains(child) ||
            !look::findNode(
                child, [](engine::Node* node) { return dynamic_cast<engine::Sprite*>(node) != nullptr; },
                1)) {
            continue;
        }
        _cards.add(child);
        int number = -1;
        if (!_heardCards.empty()) {
            number = _heardCards.front();
            _heardCards.pop_front();
        }
        _stageCards += 1;
        record("card", _stage.empty() ? _scene : _stage, _stageCards, number);
    }
    // A sound heard with no card to show is not kept for a later card.
    _heardCards.clear();
}

void Autoplayer::decide(engine::Scene* scene)
{
    engine::Node* layer = scene->getChildren().empty() ? nullptr : scene->getChildren().front();
    if (!layer) {
        return;
    }
    if (!_stage.empty()) {
        // A stage waits for its start, then its player has the first say.
        engine::Node* stage = look::findClass(scene, _stage, 3);
        if (_frame < _stageFrame ||
            (stage && _player && _player->play(stage, EventLog::frameTime(_frame - _stageFrame), _finger))) {
            return;
        }
    } else if (_player && _player->play(layer, EventLog::frameTime(_frame - _sceneFrame), _finger)) {
        return;
    }
    tapPicture(layer);
}

void Autoplayer::tapPicture(engine::Node* layer)
{
    std::vector<engine::Node*> items;
    look::findAll(layer, look::isPictureItem, &items, 4);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto* item = static_cast<engine::MenuItem*>(*it);
        if (item->isEnabled() && look::isShown(item) && !_pictures.contains(item)) {
            _pictures.add(item);
            _finger.tapNode(item);
            return;
        }
    }
}

std::string Autoplayer::timeline(double wallSeconds) const
{
    std::string out;
    char line[256];
    for (const Entry& entry : _entries) {
        if (entry.what == "card" && entry.number < 0) {
            std::snprintf(line, sizeof line, "%9.3f    card %d of %s: number not heard\n", entry.t,
                          entry.slot, entry.name.c_str());
        } else if (entry.what == "card") {
            std::snprintf(line, sizeof line, "%9.3f    card %d of %s: number %d\n", entry.t, entry.slot,
                          entry.name.c_str(), entry.number);
        } else if (entry.what == "stage" || entry.what == "ending") {
            std::snprintf(line, sizeof line, "%9.3f  %s %s\n", entry.t, entry.what.c_str(),
                          entry.name.c_str());
        } else if (entry.what == "done") {
            continue;
        } else {
            std::snprintf(line, sizeof line, "%9.3f %s %s\n", entry.t, entry.what.c_str(),
                          entry.name.c_str());
        }
        out += line;
    }
    const double simulated = EventLog::frameTime(_frame);
    std::snprintf(line, sizeof line, "total: %.3f s of story in %.3f s (%d loop%s)%s%s\n", simulated,
                  wallSeconds, _loopsDone, _loopsDone == 1 ? "" : "s", _failure.empty() ? "" : "; ",
                  _failure.c_str());
    out += line;
    return out;
}

} // namespace desktop
