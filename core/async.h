#pragma once
#include "core/completion_handle.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace async_detail {
void logDetachedFailure(const char *what);
}

// Where the failures of detached work go besides the log (the phones' top-level error guard).
void setDetachedFailureHandler(std::function<void(const QString &error)> handler);

// Starts work without waiting for it: the task runs on by itself, and an exception it ends with
// is logged instead of being lost with the task.
template<typename T>
void detach(QCoro::Task<T> &&task)
{
    auto runner = [](QCoro::Task<T> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (const std::exception &e) {
            async_detail::logDetachedFailure(e.what());
        } catch (...) {
            async_detail::logDetachedFailure("unknown exception");
        }
    }(std::move(task));
    Q_UNUSED(runner) // dropping the task leaves the coroutine running until it ends
}

// One attempt of a retry loop; an exception counts as a failed attempt.
using PeriodicAction = std::function<QCoro::Task<>(qint64 attempt)>;

// The retry loop of the feed's history requests. Returns an open handle at once; calls the action
// with 0, 1, 2, ... (attempt 0 before returning, up to its first wait) and waits up to the
// interval between calls. It stops when the handle completes, when the feed is not connected, or
// when an attempt from 3 on fails, and completes the handle with true when it stops.
std::shared_ptr<CompletionHandle> periodic(std::chrono::milliseconds interval,
                                           PeriodicAction action);
