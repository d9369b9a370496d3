#pragma once
#include <QObject>
#include <QPointer>

// A pointer to an interface that an upper layer's QObject implements. It reads as null once the
// object is destroyed, like QPointer, so lower code can hold it across waits.
template <class Interface>
class Guarded
{
public:
    Guarded() = default;
    Guarded(std::nullptr_t) {}
    template <class T>
    Guarded(T *object) : mObject(object), mInterface(object)
    {
    }

    [[nodiscard]] Interface *get() const { return mObject ? mInterface : nullptr; }
    [[nodiscard]] QObject *object() const { return mObject.data(); }
    Interface *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Interface *other) const { return get() == other; }

private:
    QPointer<QObject> mObject;
    Interface *mInterface = nullptr;
};
