#include "core/async.h"
#include "core/completion_handle.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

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

    // Work still running is let finish without a wait here, and what it works on goes once it
    // has ended; work that has ended lets it go at once.
    void letFinishWaitsForNothing()
    {
        struct Kept
        {
            std::shared_ptr<std::atomic<bool>> gone;
            explicit Kept(std::shared_ptr<std::atomic<bool>> flag) : gone(std::move(flag)) {}
            Kept(Kept &&other) noexcept = default;
            ~Kept()
            {
                if (gone)
                    *gone = true;
            }
        };
        std::promise<void> gate;
        auto running = std::async(std::launch::async, [opened = gate.get_future()] { opened.wait(); });
        auto gone = std::make_shared<std::atomic<bool>>(false);
        letFinish(std::move(running), Kept(gone)); // would never return if it waited
        QVERIFY(!running.valid());
        QVERIFY(!*gone);
        gate.set_value();
        QTRY_VERIFY(*gone);

        auto ended = std::async(std::launch::async, [] {});
        ended.wait();
        auto goneAtOnce = std::make_shared<std::atomic<bool>>(false);
        letFinish(std::move(ended), Kept(goneAtOnce));
        QVERIFY(*goneAtOnce);
    }
};

QTEST_GUILESS_MAIN(TstCompletionHandle)
#include "tst_completion_handle.moc"
