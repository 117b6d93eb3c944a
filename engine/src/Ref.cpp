/*
 * Counts references to objects and postpones releases through a stack of pools. An autoreleased
 * object goes to the pool on top of the stack, which releases it once when it is cleared or
 * destroyed. Pools enter the stack on construction and leave it on destruction.
 */
#include "engine/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {
namespace {

std::vector<AutoreleasePool*>& poolStack()
{
    static std::vector<AutoreleasePool*> stack;
    return stack;
}

} // namespace

Ref::~Ref() = default;

void Ref::retain()
{
    assert(_referenceCount > 0 && "retain of a released object");
    ++_referenceCount;
}

void Ref::release()
{
    assert(_referenceCount > 0 && "release of a released object");
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease()
{
    // The count does not change here: the pool takes over one reference, so whoever wants to keep
    // the object must retain it.
    AutoreleasePool::current()->addObject(this);
    return this;
}

AutoreleasePool::AutoreleasePool()
{
    poolStack().push_back(this);
}

AutoreleasePool::~AutoreleasePool()
{
    clear();
    auto& stack = poolStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void AutoreleasePool::addObject(Ref* object)
{
    _objects.push_back(object);
}

void AutoreleasePool::clear()
{
    std::vector<Ref*> pending;
    // A release can run a destructor that autoreleases more objects; they land in the emptied
    // _objects, not in the list being walked.
    pending.swap(_objects);
    for (Ref* object : pending) {
        object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

AutoreleasePool* AutoreleasePool::current()
{
    auto& stack = poolStack();
    if (stack.empty()) {
        // The process-wide default pool; it lives until exit and never leaves the stack.
        static AutoreleasePool* defaultPool = new AutoreleasePool();
        (void)defaultPool;
    }
    return stack.back();
}

} // namespace engine
