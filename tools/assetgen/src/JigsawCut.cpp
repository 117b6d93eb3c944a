#include "JigsawCut.h"

#include <algorithm>
#include <cmath>

namespace assetgen {
namespace {

constexpr float kCell = JigsawCut::kPictureSide / 3;

// The game's piece places (centres, from the top left of the picture) and the sizes of
// the piece frames the manifest gives, piece 1 first.
struct Placement {
    float x, y, width, height;
};
constexpr std::array<Placement, JigsawCut::kPieces> kPlacements = {{
    {128.0f, 104.0f, 256, 208},
    {273.0f, 128.5f, 182, 257},
    {418.0f, 104.0f, 256, 208},
    {104.0f, 273.0f, 208, 182},
    {273.0f, 273.0f, 182, 182},
    {442.5f, 273.0f, 207, 182},
    {128.0f, 442.0f, 256, 208},
    {273.0f, 418.0f, 182, 256},
    {418.0f, 442.0f, 256, 208},
}};

// A tab's knob is a disc on a neck; a shallow tab is a plain bump.
constexpr float kLargestKnobRadius = 30.0f;
constexpr float kNeckShare = 0.55f;

enum class Side { Left, Right, Top, Bottom };

struct Cell {
    int column, row;
};

Cell cellOf(int piece)
{
    return {(piece - 1) % 3, (piece - 1) / 3};
}
int pieceOf(Cell cell)
{
    return cell.row * 3 + cell.column + 1;
}

// How far a piece's box reaches past its cell on one side.
float reach(int piece, Side side)
{
    const JigsawCut::Box box = JigsawCut::boxOf(piece);
    const Cell cell = cellOf(piece);
    const float left = cell.column * kCell;
    const float top = cell.row * kCell;
    float r = 0.0f;
    switch (side) {
    case Side::Left:
        r = left - box.left;
        break;
    case Side::Right:
        r = box.left + box.width - (left + kCell);
        break;
    case Side::Top:
        r = top - box.top;
        break;
    case Side::Bottom:
        r = box.top + box.height - (top + kCell);
        break;
    }
    return std::max(r, 0.0f);
}

// Whether (depth, along) lies on a tab that reaches `reachOfTab` into a cell, `depth`
// measured from the shared edge into the cell and `along` from the edge's middle.
bool onTab(float reachOfTab, float depth, float along)
{
    if (reachOfTab <= 0.0f || depth < 0.0f) {
        return false;
    }
    const float radius = std::min(reachOfTab / 2, kLargestKnobRadius);
    const float centre = reachOfTab - radius;
    const float du = depth - centre;
    if (du * du + along * along <= radius * radius) {
        return true;
    }
    return depth <= centre && std::fabs(along) <= radius * kNeckShare;
}

} // namespace

JigsawCut::Box JigsawCut::boxOf(int piece)
{
    const Placement& p = kPlacements.at(static_cast<size_t>(piece - 1));
    return {p.x - p.width / 2, p.y - p.height / 2, p.width, p.height};
}

int JigsawCut::pieceAt(float x, float y)
{
    if (x < 0 || y < 0 || x >= kPictureSide || y >= kPictureSide) {
        return 0;
    }
    const Cell home{static_cast<int>(x / kCell), static_cast<int>(y / kCell)};
    const float left = home.column * kCell;
    const float top = home.row * kCell;
    const float middleX = left + kCell / 2;
    const float middleY = top + kCell / 2;
    // A neighbour's tab reaching in across each of the home cell's edges.
    if (home.column > 0) {
        const int n = pieceOf({home.column - 1, home.row});
        if (onTab(reach(n, Side::Right), x - left, y - middleY)) {
            return n;
        }
    }
    if (home.column < 2) {
        const int n = pieceOf({home.column + 1, home.row});
        if (onTab(reach(n, Side::Left), left + kCell - x, y - middleY)) {
            return n;
        }
    }
    if (home.row > 0) {
        const int n = pieceOf({home.column, home.row - 1});
        if (onTab(reach(n, Side::Bottom), y - top, x - middleX)) {
            return n;
        }
    }
    if (home.row < 2) {
        const int n = pieceOf({home.column, home.row + 1});
        if (onTab(reach(n, Side::Top), top + kCell - y, x - middleX)) {
            return n;
        }
    }
    return pieceOf(home);
}

std::optional<int> JigsawCut::pieceOfFrame(const std::string& name)
{
    // "pieceN.png" or its mask "pieceN-2.png", N from 1 to 9.
    const std::string prefix = "piece";
    if (name.size() < prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const char digit = name[prefix.size()];
    const std::string rest = name.substr(prefix.size() + 1);
    if (digit < '1' || digit > '9' || (rest != ".png" && rest != "-2.png")) {
        return std::nullopt;
    }
    return digit - '0';
}

} // namespace assetgen
