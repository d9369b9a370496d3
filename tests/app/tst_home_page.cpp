#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "core/file_work.h"
#include "core/preferences.h"
#include "core/readers/sym_list.h"
#include "market/bar_file.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/layout_store.h"
#include "chart/window/mdi_controller.h"
#include "app/home_page.h"
#include "app/push_messages.h"
#include "app/snack_bar.h"
#include "common/bar_samples.h"
#include "common/disk_hold.h"
#include "common/test_paths.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Runs a task to its end on the test's event loop.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void await(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

QString docDir()
{
    return QDir::homePath() + QStringLiteral("/Documents/Tarnwell");
}

// A page whose timer actions only record the tick they ran at.
struct RecordingPage
{
    std::unique_ptr<MyHomePageState> page = std::make_unique<MyHomePageState>();
    QList<qint64> logIns, desktopPolls, confParses, confRequests, signIns;
    bool confResult = true;

    RecordingPage()
    {
        page->actions.logIn = [this]() -> QCoro::Task<> {
            logIns.append(appData().mTick);
            co_return;
        };
        page->actions.authenDesktop = [this]() -> QCoro::Task<> {
            desktopPolls.append(appData().mTick);
            co_return;
        };
        page->actions.authenV8 = [this](QString) -> QCoro::Task<> {
            signIns.append(appData().mTick);
            co_return;
        };
        page->actions.loadAppConfFromFile = [this]() -> QCoro::Task<bool> {
            confParses.append(appData().mTick);
            co_return confResult;
        };
        page->actions.loadAppConf = [this]() -> QCoro::Task<> {
            confRequests.append(appData().mTick);
            co_return;
        };
        page->actions.openDesktopApp = [] { return nullptr; };
        page->actions.openAccount = [] { return nullptr; };
        page->appConfLoaded = true;
    }

    void ticks(qint64 count)
    {
        for (qint64 i = 0; i < count; ++i)
            await(page->fxTimer());
    }
};

void resetState()
{
    AppData &app = appData();
    app.mTick = 0;
    app.mMustUpgrade = false;
    app.mNetworking = true;
    app.mToken = QStringLiteral("token");
    app.mRules = {{QStringLiteral("Topic:RSI"), {QStringLiteral("RSI")}}};
    app.mManualLogin = false;
    app.mAuthenLoginCounter = 0;
    app.mBusyAuthenLogin = false;
    app.mDesktopLoginTick = -1;
    app.mDeviceID.clear();
    app.mChannel.reset();
    app.mSubscription.reset();
    app.mToSaveSetting = false;
    app.mMdiController.reset();
    app.mSymHistory.clear();
    app.mUserId.clear();
    setMobileForTests(false);
}

QList<qint64> upTo(const QList<qint64> &ticks, qint64 last)
{
    QList<qint64> kept;
    for (qint64 t : ticks)
        if (t <= last)
            kept.append(t);
    return kept;
}

} // namespace

class TstHomePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // A save an earlier case started lands before the store is cleared for this one.
        QTRY_VERIFY(!isFileInWork(QSettings().fileName()));
        resetState();
        QSettings().clear();
        QDir(docDir()).removeRecursively();
        // Found (and made) anew, as at a first start: a folder kept from the case before no
        // longer exists.
        appData().mDir.reset();
    }

    // A desktop without a token builds its windows at once, and the master window's first
    // load starts its download then: its status line shows the text, not the raw key, for as
    // long as the download lasts (a server that never answers here).
    void startUpDownloadShowsItsText()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        appData().mServerHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        appData().mToken.clear();
        appData().mRules.clear();
        {
            MyHomePageState page;
            page.resize(900, 600);
            page.initState();
            QTRY_VERIFY(appData().mMdiController && !appData().mMdiController->windows.empty());
            page.stopTimer();
            const ChartWindow &master = *appData().mMdiController->windows.front();
            QTRY_VERIFY(master.loading);
            QVERIFY2(!master.statusText.startsWith(QLatin1String("**")),
                     qPrintable(master.statusText));
            QVERIFY(!master.statusText.isEmpty());
            const QString dir = test_paths::screenshotDir();
            QDir().mkpath(dir);
            page.grab().save(dir + "/start_up_download.png");
        }
        appData().mMdiController.reset();
        appData().mHomeState = nullptr;
        appData().mDir.reset(); // the next test starts on a removed folder
    }

    void symListParse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("world");
        QTest::newRow("expired warrant dropped")
            << QByteArray("AAA,1EURUSD,CFPT2301,VNM,1GBPUSD") << 25
            << QStringList{"AAA", "VNM"} << QStringList{"EURUSD", "GBPUSD"};
        QTest::newRow("warrant of last year kept")
            << QByteArray("AAA,1EURUSD,CFPT2301,VNM,1GBPUSD") << 24
            << QStringList{"AAA", "CFPT2301", "VNM"} << QStringList{"EURUSD", "GBPUSD"};
        QTest::newRow("not a dated warrant")
            << QByteArray("CFPT23A1,CFPT230,,BBB") << 99
            << QStringList{"BBB", "CFPT230", "CFPT23A1"} << QStringList{};
    }
    void symListParse()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, year);
        QFETCH(QStringList, local);
        QFETCH(QStringList, world);
        const SymLists lists = parseSymList(text, year);
        QCOMPARE(lists.local, local);
        QCOMPARE(lists.world, world);
    }

    void letterIndex()
    {
        const SymLists lists = parseSymList("VNM,AAA,ACB,1EURUSD,BID", 25);
        QCOMPARE(lists.letterIndex.value(QLatin1Char('a'), -1), 0);
        QCOMPARE(lists.letterIndex.value(QLatin1Char('b'), -1), 2);
        QCOMPARE(lists.letterIndex.value(QLatin1Char('v'), -1), 3);
        QVERIFY(!lists.letterIndex.contains(QLatin1Char('e')));
    }

    void emptyProfileStart()
    {
        MyHomePageState page;
        const auto records = await(page.readSettings());
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].sym, QStringLiteral("VN30F1M"));
        QCOMPARE(records[0].tf, QStringLiteral("D1"));
        QVERIFY(records[0].isMaster);
        for (const char *name : {"symlist", "symlist.gz", "syminfo", "syminfo.gz", "appv2.conf.md5"})
            QVERIFY2(QFile::exists(docDir() + QLatin1Char('/') + QLatin1String(name)), name);
    }

    void undecodableLayoutGivesMaster()
    {
        QSettings().setValue(QStringLiteral("chartWindows"), QStringLiteral("{not json"));
        MyHomePageState page;
        const auto records = await(page.readSettings());
        QCOMPARE(records.size(), size_t(1));
        QVERIFY(records[0].isMaster);
    }

    void legacyFile()
    {
        QDir().mkpath(docDir());
        QFile legacy(docDir() + QStringLiteral("/tarnwell.json"));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        legacy.write("{\"tarnwell\":{\"TF\":\"H1\",\"RECENT_SYMS_COUNT\":0,\"UpBarColor\":\"0xFF00FF00\"}}");
        legacy.close();
        MyHomePageState page;
        const auto records = await(page.readSettings());
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].sym, QStringLiteral("VN30F1M"));
        QCOMPARE(records[0].tf, QStringLiteral("H1"));
        QVERIFY(records[0].isMaster);
        QCOMPARE(appData().mUpBarColor, QColor(0, 255, 0));
        QCOMPARE(appData().mDownBarColor, QColor(Qt::black));
    }

    void storedLayoutOrder()
    {
        QSettings().setValue(QStringLiteral("chartWindows"),
                             QStringLiteral("{\"1\":\"{\\\"sym\\\":\\\"FPT\\\"}\",\"0\":\"{\\\"sym\\\":\\\"VNM\\\"}\"}"));
        MyHomePageState page;
        const auto records = await(page.readSettings());
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0].sym, QStringLiteral("FPT"));
        QCOMPARE(records[1].sym, QStringLiteral("VNM"));
    }

    void historyTrim_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("saved");
        QTest::newRow("31 become the last 25") << 31 << 25;
        QTest::newRow("30 kept") << 30 << 30;
    }
    void historyTrim()
    {
        QFETCH(int, stored);
        QFETCH(int, saved);
        for (int i = 0; i < stored; ++i)
            appData().mSymHistory.append(QStringLiteral("C%1").arg(i));
        appData().mToSaveSetting = true;
        MyHomePageState page;
        page.writeSettingsNow();
        const QStringList written = QSettings().value(QStringLiteral("symHistory")).toStringList();
        QCOMPARE(written.size(), saved);
        QCOMPARE(written.last(), QStringLiteral("C%1").arg(stored - 1));
        QVERIFY(!appData().mToSaveSetting);
    }

    // The recent codes stored after a switch end with the code the window shows now.
    void switchStoresTheNewCode()
    {
        MyHomePageState page;
        appData().mHomeState = &page;
        ChartWindow window{ChartWindowSetting{}};
        await(window.setSymbol(QStringLiteral("VNM")));
        await(window.setSymbol(QStringLiteral("FPT")));
        appData().mHomeState = nullptr;
        // The save completes once the disk thread has stored it.
        const auto written = [] {
            return QSettings().value(QStringLiteral("symHistory")).toStringList();
        };
        QTRY_VERIFY2(!written().isEmpty(), "no recent codes stored");
        QTRY_COMPARE(written().last(), QStringLiteral("FPT"));
    }

    // The save hands what changed to the disk thread and does not wait for the sync: the
    // interface thread goes on, and the save completes once the change is stored.
    void theSaveDoesNotWaitForTheDisk()
    {
        appData().mSymHistory = {QStringLiteral("VNM"), QStringLiteral("BESIDE")};
        appData().mToSaveSetting = true;
        MyHomePageState page;
        DiskHold hold;
        QCoro::Task<> save = page.writeSettings();
        QVERIFY(!save.isReady());
        QVERIFY(!appData().mToSaveSetting);
        hold.release();
        await(std::move(save));
        QCOMPARE(QSettings().value(QStringLiteral("symHistory")).toStringList().last(),
                 QStringLiteral("BESIDE"));
    }

    // A periodic save still queued on the disk thread when the program quits does not land
    // over the save at quit: what was shown at quit is what is stored, also when it is what
    // the store held before that periodic save.
    void theQuitSaveIsNotOverwrittenByAnOlderSave_data()
    {
        QTest::addColumn<QStringList>("atQuit");
        QTest::newRow("one more code") << QStringList{"VNM", "BEFORE", "AT-QUIT"};
        QTest::newRow("back to the stored codes") << QStringList{"VNM"};
    }
    void theQuitSaveIsNotOverwrittenByAnOlderSave()
    {
        QFETCH(QStringList, atQuit);
        MyHomePageState page;
        appData().mSymHistory = {QStringLiteral("VNM")};
        appData().mToSaveSetting = true;
        page.writeSettingsNow();
        appData().mSymHistory = {QStringLiteral("VNM"), QStringLiteral("BEFORE")};
        appData().mToSaveSetting = true;
        // The first save's own write is done, so the periodic save hands its change over at
        // once and then waits for the held disk.
        QTRY_VERIFY(!isFileInWork(preferences::storePath()));
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<> periodic = page.writeSettings();
        QVERIFY(!periodic.isReady());
        QCOMPARE(preferences::value(QStringLiteral("symHistory")).toStringList(),
                 appData().mSymHistory);
        appData().mSymHistory = atQuit;
        page.writeSettingsNow();
        hold.reset();
        await(std::move(periodic));
        QCOMPARE(QSettings().value(QStringLiteral("symHistory")).toStringList(), atQuit);
        QVERIFY(!appData().mToSaveSetting); // nothing is left unsaved
    }

    void userIdNotWrittenWithoutToken()
    {
        appData().mUserId = QStringLiteral("345");
        appData().mToken.clear();
        appData().mToSaveSetting = true;
        MyHomePageState page;
        page.writeSettingsNow();
        QVERIFY(!QSettings().contains(QStringLiteral("userId")));
    }

    void unchangedLayoutNotRewritten()
    {
        appData().mMdiController = std::make_unique<MdiController>();
        appData().mMdiController->addWindow(ChartWindowSetting());
        appData().mToSaveSetting = true;
        MyHomePageState page;
        page.writeSettingsNow();
        const QString first = QSettings().value(QStringLiteral("chartWindows")).toString();
        QVERIFY(first.startsWith(QStringLiteral("{\"0\":")));
        // A foreign writer's marker survives a save that changes nothing.
        QSettings().setValue(QStringLiteral("chartWindows"), first);
        appData().mToSaveSetting = true;
        page.writeSettingsNow();
        QCOMPARE(QSettings().value(QStringLiteral("chartWindows")).toString(), first);
    }

    // Changes that mark nothing unsaved are still written by the save at quit (the page goes
    // with the program) and by a desktop's save every 60 ticks: the layout as it is shown.
    void saveWritesTheLayoutShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("atQuit");
        for (const char *change : {"moved", "resized", "zoomed", "split dragged", "table moved"}) {
            QTest::addRow("%s, quit", change) << change << true;
            QTest::addRow("%s, every minute", change) << change << false;
        }
    }
    void saveWritesTheLayoutShown()
    {
        QFETCH(QString, change);
        QFETCH(bool, atQuit);
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindow *window = appData().mMdiController->addWindow(ChartWindowSetting());
        auto page = std::make_unique<RecordingPage>();
        appData().mToSaveSetting = true;
        page->page->writeSettingsNow();
        QVERIFY(!appData().mToSaveSetting);
        ChartWindowSetting &s = window->setting;
        if (change == "moved") {
            s.x += 40;
            s.y += 25;
        } else if (change == "resized") {
            s.currentWidth += 60;
        } else if (change == "zoomed") {
            s.barDrawSzIdx = 3;
        } else if (change == "split dragged") {
            s.hBarsRatio = 0.625;
        } else {
            s.tableOffsetX = 0.25;
            s.tableOffsetY = 0.125;
        }
        const QString shown = layoutText(*appData().mMdiController);
        if (atQuit)
            page.reset();
        else
            page->ticks(60);
        QCOMPARE(QSettings().value(layoutPreferenceKey).toString(), shown);
        appData().mMdiController.reset();
    }

    void connectBackoff_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QList<qint64>>("ticks");
        QTest::newRow("up to 5 failures") << 5 << QList<qint64>{2, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40};
        QTest::newRow("6 to 10 failures") << 6 << QList<qint64>{2, 10, 20, 30, 40};
        QTest::newRow("more than 10") << 11 << QList<qint64>{2, 20, 40};
    }
    void connectBackoff()
    {
        QFETCH(int, failures);
        QFETCH(QList<qint64>, ticks);
        appData().mAuthenLoginCounter = failures;
        RecordingPage page;
        page.ticks(40);
        QCOMPARE(page.logIns, ticks);
    }

    void noConnectWhileManualOrOffline_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("online");
        QTest::newRow("signed out") << true << true;
        QTest::newRow("offline") << false << false;
    }
    void noConnectWhileManualOrOffline()
    {
        QFETCH(bool, manual);
        QFETCH(bool, online);
        appData().mManualLogin = manual;
        appData().mNetworking = online;
        appData().mToken.clear();
        appData().mDesktopLoginTick = 1;
        RecordingPage page;
        page.ticks(40);
        QVERIFY(page.logIns.isEmpty());
        QCOMPARE(page.desktopPolls.isEmpty(), !online);
    }

    void desktopSignInPolls()
    {
        appData().mToken.clear();
        appData().mRules.clear();
        appData().mTick = 99;
        appData().mDesktopLoginTick = 100;
        RecordingPage page;
        page.ticks(100);
        QCOMPARE(upTo(page.desktopPolls, 190), (QList<qint64>{109, 119, 129, 159, 189}));
    }

    // The poll of a desktop that is not linked yet fails every 30 seconds; only the sign-in
    // page, which has its own way to show it, may tell the user.
    void failedDesktopPollShowsNoToast()
    {
        QTcpServer probe; // a loopback port that nobody listens on
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closed = probe.serverPort();
        probe.close();
        appData().mToken.clear();
        appData().mRules.clear();
        appData().mUserId = QStringLiteral("345");
        appData().mDeviceID = QStringLiteral("device");
        appData().mServerHost = QStringLiteral("127.0.0.1:%1").arg(closed);
        appData().mDesktopLoginTick = 1;
        MyHomePageState page;
        page.resize(600, 400);
        page.actions.logIn = []() -> QCoro::Task<> { co_return; };
        page.actions.loadAppConfFromFile = []() -> QCoro::Task<bool> { co_return true; };
        page.appConfLoaded = true;
        for (int i = 0; i < 10; ++i)
            await(page.fxTimer());
        QCOMPARE(appData().mTick, 10); // the poll of tick 10 has started
        QTRY_VERIFY(!appData().mBusyAuthenLogin);
        QTest::qWait(50);
        QVERIFY(appData().mToken.isEmpty());
        QVERIFY(page.findChildren<SnackBar *>().isEmpty());
    }

    // A window whose download was refused loads again by itself, and after a hold on the
    // downloads (a 429) as soon as the hold is over; before, it stayed without data until the
    // user picked the code again.
    void failedLoadIsRetried_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<qint64>("retryAfter");
        QTest::newRow("refused download") << false << qint64(10);
        QTest::newRow("downloads held after a 429") << true << qint64(60);
    }
    void failedLoadIsRetried()
    {
        QFETCH(bool, held);
        QFETCH(qint64, retryAfter);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        appData().mServerHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close(); // every download is refused at once
        QDir().mkpath(docDir());
        appData().mDir = docDir();
        appData().mRules.clear(); // no connect in these ticks
        appData().mTick = 100;
        appData().mRateLimitTick = held ? 100 : -60;
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindowSetting record;
        record.sym = QStringLiteral("CCC");
        ChartWindow *window = appData().mMdiController->addWindow(record);
        await(window->loadData());
        QVERIFY(window->symbol->mT1Bars.empty());
        QVERIFY(!window->symbol->mUpdaterScheduler);

        // The files are there by the time of the retry.
        const QDate d = QDate::currentDate();
        const int today = d.year() * 10000 + d.month() * 100 + d.day();
        QVERIFY(BarFile::replace(BarFile::minutePath(docDir(), "CCC"),
                                 serialize(sampleMinutes(today, 900, 1030))));
        std::vector<Bar> quarters;
        for (int hhmm : {900, 915, 930, 945, 1000, 1015, 1030})
            quarters.push_back(sampleBar(qint64(today) * 1000000 + hhmm * 100));
        QVERIFY(BarFile::replace(BarFile::m15Path(docDir(), "CCC"), serialize(quarters)));
        RecordingPage page;
        page.ticks(retryAfter - 1);
        QTest::qWait(50);
        QVERIFY(window->symbol->mT1Bars.empty());
        page.ticks(1);
        QTRY_VERIFY(!window->symbol->mT1Bars.empty());
        QVERIFY(window->statusText.isEmpty());
        appData().mRateLimitTick = -60;
        appData().mToSaveSetting = false;
        appData().mDir.reset();
    }

    void configurationParseRetried()
    {
        appData().mToken.clear();
        RecordingPage page;
        page.page->appConfLoaded = false;
        page.confResult = false;
        page.ticks(160);
        QCOMPARE(page.confParses, (QList<qint64>{31, 91, 151}));
        QVERIFY(!page.page->appConfLoaded);
        page.confResult = true;
        page.ticks(60);
        QVERIFY(page.page->appConfLoaded);
    }

    void noRulesNoConnect()
    {
        setMobileForTests(true);
        appData().mRules.clear();
        RecordingPage page;
        page.ticks(10);
        QVERIFY(page.logIns.isEmpty());
        QCOMPARE(page.confParses.size(), 10);
        QVERIFY(page.confRequests.isEmpty()); // a phone's sign-in asked for it
    }

    // A desktop's token comes from the desktop sign-in, which asks for no configuration: one
    // without alert rules asks the server once for each token, then parses as a phone does.
    void desktopWithoutRulesAsksForTheConfiguration()
    {
        appData().mRules.clear();
        appData().mToken.clear();
        RecordingPage page;
        page.ticks(3);
        QVERIFY(page.confRequests.isEmpty());
        appData().mToken = QStringLiteral("first");
        page.ticks(10);
        QCOMPARE(page.confRequests, (QList<qint64>{4}));
        QCOMPARE(page.confParses.size(), 9);
        QVERIFY(page.logIns.isEmpty());
        appData().mToken = QStringLiteral("second");
        page.ticks(3);
        QCOMPARE(page.confRequests, (QList<qint64>{4, 14}));
    }

    void phoneSignsInWithoutToken_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<int>("signIns");
        QTest::newRow("anonymous allowed") << false << 3;
        QTest::newRow("anonymous refused") << true << 0;
    }
    void phoneSignsInWithoutToken()
    {
        QFETCH(bool, rejected);
        QFETCH(int, signIns);
        setMobileForTests(true);
        appData().mToken.clear();
        appData().mFirebaseToken = QStringLiteral("push");
        appData().mAnonymousRejected = rejected;
        RecordingPage page;
        page.ticks(9);
        QCOMPARE(page.signIns.size(), signIns);
        appData().mAnonymousRejected = false;
        appData().mFirebaseToken.reset();
    }

    // The page's push messaging is the one set-up: a phone without a push token asks at tick 1
    // and the first token subscribes the general topic; a desktop has none.
    void pushSetUpAtFirstTick_data()
    {
        QTest::addColumn<bool>("mobile");
        QTest::newRow("phone") << true;
        QTest::newRow("desktop") << false;
    }
    void pushSetUpAtFirstTick()
    {
        QFETCH(bool, mobile);
        setMobileForTests(mobile);
        auto service = std::make_unique<FakePushMessaging>();
        FakePushMessaging *push = service.get();
        push->fakeToken = QStringLiteral("tok-1");
        PushMessaging::setInstance(std::move(service));
        appData().mFirebaseToken.reset();
        RecordingPage page;
        page.ticks(1);
        QCOMPARE(bool(page.page->messaging), mobile);
        if (mobile) {
            QTRY_COMPARE(appData().mFirebaseToken, std::optional<QString>("tok-1"));
            QTRY_COMPARE(push->subscribed, QStringList{"news"});
        } else {
            QTest::qWait(20);
            QVERIFY(!appData().mFirebaseToken);
        }
        PushMessaging::setInstance(std::make_unique<FakePushMessaging>());
        appData().mFirebaseToken.reset();
    }

    // The platform gives the message that started the program only after the home page (and
    // its push messaging with it) has gone: nothing is done with it then.
    void startMessageAfterThePageHasGone()
    {
        setMobileForTests(true);
        auto service = std::make_unique<FakePushMessaging>();
        service->startMessage = PushMessage{QStringLiteral("VNM D1"), QStringLiteral("x"), {}};
        service->startMessageDelay = std::chrono::milliseconds(30);
        FakePushMessaging *push = service.get();
        PushMessaging::setInstance(std::move(service));
        {
            MyHomePageState page;
            page.firebaseCloudMessaging_Listeners();
            QVERIFY(page.messaging);
        }
        QTRY_VERIFY(!push->startMessage); // given to nobody
        // A handler of a live page would poll for the page now.
        QTest::qWait(300);
        PushMessaging::setInstance(std::make_unique<FakePushMessaging>());
        appData().mFirebaseToken.reset();
    }

    void desktopSavesEvery60Ticks()
    {
        appData().mToSaveSetting = true;
        RecordingPage page;
        page.ticks(59);
        QVERIFY(appData().mToSaveSetting);
        page.ticks(1);
        QVERIFY(!appData().mToSaveSetting);
    }

    void requiredUpgradeStopsTimer()
    {
        RecordingPage page;
        page.page->startTimer();
        page.ticks(3);
        appData().mMustUpgrade = true;
        page.ticks(3);
        QCOMPARE(appData().mTick, 3);
        QVERIFY(!page.page->timerRunning());
    }

    void returnToLatestBarAfterIdle_data()
    {
        QTest::addColumn<qint64>("idle");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<bool>("live");
        QTest::newRow("45 idle ticks stay") << qint64(45) << true << false;
        QTest::newRow("46 idle ticks return") << qint64(46) << true << true;
        QTest::newRow("nothing unsaved stays") << qint64(46) << false << false;
    }
    void returnToLatestBarAfterIdle()
    {
        QFETCH(qint64, idle);
        QFETCH(bool, unsaved);
        QFETCH(bool, live);
        appData().mRules.clear();
        appData().mToken.clear();
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindow *window = appData().mMdiController->addWindow(ChartWindowSetting());
        window->symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        window->symbol->mLive = false;
        window->symbol->mDrawBarIdx = 10;
        window->symbol->mToSave = unsaved;
        appData().mTick = 100 - 1;
        window->userActionTick = 100 - idle;
        RecordingPage page;
        page.ticks(1);
        QCOMPARE(window->symbol->mLive, live);
        QCOMPARE(window->symbol->mDrawBarIdx == std::numeric_limits<qint64>::max(), live);
        // The instrument was put in by hand, past the window manager's lists: no save, and the
        // manager goes before the page, whose last save would read those lists.
        appData().mToSaveSetting = false;
        appData().mMdiController.reset();
    }

    // A signal to show in another timeframe switches its window there at the next tick, so that
    // the paint that follows finds it in its own timeframe; a window still loading is left to
    // finish first, and a signal of the window's own timeframe moves nothing.
    void signalSwitchesItsWindowsTimeframe_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("signalTF");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("after");
        QTest::newRow("another timeframe") << "H1" << "D1" << true << false << "D1";
        QTest::newRow("another, its history still loading") << "m15" << "H4" << false << false
                                                             << "H4";
        QTest::newRow("the window is loading") << "H1" << "D1" << true << true << "H1";
        QTest::newRow("its own timeframe") << "D1" << "D1" << true << false << "D1";
    }
    void signalSwitchesItsWindowsTimeframe()
    {
        QFETCH(QString, shown);
        QFETCH(QString, signalTF);
        QFETCH(bool, ready);
        QFETCH(bool, loading);
        appData().mRules.clear();
        appData().mToken.clear();
        // The switch loads the other timeframe: from no file, and any download goes nowhere.
        appData().mServerHost = QStringLiteral("127.0.0.1:9");
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindowSetting s;
        s.sym = QStringLiteral("VNM");
        s.tf = shown;
        ChartWindow *window = appData().mMdiController->addWindow(s);
        window->loading = loading;
        SigInfo signal;
        signal.mTime = 20240105090000;
        signal.mTF = signalTF;
        signal.mReady = ready;
        window->symbol->mSigToShow = signal;
        RecordingPage page;
        page.ticks(1);
        QTEST(window->setting.tf, "after");
        // The signal is left for the paint to show.
        QVERIFY(window->symbol->mSigToShow);
        QCOMPARE(window->symbol->mSigToShow->mTF, std::optional<QString>(signalTF));
        window->loading = false;
        appData().mToSaveSetting = false;
        appData().mMdiController.reset();
    }
};

int main(int argc, char **argv)
{
    // The preferences and documents are under the fresh home every test program starts in.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TarnwellTest"));
    QCoreApplication::setApplicationName(QStringLiteral("home"));
    TstHomePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_home_page.moc"
