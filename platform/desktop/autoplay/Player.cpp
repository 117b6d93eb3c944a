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

namespace {

// Replays a stage script's touches once, from the stage's start.
class ScriptPlayer : public Player {
public:
    ScriptPlayer(std::vector<ScriptInput> inputs) : _inputs(std::move(inputs)) {}

    bool play(engine::Node*, double, Finger& finger) override
    {
        for (const ScriptInput& input : _inputs) {
            if (input.type == Finger::Type::TouchBegan || input.type == Finger::Type::TouchMoved ||
                input.type == Finger::Type::TouchEnded || input.type == Finger::Type::TouchCancelled) {
                finger.touch(input.type, engine::Vec2(input.x, input.y), input.frame);
            }
        }
        _inputs.clear();
        return true;
    }

private:
    std::vector<ScriptInput> _inputs;
};

} // namespace

std::unique_ptr<Player> makeScriptPlayer(const std::string& path, std::string* failure)
{
    std::vector<ScriptInput> inputs;
    if (!loadScript(path, &inputs, failure)) {
        return nullptr;
    }
    return std::make_unique<ScriptPlayer>(std::move(inputs));
}

} // namespace desktop
