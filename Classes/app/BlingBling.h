// A short sparkle over an area: kind 1 twinkles small stars on a grid across it,
// kind 2 throws stars out from its centre in eight directions. Each star removes
// itself when its run ends; an optional sound plays with it while sound is on.
//
// Ownership: `create` returns an autoreleased node for the caller to add where the
// sparkle should appear (its (0, 0) is the area's corner). The node keeps every star
// it made in `sparkles` until it is destroyed, also after the star has left the
// scene. Fails only when the base node fails; an unknown kind makes no stars.
#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

#include <string>
#include <vector>

namespace engine {
class Sprite;
}

class BlingBling : public engine::Node {
public:
    static BlingBling* create(const engine::Size& area, int kind, float scale, float delay, bool withSound);
    bool initWithBling(const engine::Size& area, int kind, float scale, float delay, bool withSound);

    // Plays `path` once at full volume when sound is on; otherwise does nothing.
    void playSnd(const std::string& path);

    std::vector<engine::RefPtr<engine::Sprite>> sparkles;

    static constexpr int kTwinkle = 1;
    static constexpr int kBurst = 2;

protected:
    ~BlingBling() override = default;

private:
    void twinkle(float scale, float delay);
    void burst(float delay);
};
