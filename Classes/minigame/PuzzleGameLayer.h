// The puzzle scene. Until the jigsaw is built this is a plain black scene of the same
// name that says so in the log, so the final ending can start the story again.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Scene;
}

class PuzzleGameLayer : public engine::Layer {
public:
    static engine::Scene* createScene();
    static PuzzleGameLayer* create();
    bool init() override;
};
