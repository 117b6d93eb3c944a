// The still pictures of a renderer and what it holds of them (see Renderer_stills.cpp).
// GL thread only.
#pragma once

#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "render/DrawQueue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct Renderer::StillCache {
    struct Entry {
        std::vector<float> key;  // every number that goes into the quad's pixels, bit for bit
        uint64_t firstFrame = 0; // of the frames in a row it was drawn the same
        uint64_t lastFrame = 0;
        std::unique_ptr<RenderTarget> picture; // null until it is drawn
        uint32_t texture = 0;                  // the picture's device texture
        bool drawn = false;                    // the picture holds the quad (else it is pending)
        PixelBox box;                          // what the picture holds, in frame pixels
        // The quad as it came, for drawing it into the picture.
        uint32_t source = 0;
        AffineTransform nodeToWorld;
        DrawVertex corners[4]{};
        uint16_t indices[6]{};
    };
    std::vector<Entry> entries;
    std::vector<float> key;      // scratch
    uint64_t heldPixels = 0;     // in the pictures made
    bool pending = false;        // a picture waits to be drawn before the frame's run goes
    uint64_t madeFrame = ~0ull;  // the frame the last picture was made in
    uint64_t sweptFrame = ~0ull; // the frame the forgotten were last let go in
    bool failed = false;
    std::unique_ptr<DrawQueue> queue; // the pictures'
};

} // namespace engine
