/*
 * Searches the scene graph with depth-limited recursive walks and turns node positions into screen
 * points. findNode() carries the lookups by class, frame, picture and skeleton, each of which
 * supplies its own match, while findAll() collects instead of stopping. The position helpers go
 * through onScreen().
 */
#include "desktop/autoplay/Look.h"

#include "engine/resources/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace desktop::look {

std::string className(const engine::Node* node)
{
    const std::type_info& type = typeid(*node);
    int status = 0;
    // The demangler allocates its result with malloc, hence the free below, which accepts null. If
    // demangling fails, the raw type name is returned.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}

engine::Node* findNode(engine::Node* root, const std::function<bool(engine::Node*)>& match, int depth)
{
    if (!root) {
        return nullptr;
    }
    // The node is tested before the depth, so depth 0 still tests the root itself and depth 1 adds
    // its direct children.
    if (match(root)) {
        return root;
    }
    if (depth == 0) {
        return nullptr;
    }
    for (engine::Node* child : root->getChildren()) {
        if (engine::Node* found = findNode(child, match, depth - 1)) {
            return found;
        }
    }
    return nullptr;
}

void findAll(engine::Node* root, const std::function<bool(engine::Node*)>& match,
             std::vector<engine::Node*>* out, int depth)
{
    if (!root) {
        return;
    }
    // A match does not end the descent, so matches nested inside it are listed too. Results are
    // appended to whatever `out` already holds.
    if (match(root)) {
        out->push_back(root);
    }
    if (depth == 0) {
        return;
    }
    for (engine::Node* child : root->getChildren()) {
        findAll(child, match, out, depth - 1);
    }
}

engine::Node* findClass(engine::Node* root, const std::string& name, int depth)
{
    // Compares the exact runtime class: unlike a dynamic_cast, an object of a derived class does
    // not match.
    return findNode(
        root, [&name](engine::Node* node) { return className(node) == name; }, depth);
}

engine::Sprite* findFrame(engine::Node* root, const std::string& frame, int depth)
{
    // Looked up quietly: a stage that has unloaded its sheets is no missing asset.
    const engine::SpriteFrame* shown = engine::SpriteFrameCache::getInstance()->findSpriteFrame(frame);
    if (!shown) {
        return nullptr;
    }
    // The static_cast relies on the match accepting nothing but sprites; a null result stays null.
    return static_cast<engine::Sprite*>(findNode(
        root,
        [shown](engine::Node* node) {
            auto* sprite = dynamic_cast<engine::Sprite*>(node);
            return sprite && sprite->isFrameDisplayed(shown);
        },
        depth));
}

engine::Sprite* findPicture(engine::Node* root, const std::string& file, int depth)
{
    // Every text ends in an empty string, so without the check for an empty `file` the root would
    // match even when it is no sprite, and the cast would be wrong.
    return static_cast<engine::Sprite*>(findNode(
        root, [&file](engine::Node* node) { return !file.empty() && endsWith(picturePath(node), file); },
        depth));
}

engine::SkeletonAnimation* findSkeleton(engine::Node* root, const std::string& file, int depth)
{
    return static_cast<engine::SkeletonAnimation*>(findNode(
        root,
        [&file](engine::Node* node) {
            auto* skeleton = dynamic_cast<engine::SkeletonAnimation*>(node);
            return skeleton && endsWith(skeleton->getSkeletonData().name, file);
        },
        depth));
}

bool isShown(const engine::Node* node)
{
    // One hidden ancestor is enough to hide the node. A null node skips the loop and counts as
    // shown, so test for null beforehand.
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

std::string picturePath(const engine::Node* node)
{
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getPath() : std::string();
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the unsigned subtraction would wrap for a shorter text.
    // "img/start.png" is compared from index 4 (13 - 9); "restart.png" ends in "start.png" as
    // well.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

engine::Vec2 screenCentre(const engine::Node* node)
{
    const engine::Size size = node->getContentSize();
    return onScreen(node, engine::Vec2(size.width / 2, size.height / 2));
}

engine::Vec2 onScreen(const engine::Node* node, engine::Vec2 local)
{
    return node->convertToWorldSpace(local);
}

engine::Vec2 placeOf(const engine::Node* node)
{
    // A position is given in the parent's space, so the parent converts it; a node without a
    // parent returns its position unconverted.
    return node->getParent() ? onScreen(node->getParent(), node->getPosition()) : node->getPosition();
}

bool isPictureItem(engine::Node* node)
{
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    // The name test leaves out classes derived from MenuItem, which the cast alone would let
    // through.
    if (!item || className(node) != "engine::MenuItem") {
        return false;
    }
    const engine::Size size = item->getContentSize();
    const engine::Size screen = engine::Director::getInstance()->getWinSize();
    // Only size is tested, not place or visibility: on a 1000 by 600 screen, 450 by 270 is enough.
    return size.width >= screen.width * 0.45f && size.height >= screen.height * 0.45f;
}

} // namespace desktop::look
