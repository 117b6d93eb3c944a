// One drop of shower water: a sprite that carries its own velocity (`force`, units
// per frame). The washing base moves it and lets it act on soap bubbles; a drop
// leaves through a removal action, so the layer it is in never changes while a
// stage walks over it, and `isLeaving` tells the walk to pass it by until it has
// gone. Owned by the scene graph (its drop layer). A missing frame gives null.
#pragma once

#include "engine/scene/Sprite.h"

#include <string>

class WaterDropSprite : public engine::Sprite {
public:
    // A drop showing that frame of the sprite-frame cache, or null when it is missing.
    static WaterDropSprite* createWithSpriteFrameName(const std::string& name);
    // The same from a frame; null for a null frame.
    static WaterDropSprite* createWithSpriteFrame(engine::SpriteFrame* frame);

    bool init() override;

    const engine::Vec2& getForce() const { return force; }
    void setForce(const engine::Vec2& value) { force = value; }

    // Removes the drop (with cleanup) at the next action step; once only.
    void leave();
    bool isLeaving() const { return _leaving; }

    WaterDropSprite() = default;

    engine::Vec2 force;

protected:
    ~WaterDropSprite() override = default;

private:
    bool _leaving = false;
};
