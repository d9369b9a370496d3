/*
 * Tests how periodic() starts, repeats and ends a retry loop. A recording action logs each
 * attempt's number and, at attempts a test has chosen, completes the loop's handle, drops the feed
 * or throws. The tests let the event loop run where needed and then compare the logged numbers
 * with those expected. The global channel and subscription stand for a connected feed, so init()
 * puts them up and cleanup() takes them down around each test.
 */
#include "core/async.h"
#include "service/appdata.h"

#include <QtTest>

#include <set>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// What one retry loop saw; shared with the loop so that it outlives the test function.
struct Record
{
    QList<qint64> attempts;
    std::set<qint64> failAt;
    // -1 matches no attempt, as they count up from 0, so the step is left out.
    qint64 completeAt = -1;
    qint64 disconnectAt = -1;
    std::shared_ptr<CompletionHandle> handle;
};

void connectFeed()
{
    appData().mChannel = FeedChannel(new QWebSocket());
    appData().mSubscription = FeedSubscription{};
}

void disconnectFeed()
{
    appData().mChannel.reset();
    appData().mSubscription.reset();
}

PeriodicAction recordingAction(std::shared_ptr<Record> record)
{
    return [record](qint64 attempt) -> QCoro::Task<> {
        record->attempts.append(attempt);
        // The first attempt runs inside periodic(), before its handle can be stored in the record,
        // so completeAt has to be 1 or more.
        if (attempt == record->completeAt)
            record->handle->complete(true);
        if (attempt == record->disconnectAt)
            disconnectFeed();
        // Comes after the append, so a failed attempt is listed too; the exception reaches whoever
        // awaits the task.
        if (record->failAt.count(attempt))
            throw std::runtime_error("no answer");
        co_return;
    };
}

} // namespace

class TstPeriodic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { connectFeed(); }
    void cleanup() { disconnectFeed(); }

    void firstAttemptRunsBeforeReturning()
    {
        auto record = std::make_shared<Record>();
        auto handle = periodic(1h, recordingAction(record));
        QCOMPARE(record->attempts, QList<qint64>{0});
        QVERIFY(!handle->isCompleted());
        handle->complete(true);
    }

    // Completing the handle ends a wait at once, even a long one.
    void completingTheHandleStopsTheLoop()
    {
        auto record = std::make_shared<Record>();
        auto handle = periodic(1h, recordingAction(record));
        handle->complete(true);
        QTest::qWait(20);
        QCOMPARE(record->attempts, QList<qint64>{0});
    }

    void stopsWhenTheActionCompletes()
    {
        auto record = std::make_shared<Record>();
        record->completeAt = 2;
        record->handle = periodic(1ms, recordingAction(record));
        QTRY_VERIFY(record->handle->isCompleted());
        // Twenty milliseconds are many times the 1 ms interval, so an attempt made after
        // completion would show in the list.
        QTest::qWait(20);
        QCOMPARE(record->attempts, (QList<qint64>{0, 1, 2}));
    }

    void stopsWhenTheFeedDisconnects()
    {
        auto record = std::make_shared<Record>();
        record->disconnectAt = 1;
        auto handle = periodic(1ms, recordingAction(record));
        QTRY_VERIFY(handle->isCompleted());
        // Nothing in this test completes the handle; the loop does so itself, with true.
        QVERIFY(handle->value());
        QCOMPARE(record->attempts, (QList<qint64>{0, 1}));
    }

    void neverStartsWhileDisconnected()
    {
        disconnectFeed();
        auto record = std::make_shared<Record>();
        auto handle = periodic(1ms, recordingAction(record));
        QVERIFY(handle->isCompleted());
        QVERIFY(record->attempts.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QList<qint64>>("failAt");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> all{0, 1, 2, 3, 4, 5};
        // A throw ends the loop only from attempt 3 on: with {1, 4} attempt 1 is passed over and 4
        // ends it, so 5 is not reached.
        QTest::newRow("early failures are forgiven") << QList<qint64>{0, 1, 2} << all;
        QTest::newRow("failure at attempt 3 stops") << QList<qint64>{3} << QList<qint64>{0, 1, 2, 3};
        QTest::newRow("failure at attempt 4 stops") << QList<qint64>{1, 4}
                                                    << QList<qint64>{0, 1, 2, 3, 4};
        QTest::newRow("no failure") << QList<qint64>{} << all;
    }

    void failures()
    {
        QFETCH(QList<qint64>, failAt);
        QFETCH(QList<qint64>, expected);
        auto record = std::make_shared<Record>();
        record->failAt = {failAt.begin(), failAt.end()};
        record->completeAt = 5; // a loop that is not stopped by a failure gives up here
        record->handle = periodic(1ms, recordingAction(record));
        QTRY_VERIFY(record->handle->isCompleted());
        QTest::qWait(20);
        QCOMPARE(record->attempts, expected);
        QVERIFY(record->handle->value());
    }
};

QTEST_GUILESS_MAIN(TstPeriodic)
#include "tst_periodic.moc"
