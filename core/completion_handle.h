#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>

// A one-shot flag that several waiters share: a history request is pending while its handle is
// open, and whoever answers the request completes it. Held as std::shared_ptr so that a waiter
// keeps it alive across its waits.
class CompletionHandle : public QObject
{
    Q_OBJECT
public:
    // Handles are only made here: a waiter resumes from inside the handle's own signal delivery,
    // so the last owner to let go must not delete it on the spot.
    [[nodiscard]] static std::shared_ptr<CompletionHandle> create();

    // The first completion wins; later ones change nothing.
    void complete(bool value);
    [[nodiscard]] bool isCompleted() const { return mCompleted; }
    [[nodiscard]] bool value() const { return mValue; }

    // Waits until the handle completes or the time-out has passed; true when it completed.
    // A negative time-out waits for ever.
    QCoro::Task<bool> waitFor(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void completed(bool value);

private:
    CompletionHandle() = default;

    bool mCompleted = false;
    bool mValue = false;
};
