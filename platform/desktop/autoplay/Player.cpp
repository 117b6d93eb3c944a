/*
 * Remembers nodes as bare addresses, compared but not dereferenced, so an entry may outlast its
 * node until forgetGone() or forgetAllBut() drops it.
 */
#include "desktop/autoplay/Player.h"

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

std::vector<engine::Node*> SeenNodes::nodesUnder(engine::Node* root)
{
    std::vector<engine::Node*> all;
    // Nodes more than 16 levels below the root are not listed, so forgetGone() treats them as
    // gone.
    look::findAll(
        root, [](engine::Node*) { return true; }, &all, 16);
    // The binary search in forgetAllBut() depends on this order.
    std::sort(all.begin(), all.end());
    return all;
}

void SeenNodes::forgetGone(engine::Node* root)
{
    // With nothing remembered, the walk through the graph is skipped.
    if (!_nodes.empty()) {
        forgetAllBut(nodesUnder(root));
    }
}

void SeenNodes::forgetAllBut(const std::vector<engine::Node*>& sortedNodes)
{
    _nodes.erase(std::remove_if(_nodes.begin(), _nodes.end(),
                                [&sortedNodes](engine::Node* node) {
                                    return !std::binary_search(sortedNodes.begin(), sortedNodes.end(), node);
                                }),
                 _nodes.end());
}

} // namespace desktop
