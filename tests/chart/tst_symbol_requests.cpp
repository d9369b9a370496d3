#include "chart/chart_window.h"
#include "common/bar_samples.h"
#include "common/devserver.h"
#include "common/server_profile.h"
#include "service/appdata.h"
#include "core/async.h"
#include "core/wall_clock.h"
#include "service/feed_session.h"
#include "market/adjustment.h"
#include "market/feed_send.h"
#include "market/symbol.h"
#include "service/site_dashboard.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFile>
#include <QTimeZone>
#include <QtTest>

#include <memory>

// The instrument's requests against the development server: the history fetch that gets no
// answer in time, the extra commands of a connection's first request over a real feed socket,
// and the price adjustments fetched over HTTP.
namespace {

int yyyymmdd(const QDate &d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// The local market's clock (UTC+7) at hh:mm on the server's day.
QDateTime marketTime(int hh, int mm)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hh, mm), QTimeZone(7 * 3600));
}

constexpr qint64 kServerDay = 20261215;

} // namespace

class TstSymbolRequests : public QObject
{
    Q_OBJECT

    DevServerFixture mServer;
    std::unique_ptr<ServerProfile> mProfile;

    // The feed counts as connected without a server; commands go to the recorder.
    static void fakeFeed(const std::shared_ptr<QStringList> &recorder)
    {
        appData().mChannel.reset(new QWebSocket);
        appData().mSubscription = FeedSubscription{};
        setFeedSender([recorder](const QString &text) { recorder->append(text); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        mProfile = std::make_unique<ServerProfile>(mServer);
    }

    void init()
    {
        ServerProfile::resetState();
        AppData &app = appData();
        app.mDir = mProfile->docDir();
        app.mServerHost = mServer.host();
        app.mToken = mServer.demoToken();
        app.mDashboard.reset();
        app.mSymAdjInfo.clear();
        app.mYmdAdj = 0;
        app.m_yyyymmddAdjInfoUpdate = 0;
        QFile::remove(mProfile->docDir() + QStringLiteral("/adjustment"));
        mServer.control(QStringLiteral("reset"));
        mProfile->clearRecord();
    }

    void cleanup()
    {
        appData().logOut();
        setFeedSender({});
        feedTiming() = FeedTiming();
    }

    void cleanupTestCase() { mProfile.reset(); }

    // A history fetch that gets no answer in time clears the window's loading flag and the
    // feed command still goes out, from the bar held before the fetch.
    void updateTimeOutStillSendsTheCommand()
    {
        feedTiming().updateTimeout = std::chrono::milliseconds(200);
        QVERIFY(mServer.control(QStringLiteral("delay 5000")).startsWith(QLatin1String("ok")));
        const QDate weekAgo = QDate::currentDate().addDays(-7);
        ChartWindow window{ChartWindowSetting{}};
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        symbol->mWindow = &window;
        symbol->mT1Bars = sampleMinutes(yyyymmdd(weekAgo), 900, 930);
        auto sent = std::make_shared<QStringList>();
        fakeFeed(sent);
        QVERIFY(finish(symbol->sendHistoryCmd(QString(), false), 5000));
        QVERIFY(!window.loading);
        QCOMPARE(mProfile->asked(QStringLiteral("/update")).size(), 1);
        // The members in their order, as the server reads the raw text.
        QCOMPARE(mProfile->bodies(QStringLiteral("/update")).first(),
                 QStringLiteral(R"({"name":"VNM","date":%1,"time":93000})").arg(yyyymmdd(weekAgo)));
        QCOMPARE(*sent, QStringList{Symbol::historyCommand(
                            QStringLiteral("VNM"), qint64(yyyymmdd(weekAgo)) * 1000000 + 93000,
                            QString())});
        QCOMPARE(symbol->mT1Bars.back().mDateTime / 1000000, yyyymmdd(weekAgo));
    }

    // Over a real feed socket the first request of a connection asks for analytics, signals
    // and dashboard once, and the server's answers reach the stores.
    void firstRequestAsksForTheExtrasOnce()
    {
        AppData &app = appData();
        detach(app.logIn()); // no chart window: only the connection
        QVERIFY(app.isFeedConnected());
        const qint64 day = Symbol::referenceDay(QDate::currentDate());
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        symbol->mT1Bars = sampleMinutes(int(day), 900, 905);
        QVERIFY(finish(symbol->sendHistoryCmd(QString(), true)));
        QVERIFY(finish(symbol->sendHistoryCmd(QString(), false)));
        const QString update =
            Symbol::historyCommand(QStringLiteral("VNM"), day * 1000000 + 90500, QString());
        const QStringList expected{update, R"({"cmd":"getana","date_from":0})",
                                   R"({"cmd":"getsiggen","date_from":0})",
                                   R"({"cmd":"getdashboard","date_from":0})", update};
        QTRY_COMPARE(mProfile->feedCommands(), expected);
        QTRY_VERIFY(app.mDashboard && app.mDashboard->mDate > 0);
        QTRY_VERIFY(!app.mAnalytics.isEmpty());
        QTRY_VERIFY(!app.mGenSignals.isEmpty());
    }

    void updateAdjInfoOverHttp_data()
    {
        QTest::addColumn<QString>("fault"); // control command, "" for none
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<qint64>("markerBefore"); // the day marker before the call
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("requests");
        QTest::addColumn<qint64>("markerAfter");
        QTest::addColumn<bool>("stored"); // entries parsed and the file written

        QTest::newRow("due at 10:00")
            << "" << true << qint64(0) << marketTime(10, 0) << true << 1 << kServerDay << true;
        QTest::newRow("08:49 after yesterday's fetch: nothing due")
            << "" << true << kServerDay - 1 << marketTime(8, 49) << true << 0 << kServerDay - 1
            << false;
        QTest::newRow("08:50 after yesterday's fetch: asks, marker stays at yesterday")
            << "" << true << kServerDay - 1 << marketTime(8, 50) << true << 1 << kServerDay - 1
            << true;
        QTest::newRow("already fetched today")
            << "" << true << kServerDay << marketTime(10, 0) << true << 0 << kServerDay << false;
        QTest::newRow("refused: changes nothing")
            << "refuse-http /getadj 500" << true << qint64(0) << marketTime(10, 0) << true << 1
            << qint64(0) << false;
        QTest::newRow("no token") << "" << false << qint64(0) << marketTime(10, 0) << false << 0
                                  << qint64(0) << false;
    }

    void updateAdjInfoOverHttp()
    {
        QFETCH(QString, fault);
        QFETCH(bool, withToken);
        QFETCH(qint64, markerBefore);
        QFETCH(QDateTime, now);
        QFETCH(bool, result);
        QFETCH(int, requests);
        QFETCH(qint64, markerAfter);
        QFETCH(bool, stored);
        if (!fault.isEmpty())
            QVERIFY(mServer.control(fault).startsWith(QLatin1String("ok")));
        AppData &app = appData();
        if (!withToken)
            app.mToken.clear();
        app.m_yyyymmddAdjInfoUpdate = markerBefore;
        const ScopedWallClock clock(now);
        QCOMPARE(finish(updateAdjInfo()), std::optional<bool>(result));
        QCOMPARE(mProfile->asked(QStringLiteral("/getadj")).size(), requests);
        QCOMPARE(app.m_yyyymmddAdjInfoUpdate, markerAfter);
        QCOMPARE(app.mSymAdjInfo.count(QStringLiteral("VNM")) == 1, stored);
        QCOMPARE(QFile::exists(mProfile->docDir() + QStringLiteral("/adjustment")), stored);
        if (!stored)
            return;
        QCOMPARE(mProfile->bodies(QStringLiteral("/getadj")).first(),
                 QStringLiteral(R"({"date_from":0})"));
        // Two codes of one entry share a mean reference price; the file keeps every line.
        QVERIFY(app.mSymAdjInfo.count(QStringLiteral("MWG")));
        QFile file(mProfile->docDir() + QStringLiteral("/adjustment"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed().split('\n').size(), 3);
    }
};

QTEST_MAIN(TstSymbolRequests)
#include "tst_symbol_requests.moc"
