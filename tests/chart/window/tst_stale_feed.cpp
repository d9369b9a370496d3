#include "core/all_translations.h"
#include "core/async.h"
#include "core/completion_handle.h"
#include "market/bar.h"
#include "market/download.h"
#include "market/feed_send.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_liveness.h"
#include "service/site_dashboard.h"
#include "chart/window/chart_area.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "common/chart_fixture.h"
#include "common/devserver.h"
#include "common/server_profile.h"
#include "common/test_paths.h"
#include "common/user_input.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QtTest>

// A chart in front of a feed that freezes, against the development server: what the trader sees
// from the moment the silent connection is closed until a new one is heard, and what a tap on
// the mark does meanwhile.
namespace {

constexpr qint64 kPingMs = 250;
const QString kCode = QStringLiteral("VNM");
const QRectF kFrame(0, 0, 760, 460);

QDate serverDay()
{
    QDate day = QDate::currentDate();
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

QString serverNow()
{
    return serverDay().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("100000");
}

DevServerFixture::Options serverOptions()
{
    DevServerFixture::Options options;
    options.now = serverNow();
    options.frozen = true;
    return options;
}

bool isCompleted(const std::shared_ptr<CompletionHandle> &handle)
{
    return handle && handle->isCompleted();
}

bool reddish(QRgb c)
{
    return qRed(c) - qGreen(c) > 60 && qRed(c) - qBlue(c) > 60;
}

} // namespace

class TstStaleFeed : public QObject
{
    Q_OBJECT

    DevServerFixture mServer{serverOptions()};
    std::unique_ptr<ServerProfile> mProfile;
    QTemporaryDir mMaster; // the server's files of the code, downloaded once
    std::unique_ptr<HomeArea> mHome;
    ChartWindow *mWindow = nullptr;

    void control(const QString &command)
    {
        const QString answer = mServer.control(command);
        QVERIFY2(answer.startsWith(QLatin1String("ok")), qPrintable(command + " -> " + answer));
    }

    void connectFeed()
    {
        appData().mToken = mServer.demoToken();
        detach(appData().logIn());
    }

    // The code's stored files end at the start of the server's morning.
    void storeFiles()
    {
        const qint64 cut =
            serverDay().toString(QStringLiteral("yyyyMMdd")).toLongLong() * 1000000 + 91500;
        for (const QString &suffix : {QString(), QStringLiteral(".m15")}) {
            QFile master(mMaster.path() + '/' + kCode + suffix);
            QVERIFY(master.open(QIODevice::ReadOnly));
            std::vector<Bar> bars = byteToBars(master.readAll());
            while (!bars.empty() && bars.back().mDateTime >= cut)
                bars.pop_back();
            QVERIFY(!bars.empty());
            QFile stored(mProfile->docDir() + '/' + kCode + suffix);
            QVERIFY(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
            stored.write(serialize(bars));
        }
    }

    // The window shown on the home area with its stored bars loaded.
    void showWindow()
    {
        storeFiles();
        ChartWindowSetting setting =
            chart_fixture::windowFrame(kCode, QStringLiteral("m15"), kFrame, true);
        mWindow = appData().mMdiController->addWindow(setting);
        const std::shared_ptr<Symbol> symbol = mWindow->symbol;
        symbol->mTF = mWindow->getTimeframe();
        QVERIFY(QCoro::waitFor(symbol->loadData()));
        symbol->mLoading = false;
        mHome = std::make_unique<HomeArea>();
        mHome->resize(800, 500);
        mHome->show();
        mHome->rebuild();
        QVERIFY(QTest::qWaitForWindowExposed(mHome.get()));
        QTRY_VERIFY(appData().mWLabel.has_value());
    }

    [[nodiscard]] ChartArea *area() const { return mWindow->state->chartArea(); }

    // What the screen shows: the window's backing store as last painted, no paint of its own.
    [[nodiscard]] QImage onScreen() const
    {
        return mHome->screen()->grabWindow(mHome->winId()).toImage();
    }

    // The spot at the top right of the price pane, left of the label column, in the chart
    // area's coordinates.
    [[nodiscard]] QRect markSpot() const
    {
        const double w = *appData().mWLabel;
        const double width = mWindow->setting.currentWidth;
        return QRectF(width - 2 * w, 0, w, w).toAlignedRect();
    }

    [[nodiscard]] bool markShown() const
    {
        const QImage shot = onScreen();
        const QRect spot = markSpot().translated(area()->mapTo(mHome.get(), QPoint(0, 0)));
        int red = 0;
        for (int y = spot.top(); y <= spot.bottom(); ++y)
            for (int x = spot.left(); x <= spot.right(); ++x)
                if (shot.rect().contains(x, y) && reddish(shot.pixel(x, y)))
                    ++red;
        return red > 30;
    }

    // The same after a paint, as any data for the window would make one.
    [[nodiscard]] bool markShownAfterRepaint() const
    {
        area()->repaint();
        return markShown();
    }

    void saveShot(const QString &name) const
    {
        const QString dir = test_paths::screenshotDir();
        QDir().mkpath(dir);
        QVERIFY(onScreen().save(dir + QLatin1Char('/') + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        chart_fixture::useFixedTextStyle();
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        mProfile = std::make_unique<ServerProfile>(mServer);
        AppData &app = appData();
        app.mSymsName << kCode;
        app.mToken = mServer.demoToken();
        app.mDir = mMaster.path();
        for (const QString &suffix : {QStringLiteral(".gz"), QStringLiteral(".m15.gz")})
            QVERIFY(QCoro::waitFor(downloadFile(QStringLiteral("data"), kCode + suffix)));
    }

    void init()
    {
        AppData &app = appData();
        app.logOut();
        app.mDir = mProfile->docDir();
        app.mServerHost = mServer.host();
        app.mTick = 1000;
        app.mLastDataTick = 0;
        app.mDashboard.reset();
        app.mMdiController = std::make_unique<MdiController>();
        control(QStringLiteral("reset"));
        control(QStringLiteral("clear"));
        control(QStringLiteral("no-live on"));
        feedTiming().ping = std::chrono::milliseconds(kPingMs);
    }

    void cleanup()
    {
        AppData &app = appData();
        control(QStringLiteral("freeze-feed off"));
        app.logOut();
        mHome.reset();
        app.mMdiController.reset();
        QCoreApplication::processEvents();
        feedTiming() = FeedTiming();
        QCoro::waitFor(allTranslations().setNewLanguage(QStringLiteral("en")));
    }

    void cleanupTestCase() { mProfile.reset(); }

    // The mark of a disconnected feed stays from the close of a frozen connection while a new
    // connection brings nothing, and goes once the server is heard again; a quiet market then
    // (no trade and no history reply for a minute) stays live on the pongs alone.
    void frozenPricesWearTheMark_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Vietnamese") << "vi";
    }
    void frozenPricesWearTheMark()
    {
        QFETCH(QString, language);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        showWindow();
        connectFeed();
        QTRY_VERIFY(isCompleted(mWindow->symbol->mUpdaterScheduler));
        QTRY_VERIFY(!appData().mBusyAuthenLogin);
        QTRY_VERIFY(appData().isFeedLive());
        QTRY_VERIFY(!markShown());

        control(QStringLiteral("freeze-feed on"));
        QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), int(10 * kPingMs));
        // The close alone, with nothing else to rebuild the window, brings the mark.
        QTRY_VERIFY_WITH_TIMEOUT(markShown(), 2000);
        // The reconnect opens a socket at once; the server stays frozen.
        feedTiming().ping = std::chrono::seconds(2);
        connectFeed();
        QVERIFY(appData().isFeedConnected());
        QTest::qWait(500);
        QVERIFY(appData().isFeedConnected());
        QVERIFY(markShownAfterRepaint());
        saveShot(QStringLiteral("stale-feed-frozen-%1.png").arg(language));
        QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), 10000);
        QVERIFY(markShownAfterRepaint());

        control(QStringLiteral("freeze-feed off"));
        feedTiming().ping = std::chrono::milliseconds(kPingMs);
        // A quiet market: the history request goes unanswered, no trade comes.
        control(QStringLiteral("ignore-update ") + kCode);
        connectFeed();
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedLive(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!markShown(), 2000);
        appData().mTick += 60;
        QTest::qWait(int(4 * kPingMs));
        QVERIFY(appData().isFeedConnected());
        QVERIFY(!markShown());
        saveShot(QStringLiteral("stale-feed-recovered-%1.png").arg(language));
    }

    // While the feed is stale a tap on the mark is a request to connect, as on the mark of a
    // disconnected feed: the connection that has brought nothing is given up for a new one.
    // While it is live the same spot is chart like any other: a tap keeps the connection.
    void tapOnTheMarkReconnects()
    {
        showWindow();
        connectFeed();
        QTRY_VERIFY(appData().isFeedLive());
        const QWebSocket *live = appData().mChannel.get();
        user_input::tap(area(), markSpot().center());
        // Compared as addresses: QCOMPARE would print a closed socket's name.
        QVERIFY(appData().mChannel.get() == live);
        QVERIFY(appData().isFeedLive());
        control(QStringLiteral("freeze-feed on"));
        QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), int(10 * kPingMs));
        // Long enough that the frozen connection is still open at the tap.
        feedTiming().ping = std::chrono::seconds(5);
        connectFeed();
        QVERIFY(appData().isFeedConnected());
        QVERIFY(markShownAfterRepaint());
        control(QStringLiteral("freeze-feed off"));
        control(QStringLiteral("clear"));
        const QWebSocket *frozen = appData().mChannel.get();
        user_input::tap(area(), markSpot().center());
        QVERIFY(appData().isFeedConnected());
        QVERIFY(appData().mChannel.get() != frozen);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedLive(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!markShown(), 2000);
    }
};

QTEST_MAIN(TstStaleFeed)
#include "tst_stale_feed.moc"
