// Helpers the action classes share: autorelease on return, copies of children.
#pragma once

#include "engine/actions/Actions.h"

#include <vector>

namespace engine {
namespace action_support {

template <typename T> T* autoreleased(T* action)
{
    // The pool will release the action once, so a caller that keeps it must retain it first.
    action->autorelease();
    return action;
}

template <typename T> T* cloneOf(T* action)
{
    // Null passes through, leaving it to the init of the new parent to reject it.
    return action ? static_cast<T*>(action->clone()) : nullptr;
}

inline std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& actions)
{
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(actions.size());
    // Entries must not be null; the init methods of Sequence and Spawn make sure of that.
    for (FiniteTimeAction* a : actions) {
        copies.push_back(a->clone());
    }
    return copies;
}

inline void retainAll(const std::vector<FiniteTimeAction*>& actions)
{
    for (FiniteTimeAction* a : actions) {
        a->retain();
    }
}

inline void releaseAll(std::vector<FiniteTimeAction*>& actions)
{
    for (FiniteTimeAction* a : actions) {
        a->release();
    }
    // Emptying the list leaves no pointers to released children behind, and a second call does
    // nothing.
    actions.clear();
}

} // namespace action_support
} // namespace engine
