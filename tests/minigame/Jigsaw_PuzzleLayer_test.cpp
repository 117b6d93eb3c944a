// The jigsaw alone: where the board and tray stand, taking, dragging, snapping,
// flying back, the tray closing its gaps, and the end after the ninth piece.
#include "MinigameFixture.h"

#include "app/BlingBling.h"
#include "app/Util.h"

#include "engine/scene/TableView.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

class JigsawTest : public MinigameFixture {
protected:
    // The pieces in view in the tray, by tray index.
    std::vector<size_t> piecesInView() const
    {
        std::vector<size_t> shown;
        for (size_t i = 0; i < jigsaw->trayPieces.size(); ++i) {
            Node* cell = jigsaw->trayPieces[i]->getParent();
            const Vec2 at = trayPieceOnScreen(i);
            if (cell && cell->getParent() && jigsaw->tray->getBoundingBox().containsPoint(at)) {
                shown.push_back(i);
            }
        }
        return shown;
    }

    int blingsAtZ(int z) const
    {
        int count = 0;
        for (Node* child : jigsaw->getChildren()) {
            count += dynamic_cast<BlingBling*>(child) && child->getLocalZOrder() == z ? 1 : 0;
        }
        return count;
    }
};

TEST_F(JigsawTest, ThePiecesPlacesAreThePicturesOwnAndTheTrayShowsItsFirstCellsAtTheTop)
{
    startJigsaw();
    Node* picture = jigsaw->getChildByTag(Jigsaw_PuzzleLayer::kPictureTag);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getPosition(), Vec2(652, 307));
    // The picture is 546 square with its lower-left corner at (379, 34).
    EXPECT_EQ(jigsaw->targetPositions[0], Vec2(379 + 128, 34 + 546 - 104));
    EXPECT_EQ(jigsaw->targetPositions[1], Vec2(379 + 273, 34 + 546 - 128.5f));
    EXPECT_EQ(jigsaw->targetPositions[8], Vec2(379 + 418, 34 + 546 - 442));

    ASSERT_EQ(jigsaw->boardPieces.size(), 9u);
    ASSERT_EQ(jigsaw->trayPieces.size(), 9u);
    std::vector<int> tags;
    for (const RefPtr<Sprite>& piece : jigsaw->trayPieces) {
        tags.push_back(piece->getTag());
        const float scale = piece->getScale();
        EXPECT_TRUE(scale == 0.4f || scale == 0.5f) << scale;
        EXPECT_EQ(std::fabs(piece->getRotation()), 20.0f);
        const float x = piece->getPositionX();
        EXPECT_TRUE(x == 110.0f || x == 150.0f) << x;
        EXPECT_EQ(piece->getPositionY(), 70.0f);
    }
    for (const RefPtr<Sprite>& piece : jigsaw->boardPieces) {
        EXPECT_FALSE(piece->isVisible());
        EXPECT_EQ(piece->getLocalZOrder(), Jigsaw_PuzzleLayer::kBoardPieceZ);
    }
    // Shuffled: every piece once, not in number order (with the driver's seed).
    std::vector<int> sorted = tags;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(tags, sorted);

    // The tray stands centred at (200, 307), 546 high; its first cell is at its top.
    EXPECT_EQ(jigsaw->tray->getBoundingBox(), Rect(70, 34, 260, 546));
    EXPECT_NEAR(trayPieceOnScreen(0).y, 580 - 70, 0.01);
    EXPECT_NEAR(trayPieceOnScreen(1).y, 580 - 210, 0.01);
}

// A finger within 30 points of the place on both axes snaps the piece in on the
// move; 30.5 on one axis does not.
TEST_F(JigsawTest, APieceSnapsWithinThirtyPointsOnBothAxesAndNotAtThirtyAndAHalf)
{
    struct Case {
        Vec2 off;
        bool snaps;
    };
    const Case cases[] = {
        {Vec2(30, 30), true},    {Vec2(-30, -30), true},   {Vec2(0, 0), true},
        {Vec2(30.5f, 0), false}, {Vec2(0, -30.5f), false}, {Vec2(-30.5f, 30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "off " << c.off.x << ", " << c.off.y);
        recorder = RecordingDelegate();
        startJigsaw();
        const Vec2 from = trayPieceOnScreen(0);
        const Vec2 place = placeOf(0);
        Sprite* board = boardPieceOf(0);
        driver.touchBegan(from);
        driver.touchMoved(place + c.off);
        // Before the finger lifts.
        EXPECT_EQ(jigsaw->completedCount, c.snaps ? 1 : 0);
        EXPECT_EQ(jigsaw->trayPieces.size(), c.snaps ? 8u : 9u);
        EXPECT_EQ(board->getPosition(), c.snaps ? place : place + c.off);
        EXPECT_EQ(board->getLocalZOrder(),
                  c.snaps ? Jigsaw_PuzzleLayer::kPlacedPieceZ : Jigsaw_PuzzleLayer::kBoardPieceZ);
        EXPECT_EQ(jigsaw->selectedIndex, c.snaps ? -1 : 0);
        EXPECT_EQ(blingsAtZ(GameFormatLayer::kBlingZ), c.snaps ? 1 : 0);
        EXPECT_EQ(recorder.steps.size(), c.snaps ? 1u : 0u);
        driver.touchEnded(place + c.off);
    }
}

TEST_F(JigsawTest, TakingAPieceClicksAndGrowsItUprightUnderTheFinger)
{
    startJigsaw();
    const Vec2 from = trayPieceOnScreen(0);
    Sprite* inTray = jigsaw->trayPieces[0].get();
    Sprite* board = boardPieceOf(0);
    const float trayScale = inTray->getScale();
    driver.touchBegan(from);
    EXPECT_EQ(jigsaw->selectedIndex, 0);
    EXPECT_EQ(jigsaw->dragStart, from);
    EXPECT_FALSE(inTray->isVisible());
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->getPosition(), from);
    EXPECT_FALSE(jigsaw->tray->isTouchEnabled());
    EXPECT_EQ(plays("sound/snd_click.mp3"), 1);
    EXPECT_LT(board->getScale(), 1.0f);
    EXPECT_GE(board->getScale(), trayScale);
    driver.advance(0.1);
    EXPECT_EQ(board->getScale(), 1.0f);
    EXPECT_EQ(board->getRotation(), 0.0f);
}

// Let go 500 points from where the drag began, the piece is home 0.1 s later and
// shows in the tray again.
TEST_F(JigsawTest, APieceLetGoElsewhereFliesBackAtFiveThousandPointsASecond)
{
    startJigsaw();
    const Vec2 from = trayPieceOnScreen(0);
    const Vec2 away = from + Vec2(300, -400);
    Sprite* inTray = jigsaw->trayPieces[0].get();
    Sprite* board = boardPieceOf(0);
    driver.touchBegan(from);
    driver.touchMoved(away);
    driver.touchEnded(away);
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    EXPECT_TRUE(jigsaw->tray->isTouchEnabled());

    driver.step(3);
    EXPECT_NEAR(board->getPosition().distance(from), 250.0f, 1.0f);
    EXPECT_TRUE(board->isVisible());
    EXPECT_FALSE(inTray->isVisible());
    driver.step(2);
    EXPECT_FALSE(inTray->isVisible());
    ASSERT_TRUE(driver.advanceUntil([&] { return inTray->isVisible(); }, 2.0 / 60.0));
    EXPECT_EQ(board->getPosition(), from);
    EXPECT_FALSE(board->isVisible());
    EXPECT_EQ(jigsaw->trayPieces.size(), 9u);
    EXPECT_EQ(jigsaw->completedCount, 0);
}

// Each placed piece leaves the tray at once and the pieces below it move up; the
// ninth, whichever it is, ends the game.
TEST_F(JigsawTest, PiecesGoInAnyOrderTheTrayClosesTheGapAndTheNinthEndsTheGame)
{
    startJigsaw();
    std::vector<int> placedOrder;
    for (int placed = 0; placed < 9; ++placed) {
        const std::vector<size_t> shown = piecesInView();
        ASSERT_FALSE(shown.empty());
        // From the middle of the tray where there is one, so that the order is not the tray's.
        const size_t pick = shown[std::min<size_t>(shown.size() - 1, placed % 3)];
        const int number = jigsaw->trayPieces[pick]->getTag();
        const bool oneBelow = pick + 1 < jigsaw->trayPieces.size();
        Sprite* below = oneBelow ? jigsaw->trayPieces[pick + 1].get() : nullptr;
        const Vec2 itsCell = trayPieceOnScreen(pick);
        placeTrayPiece(pick);
        placedOrder.push_back(number);
        EXPECT_EQ(jigsaw->completedCount, placed + 1);
        EXPECT_EQ(jigsaw->trayPieces.size(), static_cast<size_t>(8 - placed));
        for (const RefPtr<Sprite>& piece : jigsaw->trayPieces) {
            EXPECT_NE(piece->getTag(), number);
        }
        // The piece below it has moved up into its place.
        if (below) {
            ASSERT_EQ(jigsaw->trayPieces[pick].get(), below);
            ASSERT_NE(below->getParent(), nullptr);
            EXPECT_EQ(below->getParent()->getTag(), static_cast<int>(pick));
            EXPECT_NEAR(trayPieceOnScreen(pick).y, itsCell.y, 0.01);
        }
        Sprite* board = jigsaw->boardPieces[static_cast<size_t>(number)].get();
        EXPECT_TRUE(board->isVisible());
        EXPECT_EQ(board->getPosition(), jigsaw->targetPositions[static_cast<size_t>(number)]);
    }
    // One frame after the ninth snapped in (the finger lifting).
    const double lastLifted = now();
    EXPECT_NE(placedOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(jigsaw->playEnable);
    ASSERT_EQ(recorder.steps.size(), 9u);
    EXPECT_EQ(recorder.steps.back(), jigsaw->boardPieces[static_cast<size_t>(placedOrder.back())].get());

    // No touch counts any more.
    const Vec2 pictureMiddle(652, 307);
    driver.drag(Vec2(200, 500), pictureMiddle, 3);
    EXPECT_EQ(jigsaw->completedCount, 9);

    // 1 s, then the pieces and the picture fade over 1 s, then the celebration, then
    // 2 s later the end, once.
    ASSERT_TRUE(driver.advanceUntil([&] { return jigsaw->bling != nullptr; }, 2.1));
    EXPECT_NEAR(now() - lastLifted, 2.0 - 1.0 / 60.0, 1.5 / 60.0);
    EXPECT_EQ(jigsaw->getChildByTag(Jigsaw_PuzzleLayer::kPictureTag)->getOpacity(), 0);
    for (const RefPtr<Sprite>& piece : jigsaw->boardPieces) {
        EXPECT_EQ(piece->getOpacity(), 0);
        for (Node* part : piece->getChildren()) {
            EXPECT_EQ(part->getOpacity(), 0);
        }
    }
    EXPECT_EQ(plays("minigame_assets/sound/game_base_7.mp3"), 1);
    ASSERT_TRUE(driver.advanceUntil([&] { return !recorder.ends.empty(); }, 2.1));
    EXPECT_NEAR(recorder.endTimes.front() - lastLifted, 4.0 - 1.0 / 60.0, 1.5 / 60.0);
    driver.advance(3.0);
    EXPECT_EQ(recorder.ends.size(), 1u);
}

// The tray reuses the cell of a piece still flying home: the piece must come back.
TEST_F(JigsawTest, APieceFlyingHomeWhileTheTrayReloadsShowsAgainWhenItArrives)
{
    startJigsaw();
    Sprite* flying = jigsaw->trayPieces[0].get();
    const Vec2 from = trayPieceOnScreen(0);
    // 2000 points away: 0.4 s home.
    const Vec2 far = from + Vec2(0, -2000);
    driver.touchBegan(from);
    driver.touchMoved(far);
    driver.touchEnded(far);
    driver.step();

    // Meanwhile the piece below it is placed and the tray reloads.
    placeTrayPiece(1);
    ASSERT_EQ(jigsaw->trayPieces.size(), 8u);
    EXPECT_EQ(jigsaw->trayPieces[0].get(), flying);
    driver.advance(0.5);
    EXPECT_TRUE(flying->isVisible());
    ASSERT_NE(flying->getParent(), nullptr);
    EXPECT_EQ(flying->getParent()->getParent(), jigsaw->tray->getContainer());
    EXPECT_NEAR(trayPieceOnScreen(0).y, 510, 0.01);
    EXPECT_FALSE(boardPieceOf(0)->isVisible());
}

// Taken again on its way home, the piece stays in the finger: the old flight's
// "hide" and "show" never come.
TEST_F(JigsawTest, APieceTakenAgainOnItsWayHomeStaysInTheFinger)
{
    startJigsaw();
    Sprite* inTray = jigsaw->trayPieces[0].get();
    Sprite* board = boardPieceOf(0);
    const Vec2 from = trayPieceOnScreen(0);
    const Vec2 far = from + Vec2(0, -2000);
    driver.touchBegan(from);
    driver.touchMoved(far);
    driver.touchEnded(far);
    driver.advance(0.2);

    driver.touchBegan(from);
    EXPECT_EQ(jigsaw->selectedIndex, 0);
    const Vec2 held = from + Vec2(250, -300);
    driver.touchMoved(held);
    driver.advance(0.5);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->getPosition(), held);
    EXPECT_FALSE(inTray->isVisible());
    driver.touchMoved(placeOf(0));
    EXPECT_EQ(jigsaw->completedCount, 1);
}

TEST_F(JigsawTest, ASecondFingerOrATouchBesideThePiecesTakesNothingAndBesideThemTheTrayScrolls)
{
    startJigsaw();
    driver.touchBegan(trayPieceOnScreen(0), 1);
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    driver.touchEnded(trayPieceOnScreen(0), 1);

    // The left edge of the tray holds no piece.
    const float before = jigsaw->tray->getContentOffset().y;
    driver.drag(Vec2(74, 300), Vec2(74, 400), 5);
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    EXPECT_FALSE(boardPieceOf(0)->isVisible());
    EXPECT_GT(jigsaw->tray->getContentOffset().y, before);
    // Outside the tray nothing is taken either.
    driver.tap(Vec2(652, 307));
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    EXPECT_EQ(plays("sound/snd_click.mp3"), 0);
}

TEST_F(JigsawTest, ACancelledTouchLetsThePieceGoHome)
{
    startJigsaw();
    Sprite* inTray = jigsaw->trayPieces[0].get();
    const Vec2 from = trayPieceOnScreen(0);
    driver.touchBegan(from);
    driver.touchMoved(from + Vec2(200, -100));
    driver.touchCancelled(from + Vec2(200, -100));
    EXPECT_EQ(jigsaw->selectedIndex, -1);
    driver.advance(0.2);
    EXPECT_TRUE(inTray->isVisible());
    EXPECT_FALSE(boardPieceOf(0)->isVisible());
    EXPECT_TRUE(jigsaw->tray->isTouchEnabled());
}

TEST_F(JigsawTest, StepsAreReportedOnlyWhenTheSceneAskedForThem)
{
    startJigsaw(false);
    placeTrayPiece(0);
    EXPECT_EQ(jigsaw->completedCount, 1);
    EXPECT_TRUE(recorder.steps.empty());
}

} // namespace
