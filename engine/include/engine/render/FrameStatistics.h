// What one frame asked of the device, counted by the renderer as it hands the frame
// over: the figures a phone's GPU pays for (draw calls, state changes, passes and the
// pixels its rasteriser fills) and the work the renderer spared it (draws and nodes it
// left out). A frame's figures include what was drawn into render targets since the
// frame before (a brush stroke drawn in a touch handler counts in the next frame).
//
// Counting costs a few additions per draw; only the pixel areas take a little
// arithmetic per triangle, and Renderer::setFrameStatisticsEnabled(false) leaves them
// out (pixelsDrawn then stays 0, every other figure is still kept). Plain values, no
// ownership, nothing fails.
#pragma once

#include <cstdint>

namespace engine {

struct FrameStatistics {
    uint32_t drawCalls = 0;      // glDrawElements
    uint32_t triangles = 0;      // in those draw calls
    uint32_t textureBinds = 0;   // glBindTexture for a batch
    uint32_t blendChanges = 0;   // blending switched on or off, or new factors
    uint32_t programChanges = 0; // glUseProgram
    uint32_t targetPasses = 0;   // render targets begun (the frame itself not counted)
    uint32_t stencilClears = 0;  // glClear of stencil bits, the frame's own clear included
    // Pixels the triangles cover, each clipped to the target and to the scissor box in
    // force (a pixel under a stencil mask counts: the device rasterises it all the same),
    // in target pixels; stencil mask writes count too.
    double pixelsDrawn = 0.0;
    uint32_t nodesDrawn = 0; // nodes that drew something
    // Nodes (with everything under them, where their bounds hold it) and the slot
    // batches of skeletons, left out because they lie wholly outside the target or the
    // clip in force.
    uint32_t nodesCulled = 0;
    // Draws that reached the renderer and never reached the device: hidden under an
    // opaque cover of the whole frame, or wholly outside the target or clip.
    uint32_t drawsDropped = 0;
    // Of those, the ones wholly outside: a node whose bounds the walk could not judge.
    uint32_t offscreenDraws = 0;
};

} // namespace engine
