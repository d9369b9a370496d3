/*
 * Runs the retry loop behind periodic() and routes failures of detached tasks to the log and then
 * to one optional handler. The loop shares its handle with the caller, so either side can end it
 * by completing the handle.
 */
#include "core/async.h"

#include "core/core_state.h"
#include "core/log.h"

namespace {
std::function<void(const QString &)> &failureHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}
} // namespace

namespace async_detail {
void logDetachedFailure(const char *what)
{
    qCWarning(lcCore) << "background task failed:" << what;
    if (failureHandler())
        failureHandler()(QString::fromUtf8(what));
}
} // namespace async_detail

void setDetachedFailureHandler(std::function<void(const QString &error)> handler)
{
    failureHandler() = std::move(handler);
}

namespace {

// Early failures are forgiven: the first requests of a connection often meet a server that is
// still busy with the previous connection.
constexpr qint64 kLastForgivenAttempt = 2;

// true when the attempt failed
QCoro::Task<bool> runAttempt(const PeriodicAction &action, qint64 attempt)
{
    try {
        co_await action(attempt);
        co_return false;
    } catch (const std::exception &e) {
        qCInfo(lcCore) << "retry attempt" << attempt << "failed:" << e.what();
    } catch (...) {
        qCInfo(lcCore) << "retry attempt" << attempt << "failed";
    }
    co_return true;
}

QCoro::Task<> runPeriodic(std::shared_ptr<CompletionHandle> handle,
                          std::chrono::milliseconds interval, PeriodicAction action)
{
    for (qint64 attempt = 0;; ++attempt) {
        // Checked before each attempt, so a feed lost during the wait stops the loop before
        // another request.
        if (handle->isCompleted() || !coreState().isFeedConnected())
            break;
        const bool failed = co_await runAttempt(action, attempt);
        // Counts attempts, not failures in a row: failures at 0, 1 and 2 are retried, but one at 3
        // ends the loop even if the earlier ones succeeded.
        if (failed && attempt > kLastForgivenAttempt)
            break;
        co_await handle->waitFor(interval);
    }
    // Changes nothing if the handle was already completed, so the first value stays.
    handle->complete(true);
}

} // namespace

std::shared_ptr<CompletionHandle> periodic(std::chrono::milliseconds interval,
                                           PeriodicAction action)
{
    auto handle = CompletionHandle::create();
    detach(runPeriodic(handle, interval, std::move(action)));
    return handle;
}
