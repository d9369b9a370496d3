#include "service/pending_work.h"

#include "core/completion_handle.h"
#include "service/log.h"

#include <exception>
#include <memory>

namespace {

int &running()
{
    static int count = 0;
    return count;
}

// Completed when the last kept work ends; a new one is made when work starts again.
std::shared_ptr<CompletionHandle> &allDone()
{
    static std::shared_ptr<CompletionHandle> handle;
    return handle;
}

void workEnded()
{
    if (--running() == 0 && allDone())
        allDone()->complete(true);
}

} // namespace

void keepUntilDone(QCoro::Task<> &&task)
{
    if (running()++ == 0 || !allDone() || allDone()->isCompleted())
        allDone() = CompletionHandle::create();
    auto runner = [](QCoro::Task<> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (const std::exception &e) {
            qCWarning(lcService) << "kept work failed:" << e.what();
        } catch (...) {
            qCWarning(lcService) << "kept work failed";
        }
        workEnded();
    }(std::move(task));
    Q_UNUSED(runner) // dropping the task leaves the coroutine running until it ends
}

bool workPending()
{
    return running() > 0;
}

QCoro::Task<bool> pendingWorkDone(std::chrono::milliseconds timeout)
{
    if (!workPending())
        co_return true;
    const std::shared_ptr<CompletionHandle> handle = allDone();
    co_return co_await handle->waitFor(timeout);
}
