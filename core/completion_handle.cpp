#include "core/completion_handle.h"

#include <QCoro/QCoroSignal>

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
    const auto result = co_await qCoro(this, &CompletionHandle::completed, timeout);
    co_return result.has_value() || mCompleted;
}
