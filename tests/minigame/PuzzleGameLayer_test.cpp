// The puzzle scene: the cover, the intro video, the jigsaw begun only after it and
// not under the pause menu, the pause menu kept away from the black layers, play
// frozen while paused, and the sketch scene 6.5 s after the ninth piece.
#include "MinigameFixture.h"

#include "engine/scene/Layer.h"
#include "engine/scene/TableView.h"

using namespace engine;

namespace {

// The helpers work on the fixture's puzzle and jigsaw pointers. A test that runs the scene by hand
// must set puzzle before it looks for layers, and jigsaw before it places pieces.
class PuzzleSceneTest : public MinigameFixture {
protected:
    // Both points are in the 1024 x 614 design size: this one lies 40 from the right and top
    // edges, the continue button 92 to the right of the centre.
    static Vec2 optionButton() { return Vec2(984, 574); }
    static Vec2 continueButton() { return Vec2(512 + 92, 307); }

    int pauseLayers() const
    {
        int count = 0;
        for (Node* child : puzzle->getChildren()) {
            count += child->getLocalZOrder() == GameScene::kPauseLayerZ ? 1 : 0;
        }
        return count;
    }
    // Gives null when no child stands at kBlackZ, and also when the first one there is not a
    // LayerColor. The layer comes and goes with the fades, so it is looked up afresh each time.
    LayerColor* blackLayer() const
    {
        for (Node* child : puzzle->getChildren()) {
            if (child->getLocalZOrder() == PuzzleGameLayer::kBlackZ) {
                return dynamic_cast<LayerColor*>(child);
            }
        }
        return nullptr;
    }
    // Places all nine pieces, always the first in the tray.
    void placeAll()
    {
        for (int i = 0; i < 9; ++i) {
            placeTrayPiece(0);
        }
    }
};

TEST_F(PuzzleSceneTest, TheCoverFadesThenTheVideoPlaysAndOnlyItsEndBeginsTheJigsaw)
{
    driver.runScene(PuzzleGameLayer::createScene());
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1024, 614));
    puzzle = dynamic_cast<PuzzleGameLayer*>(driver.runningScene()->getChildren().front());
    ASSERT_NE(puzzle, nullptr);
    ASSERT_NE(blackLayer(), nullptr);
    EXPECT_EQ(blackLayer()->getOpacity(), 255);
    // Nothing at 1.4 s and one call within the next 0.2 s puts the start of the video between
    // about 1.4 and 1.6 s.
    driver.advance(1.4);
    EXPECT_EQ(host.count(HostBridge::Method::makeVideoViewJni), 0);
    ASSERT_TRUE(
        driver.advanceUntil([&] { return host.count(HostBridge::Method::makeVideoViewJni) == 1; }, 0.2));
    EXPECT_EQ(puzzle->cover, nullptr);
    EXPECT_EQ(blackLayer(), nullptr);
    EXPECT_TRUE(Director::getInstance()->isPaused());
    // The director is paused while the video shows, so two more seconds must not bring the jigsaw;
    // only the end of the video may.
    driver.advance(2.0);
    EXPECT_EQ(puzzle->jigsaw, nullptr);
    EXPECT_FALSE(puzzle->gameBegun);

    nativeCppEndVideo();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    // The director resumes within the call above, but the jigsaw is given up to two frames to
    // appear.
    ASSERT_TRUE(driver.advanceUntil([&] { return puzzle->jigsaw != nullptr; }, 2.0 / 60.0));
    jigsaw = puzzle->jigsaw;
    EXPECT_TRUE(puzzle->gameBegun);
    EXPECT_EQ(puzzle->resourceFolder, "game_temo/");
    EXPECT_EQ(jigsaw->getParent(), puzzle);
    EXPECT_EQ(jigsaw->delegate, puzzle);
    EXPECT_TRUE(jigsaw->playEnable);
    EXPECT_TRUE(jigsaw->actionCallBack);
    driver.advance(1.0);
    EXPECT_EQ(plays("game_temo/narr_1.mp3"), 1);
    // The same pointer a second later shows that the jigsaw was not built again.
    EXPECT_EQ(jigsaw, puzzle->jigsaw);
}

TEST_F(PuzzleSceneTest, TheJigsawWaitsForThePauseMenuToClose)
{
    startPuzzleScene();
    nativeCppEndVideo();
    // Opened before any frame has run since the video ended; a frame or two later the jigsaw would
    // already be there and the wait could not be seen.
    puzzle->menuStopCallback(nullptr);
    driver.advance(1.0);
    EXPECT_EQ(puzzle->jigsaw, nullptr);
    driver.tap(continueButton());
    EXPECT_FALSE(puzzle->paused);
    ASSERT_TRUE(driver.advanceUntil([&] { return puzzle->jigsaw != nullptr; }, 2.0 / 60.0));
}

// The pause menu would open beneath the black layer and freeze its fade.
TEST_F(PuzzleSceneTest, NeitherTheBackKeyNorTheOptionButtonOpensThePauseMenuUnderTheBlack)
{
    driver.runScene(PuzzleGameLayer::createScene());
    puzzle = dynamic_cast<PuzzleGameLayer*>(driver.runningScene()->getChildren().front());
    ASSERT_NE(puzzle, nullptr);
    driver.advance(0.2);
    driver.backKey();
    driver.tap(optionButton());
    EXPECT_FALSE(puzzle->paused);
    EXPECT_EQ(pauseLayers(), 0);
    // The video still arrives in time, so the refused key and tap did not hold up the fade either.
    ASSERT_TRUE(
        driver.advanceUntil([&] { return host.count(HostBridge::Method::makeVideoViewJni) == 1; }, 1.5));

    nativeCppEndVideo();
    ASSERT_TRUE(driver.advanceUntil([&] { return puzzle->jigsaw != nullptr; }, 0.1));
    jigsaw = puzzle->jigsaw;
    placeAll();
    ASSERT_EQ(jigsaw->completedCount, 9);
    // 1 s, 1 s of fading, 2 s of celebration, 1 s: then the black fade to the sketch.
    ASSERT_TRUE(driver.advanceUntil([&] { return blackLayer() != nullptr; }, 5.1));
    driver.advance(0.5);
    driver.backKey();
    driver.tap(optionButton());
    EXPECT_FALSE(puzzle->paused);
    EXPECT_EQ(pauseLayers(), 0);
    // The black comes about 5 s after the ninth piece and the scene changes at 6.5 s, so about 1.0
    // s is left after the half second above. A fade frozen by a pause would miss the 1.1 s limit.
    EXPECT_TRUE(driver.advanceUntil([&] { return runningSceneClass() == "SketchGameLayer"; }, 1.1));
}

TEST_F(PuzzleSceneTest, DuringPlayTheBackKeyOpensThePauseMenu)
{
    startPuzzleGame();
    driver.backKey();
    EXPECT_TRUE(puzzle->paused);
    EXPECT_EQ(pauseLayers(), 1);
}

// Under the pause menu no piece is taken or moved and nothing sounds; a piece held
// when the menu opened is let go when the finger lifts.
TEST_F(PuzzleSceneTest, ADragWhilePausedChangesNothing)
{
    startPuzzleGame();
    // The points and the tray offset are taken before the pause, as the state that the drags must
    // leave unchanged.
    const Vec2 from = trayPieceOnScreen(0);
    const Vec2 place = placeOf(0);
    Sprite* board = boardPieceOf(0);
    const Vec2 offset = jigsaw->tray->getContentOffset();
    driver.backKey();
    ASSERT_TRUE(puzzle->paused);
    driver.drag(from, place, 4);
    // An upward drag over the tray, which would scroll it during play; the offset compared below
    // shows that it did not.
    driver.drag(Vec2(74, 200), Vec2(74, 400), 4);
    EXPECT_EQ(jigsaw->tray->getContentOffset(), offset);
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    EXPECT_EQ(jigsaw->completedCount, 0);
    EXPECT_FALSE(board->isVisible());
    EXPECT_EQ(plays("sound/snd_click.mp3"), 0);
    driver.tap(continueButton());
    ASSERT_FALSE(puzzle->paused);

    driver.touchBegan(from);
    driver.touchMoved(from + Vec2(100, -100));
    driver.backKey();
    // The held piece is brought to its own place, where it would count if play were on. It must
    // stay where the last move before the menu left it, at from + (100, -100).
    driver.touchMoved(place);
    EXPECT_EQ(jigsaw->completedCount, 0);
    EXPECT_EQ(board->getPosition(), from + Vec2(100, -100));
    driver.touchEnded(place);
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    driver.tap(continueButton());
    // Leaves time for the piece to go back: its board sprite is hidden and its tray sprite shown
    // again, and it can then be placed as usual.
    driver.advance(0.3);
    EXPECT_FALSE(board->isVisible());
    EXPECT_TRUE(jigsaw->trayPieces[0]->isVisible());
    placeTrayPiece(0);
    EXPECT_EQ(jigsaw->completedCount, 1);
}

TEST_F(PuzzleSceneTest, TheNinthPiecePlaysTheColdSoundAndTheSketchSceneFollowsSixAndAHalfSecondsLater)
{
    startPuzzleGame();
    for (int i = 0; i < 8; ++i) {
        placeTrayPiece(0);
    }
    EXPECT_EQ(puzzle->placedCount, 8);
    EXPECT_EQ(plays("game_temo/snd_cold.mp3"), 0);
    // The ninth piece is moved by hand, so that the clock can be read right after the move that
    // completes the puzzle. The piece counts on that move, before the finger lifts.
    const Vec2 from = trayPieceOnScreen(0);
    const Vec2 lastPlace = placeOf(0);
    driver.touchBegan(from);
    driver.touchMoved(lastPlace);
    const double ninth = now();
    EXPECT_EQ(puzzle->placedCount, 9);
    EXPECT_EQ(plays("game_temo/snd_cold.mp3"), 1);
    driver.touchEnded(lastPlace);

    ASSERT_TRUE(driver.advanceUntil([&] { return runningSceneClass() == "SketchGameLayer"; }, 7.0));
    // The tolerance is three and a half frames, about 0.058 s, so a change between roughly 6.44
    // and 6.56 s passes.
    EXPECT_NEAR(now() - ninth, 6.5, 3.5 / 60.0);
    EXPECT_EQ(Director::getInstance()->getVisibleSize(), Size(1024, 614));
}

} // namespace
