#include "desktop/Autoplayer.h"

#include "desktop/EventLog.h"
#include "desktop/SceneDirectory.h"

#include "engine/audio/AudioLog.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <typeinfo>

namespace desktop {
namespace {

using Type = ScriptInput::Type;

// The habit stages, played with the gestures of their scripts (none: from what the
// stage shows) from the stage's start:
// at once for the first stage of a habit scene; a later one begins 3 s after it
// appears (it slides in while the last one fades).
struct ScriptedPlay {
    const char* name;
    const char* script;
};
constexpr ScriptedPlay kStagePlays[] = {
    {"WakeupLayer", "habit_wakeup.jsonl"},
    {"WashFaceLayer", "habit_washface.jsonl"},
    {"EatLayer", ""}, // played from what it shows
    {"BrushTeethLayer", "habit_brush.jsonl"},
    {"PoopooLayer", "habit_toilet.jsonl"},
};
constexpr double kLaterStageStart = 3.0;
// The habit scene names its two ending pictures in this order.
// The opening picture's menu, by tag; the ending pictures' menus have none.
constexpr int kOpeningMenuTag = 10;
const char* const kEndingNames[] = {"HabitEnding", "FinalEnding"};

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

// The jigsaw: the picture by tag; a drag takes a piece from the tray, carries it in a
// few moves and lets it go, then the child looks again.
constexpr int kJigsawPictureTag = 999;
constexpr uint64_t kDragMoveFrames = 2;
constexpr int kDragMoves = 3;
constexpr double kJigsawPause = 0.3;

// The sketch: one finger rubs the covered picture row by row, left to right and
// back, once the cover has begun to fade; rows close enough that the finger's reach
// overlaps, a move a frame. A picture not yet uncovered after a while is rubbed again.
constexpr double kSketchStart = 0.5;
constexpr float kSketchRowGap = 40.0f;
constexpr float kSketchStep = 28.0f;
constexpr float kSketchInset = 20.0f;
constexpr double kSketchRetry = 5.0;

// The eating stage: a food on the table is carried on the spoon to the character's
// mouth in a few moves, a bite at a time, until the table is empty.
constexpr int kFoodZ = 3;
constexpr int kSpoonMoves = 4;
constexpr uint64_t kSpoonMoveFrames = 3;
constexpr double kBitePause = 0.2;

// Taps: down and up two frames apart, as a quick finger.
constexpr uint64_t kTapFrames = 3;
// The pause between a child's taps on buttons.
constexpr double kButtonPause = 0.5;
constexpr double kPopupLook = 0.8;
// The title scene's popups come when the server's answers do, which takes real time;
// the child's taps there keep to a beat counted from the scene's start, so that a
// few frames more or less of waiting do not shift the rest of the story.
constexpr double kTitleBeat = 1.0;
// The consent rows, then the accept button, by tag on the consent panel's menu.
constexpr int kPrivacyTaps[] = {2, 3, 8};
// The title scene: the loading overlay, the popups and their close button, by tag.
constexpr int kLoadingTag = 2;
constexpr int kPopupTags[] = {106, 103};
constexpr int kCloseTag = 100;
const char* const kStartPicture = "start.png";
// The card sounds: "<folder>card_<number>.mp3".
const char* const kCardSound = "card_";

std::string className(const engine::Node* node)
{
    const std::type_info& type = typeid(*node);
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}

// The first node under `root` (itself included), depth first in drawing order, for
// which `match` holds; at most `depth` levels down.
engine::Node* findNode(engine::Node* root, const std::function<bool(engine::Node*)>& match, int depth = 12)
{
    if (!root) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    if (depth == 0) {
        return nullptr;
    }
    for (engine::Node* child : root->getChildren()) {
        if (engine::Node* found = findNode(child, match, depth - 1)) {
            return found;
        }
    }
    return nullptr;
}

void findAll(engine::Node* root, const std::function<bool(engine::Node*)>& match,
             std::vector<engine::Node*>* out, int depth = 12)
{
    if (!root) {
        return;
    }
    if (match(root)) {
        out->push_back(root);
    }
    if (depth == 0) {
        return;
    }
    for (engine::Node* child : root->getChildren()) {
        findAll(child, match, out, depth - 1);
    }
}

// Visible all the way up: what a child can see.
bool isShown(const engine::Node* node)
{
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A picture item that covers the middle of the screen: a story picture's tap target.
bool isPictureItem(engine::Node* node)
{
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    if (!item || className(node) != "engine::MenuItem") {
        return false;
    }
    const engine::Size size = item->getContentSize();
    const engine::Size screen = engine::Director::getInstance()->getWinSize();
    return size.width >= screen.width * 0.45f && size.height >= screen.height * 0.45f;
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
    if (!_failure.empty()) {
        return false;
    }
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    const std::string name = scene ? SceneDirectory::nameOf(scene) : "";
    watchScene(scene, name);
    forgetGone(scene);
    watchCards();
    if (_doneFrame) {
        if (frame >= _doneFrame) {
            record("done", std::to_string(_loopsDone));
            return false;
        }
        return true;
    }
    if (frame - _lastProgress > static_cast<uint64_t>(kStuckSeconds / EventLog::kFrameSeconds)) {
        _failure = "stuck in " + _scene + (_stage.empty() ? "" : " (" + _stage + ")") + " since " +
                   std::to_string(EventLog::frameTime(_lastProgress)) + " s";
        return false;
    }
    if (!busy() && scene && frame >= _idleUntil) {
        decide(scene, name);
    }
    applyDue();
    return _failure.empty();
}

void Autoplayer::watchScene(engine::Scene* scene, const std::string& name)
{
    if (scene != _sceneNode || name != _scene) {
        _sceneNode = scene;
        _scene = name;
        _sceneFrame = _frame;
        _stage.clear();
        _stagesSeen = 0;
        _endingsSeen = 0;
        _tappedPictures.clear();
        _seenEndings.clear();
        _privacyStep = 0;
        // Touches meant for the scene that left would land on the new one.
        _touches.resize(_next);
        if (name.empty()) {
            return;
        }
        record("scene", name);
        if (name == "PuzzleGameLayer") {
            _puzzleScenes += 1;
            if (_puzzleScenes > 1) {
                _loopsDone += 1;
                if (_loopsDone >= _settings.loops) {
                    _doneFrame = _frame + static_cast<uint64_t>(kLingerSeconds / EventLog::kFrameSeconds);
                    return;
                }
            }
        }
        return;
    }
    if (!scene || name != "GameHabitCharacter") {
        return;
    }
    // The stage a habit scene shows: the newest stage class in its holders.
    for (const ScriptedPlay& play : kStagePlays) {
        if (play.name == _stage) {
            continue;
        }
        const std::string stageName = play.name;
        engine::Node* stage = findNode(
            scene, [&](engine::Node* node) { return className(node) == stageName; }, 3);
        if (!stage) {
            continue;
        }
        // The stage that has just ended stays a while, fading; only a later one is new.
        const auto order = [](const std::string& n) {
            for (size_t i = 0; i < std::size(kStagePlays); ++i) {
                if (n == kStagePlays[i].name) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        };
        if (!_stage.empty() && order(stageName) < order(_stage)) {
            continue;
        }
        _stage = stageName;
        _stageCards = 0;
        record("stage", stageName);
        _touches.resize(_next);
        const double start = _stagesSeen == 0 ? 0.0 : kLaterStageStart;
        _stagePlayFrame = _frame + static_cast<uint64_t>(start / EventLog::kFrameSeconds);
        if (play.script[0]) {
            playScript(play.script, start);
        }
        _stagesSeen += 1;
        break;
    }
    // The ending pictures: a picture item outside the opening cover.
    std::vector<engine::Node*> items;
    findAll(scene, isPictureItem, &items, 5);
    for (engine::Node* item : items) {
        const engine::Node* menu = item->getParent();
        const bool opening = menu && menu->getTag() == kOpeningMenuTag;
        if (opening || std::find(_seenEndings.begin(), _seenEndings.end(), item) != _seenEndings.end()) {
            continue;
        }
        _seenEndings.push_back(item);
        const int index = std::min<int>(_endingsSeen, 1);
        _endingsSeen += 1;
        _stage.clear();
        _touches.resize(_next);
        record("ending", kEndingNames[index]);
    }
}

void Autoplayer::forgetGone(engine::Scene* scene)
{
    if (_tappedPictures.empty() && _seenEndings.empty()) {
        return;
    }
    // A node that has left the graph is freed, and a later one may be made at its
    // address: only nodes still shown are remembered.
    std::vector<engine::Node*> all;
    findAll(
        scene, [](engine::Node*) { return true; }, &all, 16);
    std::sort(all.begin(), all.end());
    const auto gone = [&](engine::Node* node) { return !std::binary_search(all.begin(), all.end(), node); };
    _tappedPictures.erase(std::remove_if(_tappedPictures.begin(), _tappedPictures.end(), gone),
                          _tappedPictures.end());
    _seenEndings.erase(std::remove_if(_seenEndings.begin(), _seenEndings.end(), gone), _seenEndings.end());
}

void Autoplayer::watchCards()
{
    const auto& sounds = engine::AudioLog::entries();
    if (sounds.size() < _soundsSeen) {
        _soundsSeen = 0;
    }
    for (; _soundsSeen < sounds.size(); ++_soundsSeen) {
        const engine::AudioLogEntry& entry = sounds[_soundsSeen];
        if (entry.op != engine::AudioOp::Play) {
            continue;
        }
        const size_t at = entry.file.rfind(kCardSound);
        if (at == std::string::npos || !endsWith(entry.file, ".mp3")) {
            continue;
        }
        const std::string digits = entry.file.substr(at + std::char_traits<char>::length(kCardSound));
        const int number = std::atoi(digits.c_str());
        _stageCards += 1;
        record("card", _stage.empty() ? _scene : _stage, _stageCards, number);
    }
}

// What the child does in each scene (and habit stage), first match wins; where none
// applies, or it has nothing to do, a story picture waiting for its tap is tapped.
const Autoplayer::Strategy Autoplayer::kStrategies[] = {
    {"PrivacyPopupScene", nullptr, &Autoplayer::playPrivacy},
    {"MainScene", nullptr, &Autoplayer::playTitle},
    {"PuzzleGameLayer", nullptr, &Autoplayer::playJigsaw},
    {"SketchGameLayer", nullptr, &Autoplayer::playSketch},
    {"GameHabitCharacter", "EatLayer", &Autoplayer::playEating},
};

void Autoplayer::decide(engine::Scene* scene, const std::string& name)
{
    engine::Node* layer = scene->getChildren().empty() ? nullptr : scene->getChildren().front();
    if (!layer) {
        return;
    }
    for (const Strategy& strategy : kStrategies) {
        if (name == strategy.scene && (!strategy.stage || _stage == strategy.stage) &&
            (this->*strategy.play)(layer)) {
            return;
        }
    }
    tapPicture(layer);
}

bool Autoplayer::playPrivacy(engine::Node* layer)
{
    if (_privacyStep >= static_cast<int>(std::size(kPrivacyTaps))) {
        return true;
    }
    if (_frame - _sceneFrame < static_cast<uint64_t>(kButtonPause / EventLog::kFrameSeconds)) {
        return true;
    }
    const int tag = kPrivacyTaps[_privacyStep];
    engine::Node* panel = layer->getChildByTag(1);
    engine::Node* menu =
        findNode(panel, [](engine::Node* node) { return dynamic_cast<engine::Menu*>(node); });
    engine::Node* button = menu ? menu->getChildByTag(tag) : nullptr;
    if (!button) {
        return true;
    }
    tapNode(button);
    _privacyStep += 1;
    return true;
}

bool Autoplayer::playTitle(engine::Node* layer)
{
    if (_frame - _sceneFrame < static_cast<uint64_t>(kButtonPause / EventLog::kFrameSeconds)) {
        return true;
    }
    if (engine::Node* loading = layer->getChildByTag(kLoadingTag); loading && isShown(loading)) {
        return true;
    }
    for (int tag : kPopupTags) {
        engine::Node* popup = layer->getChildByTag(tag);
        if (!popup || !isShown(popup)) {
            continue;
        }
        if (std::find(_tappedPictures.begin(), _tappedPictures.end(), popup) == _tappedPictures.end()) {
            _tappedPictures.push_back(popup);
            record("popup", tag == kPopupTags[0] ? "EventAppPopup" : "AdAppPopup");
        }
        engine::Node* close = findNode(popup, [](engine::Node* node) {
            return node->getTag() == kCloseTag && dynamic_cast<engine::MenuItem*>(node);
        });
        if (close) {
            // A child looks at the popup a moment before closing it.
            tapNode(close, onTitleBeat(kPopupLook));
        }
        return true;
    }
    engine::Node* start = findNode(layer, [](engine::Node* node) {
        auto* item = dynamic_cast<engine::MenuItem*>(node);
        if (!item) {
            return false;
        }
        engine::Node* picture = findNode(node, [](engine::Node* child) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            return sprite && sprite->getTexture() && endsWith(sprite->getTexture()->getPath(), kStartPicture);
        });
        return picture != nullptr;
    });
    if (start && std::find(_tappedPictures.begin(), _tappedPictures.end(), start) == _tappedPictures.end()) {
        _tappedPictures.push_back(start);
        tapNode(start, onTitleBeat(kButtonPause));
    }
    return true;
}

bool Autoplayer::playJigsaw(engine::Node* layer)
{
    engine::Node* jigsaw = findNode(
        layer, [](engine::Node* node) { return className(node) == "Jigsaw_PuzzleLayer"; }, 4);
    engine::Node* picture = jigsaw ? jigsaw->getChildByTag(kJigsawPictureTag) : nullptr;
    engine::Node* tray =
        jigsaw ? findNode(
                     jigsaw, [](engine::Node* node) { return className(node) == "engine::TableView"; }, 2)
               : nullptr;
    if (!picture || !tray || !isShown(tray)) {
        return false;
    }
    // The tray's window on the screen: only the pieces a child can see in it.
    const engine::Vec2 trayLow = tray->convertToWorldSpace(engine::Vec2::ZERO);
    const engine::Size traySize = tray->getContentSize();
    const engine::Rect window(trayLow.x, trayLow.y, traySize.width, traySize.height);
    std::vector<engine::Node*> cells;
    findAll(
        tray, [](engine::Node* node) { return className(node) == "engine::TableViewCell"; }, &cells, 4);
    engine::Node* best = nullptr;
    engine::Vec2 from;
    for (engine::Node* cell : cells) {
        for (engine::Node* piece : cell->getChildren()) {
            const engine::Size size = piece->getContentSize();
            const engine::Vec2 centre =
                piece->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
            if (!isShown(piece) || !window.containsPoint(centre) || (best && centre.y <= from.y)) {
                continue;
            }
            best = piece;
            from = centre;
        }
    }
    if (!best) {
        return true; // nothing to take yet: the tray is filling or moving
    }
    // Where the piece goes: the part of the picture it shows lies under its place.
    engine::Node* cut = findNode(
        best, [](engine::Node* node) { return className(node) == "engine::ClippingNode"; }, 1);
    engine::Node* part =
        cut ? findNode(
                  cut, [](engine::Node* node) { return dynamic_cast<engine::Sprite*>(node); }, 1)
            : nullptr;
    if (!part || part == cut) {
        return false;
    }
    const engine::Size size = best->getContentSize();
    const engine::Vec2 place =
        picture->getPosition() + engine::Vec2(size.width / 2, size.height / 2) - part->getPosition();
    const engine::Vec2 to = jigsaw->convertToWorldSpace(place);
    _touches.push_back({_frame, Type::TouchBegan, from.x, from.y});
    for (int i = 1; i <= kDragMoves; ++i) {
        const engine::Vec2 at = from + (to - from) * (static_cast<float>(i) / kDragMoves);
        _touches.push_back(
            {_frame + kDragMoveFrames * static_cast<uint64_t>(i), Type::TouchMoved, at.x, at.y});
    }
    const uint64_t end = _frame + kDragMoveFrames * (kDragMoves + 1);
    _touches.push_back({end, Type::TouchEnded, to.x, to.y});
    // The child looks before the next piece: an idle touch-free wait.
    _idleUntil = end + static_cast<uint64_t>(kJigsawPause / EventLog::kFrameSeconds);
    return true;
}

bool Autoplayer::playSketch(engine::Node* layer)
{
    if (_frame - _sceneFrame < static_cast<uint64_t>(kSketchStart / EventLog::kFrameSeconds)) {
        return true;
    }
    engine::Node* sketch = findNode(
        layer, [](engine::Node* node) { return className(node) == "SketchLayer"; }, 4);
    if (!sketch) {
        return false;
    }
    // The picture is the second picture of the layer, over its background.
    engine::Node* picture = nullptr;
    int pictures = 0;
    for (engine::Node* child : sketch->getChildren()) {
        if (dynamic_cast<engine::Sprite*>(child) && ++pictures == 2) {
            picture = child;
        }
    }
    if (!picture) {
        return false;
    }
    const engine::Size size = picture->getContentSize();
    const engine::Vec2 low = picture->convertToWorldSpace(engine::Vec2(kSketchInset, kSketchInset));
    const engine::Vec2 high =
        picture->convertToWorldSpace(engine::Vec2(size.width - kSketchInset, size.height - kSketchInset));
    uint64_t at = _frame;
    bool leftToRight = true;
    _touches.push_back({at, Type::TouchBegan, low.x, high.y});
    for (float y = high.y; y >= low.y - kSketchRowGap / 2; y -= kSketchRowGap, leftToRight = !leftToRight) {
        const float row = std::max(y, low.y);
        for (float step = 0; step <= high.x - low.x; step += kSketchStep) {
            const float x = leftToRight ? low.x + step : high.x - step;
            _touches.push_back({++at, Type::TouchMoved, x, row});
        }
    }
    const Touch last = _touches.back();
    _touches.push_back({++at, Type::TouchEnded, last.x, last.y});
    _idleUntil = at + static_cast<uint64_t>(kSketchRetry / EventLog::kFrameSeconds);
    return true;
}

bool Autoplayer::playEating(engine::Node* layer)
{
    if (_frame < _stagePlayFrame) {
        return true;
    }
    engine::Node* stage = findNode(
        layer, [](engine::Node* node) { return className(node) == "EatLayer"; }, 3);
    engine::Node* character =
        stage
            ? findNode(
                  stage, [](engine::Node* node) { return className(node) == "engine::SkeletonAnimation"; }, 1)
            : nullptr;
    if (!character) {
        return true;
    }
    // The foods still on the table, in front first.
    engine::Node* food = nullptr;
    for (engine::Node* child : stage->getChildren()) {
        if (child->getLocalZOrder() == kFoodZ && dynamic_cast<engine::Sprite*>(child) && isShown(child) &&
            child->getContentSize().width > 0) {
            food = child;
        }
    }
    if (!food) {
        return true;
    }
    const engine::Size size = food->getContentSize();
    const engine::Vec2 from = food->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    const engine::Vec2 mouth = character->getParent()->convertToWorldSpace(character->getPosition());
    _touches.push_back({_frame, Type::TouchBegan, from.x, from.y});
    for (int i = 1; i <= kSpoonMoves; ++i) {
        const engine::Vec2 at = from + (mouth - from) * (static_cast<float>(i) / kSpoonMoves);
        _touches.push_back(
            {_frame + kSpoonMoveFrames * static_cast<uint64_t>(i), Type::TouchMoved, at.x, at.y});
    }
    const uint64_t end = _frame + kSpoonMoveFrames * (kSpoonMoves + 1);
    _touches.push_back({end, Type::TouchEnded, mouth.x, mouth.y});
    _idleUntil = end + static_cast<uint64_t>(kBitePause / EventLog::kFrameSeconds);
    return true;
}

double Autoplayer::onTitleBeat(double atLeast) const
{
    const double now = EventLog::frameTime(_frame - _sceneFrame);
    const double beat = std::ceil((now + atLeast) / kTitleBeat) * kTitleBeat;
    return beat - now;
}

bool Autoplayer::tapPicture(engine::Node* layer)
{
    std::vector<engine::Node*> items;
    findAll(layer, isPictureItem, &items, 4);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto* item = static_cast<engine::MenuItem*>(*it);
        if (!item->isEnabled() || !isShown(item) ||
            std::find(_tappedPictures.begin(), _tappedPictures.end(), item) != _tappedPictures.end()) {
            continue;
        }
        _tappedPictures.push_back(item);
        tapNode(item);
        return true;
    }
    return false;
}

void Autoplayer::tapAt(float x, float y, double delay)
{
    const uint64_t at = _frame + static_cast<uint64_t>(delay / EventLog::kFrameSeconds);
    _touches.push_back({at, Type::TouchBegan, x, y});
    _touches.push_back({at + kTapFrames, Type::TouchEnded, x, y});
}

void Autoplayer::tapNode(engine::Node* node, double delay)
{
    const engine::Size size = node->getContentSize();
    const engine::Vec2 centre = node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    tapAt(centre.x, centre.y, delay);
}

void Autoplayer::playScript(const std::string& file, double delay)
{
    std::vector<ScriptInput> inputs;
    std::string error;
    if (!loadScript(_settings.scriptFolder + file, &inputs, &error)) {
        _failure = error;
        return;
    }
    const uint64_t base = _frame + static_cast<uint64_t>(delay / EventLog::kFrameSeconds);
    for (const ScriptInput& input : inputs) {
        if (input.type == Type::TouchBegan || input.type == Type::TouchMoved ||
            input.type == Type::TouchEnded || input.type == Type::TouchCancelled) {
            _touches.push_back({base + input.frame, input.type, input.x, input.y});
        }
    }
}

void Autoplayer::applyDue()
{
    engine::Director* director = engine::Director::getInstance();
    while (_next < _touches.size() && _touches[_next].frame <= _frame) {
        const Touch& touch = _touches[_next++];
        const engine::EventTouch::EventCode code =
            touch.type == Type::TouchBegan   ? engine::EventTouch::EventCode::BEGAN
            : touch.type == Type::TouchMoved ? engine::EventTouch::EventCode::MOVED
            : touch.type == Type::TouchEnded ? engine::EventTouch::EventCode::ENDED
                                             : engine::EventTouch::EventCode::CANCELLED;
        _events->touch(ScriptInput::typeName(touch.type), touch.x, touch.y, 0);
        director->queueTouch(code, 0, engine::Vec2(touch.x, touch.y));
    }
    if (_next == _touches.size()) {
        _touches.clear();
        _next = 0;
    }
}

std::string Autoplayer::timeline(double wallSeconds) const
{
    std::string out;
    char line[256];
    for (const Entry& entry : _entries) {
        if (entry.what == "card") {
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
