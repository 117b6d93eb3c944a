// The opening and ending pictures of a game scene and the story texts on them.
#include "story/GameScene.h"
#include "story/TextStyle.h"

#include "app/Util.h"
#include "minigame/PuzzleGameLayer.h"
#include "story/TextResource.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"

#include <cstdio>

using namespace engine;

namespace {

const char* const kStoryTextsFormat = "%sstrings.json";
const char* const kOpeningMember = "opText";
const char* const kEndingMember = "edText";

const char* const kHabitFolder = "habit/game5_5/";
const char* const kHabitIntroMusic = "game_intro.mp3";
const char* const kHabitFace = "habit/game5_5/face.png";
constexpr float kHabitFaceScale = 0.8f;
const Vec2 kHabitFacePosition(286, 325);

const char* const kFinalFolder = "game_temo/";
const char* const kFinalPicture = "part1_ed.jpg";
const char* const kHabitEndSound = "sound/game_base_4.mp3";
const char* const kHabitEndMusic = "sound/end_2.mp3";
const char* const kFinalEndMusic = "sound/end.mp3";

const TextStyle kPictureText{"BMHANNA_11YRS_TTF.ttf", 45.0f, 2, Size(0, -2), 47.0f};
constexpr float kOpeningKerning = -4.0f;
constexpr float kEndingKerning = -2.0f;
constexpr float kTextY = 80.0f;
constexpr float kEndingTextYWithSlots = 120.0f;

constexpr float kOpeningUncover = 1.5f;
constexpr float kNarrationDelay = 1.5f;
constexpr float kPictureFadeIn = 1.0f;
// A picture answers a tap only after this long.
constexpr float kPictureEnableDelay = 3.0f;

// Sets the opacity on each descendant too, matching fadeAll, which also fades node by node.
void setOpacityTree(Node* node, uint8_t opacity)
{
    node->setOpacity(opacity);
    for (Node* child : node->getChildren()) {
        setOpacityTree(child, opacity);
    }
}

} // namespace

// The folder must be set first, because the path is built from it. The reader gets pointers to the
// two members and writes the texts straight into them.
void GameScene::readStoryTexts()
{
    char file[512];
    std::snprintf(file, sizeof file, kStoryTextsFormat, resourceFolder.c_str());
    TextResource::read(file, {{kOpeningMember, &openingText}, {kEndingMember, &endingText}});
}

// Returns null if the label can't be made; both callers then show the picture without text.
Node* GameScene::makePictureText(const std::string& text, float kerning, float y)
{
    Label* label = kPictureText.createLabel(text, kerning);
    if (!label) {
        return nullptr;
    }
    label->setPosition(Vec2(visibleSize.width / 2, y));
    return label;
}

// Depending on type and picture, hands over to the video, starts play at once, or puts up a cover
// that waits for a tap. On the cover path menuStartCallback takes over from the item made here.
void GameScene::initOpeningScene(Node* picture, GAME_TYPE type)
{
    // Lets the habit ending lead to the final ending once more.
    finalEndingShown = false;
    Util::getInstance()->currentGameScene = this;

    // Returns before the texts are read and before a cover is made.
    if (type == GAME_TYPE_VIDEO) {
        videoEnded = false;
        runAction(CallFunc::create(&GameScene::showVideo));
        return;
    }
    if (type == GAME_TYPE_HABIT) {
        AudioEngine::stopAll();
        // Has to precede readStoryTexts. The other types read from the folder that is already set.
        resourceFolder = kHabitFolder;
    }
    readStoryTexts();
    if (!picture) {
        // There is no cover on this path, so the option button is not disabled and the flags below
        // are not reset.
        startGame(nullptr);
        return;
    }

    // Lies at 100, above the cover at 99, and fades away over the picture.
    LayerColor* uncover = LayerColor::create(Color4B::BLACK);
    addChild(uncover, kOpeningFadeZ);
    uncover->runAction(Sequence::create(FadeOut::create(kOpeningUncover), RemoveSelf::create()));

    if (type == GAME_TYPE_HABIT) {
        SimpleAudioEngine::getInstance()->playBackgroundMusic(kHabitIntroMusic, true);
        // The delay equals the uncovering time of 1.5 s, so the narration begins as the black has
        // cleared.
        runAction(Sequence::create(DelayTime::create(kNarrationDelay),
                                   CallFunc::create([this, type] { startNarration(type); })));
        if (Sprite* face = Sprite::create(kHabitFace)) {
            face->setScale(kHabitFaceScale);
            face->setPosition(kHabitFacePosition);
            // Added to the picture before the fade below, so the face fades in with it.
            picture->addChild(face);
        }
    }

    stageOver = pictureEnabled = paused = false;
    cardCount = 0;
    // startGame enables the button again.
    optionMenu->setEnabled(false);

    // A cover still up from an earlier opening gives way to the new one.
    if (coverLayer && coverLayer->getParent() == this) {
        coverLayer->removeFromParentAndCleanup(true);
    }
    coverLayer = LayerColor::create(Color4B::BLACK);
    addChild(coverLayer, kCoverZ);

    MenuItem* item = MenuItem::create([this](Ref* sender) { menuStartCallback(sender); });
    // An item without an image of its own, as large as the screen, so a tap anywhere on the
    // picture counts.
    item->setContentSize(visibleSize);
    item->setPosition(Vec2(visibleSize.width / 2, visibleSize.height / 2));
    item->setEnabled(false);
    Menu* menu = Menu::create(item);
    menu->setPosition(Vec2::ZERO);
    coverLayer->addChild(menu, kPictureMenuZ, kPictureMenuTag);
    // The delay runs on the item itself, so it ends with the item and the captured pointer is not
    // used after that.
    item->runAction(Sequence::create(DelayTime::create(kPictureEnableDelay),
                                     CallFunc::create([this, item] { setIsEdEnable(item); })));

    picture->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    picture->setPosition(Vec2::ZERO);
    // Goes in at z 0, under the text at 1 and the menu at 3.
    coverLayer->addChild(picture);

    if (Node* text = makePictureText(openingText, kOpeningKerning, kTextY)) {
        coverLayer->addChild(text, kPictureTextZ);
    }

    // The picture and its children start invisible, then fadeAll brings them to 255 in 1 s. The
    // text is a child of the cover, not of the picture, so it does not take part.
    setOpacityTree(picture, 0);
    fadeAll(picture, false, kPictureFadeIn);
}

// Also called by menuEndCallback for the second ending, which is laid over the first. The old
// sounds are stopped before the new ones start, since the stop calls would silence those as well.
void GameScene::initEndingScene(Node* picture, GAME_TYPE type)
{
    // From here on the back key leaves the game instead of opening the pause menu.
    stageOver = true;

    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    music->stopAllEffects();
    music->stopBackgroundMusic();
    AudioEngine::stopAll();
    if (type == GAME_TYPE_HABIT_END) {
        if (Util::getInstance()->soundOn) {
            AudioEngine::play2d(kHabitEndSound, false, 1.0f);
        }
        music->playBackgroundMusic(kHabitEndMusic, true);
    } else {
        music->playBackgroundMusic(kFinalEndMusic, true);
    }
    runAction(Sequence::create(DelayTime::create(kNarrationDelay),
                               CallFunc::create([this] { endingNarration(); })));

    optionMenu->setEnabled(false);

    LayerColor* ending = LayerColor::create(Color4B::BLACK);
    addChild(ending, kCoverZ);

    // Without a picture the black layer, the text and the menu are still built, so the ending can
    // be left.
    if (picture) {
        picture->setPosition(Vec2(visibleSize.width / 2, visibleSize.height / 2));
        picture->setOpacity(0);
        picture->runAction(FadeIn::create(kPictureFadeIn));
        ending->addChild(picture);
    }

    // The text stands at 120 instead of 80 in scenes that have card slots.
    const float textY = itemSlotCount > 0 ? kEndingTextYWithSlots : kTextY;
    if (Node* text = makePictureText(endingText, kEndingKerning, textY)) {
        ending->addChild(text, kPictureTextZ, kEndingTextTag);
    }

    // Only the middle half of the screen answers.
    MenuItem* item = MenuItem::create([this, type](Ref* sender) { menuEndCallback(sender, type); });
    // Half the width and half the height: on a screen of 720 by 1280 the item covers 360 by 640, a
    // quarter of the area.
    item->setContentSize(visibleSize * 0.5f);
    item->setPosition(Vec2(visibleSize.width / 2, visibleSize.height / 2));
    item->setEnabled(false);
    Menu* menu = Menu::create(item);
    menu->setPosition(Vec2::ZERO);
    ending->addChild(menu, kEndingMenuZ);
    item->runAction(Sequence::create(DelayTime::create(kPictureEnableDelay),
                                     CallFunc::create([this, item] { setIsEdEnable(item); })));
}

// The habit ending leads to the final story ending, and that one to the puzzle scene; a different
// type leaves through exitGame.
void GameScene::menuEndCallback(Ref*, GAME_TYPE type)
{
    if (type == GAME_TYPE_HABIT_END) {
        // The habit ending's menu remains under the final ending, so a further tap on it must not
        // build the final ending again.
        if (finalEndingShown) {
            return;
        }
        // Set before the texts are read and the picture's path is built, as both use it.
        resourceFolder = kFinalFolder;
        readStoryTexts();
        // If the picture can't be loaded, the null result is accepted and the ending shows without
        // it.
        initEndingScene(Sprite::create(resourceFolder + kFinalPicture), GAME_TYPE_STORY_END);
        finalEndingShown = true;
    } else if (type == GAME_TYPE_STORY_END) {
        // Switches directly, without exitGame's fade and without clearing the caches.
        Director::getInstance()->replaceScene(PuzzleGameLayer::createScene());
    } else {
        exitGame();
    }
}
