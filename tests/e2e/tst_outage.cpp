// The server goes away or turns the feed down: the program waits as its main timer says, comes
// back by itself and keeps every minute.
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");

std::vector<Bar> minutes(const AppProfile &profile)
{
    const BarFileContents file = readBarFileStrictly(profile.minuteFile(kMaster));
    return file.whole ? file.bars : std::vector<Bar>();
}

qint64 lastMinute(const AppProfile &profile)
{
    const std::vector<Bar> bars = minutes(profile);
    return bars.empty() ? 0 : bars.back().minute();
}

} // namespace

class TestOutage : public QObject
{
    Q_OBJECT

private slots:
    void serverLostForAMinute();
    void refusedUpgradesBackOff();
};

void TestOutage::serverLostForAMinute()
{
    DevServerFixture server(frozenServer());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppProfile profile(server);
    AppRunner app(profile);
    QVERIFY2(app.start(), qPrintable(app.log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }, 40000),
             qPrintable(app.log()));
    QVERIFY(waitUntil([&] { return lastMinute(profile) == 20261215100000; }));

    server.stop();
    // The outage itself: a minute of failed connects, long enough to reach the slower steps
    // of the back-off.
    QTest::qWait(60000);
    QVERIFY(app.isRunning());
    server.options().now = QStringLiteral("20261215100459");
    QVERIFY2(server.restart(), qPrintable(server.errorString()));
    QElapsedTimer back;
    back.start();
    QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }, 40000),
             qPrintable(app.log()));
    // After a minute of failures the timer tries every 10 ticks (every 20 past ten failures).
    QVERIFY2(back.elapsed() < 23000, qPrintable(QString::number(back.elapsed())));
    QCOMPARE(timesAsked(server, QStringLiteral("/ws")), 1);

    // The minutes of the outage arrive with the history, then the chart goes on.
    QVERIFY(waitUntil([&] { return lastMinute(profile) == 20261215100400; }));
    QCOMPARE(server.control(QStringLiteral("clock 20261215100559")).left(2), QStringLiteral("ok"));
    server.control(QStringLiteral("tick"));
    QVERIFY(waitUntil([&] { return lastMinute(profile) == 20261215100500; }));
    const std::vector<Bar> served = serverMinutes(server, kMaster, 20261215100000);
    const std::vector<Bar> stored = minutes(profile);
    QCOMPARE(served.size(), std::size_t(6));
    QVERIFY(stored.size() > served.size());
    for (std::size_t i = 0; i < served.size(); ++i) {
        const Bar &mine = stored[stored.size() - served.size() + i];
        QCOMPARE(mine.minute(), served[i].minute());
        QCOMPARE(mine.mClose, served[i].mClose);
        QCOMPARE(mine.mVolume, served[i].mVolume);
    }
    QVERIFY(waitUntil([&] { return candleColumns(app.screenshot("outage-back")) > 40; }));
    QVERIFY2(app.close(), qPrintable(app.log()));
}

void TestOutage::refusedUpgradesBackOff()
{
    DevServerFixture server(frozenServer({"--control", "refuse-upgrade 503"}));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppProfile profile(server);
    AppRunner app(profile);
    QVERIFY2(app.start(), qPrintable(app.log()));

    // Watch the upgrades for a while: up to five failures are retried every 4 ticks, more
    // every 10.
    std::vector<qint64> attempts;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 42000) {
        for (int seen = timesAsked(server, QStringLiteral("/ws")); int(attempts.size()) < seen;)
            attempts.push_back(watch.elapsed());
        QTest::qWait(200);
    }
    (void)app.screenshot(QStringLiteral("outage-refused"));
    QVERIFY(app.isRunning());
    QString seen;
    for (qint64 t : attempts)
        seen += QString::number(t) + u' ';
    QVERIFY2(attempts.size() >= 6 && attempts.size() <= 10, qPrintable(seen));
    // Attempt i follows i failures: the first comes with the sign-in, the timer's own start at
    // tick 2, then every 4 ticks up to five failures and every 10 from six on (tick 20 is both).
    for (std::size_t i = 2; i < attempts.size(); ++i) {
        const qint64 gap = attempts[i] - attempts[i - 1];
        const qint64 least = i == 2 ? 1500 : i < 7 ? 3500 : 8500;
        QVERIFY2(gap >= least, qPrintable(seen));
    }
    QCOMPARE(hasSubscription(server, kMaster), false);
    QVERIFY2(app.close(), qPrintable(app.log()));
}

QTEST_MAIN(TestOutage)
#include "tst_outage.moc"
