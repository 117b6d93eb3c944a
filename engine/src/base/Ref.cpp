#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {
namespace {

// Never destroyed: pools and what they hold stay valid (and reachable) until exit,
// whatever order the other statics go in.
std::vector<AutoreleasePool*>& poolStack()
{
    static auto* stack = new std::vector<AutoreleasePool*>();
    return *stack;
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
        // The process-wide default pool, made before the first autorelease; it is never
        // destroyed, so it never leaves the bottom of the stack.
        new AutoreleasePool();
    }
    return stack.back();
}

} // namespace engine
