#include "core/async.h"
#include "core/wall_clock.h"
#include "market/adjustment.h"
#include "market/bar_file.h"
#include "market/feed_send.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "service/site_dashboard.h"
#include "chart/window/chart_window.h"
#include "common/bar_samples.h"
#include "common/devserver.h"
#include "common/server_profile.h"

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

    // The history fetch asks for the bars from the last bar's minute, whatever seconds its
    // time carries (a bar the feed stamped within its minute).
    void updateNamesTheLastMinute_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("on the minute") << 0;
        QTest::newRow("45 seconds in") << 45;
        QTest::newRow("59 seconds in") << 59;
    }
    void updateNamesTheLastMinute()
    {
        QFETCH(int, seconds);
        const QDate weekAgo = QDate::currentDate().addDays(-7);
        ChartWindow window{ChartWindowSetting{}};
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        symbol->mWindow = &window;
        symbol->mT1Bars = sampleMinutes(yyyymmdd(weekAgo), 900, 930);
        QVERIFY(!symbol->mT1Bars.empty());
        symbol->mT1Bars.back().mDateTime += seconds;
        auto sent = std::make_shared<QStringList>();
        fakeFeed(sent);
        QVERIFY(finish(symbol->sendHistoryCmd(QString(), false), 5000));
        const QStringList bodies = mProfile->bodies(QStringLiteral("/update"));
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first(),
                 QStringLiteral(R"({"name":"VNM","date":%1,"time":93000})").arg(yyyymmdd(weekAgo)));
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

    // The history command fetches the missing minutes over HTTP first when the last one held is
    // from before the reference trading day: today from Tuesday to Friday, the Friday before on
    // Saturday, Sunday and Monday. The feed command goes out either way.
    void updateBeforeTheReferenceDay_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("lastBar");
        QTest::addColumn<int>("updates");
        const QDate monday(2026, 12, 14);
        QTest::newRow("Wednesday, bars of Tuesday") << monday.addDays(2) << monday.addDays(1) << 1;
        QTest::newRow("Wednesday, bars of Wednesday") << monday.addDays(2) << monday.addDays(2) << 0;
        QTest::newRow("Tuesday, bars of Monday") << monday.addDays(1) << monday << 1;
        QTest::newRow("Monday, bars of Friday") << monday << monday.addDays(-3) << 0;
        QTest::newRow("Monday, bars of Thursday") << monday << monday.addDays(-4) << 1;
        QTest::newRow("Sunday, bars of Friday") << monday.addDays(-1) << monday.addDays(-3) << 0;
        QTest::newRow("Saturday, bars of Thursday")
            << monday.addDays(-2) << monday.addDays(-4) << 1;
    }
    void updateBeforeTheReferenceDay()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, lastBar);
        QFETCH(int, updates);
        const ScopedWallClock clock(QDateTime(today, QTime(12, 0)));
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        symbol->mT1Bars = sampleMinutes(yyyymmdd(lastBar), 900, 930);
        auto sent = std::make_shared<QStringList>();
        fakeFeed(sent);
        QVERIFY(finish(symbol->sendHistoryCmd(QString(), false), 5000));
        QCOMPARE(mProfile->asked(QStringLiteral("/update")).size(), updates);
        QCOMPARE(sent->size(), 1);
        QVERIFY(sent->first().startsWith(QLatin1String(R"({"cmd":"updatev3","name":"VNM",)")));
    }

    // A window that switched codes names the old one in its next history command; the levels
    // of the old code go with it, kept under the code without a world code's "1".
    void unsubscribedCodeLosesItsLevels_data()
    {
        QTest::addColumn<QString>("unsub");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("a world code") << "1US30" << QStringList{"VN30F1M", "VNM"};
        QTest::newRow("a local code") << "VNM" << QStringList{"US30", "VN30F1M"};
        QTest::newRow("none") << "" << QStringList{"US30", "VN30F1M", "VNM"}; // in key order
    }
    void unsubscribedCodeLosesItsLevels()
    {
        QFETCH(QString, unsub);
        QFETCH(QStringList, kept);
        AppData &app = appData();
        app.mSymLevels.clear();
        for (const char *code : {"US30", "VNM", "VN30F1M"})
            app.mSymLevels[QLatin1String(code)];
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VN30F1M"));
        symbol->mT1Bars = sampleMinutes(yyyymmdd(wallClockToday()), 900, 930);
        auto sent = std::make_shared<QStringList>();
        fakeFeed(sent);
        QVERIFY(finish(symbol->sendHistoryCmd(unsub, false), 5000));
        QCOMPARE(sent->size(), 1);
        QVERIFY(sent->first().endsWith(QStringLiteral(R"("unsub":"%1"})").arg(unsub)));
        QStringList left;
        for (const auto &[code, levels] : app.mSymLevels)
            left << code;
        QCOMPARE(left, kept);
        app.mSymLevels.clear();
    }

    // A reply line shorter than nine characters is no adjustment line and is not stored.
    void shortAdjustmentLinesAreNotStored()
    {
        QVERIFY(mServer.control(QStringLiteral("extra-adjustments 20261214 20261214;"))
                    .startsWith(QLatin1String("ok")));
        const ScopedWallClock clock(marketTime(10, 0));
        QCOMPARE(finish(updateAdjInfo()), std::optional<bool>(true));
        QFile file(mProfile->docDir() + QStringLiteral("/adjustment"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(!lines.contains(QStringLiteral("20261214")), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains(QStringLiteral("20261214;")), qPrintable(lines.join('|')));
    }

    // A stored bar file is downloaded again when its last bar is more than 150 days old (the
    // request then asks for a fresh copy), a missing one always; a file 150 days old is kept.
    void staleBarFilesAreDownloaded_data()
    {
        QTest::addColumn<int>("minuteAge"); // days since the file's last bar; -1: no file
        QTest::addColumn<int>("fifteenAge");
        QTest::addColumn<QStringList>("downloads"); // the "/download" bodies, in order
        const QString minutes = QStringLiteral(R"({"dir":"data","name":"VNM.gz")");
        const QString quarters = QStringLiteral(R"({"dir":"data","name":"VNM.m15.gz")");
        const QString fresh = QStringLiteral(R"(,"fresh":1})");
        QTest::newRow("both 150 days old: nothing") << 150 << 150 << QStringList{};
        QTest::newRow("both 151 days old: both, fresh")
            << 151 << 151 << QStringList{minutes + fresh, quarters + fresh};
        QTest::newRow("minutes 151, quarters 150: the minutes, fresh")
            << 151 << 150 << QStringList{minutes + fresh};
        QTest::newRow("minutes 150, quarters 151: the quarters, fresh")
            << 150 << 151 << QStringList{quarters + fresh};
        QTest::newRow("quarters missing, minutes recent: the quarters")
            << 3 << -1 << QStringList{quarters + "}"};
        QTest::newRow("quarters missing, minutes 151: both, fresh")
            << 151 << -1 << QStringList{minutes + fresh, quarters + fresh};
    }
    void staleBarFilesAreDownloaded()
    {
        QFETCH(int, minuteAge);
        QFETCH(int, fifteenAge);
        QFETCH(QStringList, downloads);
        const QDate today(2026, 12, 15);
        const ScopedWallClock clock(QDateTime(today, QTime(12, 0)));
        const QString dir = mProfile->docDir();
        QFile::remove(BarFile::minutePath(dir, QStringLiteral("VNM")));
        QFile::remove(BarFile::m15Path(dir, QStringLiteral("VNM")));
        const int minuteDay = yyyymmdd(today.addDays(-minuteAge));
        QVERIFY(BarFile::replace(BarFile::minutePath(dir, QStringLiteral("VNM")),
                                 serialize(sampleMinutes(minuteDay, 900, 930))));
        if (fifteenAge >= 0) {
            // The quarters begin no later than the minutes, so that they cover them.
            const int fifteenDay = yyyymmdd(today.addDays(-fifteenAge));
            std::vector<Bar> quarters{sampleBar(qint64(std::min(minuteDay, fifteenDay)) * 1000000 + 90000)};
            for (int hhmm : {915, 930})
                quarters.push_back(sampleBar(qint64(fifteenDay) * 1000000 + hhmm * 100));
            QVERIFY(BarFile::replace(BarFile::m15Path(dir, QStringLiteral("VNM")), serialize(quarters)));
        }
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        symbol->mTF = 15;
        QVERIFY(finish(symbol->loadData(), 10000).has_value());
        QCOMPARE(mProfile->bodies(QStringLiteral("/download")), downloads);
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
