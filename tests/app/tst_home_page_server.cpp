#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/async.h"
#include "core/secure_file.h"
#include "core/wall_clock.h"
#include "market/feed_send.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/mdi_controller.h"
#include "screens/desktop_app.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "app/navigator.h"
#include "common/server_profile.h"

#include <QLineEdit>
#include <QSettings>
#include <QtTest>

// The whole program in this process on an empty profile against the local server: the shell
// starts the home page, which shows its master window and gets onto the feed by itself. The
// main timer is driven tick by tick.
class TstHomePageServer : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};

    // Starts the shell and waits for the window manager; the page's own timer is stopped so
    // that the test gives the ticks.
    static MyHomePageState *startShell(std::unique_ptr<MyAppState> &shell)
    {
        shell = MyApp().createState();
        shell->resize(1200, 800);
        shell->show();
        MyHomePageState *page = shell->findChild<MyHomePageState *>();
        if (!page)
            return nullptr;
        if (!QTest::qWaitFor([page] { return page->timerRunning(); }, 20000))
            return nullptr;
        page->stopTimer();
        return page;
    }
    static void tick(MyHomePageState *page)
    {
        detach(page->fxTimer());
        QCoreApplication::processEvents();
    }
    // The master window is placed on the home page (a page pushed over it may hide both).
    static void verifyMasterWindowShown(const MyHomePageState *page)
    {
        const MdiController *mdi = appData().mMdiController.get();
        QVERIFY(mdi);
        QCOMPARE(mdi->windows.size(), size_t(1));
        const ChartWindow &master = *mdi->windows.front();
        QCOMPARE(master.setting.sym, QStringLiteral("VN30F1M"));
        QVERIFY(master.setting.isMaster);
        // A desktop's first build asks for its stored size and shows the splash for that frame.
        QTRY_VERIFY(master.state && master.state->isVisibleTo(page));
        QCOMPARE(master.state->parentWidget(), page);
    }
    static void tearDown(std::unique_ptr<MyAppState> &shell)
    {
        shell.reset();
        appData().logOut();
        appData().mMdiController.reset();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(mServer.start(), qPrintable(mServer.errorString())); }
    void cleanup() { feedTiming() = FeedTiming(); }

    // A phone signs in without credentials at tick 2 and connects.
    void phoneConnectsByItself()
    {
        ServerProfile profile(mServer);
        setMobileForTests(true);
        appData().mTick = 0;
        std::unique_ptr<MyAppState> shell;
        MyHomePageState *page = startShell(shell);
        QVERIFY(page);
        verifyMasterWindowShown(page);
        QVERIFY(!appData().isFeedConnected());
        QVERIFY(!appData().mRules.isEmpty()); // the shipped configuration was parsed

        tick(page);
        QVERIFY(profile.asked("/login").isEmpty());
        tick(page);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        QCOMPARE(profile.asked("/login").size(), 1);
        QVERIFY(!appData().mToken.isEmpty());
        QCOMPARE(profile.secureStore().entries.value("api_token"), appData().mToken);
        verifyMasterWindowShown(page);
        // The master window asks for its history on the new connection.
        QTRY_VERIFY_WITH_TIMEOUT(profile.feedCommands().join(' ').contains("\"VN30F1M\""), 20000);
        tearDown(shell);
    }

    // A feed that falls silent in mid-request is left for another relay host, and the next
    // connection asks for the window's history again instead of the old request running on.
    void aFrozenFeedIsLeftAndAskedAgain()
    {
        ServerProfile profile(mServer);
        setMobileForTests(true);
        feedTiming().ping = std::chrono::milliseconds(300);
        QCOMPARE(mServer.control(QStringLiteral("ignore-update VN30F1M")), QStringLiteral("ok"));
        appData().mTick = 0;
        std::unique_ptr<MyAppState> shell;
        MyHomePageState *page = startShell(shell);
        QVERIFY(page);
        tick(page);
        tick(page);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        const auto askedHistory = [&profile] {
            return profile.feedCommands().join(' ').contains("\"VN30F1M\"");
        };
        QTRY_VERIFY_WITH_TIMEOUT(askedHistory(), 20000);
        const QString frozenHost = appData().mServerHost;

        QCOMPARE(mServer.control(QStringLiteral("freeze-feed on")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), 5000);
        QCOMPARE(appData().mAuthenLoginCounter, qint64(1));
        QVERIFY(appData().mServerHost != frozenHost);
        QCOMPARE(mServer.control(QStringLiteral("freeze-feed off")), QStringLiteral("ok"));
        profile.clearRecord();
        const qint64 closedAt = appData().mTick;
        while (appData().mTick < closedAt + 4 && !appData().isFeedConnected())
            tick(page);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(askedHistory(), 5000);
        tearDown(shell);
    }

    // A desktop opens its sign-in screen at tick 2; once the user id of the paired phone is
    // typed, its poll 9 ticks after the opening obtains a token and the feed connects.
    void desktopConnectsOncePaired()
    {
        ServerProfile profile(mServer);
        appData().mTick = 0;
        std::unique_ptr<MyAppState> shell;
        MyHomePageState *page = startShell(shell);
        QVERIFY(page);
        verifyMasterWindowShown(page);

        tick(page);
        tick(page);
        auto *signIn = qobject_cast<DesktopAppState *>(navigatorKey()->top());
        QVERIFY(signIn);
        QCOMPARE(appData().mDesktopLoginTick, 2);
        auto *field = signIn->findChild<QLineEdit *>(QStringLiteral("userIdField"));
        QVERIFY(field);
        field->setText(QStringLiteral("12") + mServer.demoUserId());
        QCOMPARE(appData().mUserId, mServer.demoUserId());

        while (appData().mTick < 10)
            tick(page);
        QVERIFY(profile.asked("/desktoplogin").isEmpty());
        tick(page); // tick 11
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        QCOMPARE(profile.asked("/desktoplogin").size(), 1);
        verifyMasterWindowShown(page);
        tearDown(shell);
    }

    // A stored configuration that holds no alert rules (a server's bad day, a damaged sync)
    // gives way to the shipped one at start: without rules no tick would connect, a phone would
    // never sign in and a desktop would never reconnect after its first drop, also when the
    // server has nothing newer to hand out.
    void ruleLessConfigurationIsReplaced_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("storedDate");
        QTest::newRow("a phone") << true << "20261201";
        QTest::newRow("a desktop, stored as new as the server's") << false << "20261201";
        QTest::newRow("a desktop, stored older than the server's") << false << "20200101";
    }
    void ruleLessConfigurationIsReplaced()
    {
        QFETCH(bool, phone);
        QFETCH(QString, storedDate);
        ServerProfile profile(mServer);
        setMobileForTests(phone);
        // The profile's device, as the start reads it; a desktop signs in at start with its
        // stored user id.
        appData().mDeviceID = QStringLiteral("dev-0001");
        if (!phone)
            QSettings().setValue(QStringLiteral("userId"), mServer.demoUserId());
        writeSecurely({storedDate + "\nrelay:1,2,3,4"}, "appv2.conf.md5");
        appData().mTick = 0;
        std::unique_ptr<MyAppState> shell;
        MyHomePageState *page = startShell(shell);
        QVERIFY(page);
        QVERIFY(appData().mRules.contains(QStringLiteral("Price")));
        QVERIFY(readSecurely("appv2.conf.md5").contains(QStringLiteral("Topic:Price")));

        while (appData().mTick < 2)
            tick(page);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        appData().logOut(); // the network drops
        while (appData().mTick < 8 && !appData().isFeedConnected())
            tick(page);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        tearDown(shell);
    }

    // Paired by the poll while its sign-in page was open, the page goes by itself; the next
    // start signs in with the same user id at once, without the page. The id is typed after
    // the save of tick 60, so no later change asks for another save before the program ends.
    void pairedThroughThePollStartsSignedIn()
    {
        ServerProfile profile(mServer);
        appData().mTick = 0;
        std::unique_ptr<MyAppState> shell;
        MyHomePageState *page = startShell(shell);
        QVERIFY(page);
        while (appData().mTick < 62)
            tick(page);
        QVERIFY(!appData().mToSaveSetting);
        auto *signIn = qobject_cast<DesktopAppState *>(navigatorKey()->top());
        QVERIFY(signIn);
        signIn->findChild<QLineEdit *>(QStringLiteral("userIdField"))
            ->setText(QStringLiteral("12") + mServer.demoUserId());
        while (appData().mTick < 91) // the poll 89 ticks after the opening
            tick(page);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        QTRY_VERIFY(navigatorKey()->isHomeTop());
        tearDown(shell);

        // Another start on the same profile: only what was stored is known.
        ServerProfile::resetState();
        appData().mDir = profile.docDir();
        appData().mServerHost = mServer.host(1);
        profile.clearRecord();
        appData().mTick = 0;
        page = startShell(shell);
        QVERIFY(page);
        QCOMPARE(appData().mUserId, mServer.demoUserId());
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedConnected(), 20000);
        tick(page);
        tick(page);
        QVERIFY(navigatorKey()->isHomeTop());
        QCOMPARE(profile.asked("/desktoplogin").size(), 1);
        tearDown(shell);
    }

    // The symbol descriptions come with the symbol list on the days of the month that five
    // divides, once in a run of the page; the list itself at every call.
    void symbolDescriptionsOnEveryFifthDay_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("descriptions");
        QTest::newRow("the 15th") << 15 << true;
        QTest::newRow("the 16th") << 16 << false;
        QTest::newRow("the 30th") << 30 << true;
        QTest::newRow("the 31st") << 31 << false;
    }
    void symbolDescriptionsOnEveryFifthDay()
    {
        QFETCH(int, day);
        QFETCH(bool, descriptions);
        ServerProfile profile(mServer);
        appData().mToken = mServer.demoToken();
        const ScopedWallClock clock(QDateTime(QDate(2026, 12, day), QTime(12, 0)));
        MyHomePageState page;
        const auto asked = [&profile] {
            QStringList names;
            for (const QString &body : profile.bodies(QStringLiteral("/download")))
                names << body.section(QLatin1Char('"'), 7, 7);
            names.sort(); // the two downloads run side by side
            return names;
        };
        const QStringList once = descriptions ? QStringList{"syminfo.gz", "symlist.gz"}
                                              : QStringList{"symlist.gz"};
        QVERIFY(finish(page.getSymListInfo()));
        QTRY_COMPARE(asked(), once);
        QVERIFY(finish(page.getSymListInfo()));
        const QStringList twice = descriptions
                                      ? QStringList{"syminfo.gz", "symlist.gz", "symlist.gz"}
                                      : QStringList{"symlist.gz", "symlist.gz"};
        QTRY_COMPARE(asked(), twice);
        QTest::qWait(100);
        QCOMPARE(asked(), twice);
    }
};

QTEST_MAIN(TstHomePageServer)
#include "tst_home_page_server.moc"
