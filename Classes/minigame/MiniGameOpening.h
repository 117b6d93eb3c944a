// What the puzzle and sketch scenes open with alike: the 1024 x 614 design resolution
// they run at, set before their layer is made (layers take the visible size), and the
// black cover over everything (z 1000) that fades out and then reports it has gone.
//
// Ownership: the scene and the cover are autoreleased and owned by the scene graph
// once added; `scene` gives an empty scene when the layer cannot be made.
#pragma once

#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

#include <functional>

namespace engine {
class LayerColor;
class Node;
} // namespace engine

namespace MiniGameOpening {

constexpr float kWidth = 1024.0f;
constexpr float kHeight = 614.0f;
constexpr int kBlackZ = 1000;

template <typename GameLayer> engine::Scene* scene()
{
    engine::Director::getInstance()->setDesignResolutionSize(kWidth, kHeight,
                                                             engine::ResolutionPolicy::EXACT_FIT);
    engine::Scene* scene = engine::Scene::create();
    if (GameLayer* layer = GameLayer::create()) {
        scene->addChild(layer);
    }
    return scene;
}

// Adds the cover to `parent`; it removes itself after `gone` has run.
engine::LayerColor* addFadingCover(engine::Node* parent, float fadeSeconds,
                                   const std::function<void()>& gone);

} // namespace MiniGameOpening
