#pragma once

#include <functional>
#include <memory>
#include <utility>

// A copyable handle to a shared service that may be made after its user: each use resolves it,
// from the cached weak pointer while that object lives, else from the factory, whose result is
// cached weakly. The strong pointer a use returns is held only for that use, so the handle never
// keeps the service alive. Called on the thread of the service's users.
template<typename T> class LazyPtr
{
public:
    using Factory = std::function<std::shared_ptr<T>()>;

    LazyPtr() = default;
    explicit LazyPtr(Factory factory) : factory_(std::move(factory)) { }

    std::shared_ptr<T> get() const
    {
        if (auto cached = cached_.lock())
            return cached;
        if (!factory_)
            return nullptr;
        std::shared_ptr<T> made = factory_();
        cached_ = made;
        return made;
    }

    std::shared_ptr<T> operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Factory factory_;
    mutable std::weak_ptr<T> cached_;
};
