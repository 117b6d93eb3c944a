// What a mini-game reports to the scene that runs it: once, the end of the game
// (after the end celebration), and, when the scene asked for it, every completed
// step. The scene implements it and is the layer's delegate; the layer does not own it.
#pragma once

namespace engine {
class Node;
}

class GameFormatLayer;

class GameFormatLayerDelegate {
public:
    virtual ~GameFormatLayerDelegate() = default;
    // The game is over; called once, 2 s after the end celebration began.
    virtual void endFormat(GameFormatLayer* layer) = 0;
    // One step of the game is done (the jigsaw passes the piece just placed). Only
    // called when the layer's actionCallBack is set.
    virtual void actionFormat(engine::Node* node) = 0;
};
