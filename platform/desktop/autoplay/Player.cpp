#include "desktop/autoplay/Player.h"

#include "desktop/autoplay/Finger.h"
#include "desktop/autoplay/Look.h"

#include <algorithm>

namespace desktop {

bool SeenNodes::contains(const engine::Node* node) const
{
    return std::find(_nodes.begin(), _nodes.end(), node) != _nodes.end();
}

void SeenNodes::add(engine::Node* node)
{
    if (!contains(node)) {
        _nodes.push_back(node);
    }
}

void SeenNodes::forgetGone(engine::Node* root)
{
    if (_nodes.empty()) {
        return;
    }
    std::vector<engine::Node*> all;
    look::findAll(
        root, [](engine::Node*) { return true; }, &all, 16);
    std::sort(all.begin(), all.end());
    _nodes.erase(std::remove_if(_nodes.begin(), _nodes.end(),
                                [&all](engine::Node* node) {
                                    return !std::binary_search(all.begin(), all.end(), node);
                                }),
                 _nodes.end());
}

} // namespace desktop
