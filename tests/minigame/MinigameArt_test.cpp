// The generated pack's mini-game pictures agree with what the games test: the jigsaw's
// masks, each laid on its piece's place, cover the picture once and nowhere else, and
// the lines drawn on the board and on the pieces run where one piece meets another; the
// sketch's line art runs over every coverage dot the rubbing must uncover. Read from the
// pack the build made, with the sheet's frames as the engine reads them.
#include "MinigameFixture.h"

#include "support/FramePixels.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kSide = 546;

using testing_support::FramePixels;

// Picture pixels, (0, 0) at the picture's top left.
template <typename T> struct PictureMap {
    std::vector<T> cells = std::vector<T>(static_cast<size_t>(kSide) * kSide, T{});
    T& at(int x, int y) { return cells[static_cast<size_t>(y) * kSide + x]; }
    T at(int x, int y) const { return cells[static_cast<size_t>(y) * kSide + x]; }
    static bool inside(int x, int y) { return x >= 0 && y >= 0 && x < kSide && y < kSide; }
};

class JigsawArtTest : public MinigameFixture {
protected:
    void SetUp() override
    {
        ASSERT_NE(startJigsaw(), nullptr);
        Node* picture = jigsaw->getChildByTag(Jigsaw_PuzzleLayer::kPictureTag);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->getContentSize(), Size(kSide, kSide));
        const Rect box = picture->getBoundingBox();
        pictureLeft = box.getMinX();
        pictureTop = box.getMaxY();
    }

    // Lays piece n's frame (its mask or its own picture) on its place and calls
    // visit(x, y, alpha) for each of its pixels, in picture pixels.
    template <typename Visit> void layOnPlace(int piece, const std::string& frameName, Visit visit)
    {
        const FramePixels frame = FramePixels::ofFrame(frameName);
        ASSERT_TRUE(frame.valid()) << frameName;
        const Vec2 place = jigsaw->targetPositions[static_cast<size_t>(piece - 1)];
        const int left = static_cast<int>(place.x - frame.width / 2.0f - pictureLeft);
        const int top = static_cast<int>(pictureTop - (place.y + frame.height / 2.0f));
        for (int j = 0; j < frame.height; ++j) {
            for (int i = 0; i < frame.width; ++i) {
                visit(left + i, top + j, frame.at(i, j));
            }
        }
    }

    static std::string name(const char* pattern, int piece)
    {
        char text[32];
        std::snprintf(text, sizeof text, pattern, piece);
        return text;
    }

    // Which piece's mask holds each picture pixel (0 for none or several), and how
    // many mask pixels fell outside the picture.
    PictureMap<int> owners(int* outside)
    {
        PictureMap<int> count;
        PictureMap<int> owner;
        *outside = 0;
        for (int n = 1; n <= Jigsaw_PuzzleLayer::kPieceCount; ++n) {
            layOnPlace(n, name("piece%d-2.png", n), [&](int x, int y, int alpha) {
                if (alpha < 128) {
                    return;
                }
                if (!PictureMap<int>::inside(x, y)) {
                    ++*outside;
                    return;
                }
                ++count.at(x, y);
                owner.at(x, y) = n;
            });
        }
        for (size_t i = 0; i < owner.cells.size(); ++i) {
            owner.cells[i] = count.cells[i] == 1 ? owner.cells[i] : 0;
        }
        return owner;
    }

    // Pixels within `reach` of a place where the owner changes, or of the picture's edge.
    static PictureMap<unsigned char> nearSeams(const PictureMap<int>& owner, int reach)
    {
        PictureMap<unsigned char> near;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool seam = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1 ||
                                  owner.at(x, y) != owner.at(x + 1, y) ||
                                  owner.at(x, y) != owner.at(x, y + 1);
                if (!seam) {
                    continue;
                }
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        if (PictureMap<unsigned char>::inside(x + dx, y + dy)) {
                            near.at(x + dx, y + dy) = 1;
                        }
                    }
                }
            }
        }
        return near;
    }

    float pictureLeft = 0;
    float pictureTop = 0;
};

TEST_F(JigsawArtTest, TheMasksOnTheirPlacesCoverThePictureOnceAndNothingBeyondIt)
{
    int outside = 0;
    const PictureMap<int> owner = owners(&outside);
    int unowned = 0;
    for (int v : owner.cells) {
        unowned += v == 0 ? 1 : 0;
    }
    // Only the smoothed pixels where two pieces meet may be shared or missed.
    EXPECT_LT(unowned, kSide * kSide / 200) << "pixels covered by no mask or by several";
    EXPECT_EQ(outside, 0) << "mask pixels beyond the picture";
    // Each piece holds the middle of its own cell.
    for (int n = 1; n <= Jigsaw_PuzzleLayer::kPieceCount; ++n) {
        const int cx = (n - 1) % 3 * kSide / 3 + kSide / 6;
        const int cy = (n - 1) / 3 * kSide / 3 + kSide / 6;
        EXPECT_EQ(owner.at(cx, cy), n) << "the middle of cell " << n;
    }
}

TEST_F(JigsawArtTest, TheBoardAndThePiecesDrawTheirLinesWhereThePiecesMeet)
{
    int outside = 0;
    const PictureMap<int> owner = owners(&outside);
    const PictureMap<unsigned char> near = nearSeams(owner, 3);

    // The board's lines: every seam is drawn, and nearly all ink is on a seam (the
    // rest is the board's name).
    const FramePixels board = FramePixels::ofFrame("linebg.png");
    ASSERT_TRUE(board.valid());
    ASSERT_EQ(board.width, kSide);
    int ink = 0;
    int inkOffSeam = 0;
    int seamUndrawn = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool drawn = board.at(x, y) >= 128;
            ink += drawn ? 1 : 0;
            inkOffSeam += drawn && !near.at(x, y) ? 1 : 0;
            if (x + 1 < kSide && owner.at(x, y) && owner.at(x + 1, y) &&
                owner.at(x, y) != owner.at(x + 1, y)) {
                bool any = false;
                for (int d = -2; d <= 3; ++d) {
                    any = any || (x + d >= 0 && x + d < kSide && board.at(x + d, y) >= 128);
                }
                seamUndrawn += any ? 0 : 1;
            }
        }
    }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(seamUndrawn, 0) << "seams with no board line";
    EXPECT_LT(inkOffSeam, ink / 20) << "board ink away from the seams";

    // Each piece's own line, laid on its place, follows the seams around it.
    for (int n = 1; n <= Jigsaw_PuzzleLayer::kPieceCount; ++n) {
        int pieceInk = 0;
        int offSeam = 0;
        layOnPlace(n, name("piece%d.png", n), [&](int x, int y, int alpha) {
            // Opaque ink only: the see-through pill under the name is not a line.
            if (alpha < 200) {
                return;
            }
            ++pieceInk;
            offSeam += PictureMap<unsigned char>::inside(x, y) && near.at(x, y) ? 0 : 1;
        });
        EXPECT_GT(pieceInk, 0) << "piece " << n;
        // Its name in the middle of the cell is the only ink off the seams.
        EXPECT_LT(offSeam, pieceInk / 5) << "piece " << n << " ink away from its seams";
    }
}

TEST_F(MinigameFixture, TheSketchDrawsALineOverEveryDotTheRubbingMustUncover)
{
    SketchGameLayer* scene = startSketchScene();
    ASSERT_NE(scene, nullptr);
    auto* game = dynamic_cast<SketchLayer*>(scene->getChildByTag(0));
    ASSERT_NE(game, nullptr);
    const FramePixels cover = FramePixels::ofFile("game_temo/sketch_a_1.png");
    ASSERT_TRUE(cover.valid());
    ASSERT_EQ(Size(cover.width, cover.height), game->blingArea);
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= cover.width || y >= cover.height) {
            return false;
        }
        return cover.at(x, y) > 128 && cover.at(x, y, 0) + cover.at(x, y, 1) + cover.at(x, y, 2) < 3 * 128;
    };
    const float left = game->blingPosition.x - game->blingArea.width / 2;
    const float top = game->blingPosition.y + game->blingArea.height / 2;
    ASSERT_EQ(scene->dots.size(), 57u);
    for (const auto& dot : scene->dots) {
        const int x = static_cast<int>(dot->point.x - left);
        const int y = static_cast<int>(top - dot->point.y);
        bool inked = false;
        for (int dy = -3; dy <= 3 && !inked; ++dy) {
            for (int dx = -3; dx <= 3 && !inked; ++dx) {
                inked = dark(x + dx, y + dy);
            }
        }
        EXPECT_TRUE(inked) << "no line over the dot at " << dot->point.x << ", " << dot->point.y;
    }
}

} // namespace
