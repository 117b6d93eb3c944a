// Scenes for looking at the app frame's widgets while the game's own scenes are still
// being built: a backdrop of pictures, text and a character from the asset pack, with
// the widget over it. `story --start ToastBoxShowcase` (or BlingBlingShowcase), with
// --shot-at, makes screenshots of them. They belong to the desktop program only; the
// game never shows them. A missing asset is reported by the caches and left out.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Scene;
}

// A message dialog with two buttons, popping in over the backdrop.
class ToastBoxShowcase : public engine::Layer {
public:
    static engine::Scene* createScene();
    bool init() override;
};

// Sparkles over the backdrop: a burst of stars and a twinkling field, started again
// every kRepeatSeconds so that any moment shows some.
class BlingBlingShowcase : public engine::Layer {
public:
    static constexpr float kRepeatSeconds = 1.5f;

    static engine::Scene* createScene();
    bool init() override;

private:
    void sparkle();
};
