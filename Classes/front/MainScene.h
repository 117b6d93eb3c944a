// The title scene. Until the title screen is built this is a plain black scene of the
// same name that says so in the log, so the scene chain can run end to end.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Scene;
}

class MainScene : public engine::Layer {
public:
    static engine::Scene* createScene();
    static MainScene* create();
    bool init() override;
    // The host activity resumed (called with `mainScene`); `data` is ignored.
    static void onResume(MainScene* scene, void* data);

protected:
    ~MainScene() override;
};
