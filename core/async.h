#pragma once
#include "core/completion_handle.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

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

// Lets the work behind a std::async future end on its own, with what it works on, instead of
// waiting for it here: a thread of its own waits for the end and then lets them go. Work that
// has ended is let go at once, here. Where no thread can be had, it is waited for here.
template<typename Future, typename... Keep>
void letFinish(Future &&future, Keep &&...keep)
{
    if (!future.valid()
        || future.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return;
    try {
        std::thread([work = std::move(future), ... kept = std::move(keep)]() mutable {
            work.wait();
        }).detach();
    } catch (const std::system_error &) {
        future.wait();
    }
}

// One attempt of a retry loop; an exception counts as a failed attempt.
using PeriodicAction = std::function<QCoro::Task<>(qint64 attempt)>;

// The retry loop of the feed's history requests. Returns an open handle at once; calls the action
// with 0, 1, 2, ... (attempt 0 before returning, up to its first wait) and waits up to the
// interval between calls. It stops when the handle completes, when the feed is not connected, or
// when an attempt from 3 on fails, and completes the handle with true when it stops.
std::shared_ptr<CompletionHandle> periodic(std::chrono::milliseconds interval,
                                           PeriodicAction action);
