// How the autoplayer plays one scene or one habit stage: a player looks at what the
// scene shows and plans the finger's next move, as a child would. One is made when
// its scene or stage begins and dropped when it ends, so what it remembers (the
// buttons it has tapped) is of that scene only. A player reads the graph through
// look:: and engine nodes; it never calls the game and never writes to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
} // namespace engine

namespace desktop {

class Finger;

// Who is told of what a player saw that the timeline lists (a popup opened).
class Witness {
public:
    virtual ~Witness() = default;
    virtual void saw(const std::string& what, const std::string& name) = 0;
};

class Player {
public:
    virtual ~Player() = default;
    // Called on each frame the finger is free, with the scene's first layer (a stage
    // player: the stage's own layer) and the seconds since the scene or stage began.
    // True when it has dealt with the frame (it acted, or waits for its moment); false
    // when it has nothing to do and a story picture may be tapped instead.
    virtual bool play(engine::Node* layer, double elapsed, Finger& finger) = 0;
};

// Nodes a player has dealt with, remembered while they are in the scene: a node that
// leaves the graph is freed, and a later one may be made at its address.
class SeenNodes {
public:
    bool contains(const engine::Node* node) const;
    void add(engine::Node* node);
    void clear() { _nodes.clear(); }
    bool empty() const { return _nodes.empty(); }
    // Forgets the nodes no longer under `root`.
    void forgetGone(engine::Node* root);
    // The same with the nodes under a root already listed (sorted, as nodesUnder gives).
    void forgetAllBut(const std::vector<engine::Node*>& sortedNodes);
    // Every node under `root`, itself included, sorted by address.
    static std::vector<engine::Node*> nodesUnder(engine::Node* root);

private:
    std::vector<engine::Node*> _nodes;
};

// The players, by what they play. `witness` is not owned and outlives the player.
std::unique_ptr<Player> makePrivacyPlayer();
std::unique_ptr<Player> makeTitlePlayer(Witness* witness);
std::unique_ptr<Player> makeJigsawPlayer();
std::unique_ptr<Player> makeSketchPlayer();
std::unique_ptr<Player> makeWakeupPlayer();
std::unique_ptr<Player> makeWashFacePlayer();
std::unique_ptr<Player> makeEatingPlayer();
std::unique_ptr<Player> makeBrushingPlayer();
std::unique_ptr<Player> makeToiletPlayer();

} // namespace desktop
