// The pause menu: the whole game freezes under a dimmed layer with a box of three
// buttons (home, sound, continue) and the copyright text below it.
#include "story/GameScene.h"
#include "story/TextStyle.h"

#include "app/MyMenuItem.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"
#include "story/TextResource.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"
#include "engine/timing/Scheduler.h"

using namespace engine;

namespace {

// 150 of 255 leaves the frozen scene showing through the black at about 41 percent (105 / 255).
constexpr uint8_t kDimAlpha = 150;
const char* const kBoxFrame = "edit_box.png";
const char* const kHomeFrame = "home.png";
const char* const kSoundOnFrame = "edit_1.png";
const char* const kSoundOffFrame = "edit_1_1.png";
const char* const kContinueFrame = "cancel.png";
// Button places in the box: x, and the offset from the box's middle height.
constexpr float kHomeX = 59.5f;
constexpr float kSoundX = 150.5f;
constexpr float kSoundDown = 11.5f;
constexpr float kSoundScale = 1.3f;
constexpr float kContinueX = 243.5f;

const char* const kCopyrightFile = "copyright.json";
const char* const kCopyrightMember = "contents";
const TextStyle kCopyrightText{"BMHANNA_11YRS_TTF.ttf", 15.0f, 1, Size(0, -1), 47.0f};
constexpr float kCopyrightKerning = -1.0f;
// The text hangs this far below the box.
constexpr float kCopyrightGap = 15.0f;

const char* const kOpenSound = "sound/ui_base_10.mp3";
const char* const kSoundButtonSound = "sound/ui_base_1.mp3";
const char* const kContinueSound = "sound/ui_base_2.mp3";

void playUiSound(const char* file)
{
    // The flag is read at each call, so a press that changes it affects the sounds that follow.
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(file, false, 1.0f);
    }
}

// Both pictures of a picture button show `frameName`; the pressed one keeps its
// larger scale about the middle.
void showFrameOn(Ref* button, const char* frameName)
{
    // A sender that is no picture button, or null, gives a null cast and its pictures stay as they
    // are.
    auto* item = dynamic_cast<MenuItemSprite*>(button);
    if (!item) {
        return;
    }
    for (Node* image : {item->getNormalImage(), item->getSelectedImage()}) {
        // A state without a picture, or with one that is no Sprite, is skipped and the other is
        // still changed.
        if (auto* sprite = dynamic_cast<Sprite*>(image)) {
            sprite->setSpriteFrame(frameName);
        }
    }
}

} // namespace

// Builds the menu first, then silences the audio and freezes the scheduler. What was frozen is
// kept in _pausedTargets, so that menuResumeCallback can wake it again.
void GameScene::menuStopCallback(Ref*)
{
    // A second call would stack another layer on the first, and continue removes only the layer
    // its own button sits in.
    if (paused) {
        return;
    }
    paused = true;
    // The option menu stays off while the layer is up; menuResumeCallback turns it on again.
    optionMenu->setEnabled(false);

    LayerColor* pauseLayer = LayerColor::create(Color4B(0, 0, 0, kDimAlpha));
    addChild(pauseLayer, kPauseLayerZ);

    Sprite* box = Sprite::createWithSpriteFrameName(kBoxFrame);
    const Size boxSize = box ? box->getContentSize() : Size::ZERO;
    if (box) {
        box->setPosition(Vec2(visibleSize.width / 2, visibleSize.height / 2));
        pauseLayer->addChild(box);
    }

    // The result can be ignored: after a failed read _copyrightText keeps its earlier content, and
    // the label is made from that.
    TextResource::read(kCopyrightFile, {{kCopyrightMember, &_copyrightText}});
    if (Label* copyright = kCopyrightText.createLabel(_copyrightText, kCopyrightKerning)) {
        // Anchored at its top middle, the text grows downwards from the gap, however many lines it
        // has. With a visible height of 640 and a box 200 high, its top is at 320 - 100 - 15 =
        // 205.
        copyright->setAnchorPoint(Vec2(0.5f, 1.0f));
        copyright->setPosition(
            Vec2(visibleSize.width / 2, visibleSize.height / 2 - boxSize.height / 2 - kCopyrightGap));
        pauseLayer->addChild(copyright, kCopyrightZ);
    }

    if (box) {
        const float middle = boxSize.height / 2;
        // The callbacks capture a bare this; the buttons hang below this scene, through box and
        // pause layer.
        MyMenuItem* home = MyMenuItem::create(kHomeFrame, [this](Ref* sender) { menuExitCallback(sender); });
        home->setPosition(Vec2(kHomeX, middle));
        // The first picture follows the current setting; after that menuSoundCallback swaps it in
        // place through showFrameOn.
        MyMenuItem* sound = MyMenuItem::create(Util::getInstance()->soundOn ? kSoundOnFrame : kSoundOffFrame,
                                               [this](Ref* sender) { menuSoundCallback(sender); });
        sound->setPosition(Vec2(kSoundX, middle - kSoundDown));
        sound->setScale(kSoundScale);
        MyMenuItem* resume =
            MyMenuItem::create(kContinueFrame, [this](Ref* sender) { menuResumeCallback(sender); });
        resume->setPosition(Vec2(kContinueX, middle));
        Menu* buttons = Menu::create(home, sound, resume);
        // At zero the menu adds no offset, so the button places count directly in the box's own
        // space.
        buttons->setPosition(Vec2::ZERO);
        box->addChild(buttons);
    }

    // Both audio engines are paused, as each plays sounds of its own.
    AudioEngine::pauseAll();
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    music->pauseAllEffects();
    music->pauseBackgroundMusic();

    // The scheduler returns the targets it paused. Keeping that set lets continue wake these and
    // no others.
    const std::set<void*> frozen = Director::getInstance()->getScheduler()->pauseAllTargets();
    _pausedTargets.insert(frozen.begin(), frozen.end());

    // This has to come after pauseAll, which would otherwise pause the opening sound as well.
    playUiSound(kOpenSound);
}

// Switches the running flag, the volumes, the stored setting and the button picture together, so
// that they keep telling the same state.
void GameScene::menuSoundCallback(Ref* sender)
{
    // Played before the flag flips, so a press that turns the sound on makes no click.
    playUiSound(kSoundButtonSound);
    Util* util = Util::getInstance();
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    UserDefault* store = UserDefault::getInstance();
    if (util->soundOn) {
        util->soundOn = false;
        // Music and effects are muted, not stopped: music resumed by continue runs on silently and
        // can be heard again once the volume is back at 1.
        music->setBackgroundMusicVolume(0.0f);
        music->setEffectsVolume(0.0f);
        AudioEngine::pauseAll();
        store->setBoolForKey(SettingsKeys::kIsBackSound, false);
        // Writes the choice out at once, so it does not depend on a later save.
        store->flush();
        showFrameOn(sender, kSoundOffFrame);
    } else {
        // Nothing is resumed here, because the game is still paused; menuResumeCallback restarts
        // the sounds.
        util->soundOn = true;
        music->setBackgroundMusicVolume(1.0f);
        music->setEffectsVolume(1.0f);
        store->setBoolForKey(SettingsKeys::kIsBackSound, true);
        store->flush();
        showFrameOn(sender, kSoundOnFrame);
    }
}

// Undoes menuStopCallback: audio, flag and option menu, then the layer, and the frozen targets
// last.
void GameScene::menuResumeCallback(Ref* sender)
{
    pauseOpenedByKey = false;
    playUiSound(kContinueSound);

    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    music->resumeAllEffects();
    music->resumeBackgroundMusic();
    AudioEngine::resumeAll();

    // From here on menuStopCallback can open the menu again.
    paused = false;
    optionMenu->setEnabled(true);

    // The button sits in its menu, in the box, in the pause layer.
    auto* button = dynamic_cast<Node*>(sender);
    // The layer is found by climbing three parents from the button, so the nesting built in
    // menuStopCallback must stay as it is. A null on the way ends the climb and removes nothing.
    Node* menu = button ? button->getParent() : nullptr;
    Node* box = menu ? menu->getParent() : nullptr;
    if (Node* pauseLayer = box ? box->getParent() : nullptr) {
        pauseLayer->removeFromParentAndCleanup(true);
    }

    Director::getInstance()->getScheduler()->resumeTargets(_pausedTargets);
    // Emptied so that the next pause starts with a fresh set and does not wake targets of this
    // one.
    _pausedTargets.clear();
}

void GameScene::menuExitCallback(Ref* sender)
{
    if (auto* home = dynamic_cast<MenuItem*>(sender)) {
        // Disabled before leaving, so a second press cannot call exitGame again.
        home->setEnabled(false);
    }
    exitGame();
}
