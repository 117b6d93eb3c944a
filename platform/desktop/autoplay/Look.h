// How the autoplayer reads the scene graph: the nodes it finds by class, tag and
// picture and where they are on the screen. Only what a child could see or a tester
// could read through the engine's own nodes; nothing here calls the game.
// Main thread only; the nodes returned are borrowed from the running scene and are
// good for the frame they were found in.
#pragma once

#include "engine/base/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class SkeletonAnimation;
class Sprite;
} // namespace engine

namespace desktop::look {

// The node's class as written in the code ("engine::Sprite", "WakeupLayer").
std::string className(const engine::Node* node);

// The first node under `root` (itself included), depth first in drawing order, for
// which `match` holds; at most `depth` levels down. Null when there is none.
engine::Node* findNode(engine::Node* root, const std::function<bool(engine::Node*)>& match, int depth = 12);
// Every such node, in the same order.
void findAll(engine::Node* root, const std::function<bool(engine::Node*)>& match,
             std::vector<engine::Node*>* out, int depth = 12);
// The first node of the class `name` under `root`.
engine::Node* findClass(engine::Node* root, const std::string& name, int depth = 12);

// The first sprite under `root` showing the sheet frame named `frame` (none while no
// loaded sheet has that frame), or a picture file whose path ends in `file`.
engine::Sprite* findFrame(engine::Node* root, const std::string& frame, int depth = 12);
engine::Sprite* findPicture(engine::Node* root, const std::string& file, int depth = 12);
// The first skeleton under `root` made from a file whose name ends in `file`.
engine::SkeletonAnimation* findSkeleton(engine::Node* root, const std::string& file, int depth = 12);

// Visible all the way up: what a child can see.
bool isShown(const engine::Node* node);
// The path of the picture a sprite shows ("" for anything else).
std::string picturePath(const engine::Node* node);
bool endsWith(const std::string& text, const std::string& end);

// The centre of the node's content on the screen, and a point of it given in the
// node's own space.
engine::Vec2 screenCentre(const engine::Node* node);
engine::Vec2 onScreen(const engine::Node* node, engine::Vec2 local);
// Where the node stands (its position in its parent) on the screen.
engine::Vec2 placeOf(const engine::Node* node);

// A picture item that covers the middle of the screen: a story picture's tap target.
bool isPictureItem(engine::Node* node);

} // namespace desktop::look
