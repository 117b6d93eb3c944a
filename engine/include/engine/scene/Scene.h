// The root of a scene graph; the director runs one at a time. Its content size is
// the visible size when it is created, and its position names its lower-left corner.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

} // namespace engine
