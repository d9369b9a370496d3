#include "core/async.h"
#include "core/completion_handle.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Waits on first with the time-out, then on second without end, appending each result.
QCoro::Task<> waitTwice(std::shared_ptr<CompletionHandle> first, std::chrono::milliseconds timeout,
                        std::shared_ptr<CompletionHandle> second, std::shared_ptr<QList<bool>> seen)
{
    seen->append(co_await first->waitFor(timeout));
    seen->append(co_await second->waitFor(-1ms));
}

} // namespace

class TstCompletionHandle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waitEnds_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("completed before the time-out") << true;
        QTest::newRow("time-out") << false;
    }

    void waitEnds()
    {
        QFETCH(bool, completed);
        auto handle = CompletionHandle::create();
        auto second = CompletionHandle::create();
        auto seen = std::make_shared<QList<bool>>();
        detach(waitTwice(handle, 30ms, second, seen));
        if (completed)
            handle->complete(true);
        QTRY_COMPARE(seen->size(), 1);
        QCOMPARE(seen->first(), completed);
        second->complete(true);
        QTRY_COMPARE(*seen, (QList<bool>{completed, true}));
    }

    // Under load a completion and the time-out fall due in the same pass of the event loop:
    // the time-out wakes the waiter while the completion's delivery is still queued. That
    // delivery must not reach the ended wait, nor the waiter's next wait (which the allocator
    // tends to put in the same place).
    void completionQueuedAsTheTimeoutWakes()
    {
        for (int round = 0; round < 10; ++round) {
            auto handle = CompletionHandle::create();
            auto second = CompletionHandle::create();
            auto seen = std::make_shared<QList<bool>>();
            // Due before the wait's time-out, so the same pass of the timers runs it first.
            QTimer completer;
            completer.setSingleShot(true);
            connect(&completer, &QTimer::timeout, handle.get(),
                    [handle] { handle->complete(true); });
            completer.start(1ms);
            detach(waitTwice(handle, 5ms, second, seen));
            QThread::msleep(30); // both overdue: a machine too busy to run the loop in time
            QTest::qWait(50);
            QCOMPARE(*seen, QList<bool>{true});
            second->complete(true);
            QTRY_COMPARE(*seen, (QList<bool>{true, true}));
        }
    }
};

QTEST_GUILESS_MAIN(TstCompletionHandle)
#include "tst_completion_handle.moc"
