// Cut-outs (a sprite with a picture clipped to a mask under it, as the jigsaw's pieces
// are) drawn from the renderer's atlas, against the same nodes drawn the usual way
// through the stencil: a design of 160 x 120 over a frame of 200 x 150, so pictures are
// scaled as on a phone. The usual way is forced by an empty node more under the frame
// sprite, which draws nothing and makes it no cut-out.
#include "RenderFixture.h"

#include "engine/render/FrameStatistics.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

#include <vector>

using namespace engine;
using namespace render_testing;

namespace {

// The pictures of a piece: a 40 x 30 frame (a half-transparent fill, an opaque
// border), a round mask and a gradient for it to cut.
struct PieceTextures {
    Texture2D* frame;
    Texture2D* mask;
    Texture2D* picture;
};
PieceTextures pieceTextures()
{
    return PieceTextures{
        paintedTexture(40, 30,
                       [](int x, int y) {
                           const bool border = x < 2 || y < 2 || x >= 38 || y >= 28;
                           return border ? Color4B(90, 30, 60, 255) : Color4B(255, 255, 200, 70);
                       }),
        paintedTexture(40, 30,
                       [](int x, int y) {
                           const float dx = (static_cast<float>(x) - 19.5f) / 19.0f;
                           const float dy = (static_cast<float>(y) - 14.5f) / 14.0f;
                           return dx * dx + dy * dy <= 1.0f ? kWhite : Color4B(0, 0, 0, 0);
                       }),
        paintedTexture(90, 70, [](int x, int y) {
            return Color4B(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3), 90, 255);
        })};
}

// A piece: the frame over the picture cut by the mask.
Sprite* makePiece(const PieceTextures& textures, const Vec2& at, float rotation, float scale, bool usualWay)
{
    Sprite* frame = Sprite::createWithTexture(textures.frame);
    frame->setPosition(at);
    frame->setRotation(rotation);
    frame->setScale(scale);
    Sprite* mask = Sprite::createWithTexture(textures.mask);
    mask->setPosition(20, 15);
    ClippingNode* cut = ClippingNode::create(mask);
    cut->setContentSize(Size(40, 30));
    cut->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    cut->setPosition(20, 15);
    cut->setAlphaThreshold(0.0f);
    Sprite* picture = Sprite::createWithTexture(textures.picture);
    picture->setPosition(31.3f, 9.6f);
    cut->addChild(picture);
    frame->addChild(cut, -1);
    if (usualWay) {
        frame->addChild(Node::create());
    }
    return frame;
}

struct Board {
    std::vector<Sprite*> pieces; // owned by the scene
};

// Three pieces over a grey backdrop: one upright on whole pixels, one at a fraction of
// a pixel, one turned and shrunk as in the tray.
Board makeBoard(Scene* scene, bool usualWay)
{
    scene->addChild(LayerColor::create(Color4B(120, 120, 120, 255), 160, 120));
    Board board;
    board.pieces.push_back(makePiece(pieceTextures(), Vec2(40, 40), 0, 1.0f, usualWay));
    board.pieces.push_back(makePiece(pieceTextures(), Vec2(83.37f, 47.81f), 0, 1.0f, usualWay));
    board.pieces.push_back(makePiece(pieceTextures(), Vec2(120, 85), -20, 0.5f, usualWay));
    for (Sprite* piece : board.pieces) {
        scene->addChild(piece);
    }
    return board;
}

// `count` pieces in rows of three, every other one turned, all of one set of pictures
// as a jigsaw's are, each over a picture so large that in the atlas it reaches into
// the slots beside and below its own.
std::vector<Sprite*> makeRows(Scene* scene, int count, bool usualWay)
{
    scene->addChild(LayerColor::create(Color4B(120, 120, 120, 255), 160, 120));
    const PieceTextures textures = pieceTextures();
    std::vector<Sprite*> pieces;
    for (int i = 0; i < count; ++i) {
        const Vec2 at(30.0f + 50.0f * static_cast<float>(i % 3) + 0.37f * static_cast<float>(i),
                      30.0f + 55.0f * static_cast<float>(i / 3));
        Sprite* piece = makePiece(textures, at, i % 2 == 1 ? 25.0f : 0.0f, 1.0f, usualWay);
        piece->getChildren()[0]->getChildren()[0]->setScale(16.0f);
        scene->addChild(piece);
        pieces.push_back(piece);
    }
    return pieces;
}

// Every node of the piece at `opacity`, as the jigsaw fades its pieces out.
void fade(Node* node, uint8_t opacity)
{
    node->setOpacity(opacity);
    for (Node* child : node->getChildren()) {
        fade(child, opacity);
    }
    if (auto* cut = dynamic_cast<ClippingNode*>(node)) {
        fade(cut->getStencil(), opacity);
    }
}

class CutOutTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        setFrame(160, 120, 200, 150);
    }

    // The board drawn the usual way, over `frames` frames, after `change`.
    Picture usual(int frames, const std::function<void(Board&)>& change)
    {
        Board board = makeBoard(newScene(), true);
        change(board);
        Picture picture;
        for (int i = 0; i < frames; ++i) {
            picture = draw();
        }
        return picture;
    }
};

} // namespace

TEST_F(CutOutTest, PiecesAtRestComeFromTheAtlasWithoutAStencilAndShowWhatTheStencilShowed)
{
    const Picture reference = usual(2, [](Board&) {});
    const FrameStatistics usualFrame = renderer->getFrameStatistics();
    EXPECT_EQ(usualFrame.stencilClears, 1u + 3u); // the frame's, and each mask's box

    makeBoard(newScene(), false);
    draw(); // drawn into the atlas as they are first seen
    EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 1u);
    const Picture cached = draw();
    const FrameStatistics& stats = renderer->getFrameStatistics();
    EXPECT_EQ(stats.targetPasses, 0u);
    EXPECT_EQ(stats.stencilClears, 1u); // the frame's own
    // The backdrop is the frame's clear colour; all three pieces go in one batch.
    EXPECT_EQ(stats.drawCalls, 1u);
    // The places are the frame's less whole pixels: only the device's rounding of
    // texture coordinates may tell them apart, on a pixel or two of an edge.
    const Difference d = differenceOf(reference, cached, 2);
    EXPECT_LE(d.beyondSlack, 3) << "largest difference " << d.largest;
    EXPECT_TRUE(colourNear(cached.at(40, 40), reference.at(40, 40), 2));
}

TEST_F(CutOutTest, AFadingPieceStaysInTheAtlasAndFadesAsItsPartsWould)
{
    for (const uint8_t opacity : {200, 128, 30}) {
        SCOPED_TRACE(int(opacity));
        const Picture reference = usual(1, [&](Board& board) {
            for (Sprite* piece : board.pieces) {
                fade(piece, opacity);
            }
        });
        Board board = makeBoard(newScene(), false);
        draw();
        for (Sprite* piece : board.pieces) {
            fade(piece, opacity);
        }
        const Picture cached = draw();
        EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 0u);
        EXPECT_EQ(renderer->getFrameStatistics().stencilClears, 1u);
        const Difference d = differenceOf(reference, cached, 2);
        EXPECT_LE(d.beyondSlack, 3) << "largest difference " << d.largest;
    }
}

TEST_F(CutOutTest, APieceMovingFromFrameToFrameIsDrawnTheUsualWayAndCachedOnceAtRest)
{
    Board board = makeBoard(newScene(), false);
    draw();
    draw();
    Sprite* moving = board.pieces[1];
    // The first move is drawn into the atlas again; the ones after it are on the move.
    moving->setPosition(moving->getPosition() + Vec2(3.3f, 0));
    draw();
    EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 1u);
    moving->setPosition(moving->getPosition() + Vec2(3.3f, 0));
    draw();
    EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 0u);
    EXPECT_EQ(renderer->getFrameStatistics().stencilClears, 1u + 1u);
    // At rest: into the atlas once more, then from there.
    draw();
    EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 1u);
    const Picture cached = draw();
    EXPECT_EQ(renderer->getFrameStatistics().targetPasses, 0u);
    EXPECT_EQ(renderer->getFrameStatistics().stencilClears, 1u);

    const Vec2 restedAt = moving->getPosition();
    const Picture reference = usual(1, [&](Board& b) { b.pieces[1]->setPosition(restedAt); });
    EXPECT_LE(differenceOf(reference, cached, 2).beyondSlack, 3);
}

TEST_F(CutOutTest, APieceOnTheMoveGoesIntoTheAtlasWithOthersWhenTheAtlasIsDrawnAnyway)
{
    std::vector<Sprite*> pieces = makeRows(newScene(), 3, false);
    draw();
    draw();
    const uint32_t atRest = renderer->getFrameStatistics().drawCalls;
    Sprite* moving = pieces[1];
    for (int i = 0; i < 2; ++i) {
        moving->setPosition(moving->getPosition() + Vec2(3.3f, 0));
        draw();
    }
    EXPECT_GT(renderer->getFrameStatistics().drawCalls, atRest + 1) << "on the move, through the stencil";
    // On the move, while the piece before it changes once: both go into the atlas.
    pieces[0]->setPosition(pieces[0]->getPosition() + Vec2(0, 2));
    moving->setPosition(moving->getPosition() + Vec2(3.3f, 0));
    const Picture joined = draw();
    const FrameStatistics& stats = renderer->getFrameStatistics();
    EXPECT_EQ(stats.targetPasses, 1u);
    // The pieces from the atlas as at rest, and its masks, pictures and frames: no
    // stencil level in the frame.
    EXPECT_EQ(stats.drawCalls, atRest + 3u);

    const std::vector<Vec2> places = {pieces[0]->getPosition(), moving->getPosition()};
    std::vector<Sprite*> usualWay = makeRows(newScene(), 3, true);
    usualWay[0]->setPosition(places[0]);
    usualWay[1]->setPosition(places[1]);
    const Difference d = differenceOf(draw(), joined, 2);
    EXPECT_LE(d.beyondSlack, 3) << "largest difference " << d.largest;
}

TEST_F(CutOutTest, PiecesChangingInOneFrameGoIntoTheAtlasInTheSameDrawCallsHoweverManyThereAre)
{
    for (const int count : {1, 2, 6}) {
        SCOPED_TRACE(count);
        // A renderer of its own for each board: a slot held from the board before is
        // not drawn again.
        renderer.reset();
        renderer = Renderer::create(Renderer::Settings{});
        ASSERT_TRUE(renderer);
        makeRows(newScene(), count, true);
        const Picture reference = draw();

        makeRows(newScene(), count, false);
        const Picture drawnIn = draw();
        const FrameStatistics withAtlas = renderer->getFrameStatistics();
        ASSERT_EQ(withAtlas.targetPasses, 1u);
        draw();
        const FrameStatistics fromAtlas = renderer->getFrameStatistics();
        ASSERT_EQ(fromAtlas.targetPasses, 0u);
        // The masks, the pictures and the frames: a call each.
        EXPECT_EQ(withAtlas.drawCalls - fromAtlas.drawCalls, 3u);
        // Each picture shows in its own piece only.
        const Difference d = differenceOf(reference, drawnIn, 2);
        EXPECT_LE(d.beyondSlack, 3) << "largest difference " << d.largest;
    }
}
