// Reference counting for every engine object. An object starts with one reference
// owned by its creator; `autorelease` hands that reference to the current
// autorelease pool, which releases it when the pool is drained (the director drains
// its pool at the end of every frame). Main thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Deletes the object when the count reaches zero.
    void release();
    // Returns this, so `return obj->autorelease();` reads naturally in `create`.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    unsigned int _referenceCount = 1;
};

// A pool of pending releases. Pools nest: the newest one receives autoreleases.
class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every pending object once; objects autoreleased while draining wait for the next drain.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

    // The pool autoreleases go to; a process-wide default exists when no other does.
    static AutoreleasePool* current();

private:
    std::vector<Ref*> _objects;
};

// Creates an object with two-step construction: `new T`, then `init(object)`, for a
// class whose initialisation step is not called `init` or takes more than its
// arguments. Returns it autoreleased, or destroys it and returns null when init fails.
template <typename T, typename Init> T* createAutoreleasedWith(Init&& init)
{
    T* object = new T();
    if (init(object)) {
        object->autorelease();
        return object;
    }
    object->release();
    return nullptr;
}

// The same with `init(args...)` as the initialisation step.
template <typename T, typename... Args> T* createAutoreleased(Args&&... args)
{
    return createAutoreleasedWith<T>([&](T* object) { return object->init(static_cast<Args&&>(args)...); });
}

// Retains a ref-counted object for the lifetime of the holder (a non-node owner).
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : _p(p)
    {
        if (_p)
            _p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(o._p) { o._p = nullptr; }
    ~RefPtr()
    {
        if (_p)
            _p->release();
    }
    RefPtr& operator=(RefPtr o)
    {
        T* t = _p;
        _p = o._p;
        o._p = t;
        return *this;
    }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    bool operator==(const T* p) const { return _p == p; }

private:
    T* _p = nullptr;
};

} // namespace engine
