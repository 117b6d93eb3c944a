// How the jigsaw's square picture is cut into its nine pieces, so that the generated
// masks, piece frames and board outline agree with where the game puts the pieces:
// a three by three grid of cells, and across each of the twelve inner edges one
// piece's round tab reaching into its neighbour's cell. Which piece owns each tab, and
// how far it reaches, follows from the game's piece places and box sizes: a piece's box
// is its cell grown on the side of its tabs, centred on its place. Coordinates are the
// picture's pixels, (0, 0) at the top left. Pure geometry; nothing here fails.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace assetgen {

class JigsawCut {
public:
    static constexpr int kPieces = 9;
    // The side of the square picture the places are given in.
    static constexpr float kPictureSide = 546.0f;

    struct Box {
        float left = 0.0f;
        float top = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    // Piece numbers are 1 to 9, row by row from the top left.
    static Box boxOf(int piece);
    // The piece whose part of the picture holds (x, y); 0 outside the picture.
    static int pieceAt(float x, float y);
    // A piece number read from a frame name such as "piece3.png" or "piece3-2.png".
    static std::optional<int> pieceOfFrame(const std::string& name);
};

} // namespace assetgen
