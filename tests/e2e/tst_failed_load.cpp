// A first start whose downloads the server refuses: the master window shows no data at first,
// loads by itself once the server gives files again (after the hold that a refusal puts on
// downloads), and the feed is never closed for the window that had nothing to ask for.
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QtTest>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");

} // namespace

class TestFailedLoad : public QObject
{
    Q_OBJECT

private slots:
    void refusedDownloadsAreTriedAgain();
};

void TestFailedLoad::refusedDownloadsAreTriedAgain()
{
    DevServerFixture server(frozenServer({QStringLiteral("--control"), QStringLiteral("download 429")}));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppProfile profile(server);
    AppRunner app(profile);
    QVERIFY2(app.start(), qPrintable(app.log()));
    QVERIFY2(waitUntil([&] { return timesAsked(server, QStringLiteral("/download")) > 0; }),
             qPrintable(app.log()));
    QVERIFY2(waitUntil([&] { return timesAsked(server, QStringLiteral("/ws")) > 0; }, 40000),
             qPrintable(app.log()));
    QTest::qWait(3000);
    // No bars: the window shows its "No data" line (the header's icons and the text have some
    // columns of black ink too).
    const int refused = candleColumns(app.screenshot(QStringLiteral("failed-load-1-refused")));

    QVERIFY(server.control(QStringLiteral("download normal")).startsWith(QLatin1String("ok")));
    // The hold after the refusal lasts a minute; the window then loads without a user action.
    QVERIFY2(waitUntil(
                 [&] {
                     return candleColumns(app.screenshot(QStringLiteral("failed-load-2-loaded"))) >
                            refused + 40;
                 },
                 150000),
             qPrintable(QStringLiteral("no candles, see failed-load-2-loaded.png\n") + app.log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }, 40000),
             qPrintable(app.log()));
    // The window without bars never closed the feed: one connection all along.
    QCOMPARE(timesAsked(server, QStringLiteral("/ws")), 1);
    QVERIFY2(app.close(), qPrintable(app.log()));
}

QTEST_MAIN(TestFailedLoad)
#include "tst_failed_load.moc"
