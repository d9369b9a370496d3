#pragma once
#include <memory>
#include <utility>

// Owns an object whose type belongs to an upper layer, and shows it to this layer through an
// interface the type implements. The type is complete only where the object is handed over
// (in the upper layer), so the interface pointer is taken there; destroying it needs no more
// than the owner's deleter.
template <class T, class Interface>
class UpperOwned
{
public:
    UpperOwned() = default;
    UpperOwned(const UpperOwned &) = delete;
    UpperOwned &operator=(const UpperOwned &) = delete;

    template <class U>
    UpperOwned &operator=(std::unique_ptr<U> object)
    {
        // Like a unique_ptr: the new object is in place before the old one is destroyed.
        mView = object.get();
        mObject = std::move(object);
        return *this;
    }
    UpperOwned &operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    void reset()
    {
        // The view goes first: whatever the object's destructor reaches must not find it.
        mView = nullptr;
        mObject.reset();
    }
    [[nodiscard]] T *get() const { return mObject.get(); }
    T *operator->() const { return mObject.get(); }
    T &operator*() const { return *mObject; }
    explicit operator bool() const { return bool(mObject); }
    // The object as this layer sees it; null while there is none.
    [[nodiscard]] Interface *view() const { return mView; }

private:
    std::shared_ptr<T> mObject;
    Interface *mView = nullptr;
};
