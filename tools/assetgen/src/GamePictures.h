// The placeholder pictures whose shapes follow the game's own geometry, so that what a
// person sees agrees with what the game tests: the jigsaw's board, pieces and masks
// (JigsawCut), the sketch's figure over its coverage dots (SketchDots), buttons with a
// pictogram of their job, the see-through pictures over a face, and the flush lever
// drawn about its pivot. Each paints a whole canvas; none fails.
#pragma once

#include "Canvas.h"

#include <string>

namespace assetgen {

// The sketch game's figure, coloured (the picture) or drawn (its cover).
void paintSketchFigure(Canvas& c);
void drawSketchFigure(Canvas& c, Rgba ink);

// Round buttons with a pictogram.
void paintSoundOn(Canvas& c, const std::string& name, Rgba base);
void paintSoundOff(Canvas& c, const std::string& name, Rgba base);
void paintHome(Canvas& c, const std::string& name, Rgba base);
void paintPlay(Canvas& c, const std::string& name, Rgba base);
void paintCog(Canvas& c, const std::string& name, Rgba base);
void paintClose(Canvas& c, const std::string& name, Rgba base);

void paintSeeThroughFrame(Canvas& c, const std::string& name, Rgba base);
void paintWetSheen(Canvas& c, const std::string& name, Rgba base);
void paintFlushLever(Canvas& c, const std::string& name, Rgba base);

// The jigsaw: the board's cut lines, a piece's frame (its own line and name), its mask.
void paintJigsawBoard(Canvas& c, const std::string& name, Rgba base);
void paintJigsawPiece(Canvas& c, const std::string& name, Rgba base);
void paintJigsawMask(Canvas& c, const std::string& name, Rgba base);

} // namespace assetgen
