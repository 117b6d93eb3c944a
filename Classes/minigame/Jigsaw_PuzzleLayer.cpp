/*
 * Runs a jigsaw in which tray pieces are dragged onto a picture. Touches are reduced to three
 * phases in playGame, which take a piece, drag it and let it go; selectedIndex holds the tray
 * index of the held piece, or -1, and links the phases. The tray list shrinks and is shuffled,
 * while board pieces and target places keep a fixed order, so a tray piece's tag is what ties the
 * two together. The tray table calls back for its cells and must be reloaded whenever the list
 * changes. The last snap closes play and starts the delayed finish.
 */
#include "minigame/Jigsaw_PuzzleLayer.h"

#include "app/BlingBling.h"
#include "app/Util.h"
#include "minigame/GameFormatLayerDelegate.h"

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Touch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace engine;

namespace {

const char* const kSheet = "item_etc.plist";
const char* const kSheetTexture = "item_etc.png";
const char* const kPieceFrameFormat = "piece%d.png";
const char* const kMaskFrameFormat = "piece%d-2.png";
const char* const kOutlineFrame = "linebg.png";
const char* const kTrayFrame = "scroll.png";

// Where the picture and the tray stand: x, and the distance from the top.
constexpr float kPictureX = 652.0f;
// The gap is taken from the visible height: at 614 high, 614 - 307 puts the picture's centre at y
// 307.
constexpr float kPictureTopGap = 307.0f;
constexpr float kTrayX = 200.0f;
constexpr float kTrayTopGap = 307.0f;
constexpr int kOutlineZ = 1;

// The piece places in the picture's own space: x, and the distance from its top.
const float kPiecePlaces[Jigsaw_PuzzleLayer::kPieceCount][2] = {
    {128, 104}, {273, 128.5f}, {418, 104},    //
    {104, 273}, {273, 273},    {442.5f, 273}, //
    {128, 442}, {273, 418},    {418, 442},
};

// The scrolling content is this times the number of tray pieces, so nine pieces make it 1260 high.
constexpr float kCellHeight = 140.0f;
// A tray piece is shrunk, turned and set off the cell's middle, each by a coin toss.
constexpr float kTrayScaleOdd = 0.4f;
constexpr float kTrayScaleEven = 0.5f;
constexpr float kTrayTurnOdd = -20.0f;
constexpr float kTrayTurnEven = 20.0f;
constexpr float kTrayOffsetX = 20.0f;

const char* const kTakeSound = "sound/snd_click.mp3";
constexpr float kTakeSeconds = 0.1f;
// A piece snaps in when the finger is this close to its place on both axes.
constexpr float kSnapReach = 30.0f;
const Size kSnapBlingArea(100, 100);
constexpr int kSnapBlingKind = BlingBling::kBurst;
constexpr float kSnapBlingScale = 1.0f;
// A released piece flies back this fast (points per second).
constexpr float kReturnSpeed = 5000.0f;

constexpr float kFinishDelay = 1.0f;
constexpr float kFinishFade = 1.0f;

// The library's own shuffle, drawn from the C generator so a fixed seed replays it.
template <typename T> void randomShuffle(std::vector<T>& items)
{
    // Each item swaps with one at a random index from 0 to its own, itself included. An empty or
    // one-item list is left alone.
    for (size_t i = 1; i < items.size(); ++i) {
        std::swap(items[i], items[static_cast<size_t>(rand()) % (i + 1)]);
    }
}

// A piece is its frame over the picture cut to its mask, and the picture carries the
// outlines: each fades with everything it holds.
void fadeOutTree(Node* node, float duration)
{
    node->runAction(FadeOut::create(duration));
    for (Node* child : node->getChildren()) {
        fadeOutTree(child, duration);
    }
}

} // namespace

// Returns an autoreleased layer, so the caller must add or retain it. On failure the half-built
// layer is released here and null comes back.
Jigsaw_PuzzleLayer* Jigsaw_PuzzleLayer::create(Sprite* background, Sprite* picture)
{
    auto* layer = new Jigsaw_PuzzleLayer();
    if (layer->initWithInfo(background, picture)) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool Jigsaw_PuzzleLayer::initWithInfo(Sprite* background, Sprite* picture)
{
    if (!GameFormatLayer::init()) {
        return false;
    }
    if (!background || !picture) {
        log("Jigsaw_PuzzleLayer: the background or the picture is missing");
        return false;
    }
    // Must come before makeBg, whose shuffle and tray poses draw from rand().
    srand(randomSeed());

    auto* touches = EventListenerTouchOneByOne::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* touch, Event*) {
        // Only touch id 0 plays. There is a single selectedIndex and a single touchLocation, so a
        // second finger would take over the held piece.
        if (touch->getId() != 0) {
            return false;
        }
        // The isTouchEnabled test matters while a piece is held: take has switched the tray off
        // then, and it must stay off.
        if (scenePaused()) {
            // Under the pause menu the tray does not scroll either: it lets go of the touch.
            if (tray->isTouchEnabled()) {
                tray->setTouchEnabled(false);
                tray->setTouchEnabled(true);
            }
            return false;
        }
        // Stored before playGame, because take, drag and letGo read the finger's place from this
        // member.
        touchLocation = touch->getLocation();
        playGame(0);
        return true;
    };
    touches->onTouchMoved = [this](Touch* touch, Event*) {
        touchLocation = touch->getLocation();
        if (!scenePaused()) {
            playGame(1);
        }
    };
    // A held piece is let go however the touch ends, paused or not.
    touches->onTouchEnded = [this](Touch* touch, Event*) {
        touchLocation = touch->getLocation();
        playGame(2);
    };
    touches->onTouchCancelled = touches->onTouchEnded;
    // Scene-graph priority offers a touch to the nodes on top first, so the tray, a child of this
    // layer, sees it before this listener.
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);

    blingArea = picture->getContentSize();
    blingPosition = Vec2(kPictureX, visibleSize.height - kPictureTopGap);
    // The sheet has to be in the frame cache before makeBg, which looks up pieces, masks, outline
    // and tray backdrop by frame name.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet, kSheetTexture);
    makeBg(background, picture);
    if (trayPieces.empty()) {
        log("Jigsaw_PuzzleLayer: no piece could be made from %s", kSheet);
        return false;
    }
    return true;
}

// Builds the frame sprite with a clipping node behind it that holds the whole picture, shifted so
// the right part shows through the mask. `place` and the picture's position must be in the same
// space. Returns null when the piece frame is missing.
Sprite* Jigsaw_PuzzleLayer::makePiece(int number, const Vec2& place, Sprite* picture)
{
    char frame[32];
    std::snprintf(frame, sizeof frame, kPieceFrameFormat, number);
    Sprite* piece = Sprite::createWithSpriteFrameName(frame);
    if (!piece) {
        return nullptr;
    }
    piece->setPosition(place);
    const Size size = piece->getContentSize();

    std::snprintf(frame, sizeof frame, kMaskFrameFormat, number);
    Sprite* mask = Sprite::createWithSpriteFrameName(frame);
    if (mask) {
        mask->setPosition(Vec2(size.width / 2, size.height / 2));
    }
    ClippingNode* cut = ClippingNode::create(mask);
    cut->setContentSize(size);
    cut->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    cut->setPosition(Vec2(size.width / 2, size.height / 2));
    cut->setInverted(false);
    cut->setAlphaThreshold(0.0f);
    // The part of the picture that lies under the piece's place.
    Sprite* part = Sprite::createWithTexture(picture->getTexture());
    // The shift undoes the piece's own place. For a piece 150 wide at x 552 and a picture at x
    // 652, the part sits at 75 + 100 = 175 inside the piece.
    part->setPosition(Vec2(size.width / 2 + picture->getPositionX() - place.x,
                           size.height / 2 + picture->getPositionY() - place.y));
    cut->addChild(part);
    piece->addChild(cut, -1);
    return piece;
}

// The order matters: the picture is placed before the targets are computed from it, and the pieces
// are made and shuffled before the table, which asks this layer for its cells.
void Jigsaw_PuzzleLayer::makeBg(Sprite* background, Sprite* picture)
{
    const float height = visibleSize.height;
    background->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    addChild(background);
    picture->setPosition(Vec2(kPictureX, height - kPictureTopGap));
    addChild(picture, 0, kPictureTag);
    if (Sprite* outline = Sprite::createWithSpriteFrameName(kOutlineFrame)) {
        const Size size = picture->getContentSize();
        outline->setPosition(Vec2(size.width / 2, size.height / 2));
        picture->addChild(outline, kOutlineZ);
    }

    const float pictureHeight = picture->getContentSize().height;
    for (int i = 0; i < kPieceCount; ++i) {
        // The table measures y from the top, the engine from the bottom: in a picture 546 high,
        // 104 becomes 442. The result is in world space, as touch locations are.
        targetPositions[i] =
            picture->convertToWorldSpace(Vec2(kPiecePlaces[i][0], pictureHeight - kPiecePlaces[i][1]));
    }

    for (int n = 1; n <= kPieceCount; ++n) {
        // Both copies are needed: one stays with the tray's cells, the other moves freely over the
        // layer. If either fails, the number is left out of the tray.
        Sprite* board = makePiece(n, targetPositions[n - 1], picture);
        Sprite* inTray = makePiece(n, targetPositions[n - 1], picture);
        if (!board || !inTray) {
            // Played without it: its slot stays empty so the others keep their numbers.
            char frame[32];
            std::snprintf(frame, sizeof frame, kPieceFrameFormat, n);
            log("Jigsaw_PuzzleLayer: no frame \"%s\" in %s, piece %d left out", frame, kSheet, n);
            boardPieces.emplace_back(nullptr);
            continue;
        }
        board->setVisible(false);
        addChild(board, kBoardPieceZ);
        boardPieces.emplace_back(board);
        // The tag survives the shuffle and later removals, so it still finds this piece's
        // boardPieces and targetPositions entries when its tray index has changed.
        inTray->setTag(n - 1);
        trayPieces.emplace_back(inTray);
    }
    // Fixed here because trayPieces loses an entry with each placed piece; snap compares its count
    // with this total.
    pieceCount = static_cast<int>(trayPieces.size());
    randomShuffle(trayPieces);

    Sprite* backdrop = Sprite::createWithSpriteFrameName(kTrayFrame);
    const float trayY = height - kTrayTopGap;
    if (backdrop) {
        backdrop->setPosition(Vec2(kTrayX, trayY));
        addChild(backdrop);
    }
    cellSize = Size(backdrop ? backdrop->getContentSize().width : 0.0f, kCellHeight);

    SpriteFrame* outlineFrame = SpriteFrameCache::getInstance()->getSpriteFrameByName(kOutlineFrame);
    const Size viewSize(cellSize.width, outlineFrame ? outlineFrame->getOriginalSize().height : 0.0f);
    Layer* container = Layer::create();
    container->setContentSize(Size(cellSize.width, kCellHeight * static_cast<float>(trayPieces.size())));
    tray = TableView::create(this, viewSize, container);
    tray->setDirection(ScrollView::Direction::VERTICAL);
    tray->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    tray->setIgnoreAnchorPointForPosition(false);
    tray->setPosition(Vec2(kTrayX, trayY));
    tray->setDelegate(this);
    // Opens the tray at the top of its content. With 1260 of content and a view 546 high the
    // offset is -714, which brings both top edges level.
    tray->setContentOffset(Vec2(0, -(container->getContentSize().height - viewSize.height)), false);
    addChild(tray);

    // The pose is set on the piece in cell coordinates, so it holds in whichever cell shows it.
    // Three numbers are drawn per piece in a fixed order: side, scale, turn.
    for (const RefPtr<Sprite>& piece : trayPieces) {
        const int r1 = rand();
        const int r2 = rand();
        const int r3 = rand();
        piece->setScale(r2 % 2 ? kTrayScaleOdd : kTrayScaleEven);
        piece->setRotation(r3 % 2 ? kTrayTurnOdd : kTrayTurnEven);
        piece->setPosition(
            Vec2(cellSize.width / 2 + (r1 % 2 ? -kTrayOffsetX : kTrayOffsetX), cellSize.height / 2));
    }
}

Size Jigsaw_PuzzleLayer::tableCellSizeForIndex(TableView*, ssize_t)
{
    return cellSize;
}

ssize_t Jigsaw_PuzzleLayer::numberOfCellsInTableView(TableView*)
{
    return static_cast<ssize_t>(trayPieces.size());
}

// Fills a new or reused cell with the piece now at that index. A reused cell may still hold
// another piece, so it is emptied first; an index outside the list gives an empty cell.
TableViewCell* Jigsaw_PuzzleLayer::tableCellAtIndex(TableView* table, ssize_t index)
{
    TableViewCell* cell = table->dequeueCell();
    if (cell) {
        // Without cleanup: a piece flying home keeps its pending "wait, then show".
        cell->removeAllChildrenWithCleanup(false);
    } else {
        cell = TableViewCell::create();
    }
    // playGame finds cells by this tag, so it must match the piece's current index in trayPieces.
    cell->setTag(static_cast<int>(index));
    if (index >= 0 && static_cast<size_t>(index) < trayPieces.size()) {
        Sprite* piece = trayPieces[static_cast<size_t>(index)].get();
        // It may still be the child of a cell that has not been reused yet.
        if (piece->getParent()) {
            piece->removeFromParentAndCleanup(false);
        }
        cell->addChild(piece);
    }
    return cell;
}

void Jigsaw_PuzzleLayer::tableCellTouched(TableView*, TableViewCell*) {}

// Does nothing while play is disabled. Phases 1 and 2 need a held piece, so a touch that took
// none, or whose piece has already snapped in, passes without effect.
void Jigsaw_PuzzleLayer::playGame(int phase)
{
    if (!playEnable) {
        return;
    }
    switch (phase) {
    case 0:
        // Keeps pieces in cells that reach beyond the tray's visible edges from being taken.
        if (!tray->getBoundingBox().containsPoint(touchLocation)) {
            return;
        }
        for (size_t i = 0; i < trayPieces.size(); ++i) {
            Node* cell = tray->getContainer()->getChildByTag(static_cast<int>(i));
            // The table keeps cells only for the rows it shows, so an index scrolled out of view
            // has none.
            if (!cell) {
                continue;
            }
            const Vec2 inCell = cell->convertToNodeSpace(touchLocation);
            if (trayPieces[i]->getBoundingBox().containsPoint(inCell)) {
                take(static_cast<int>(i));
                return;
            }
        }
        return;
    case 1:
        if (selectedIndex != -1) {
            drag();
        }
        return;
    case 2:
        if (selectedIndex != -1) {
            letGo();
        }
        return;
    default:
        return;
    }
}

// Swaps the tray piece for its board twin under the finger. The twin is never null here, since a
// piece enters the tray only when both copies were made.
void Jigsaw_PuzzleLayer::take(int index)
{
    dragStart = touchLocation;
    if (Util::getInstance()->soundOn) {
        AudioEngine::play2d(kTakeSound, false, 1.0f);
    }
    selectedIndex = index;
    // The tray must not scroll while a piece is held; snap and letGo each switch it back on.
    tray->setTouchEnabled(false);

    Sprite* inTray = trayPieces[static_cast<size_t>(index)].get();
    Sprite* board = boardPieces[static_cast<size_t>(inTray->getTag())].get();
    // A piece taken again on its way home: neither the board piece's "move, then
    // hide" nor the tray piece's "wait, then show" may finish later.
    inTray->stopAllActions();
    board->stopAllActions();
    inTray->setVisible(false);
    // The board piece starts with the tray piece's turn and size, then straightens and grows to
    // full size, so the swap does not show as a jump.
    board->setRotation(inTray->getRotation());
    board->setScale(inTray->getScale());
    board->setVisible(true);
    board->setPosition(touchLocation);
    board->runAction(
        Spawn::create(ScaleTo::create(kTakeSeconds, 1.0f), RotateTo::create(kTakeSeconds, 0.0f)));
}

void Jigsaw_PuzzleLayer::drag()
{
    Sprite* inTray = trayPieces[static_cast<size_t>(selectedIndex)].get();
    const int pieceIndex = inTray->getTag();
    Sprite* board = boardPieces[static_cast<size_t>(pieceIndex)].get();
    board->setPosition(touchLocation);
    const Vec2 off = touchLocation - targetPositions[static_cast<size_t>(pieceIndex)];
    // Tested on every move, so a piece snaps in with the finger still down. For a place at (400,
    // 300), a finger at (425, 280) snaps and one at (431, 300) does not; exactly 30 counts.
    if (std::fabs(off.x) <= kSnapReach && std::fabs(off.y) <= kSnapReach) {
        snap(board, pieceIndex);
    }
}

void Jigsaw_PuzzleLayer::snap(Sprite* board, int pieceIndex)
{
    const Vec2 place = targetPositions[static_cast<size_t>(pieceIndex)];
    board->setPosition(place);
    // Placed pieces drop from z 2 to z 1, so a piece dragged later passes over them.
    reorderChild(board, kPlacedPieceZ);

    const size_t index = static_cast<size_t>(selectedIndex);
    // This reference keeps the sprite alive once the list lets go of it, until it has been taken
    // out of its cell.
    RefPtr<Sprite> inTray = trayPieces[index];
    // The list shrinks first, so the table's questions about count and cells are answered without
    // the placed piece.
    trayPieces.erase(trayPieces.begin() + static_cast<long>(index));
    tray->removeCellAtIndex(static_cast<ssize_t>(index));
    inTray->removeFromParentAndCleanup(true);
    // Gives the remaining cells new indices and tags: with index 3 gone, the piece at 4 becomes 3,
    // where playGame will look for it.
    tray->reloadData();
    selectedIndex = -1;

    if (BlingBling* sparkle = BlingBling::create(kSnapBlingArea, kSnapBlingKind, kSnapBlingScale, 0, true)) {
        sparkle->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        sparkle->setPosition(place);
        addChild(sparkle, kBlingZ);
    }
    tray->setTouchEnabled(true);

    // Reported before completedCount goes up, so during this call the count does not yet include
    // the piece.
    if (actionCallBack && delegate) {
        delegate->actionFormat(board);
    }
    // Compared with the pieces made, not with nine: if one was left out, the eighth snap ends the
    // game. Play goes off at once, before the delayed finish.
    if (++completedCount == pieceCount) {
        playEnable = false;
        runAction(Sequence::create(DelayTime::create(kFinishDelay),
                                   CallFunc::create([this] { callBackWithNo(0); })));
    }
}

// The flight time follows from the length of the drag: 500 points at 5000 a second take 0.1 s, and
// a release on the starting point takes none.
void Jigsaw_PuzzleLayer::letGo()
{
    const float distance = dragStart.distance(touchLocation);
    const float flight = distance / kReturnSpeed;
    tray->setTouchEnabled(true);
    Sprite* inTray = trayPieces[static_cast<size_t>(selectedIndex)].get();
    Sprite* board = boardPieces[static_cast<size_t>(inTray->getTag())].get();
    board->runAction(Sequence::create(MoveTo::create(flight, dragStart), Hide::create()));
    // The same delay as the board piece's flight, so the tray piece appears as the flying one
    // hides. take stops both sequences if the piece is caught again first.
    inTray->runAction(Sequence::create(DelayTime::create(flight), Show::create()));
    // Cleared last, because the tray piece above is looked up through it.
    selectedIndex = -1;
}

void Jigsaw_PuzzleLayer::callBackWithNo(int n)
{
    if (n != 0) {
        return;
    }
    for (const RefPtr<Sprite>& piece : boardPieces) {
        // Slots of pieces that were left out are null.
        if (piece) {
            fadeOutTree(piece.get(), kFinishFade);
        }
    }
    if (Node* picture = getChildByTag(kPictureTag)) {
        fadeOutTree(picture, kFinishFade);
    }
    // Waits exactly as long as the fade, so the celebration begins once the board has gone.
    runAction(Sequence::create(DelayTime::create(kFinishFade), CallFunc::create([this] { endGame1(); })));
}
