// The jigsaw on broken pictures: without its background or picture it is not made
// (and the puzzle scene goes on to the sketch), and with a piece's picture missing
// from the sheet it plays with the pieces it has and ends when they are placed.
#include "MinigameFixture.h"
#include "support/DamagedAssetPack.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"

#include <type_traits>

using namespace engine;
using testing_support::DamagedAssetPack;

namespace {

// The layer's create frees a failed layer through the reference count: no method of
// the layer's own may take the count's names.
static_assert(std::is_same_v<decltype(&Jigsaw_PuzzleLayer::release), void (Ref::*)()>);
static_assert(std::is_same_v<decltype(&Jigsaw_PuzzleLayer::retain), void (Ref::*)()>);

class DamagedJigsawTest : public MinigameFixture {
protected:
    // Plays on `pack` from now on; what it lacks is logged, not failed.
    void playOn(const DamagedAssetPack& pack)
    {
        ASSERT_FALSE(pack.root().empty()) << pack.error();
        driver.setStrict(false);
        FileUtils::getInstance()->setSearchPaths({pack.root()});
    }
};

TEST_F(DamagedJigsawTest, WithoutItsBackgroundOrPictureTheJigsawIsNotMadeAndNothingIsLeftHeld)
{
    driver.setStrict(false);
    struct Case {
        bool background;
        bool picture;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "background " << c.background << ", picture " << c.picture);
        driver.clearLog();
        Sprite* background = c.background ? Sprite::create("game_temo/puzzle_bg.jpg") : nullptr;
        Sprite* picture = c.picture ? Sprite::create("game_temo/puzzle_a.jpg") : nullptr;
        RefPtr<Sprite> heldBackground(background);
        RefPtr<Sprite> heldPicture(picture);
        EXPECT_EQ(Jigsaw_PuzzleLayer::create(background, picture), nullptr);
        EXPECT_TRUE(driver.logContains("Jigsaw_PuzzleLayer: the background or the picture is missing"));
        // The layer that failed was freed with what it held: only our own hold and the
        // autorelease pool's are left on the pictures given.
        driver.step();
        for (Sprite* given : {background, picture}) {
            if (given) {
                EXPECT_EQ(given->getReferenceCount(), 1u);
                EXPECT_EQ(given->getParent(), nullptr);
            }
        }
    }
}

// One damaged picture per case, each on a fresh scene and fresh caches.
class DamagedPuzzleSceneTest
    : public DamagedJigsawTest,
      public ::testing::WithParamInterface<std::pair<const char*, DamagedAssetPack::Damage>> {};

TEST_P(DamagedPuzzleSceneTest, APuzzleSceneWhosePictureIsMissingOrBrokenGoesOnToTheSketch)
{
    const auto& [file, damage] = GetParam();
    DamagedAssetPack pack(file, damage);
    playOn(pack);
    ASSERT_NE(startPuzzleScene(), nullptr);
    nativeCppEndVideo();
    EXPECT_TRUE(driver.advanceUntil([&] { return runningSceneClass() == "SketchGameLayer"; }, 10.0));
    EXPECT_TRUE(driver.logContains("PuzzleGameLayer: no jigsaw could be made"));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DamagedPuzzleSceneTest,
    ::testing::Values(std::make_pair("game_temo/puzzle_a.jpg", DamagedAssetPack::Damage::Missing),
                      std::make_pair("game_temo/puzzle_bg.jpg", DamagedAssetPack::Damage::Missing)));

TEST_F(DamagedJigsawTest, WithAPiecesPictureMissingTheOthersArePlayedToTheEndForEverySeed)
{
    DamagedAssetPack pack("item_etc.plist", DamagedAssetPack::Damage::FrameMissing, "piece3.png");
    playOn(pack);
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        setFixedRandomSeed(seed);
        recorder = RecordingDelegate();
        driver.clearLog();
        ASSERT_NE(startJigsaw(), nullptr);
        EXPECT_TRUE(driver.logContains("Jigsaw_PuzzleLayer: no frame \"piece3.png\" in item_etc.plist"));
        ASSERT_EQ(jigsaw->pieceCount, 8);
        ASSERT_EQ(jigsaw->trayPieces.size(), 8u);
        ASSERT_EQ(jigsaw->boardPieces.size(), 9u);
        EXPECT_EQ(jigsaw->boardPieces[2], nullptr);
        for (const RefPtr<Sprite>& piece : jigsaw->trayPieces) {
            EXPECT_NE(piece->getTag(), 2);
        }

        // A piece taken and let go away from its place goes back, and is the one taken.
        const Vec2 from = trayPieceOnScreen(0);
        Sprite* taken = boardPieceOf(0);
        driver.touchBegan(from);
        driver.touchMoved(Vec2(600, 100));
        EXPECT_TRUE(taken->isVisible());
        EXPECT_EQ(taken->getPosition(), Vec2(600, 100));
        driver.touchEnded(Vec2(600, 100));
        driver.advance(0.5);

        for (int placed = 0; placed < 8; ++placed) {
            Sprite* board = boardPieceOf(0);
            const Vec2 place = placeOf(0);
            placeTrayPiece(0);
            EXPECT_EQ(board->getPosition(), place);
        }
        EXPECT_EQ(jigsaw->completedCount, 8);
        EXPECT_TRUE(driver.advanceUntil([&] { return !recorder.ends.empty(); }, 5.0));
        EXPECT_EQ(recorder.ends.size(), 1u);
    }
}

} // namespace
