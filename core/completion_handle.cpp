#include "core/completion_handle.h"

#include <QTimer>

#include <coroutine>
#include <utility>

namespace {

// Whoever comes first of the completion and the time-out wakes the waiter, once. The wake-up
// is shared with both triggers: a completion queued just before the time-out woke the waiter is
// still delivered after the waiter (and this wait) may be gone, and must then find it spent.
struct WakeUp
{
    std::coroutine_handle<> waiter;
    bool spent = false;

    void operator()()
    {
        if (!std::exchange(spent, true))
            waiter.resume();
    }
};

class CompletionWait
{
public:
    CompletionWait(CompletionHandle *handle, std::chrono::milliseconds timeout)
        : mHandle(handle), mTimeout(timeout)
    {}
    // Moved only before it suspends, while nothing refers to it yet.
    CompletionWait(CompletionWait &&) = default;
    CompletionWait &operator=(CompletionWait &&) = delete;
    ~CompletionWait()
    {
        if (mWakeUp)
            mWakeUp->spent = true;
        QObject::disconnect(mConnection);
    }

    [[nodiscard]] bool await_ready() const noexcept { return mHandle->isCompleted(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        mWakeUp = std::make_shared<WakeUp>(WakeUp{waiter});
        // Queued: the waiter does not run inside the completer's call of complete().
        mConnection = QObject::connect(
            mHandle, &CompletionHandle::completed, mHandle, [wakeUp = mWakeUp] { (*wakeUp)(); },
            Qt::QueuedConnection);
        if (mTimeout.count() >= 0) {
            mTimer = std::make_unique<QTimer>();
            mTimer->setSingleShot(true);
            QObject::connect(mTimer.get(), &QTimer::timeout, mTimer.get(),
                             [wakeUp = mWakeUp] { (*wakeUp)(); });
            mTimer->start(mTimeout);
        }
    }

    void await_resume() const noexcept {}

private:
    CompletionHandle *mHandle;
    std::chrono::milliseconds mTimeout;
    std::shared_ptr<WakeUp> mWakeUp;
    QMetaObject::Connection mConnection;
    std::unique_ptr<QTimer> mTimer;
};

} // namespace

std::shared_ptr<CompletionHandle> CompletionHandle::create()
{
    return {new CompletionHandle, [](CompletionHandle *handle) { handle->deleteLater(); }};
}

void CompletionHandle::complete(bool value)
{
    if (mCompleted)
        return;
    mCompleted = true;
    mValue = value;
    Q_EMIT completed(value);
}

QCoro::Task<bool> CompletionHandle::waitFor(std::chrono::milliseconds timeout)
{
    if (mCompleted)
        co_return true;
    co_await CompletionWait(this, timeout);
    co_return mCompleted;
}
