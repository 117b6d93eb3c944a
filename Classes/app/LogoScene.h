// The first screen: black for one second while the language setting is marked, then
// the privacy consent scene on the first start or the title scene afterwards. The
// back key does nothing here.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Scene;
}

class LogoScene : public engine::Layer {
public:
    // A new scene whose only child is a new logo layer.
    static engine::Scene* createScene();
    static LogoScene* create();
    bool init() override;

    static constexpr float kStepDelay = 0.5f;

private:
    void showNextScene();
};
