// The privacy consent scene of the first start. Until the consent screen is built
// this is a plain black scene of the same name that says so in the log.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Scene;
}

class PrivacyPopupScene : public engine::Layer {
public:
    static engine::Scene* createScene();
    static PrivacyPopupScene* create();
    bool init() override;
};
