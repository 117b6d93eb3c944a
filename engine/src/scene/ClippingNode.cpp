/*
 * Gives a node a stencil that is held apart, with its own reference, and passes on the node's
 * enter, transition, exit and cleanup calls to it. The isRunning checks keep the stencil from
 * being entered or exited twice.
 */
#include "engine/scene/ClippingNode.h"

#include <algorithm>

namespace engine {

ClippingNode* ClippingNode::create()
{
    return createAutoreleased<ClippingNode>();
}

ClippingNode* ClippingNode::create(Node* stencil)
{
    return createAutoreleased<ClippingNode>(stencil);
}

ClippingNode::ClippingNode() = default;

ClippingNode::~ClippingNode()
{
    if (_stencil) {
        _stencil->release();
    }
}

bool ClippingNode::init()
{
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil)
{
    if (!Node::init()) {
        return false;
    }
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil)
{
    if (stencil == _stencil) {
        return;
    }
    if (stencil) {
        // Retained first, so that the new stencil survives whatever the old one's exit and release
        // set off.
        stencil->retain();
    }
    if (_stencil) {
        if (_stencil->isRunning()) {
            _stencil->onExit();
        }
        _stencil->release();
    }
    _stencil = stencil;
    // A stencil set on a running node has missed onEnter, so it is entered here; otherwise the
    // node's own onEnter does it.
    if (_stencil && _running && !_stencil->isRunning()) {
        _stencil->onEnter();
    }
}

void ClippingNode::setAlphaThreshold(float threshold)
{
    _alphaThreshold = std::clamp(threshold, 0.0f, 1.0f);
}

void ClippingNode::onEnter()
{
    Node::onEnter();
    if (_stencil && !_stencil->isRunning()) {
        _stencil->onEnter();
    }
}

void ClippingNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    if (_stencil) {
        _stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onExit()
{
    // The stencil leaves before the node, the reverse of the order in onEnter.
    if (_stencil && _stencil->isRunning()) {
        _stencil->onExit();
    }
    Node::onExit();
}

void ClippingNode::cleanup()
{
    if (_stencil) {
        _stencil->cleanup();
    }
    Node::cleanup();
}

} // namespace engine
