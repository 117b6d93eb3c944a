// The cut-out atlas of a renderer and what it holds (see Renderer_cutouts.cpp). GL
// thread only.
#pragma once

#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "render/DrawQueue.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

struct Renderer::CutOutCache {
    struct Entry {
        std::vector<float> seen; // as drawn last
        uint64_t seenFrame = 0;
        uint64_t changedFrame = ~0ull; // the last frame it was seen to change
        std::vector<float> held;       // what the slot holds
        int slot = -1;
        PixelBox box; // where the slot's picture goes in the frame
    };
    // The atlas's slot pairs (2048 x 2048 pixels in slots of 340): 3 x 6.
    static constexpr int kSlotCount = 18;

    std::unique_ptr<RenderTarget> atlas;
    uint32_t atlasTexture = 0;
    bool failed = false;
    std::unordered_map<Node*, Entry> entries; // not owned: a key is only compared
    Node* owners[kSlotCount] = {};
    uint64_t lastSweep = 0;
    std::vector<float> signature; // scratch
    // Cut-outs whose slots are drawn before the frame's run goes to the device.
    struct Pending {
        Node* node; // in the scene being drawn
        AffineTransform world;
        int slot;
        PixelBox box;
    };
    std::vector<Pending> pending;
    std::unique_ptr<DrawQueue> queue; // the atlas's
};

} // namespace engine
