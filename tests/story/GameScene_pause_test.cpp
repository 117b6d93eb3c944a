// The pause menu: one menu per opening, the freeze, the sound switch and continue.
#include "StoryFixture.h"

#include "app/MyMenuItem.h"
#include "app/SettingsKeys.h"
#include "app/Util.h"

#include "engine/actions/Actions.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/store/UserDefault.h"

#include <algorithm>

using namespace engine;

namespace {

class PauseMenuTest : public StoryFixture {
protected:
    // A game in play with its music, a narration and a node on the move.
    void startPlaying()
    {
        start();
        game->initOpeningScene(nullptr, GAME_TYPE_DIRECT);
        game->playEffects(std::vector<std::string>{"habit/game5_5/narr_op.mp3"}.data(), 1);
        mover = Node::create();
        game->addChild(mover);
        mover->runAction(MoveBy::create(2.0f, Vec2(120, 0)));
        driver.advance(0.5);
    }

    static Vec2 optionButton() { return Vec2(984, 574); }
    Vec2 soundButton() const { return centre() + Vec2(-1, -11.5f); }
    Vec2 continueButton() const { return centre() + Vec2(92, 0); }

    Node* pauseLayer() const
    {
        const std::vector<Node*> layers = childrenAtZ(game, 101);
        return layers.size() == 1 ? layers.front() : nullptr;
    }
    // The sound button, through the box and its menu.
    MyMenuItem* soundItem() const
    {
        Node* layer = pauseLayer();
        for (Node* child : layer ? layer->getChildren() : std::vector<Node*>{}) {
            for (Node* inBox : child->getChildren()) {
                if (dynamic_cast<Menu*>(inBox) && inBox->getChildrenCount() == 3) {
                    return dynamic_cast<MyMenuItem*>(inBox->getChildren()[1]);
                }
            }
        }
        return nullptr;
    }
    static bool shows(MyMenuItem* item, const char* frameName)
    {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        return static_cast<Sprite*>(item->getNormalImage())->isFrameDisplayed(frame) &&
               static_cast<Sprite*>(item->getSelectedImage())->isFrameDisplayed(frame);
    }
    bool storedSound()
    {
        driver.reopenSettings();
        return driver.settings()->getBoolForKey(SettingsKeys::kIsBackSound, true);
    }

    Node* mover = nullptr;
};

TEST_F(PauseMenuTest, OpeningBuildsOneMenuAndFreezesTheSceneAndItsSounds)
{
    startPlaying();
    driver.tap(optionButton());
    const Vec2 frozen = mover->getPosition();
    driver.backKey();
    EXPECT_EQ(childrenAtZ(game, 101).size(), 1u);
    EXPECT_TRUE(game->paused);
    EXPECT_FALSE(game->optionMenu->isEnabled());

    auto* layer = dynamic_cast<LayerColor*>(pauseLayer());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getColor(), Color3B(0, 0, 0));
    EXPECT_EQ(layer->getOpacity(), 150);
    EXPECT_EQ(layer->getContentSize(), Size(1024, 614));
    auto* copyright = dynamic_cast<Label*>(childrenAtZ(layer, 150).front());
    ASSERT_NE(copyright, nullptr);
    EXPECT_EQ(copyright->getString(), "ⓒ 테모와 하루 만든 사람들. 그림과 소리는 모두 자리 표시용입니다.");
    EXPECT_FLOAT_EQ(copyright->getTTFConfig().fontSize, 15.0f);
    EXPECT_EQ(copyright->getOutlineSize(), 1);
    EXPECT_EQ(copyright->getShadowOffset(), Size(0, -1));
    EXPECT_FLOAT_EQ(copyright->getAdditionalKerning(), -1.0f);
    EXPECT_EQ(copyright->getAnchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(copyright->getPosition(), Vec2(512, 307 - 70 - 15)); // the box is 140 high
    ASSERT_NE(soundItem(), nullptr);
    EXPECT_FLOAT_EQ(soundItem()->getScale(), 1.3f);
    EXPECT_TRUE(shows(soundItem(), "edit_1.png"));

    // Only the menu's own sound plays; the rest waits, and so does everything that moves.
    EXPECT_EQ(audible(), std::vector<std::string>{"sound/ui_base_10.mp3"});
    EXPECT_EQ(driver.playingSounds().size(), 3u);
    driver.advance(1.0);
    EXPECT_EQ(mover->getPosition(), frozen);
}

TEST_F(PauseMenuTest, TheSoundButtonSwitchesTheSettingTheVolumesAndItsPicture)
{
    startPlaying();
    driver.tap(optionButton());
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();

    driver.tap(soundButton());
    EXPECT_FALSE(Util::getInstance()->soundOn);
    EXPECT_FLOAT_EQ(music->getBackgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(music->getEffectsVolume(), 0.0f);
    EXPECT_TRUE(shows(soundItem(), "edit_1_1.png"));
    EXPECT_TRUE(audible().empty()); // the click itself waits for continue
    EXPECT_FALSE(storedSound());

    driver.tap(soundButton());
    EXPECT_TRUE(Util::getInstance()->soundOn);
    EXPECT_FLOAT_EQ(music->getBackgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(music->getEffectsVolume(), 1.0f);
    EXPECT_TRUE(shows(soundItem(), "edit_1.png"));
    EXPECT_TRUE(audible().empty()); // nothing plays until continue
    EXPECT_TRUE(storedSound());
    // The click sounds only when the sound was on before the press.
    int clicks = 0;
    for (const std::string& file : filesOf(AudioOp::Play)) {
        clicks += file == "sound/ui_base_1.mp3";
    }
    EXPECT_EQ(clicks, 1);

    // Off again and reopened: the button shows the sound off.
    driver.tap(soundButton());
    driver.tap(continueButton());
    driver.tap(optionButton());
    EXPECT_TRUE(shows(soundItem(), "edit_1_1.png"));
}

TEST_F(PauseMenuTest, ContinueResumesTheActionsAndSoundsWhereTheyStopped)
{
    startPlaying();
    driver.tap(optionButton());
    const Vec2 frozen = mover->getPosition();
    driver.tap(soundButton()); // sound off
    driver.advance(1.0);
    EXPECT_EQ(mover->getPosition(), frozen);

    driver.tap(continueButton());
    EXPECT_EQ(pauseLayer(), nullptr);
    EXPECT_FALSE(game->paused);
    EXPECT_FALSE(game->pauseOpenedByKey);
    EXPECT_TRUE(game->optionMenu->isEnabled());
    EXPECT_FALSE(played("sound/ui_base_2.mp3")); // the sound is off
    // The music goes on silently; the narration paused at the opening plays on.
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getBackgroundMusicVolume(), 0.0f);
    const std::vector<std::string> sounding = audible();
    EXPECT_NE(std::find(sounding.begin(), sounding.end(), "habit/game5_5/narr_op.mp3"), sounding.end());
    EXPECT_NE(std::find(sounding.begin(), sounding.end(), "sound/play0.mp3"), sounding.end());

    // The move had 2 s; about 0.5 s of it ran before the pause.
    driver.advance(1.4);
    EXPECT_LT(mover->getPosition().x, 120.0f);
    driver.advance(0.2);
    EXPECT_FLOAT_EQ(mover->getPosition().x, 120.0f);
}

} // namespace
