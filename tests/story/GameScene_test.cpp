// The game scene's core: its children, the touch gate, the back key and the exit.
#include "StoryFixture.h"

#include "app/ScenePointers.h"
#include "app/Util.h"
#include "front/MainScene.h"

#include "engine/actions/Actions.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

class GameSceneTest : public StoryFixture {
protected:
    // The option button, and the pause menu's home button once it is open.
    static Vec2 optionButton() { return Vec2(984, 574); }
    // The centre is (512, 307), so home lies at (420, 307), mirrored by the continue button at
    // (604, 307).
    Vec2 homeButton() const { return centre() + Vec2(-92, 0); }

    // A count rather than a yes or no, so that a second menu laid over the first is noticed.
    size_t pauseLayers() const { return childrenAtZ(game, GameScene::kPauseLayerZ).size(); }
};

TEST_F(GameSceneTest, InitialisationLaysOutTheSlotsAndTheOptionButtonAndPointsTheScenePointerAtIt)
{
    start(10);
    EXPECT_EQ(gameScene_, game);
    EXPECT_EQ(game->visibleSize, Size(1024, 614));
    ASSERT_EQ(game->cardLayer->getParent(), game);
    EXPECT_EQ(game->cardLayer->getLocalZOrder(), 12);
    ASSERT_EQ(game->cardLayer->getChildrenCount(), 10u);
    for (int i = 0; i < 10; ++i) {
        Node* slot = game->cardLayer->getChildByTag(i);
        ASSERT_NE(slot, nullptr) << i;
        // Slots run from x = 40 for tag 0 to 40 + 75 * 9 = 715 for tag 9, each 40 below the top
        // edge of 614.
        EXPECT_EQ(slot->getPosition(), Vec2(40 + 75 * i, 574)) << i;
        EXPECT_EQ(slot->getLocalZOrder(), 0);
    }
    ASSERT_EQ(game->optionMenu->getParent(), game);
    EXPECT_EQ(game->optionMenu->getLocalZOrder(), 10);
    ASSERT_EQ(game->optionMenu->getChildrenCount(), 1u);
    EXPECT_EQ(game->optionMenu->getChildren().front()->getPosition(), optionButton());

    Animation* effect = AnimationCache::getInstance()->getAnimation("effect_anim");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getFrames().size(), 10u);
    // Ten frames in half a second, 0.05 s for each picture.
    EXPECT_FLOAT_EQ(effect->getDuration(), 0.5f);

    // A scene without slots shows none; the pointers follow the latest scene and
    // forget a scene that has gone.
    TestGameScene* second = nullptr;
    // createScene builds the second scene while the first is still running. The departure of the
    // first must therefore leave alone a pointer that already belongs to its successor. From here
    // on game refers to the replaced scene and is not used again.
    driver.runScene(TestGameScene::createScene(0, &second));
    EXPECT_EQ(second->cardLayer->getChildrenCount(), 0u);
    EXPECT_EQ(gameScene_, second);
    // The pointer in Util is checked only after an opening, unlike gameScene_, which is already
    // right once the scene runs.
    second->initOpeningScene(nullptr, GAME_TYPE_DIRECT);
    EXPECT_EQ(Util::getInstance()->currentGameScene, second);
    driver.runScene(Scene::create());
    EXPECT_EQ(gameScene_, nullptr);
    EXPECT_EQ(Util::getInstance()->currentGameScene, nullptr);
}

// At 60 frames a second the tenth of a second is six frames. Each touch call takes a frame of its
// own, which is why the second touch comes at F + 3 after a single step.
TEST_F(GameSceneTest, TouchGateRefusesATouchWithinATenthOfASecondAndOpensAfterIt)
{
    start();
    const Vec2 spot(300, 300);
    driver.touchBegan(spot); // frame F
    driver.touchEnded(spot);
    driver.step();
    driver.touchBegan(spot); // F + 3: 0.05 s later
    driver.touchEnded(spot);
    EXPECT_EQ(game->gateAnswers, (std::vector<bool>{true, false}));
    driver.step();
    EXPECT_TRUE(game->touchBusy); // F + 5
    driver.step();
    // The refused touch at F + 3 did not restart the wait; if it had, the gate would stay shut
    // until F + 9.
    EXPECT_FALSE(game->touchBusy); // F + 6: the gate opens 0.1 s after the first touch
    driver.touchBegan(spot);
    EXPECT_EQ(game->gateAnswers, (std::vector<bool>{true, false, true}));
}

TEST_F(GameSceneTest, TheBackKeyDuringPlayOpensThePauseMenuOnceUntilItIsClosed)
{
    start();
    game->initOpeningScene(nullptr, GAME_TYPE_DIRECT);
    driver.backKey();
    EXPECT_TRUE(game->paused);
    EXPECT_TRUE(game->pauseOpenedByKey);
    EXPECT_EQ(pauseLayers(), 1u);
    // With the menu open the key neither adds a second one nor closes the first; only continue
    // does that here.
    driver.backKey();
    EXPECT_EQ(pauseLayers(), 1u);
    driver.tap(centre() + Vec2(92, 0)); // continue
    EXPECT_EQ(pauseLayers(), 0u);
    EXPECT_FALSE(game->pauseOpenedByKey);

    // The option button first, then the back key: still one menu.
    driver.tap(optionButton());
    EXPECT_EQ(pauseLayers(), 1u);
    driver.backKey();
    EXPECT_EQ(pauseLayers(), 1u);
    EXPECT_TRUE(game->paused);
}

TEST_F(GameSceneTest, TheBackKeyOnAnEnabledEndingFadesToBlackAndLeavesForTheTitle)
{
    start(10);
    game->resourceFolder = "habit/game5_5/";
    game->initEndingScene(Sprite::create("habit/game5_5/ed.jpg"), GAME_TYPE_HABIT_END);
    driver.advance(1.0);
    // The ending may have nodes of its own at this height, so the black layer is recognised by the
    // count growing by one, not by an absolute number.
    const size_t layersAt99 = childrenAtZ(game, 99).size();
    driver.backKey(); // the picture is not yet enabled
    EXPECT_FALSE(game->exitStarted);
    EXPECT_EQ(childrenAtZ(game, 99).size(), layersAt99);
    EXPECT_FALSE(game->paused);

    // The picture becomes enabled some time after the ending begins, so the test waits for the
    // flag, for at most 2.1 s more, and stops if it never comes.
    ASSERT_TRUE(driver.advanceUntil([&] { return game->pictureEnabled; }, 2.1));
    driver.backKey();
    EXPECT_TRUE(game->exitStarted);
    const std::vector<Node*> at99 = childrenAtZ(game, 99);
    ASSERT_EQ(at99.size(), layersAt99 + 1);
    // The children come in drawing order, so the layer added last at this height is at the back of
    // the list.
    Node* black = at99.back();
    EXPECT_EQ(black->getOpacity(), 0);
    driver.backKey(); // once started, the exit is not started again
    EXPECT_EQ(childrenAtZ(game, 99).size(), layersAt99 + 1);

    // Counted from the key's release: a second of fade, then the exit's 1.5 s.
    driver.step(57);
    EXPECT_EQ(childrenAtZ(game, 1000).size(), 0u);
    driver.step(1);
    EXPECT_EQ(black->getOpacity(), 255);
    ASSERT_EQ(childrenAtZ(game, 1000).size(), 1u);
    // The exit takes 1.5 s, or 90 frames: after 89 the game is still the running scene, and the
    // ninetieth brings the title.
    driver.step(89);
    EXPECT_EQ(dynamic_cast<TestGameScene*>(driver.runningScene()->getChildren().front()), game);
    driver.step(1);
    EXPECT_NE(dynamic_cast<MainScene*>(driver.runningScene()->getChildren().front()), nullptr);
}

TEST_F(GameSceneTest, HomeStopsActionsSixLevelsDeepAndEverySoundClearsTheCachesAndFadesOut)
{
    start();
    game->initOpeningScene(nullptr, GAME_TYPE_DIRECT);
    // The vector dies at the end of this statement, so the queue must copy the path during the
    // call.
    game->playEffects(std::vector<std::string>{"habit/game5_5/narr_op.mp3"}.data(), 1);
    // A chain seven levels below the scene, every node turning.
    std::vector<Node*> chain;
    Node* parent = game;
    for (int level = 1; level <= 7; ++level) {
        Node* node = Node::create();
        parent->addChild(node);
        // An endless action never finishes by itself, so a count of zero later can only mean that
        // it was stopped.
        node->runAction(RepeatForever::create(RotateBy::create(1.0f, 360.0f)));
        chain.push_back(node);
        parent = node;
    }
    driver.step();
    driver.tap(optionButton());
    ASSERT_TRUE(game->paused);
    // Earlier steps may already have asked the host to stop its music, so only the increase
    // counts.
    const int stopsBefore = host.count(HostBridge::Method::stopMusicJni);

    driver.tap(homeButton());
    for (int level = 1; level <= 6; ++level) {
        EXPECT_EQ(chain[level - 1]->getNumberOfRunningActions(), 0u) << level;
    }
    // The node on level seven keeps its action, which pins the depth limit: a node nested deeper
    // than six levels is not stopped by home.
    EXPECT_EQ(chain[6]->getNumberOfRunningActions(), 1u);
    EXPECT_TRUE(audible().empty());
    // This list includes paused sounds, so the ones frozen by the menu must be gone too, not
    // merely inaudible.
    EXPECT_TRUE(driver.playingSounds().empty());
    EXPECT_EQ(filesOf(AudioOp::End).size(), 1u); // the simple audio engine was shut down
    EXPECT_GT(host.count(HostBridge::Method::stopMusicJni), stopsBefore);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameCount(), 0u);
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 0u);

    const std::vector<Node*> exitLayers = childrenAtZ(game, 1000);
    ASSERT_EQ(exitLayers.size(), 1u);
    Node* black = exitLayers.front();
    EXPECT_EQ(black->getPosition(), Vec2::ZERO);
    EXPECT_EQ(black->getAnchorPoint(), Vec2::ANCHOR_BOTTOM_LEFT);
    EXPECT_EQ(black->getOpacity(), 0);
    // The pause menu's freeze is undone: the fade runs.
    driver.step(45);
    // 45 of the 90 frames are half the fade, so the opacity is near 255 / 2; the margin of 2
    // absorbs rounding.
    EXPECT_NEAR(black->getOpacity(), 127, 2);
    driver.step(44);
    EXPECT_EQ(dynamic_cast<TestGameScene*>(driver.runningScene()->getChildren().front()), game);
    driver.step(1);
    EXPECT_NE(dynamic_cast<MainScene*>(driver.runningScene()->getChildren().front()), nullptr);
}

TEST_F(GameSceneTest, FadeAllReachesEveryDescendant)
{
    start();
    Node* root = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    root->addChild(child);
    child->addChild(grandchild);
    game->addChild(root);
    // True fades out to 0 and false, used below, fades in to 255. The call with null must simply
    // return without disturbing the fade already started.
    game->fadeAll(root, true, 0.5f);
    game->fadeAll(nullptr, true, 0.5f);
    driver.advance(0.5); // started between frames: the fade counts from the frame after the next
    driver.step();
    // Each node is asked for its own opacity, so a fade that reached only the root or its direct
    // child would fail here.
    for (Node* node : {root, child, grandchild}) {
        EXPECT_EQ(node->getOpacity(), 0);
    }
    game->fadeAll(root, false, 0.5f);
    driver.advance(0.5);
    driver.step();
    for (Node* node : {root, child, grandchild}) {
        EXPECT_EQ(node->getOpacity(), 255);
    }
}

} // namespace
