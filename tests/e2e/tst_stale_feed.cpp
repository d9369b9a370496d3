// The real program in front of a server whose feed freezes: the chart must not pass frozen
// prices off as a quiet market. From the close of the silent connection until a connection is
// heard again the disconnected mark stands at the top right of the price pane, in either
// language, and it goes once the server answers again.
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QtTest>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");
const QRect kFrame(10, 40, 760, 480);

bool reddish(QRgb c)
{
    return qRed(c) - qGreen(c) > 60 && qRed(c) - qBlue(c) > 60;
}

// The top right of the master window: its header and the top of its price pane, where the mark
// stands.
QRect markCorner()
{
    return QRect(kFrame.right() - 200, kFrame.top(), 200, 150);
}

// Red pixels of the corner that the live picture does not have.
int newRed(const QImage &shot, const QImage &live)
{
    int count = 0;
    const QRect corner = markCorner() & shot.rect() & live.rect();
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x)
            if (reddish(shot.pixel(x, y)) && !reddish(live.pixel(x, y)))
                ++count;
    return count;
}

} // namespace

class TestStaleFeed : public QObject
{
    Q_OBJECT

private slots:
    void frozenFeedShowsTheMark_data();
    void frozenFeedShowsTheMark();
};

void TestStaleFeed::frozenFeedShowsTheMark_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en_US.UTF-8";
    QTest::newRow("Vietnamese") << "vi_VN.UTF-8";
}

void TestStaleFeed::frozenFeedShowsTheMark()
{
    QFETCH(QString, language);
    qputenv("LANG", language.toUtf8());
    qputenv("LC_ALL", language.toUtf8());
    const QString name = QStringLiteral("stale-feed-e2e-") + language.left(2);
    DevServerFixture server(frozenServer());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppProfile profile(server);
    placeMasterWindow(profile, kFrame);
    AppRunner app(profile);
    QVERIFY2(app.start(), qPrintable(app.log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }, 40000),
             qPrintable(app.log()));
    // Nothing moves the chart from here on but the feed's state.
    QCOMPARE(server.control(QStringLiteral("no-live on")), QStringLiteral("ok"));
    QVERIFY(waitUntil([&] { return candleColumns(app.screenshot(name + "-live")) > 40; }));
    QTest::qWait(2000);
    const QImage live = app.screenshot(name + QStringLiteral("-live"));

    const int connects = timesAsked(server, QStringLiteral("/ws"));
    QCOMPARE(server.control(QStringLiteral("freeze-feed on")), QStringLiteral("ok"));
    // Two ping intervals bring the close; the main timer opens the next connection, which the
    // frozen server takes and then leaves silent.
    QVERIFY2(waitUntil([&] { return timesAsked(server, QStringLiteral("/ws")) > connects; }, 90000),
             qPrintable(app.log()));
    QTest::qWait(3000);
    const QImage frozen = app.screenshot(name + QStringLiteral("-frozen"));
    QVERIFY2(newRed(frozen, live) > 150, qPrintable(QString::number(newRed(frozen, live))));

    const int frozenConnects = timesAsked(server, QStringLiteral("/ws"));
    QCOMPARE(server.control(QStringLiteral("freeze-feed off")), QStringLiteral("ok"));
    // The frozen connection is closed in its turn; the next one is served, and its first pong
    // comes at once.
    QVERIFY2(waitUntil([&] { return timesAsked(server, QStringLiteral("/ws")) > frozenConnects; },
                       120000),
             qPrintable(app.log()));
    QImage back;
    QVERIFY2(waitUntil(
                 [&] {
                     back = app.screenshot(name + QStringLiteral("-recovered"));
                     return newRed(back, live) < 30;
                 },
                 5000),
             qPrintable(QString::number(newRed(back, live))));
    QVERIFY(app.isRunning());
    QVERIFY2(app.close(), qPrintable(app.log()));
    qunsetenv("LANG");
    qunsetenv("LC_ALL");
}

QTEST_MAIN(TestStaleFeed)
#include "tst_stale_feed.moc"
