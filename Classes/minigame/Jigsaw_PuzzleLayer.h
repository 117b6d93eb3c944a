// The jigsaw: a picture with its piece outlines on the right, and on the left a
// scrolling tray of its nine pieces in random order, each slightly turned and
// shrunk. A piece dragged within 30 points of its place on both axes snaps in with
// a sparkle; a piece let go anywhere else flies back to where the drag began and
// reappears in the tray. After the ninth piece the pieces and the picture fade out
// and the end celebration follows.
//
// Every piece exists twice: a tray piece, shown in a cell of the tray (the tray
// reuses its cells and moves the piece sprites between them), and a board piece,
// hidden until it is taken, dragged and placed. Both show the part of the picture
// under their place, cut by the piece's mask.
//
// A piece whose picture is missing from the sheet is logged and left out: the game
// plays with the pieces it could make and ends when they are placed.
//
// Ownership: a layer owned by the scene graph; it retains both piece lists (a tray
// piece also belongs to the cell showing it). How it fails: `create` returns null
// when the base layer fails, the background or the picture is missing, or no piece
// could be made. Touches are refused while the
// game scene is paused. Main thread only.
#pragma once

#include "minigame/GameFormatLayer.h"

#include "engine/base/Ref.h"
#include "engine/scene/TableView.h"

#include <array>
#include <vector>

namespace engine {
class Sprite;
class Touch;
class Event;
} // namespace engine

class Jigsaw_PuzzleLayer : public GameFormatLayer,
                           public engine::TableViewDataSource,
                           public engine::TableViewDelegate {
public:
    static constexpr int kPieceCount = 9;

    static Jigsaw_PuzzleLayer* create(engine::Sprite* background, engine::Sprite* picture);
    bool initWithInfo(engine::Sprite* background, engine::Sprite* picture);
    // Builds the board and the tray.
    void makeBg(engine::Sprite* background, engine::Sprite* picture);
    // One touch event: 0 began (take), 1 moved (drag), 2 ended (release).
    void playGame(int phase);
    // The finish, for n = 0: the board fades, then the end celebration.
    void callBackWithNo(int n);

    // --- the tray's data source and delegate ---------------------------------------
    engine::Size tableCellSizeForIndex(engine::TableView* table, ssize_t index) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, ssize_t index) override;
    ssize_t numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    engine::Vec2 touchLocation;
    int selectedIndex = -1;
    std::array<engine::Vec2, kPieceCount> targetPositions;
    engine::Vec2 dragStart;
    // Index = piece number - 1; null for a piece left out.
    std::vector<engine::RefPtr<engine::Sprite>> boardPieces;
    std::vector<engine::RefPtr<engine::Sprite>> trayPieces; // tray order; tag = piece index
    // The pieces made, the ones a child has to place.
    int pieceCount = 0;
    engine::TableView* tray = nullptr; // owned by the scene graph
    engine::Size cellSize;

    static constexpr int kPictureTag = 999;
    static constexpr int kBoardPieceZ = 2;
    static constexpr int kPlacedPieceZ = 1;

protected:
    ~Jigsaw_PuzzleLayer() override = default;

private:
    // A sprite of piece `number` at `place`, showing `picture` under its mask.
    engine::Sprite* makePiece(int number, const engine::Vec2& place, engine::Sprite* picture);
    void take(int index);
    void drag();
    // Lets go of the held piece: it flies back to where the drag began.
    void letGo();
    void snap(engine::Sprite* piece, int pieceIndex);
};
