// Every preference the program stores, written as the program writes it and read back by a
// real start of the home page: what the user left is what the next start shows.
#include "platform/device_id.h"
#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "app/home_page.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace {

// One stored preference (the window's size has a test of its own): the key, what the program holds
// under it, and how to put a value there, forget it, and read it back.
struct Preference
{
    const char *key;
    bool desktopOnly;
    bool writtenByThePage; // by the home page's save; the others by their screens
    std::function<void()> set;
    std::function<void()> forget;
    std::function<bool()> readBack;
};

const std::vector<Preference> &preferences()
{
    static const std::vector<Preference> all{
        {"signalsOption", false, false, [] { appData().mSignalsNotiOption = false; },
         [] { appData().mSignalsNotiOption = true; }, [] { return !appData().mSignalsNotiOption; }},
        {"vnSignalsOption", false, false, [] { appData().mVNSignalsNotiOption = false; },
         [] { appData().mVNSignalsNotiOption = true; },
         [] { return !appData().mVNSignalsNotiOption; }},
        {"symHistory", false, true,
         [] {
             appData().mSymHistory = {QStringLiteral("HPG"), QStringLiteral("FPT")};
         },
         [] { appData().mSymHistory.clear(); },
         [] { // the start's own window then adds its code
             return appData().mSymHistory.mid(0, 2) ==
                    QStringList{QStringLiteral("HPG"), QStringLiteral("FPT")};
         }},
        {"showDekstopTip", false, true, [] { appData().mShowDekstopTip = 0; },
         [] { appData().mShowDekstopTip = 1; }, [] { return appData().mShowDekstopTip == 0; }},
        {"userId", true, true, [] { appData().mUserId = QStringLiteral("4711"); },
         [] { appData().mUserId.clear(); },
         [] { return appData().mUserId == QLatin1String("4711"); }},
        {"lastRefreshAnaSiggen", false, false, [] { appData().mLastRefreshAnaSiggen = 20261214; },
         [] { appData().mLastRefreshAnaSiggen = 0; },
         [] { return appData().mLastRefreshAnaSiggen == 20261214; }},
        {"watchlist", false, false,
         [] {
             appData().mWatchList = {QStringLiteral("VNM"), QStringLiteral("ACB")};
         },
         [] { appData().mWatchList.clear(); },
         [] {
             return appData().mWatchList ==
                    QStringList{QStringLiteral("VNM"), QStringLiteral("ACB")};
         }},
    };
    return all;
}

QVariant heldValue(const char *key)
{
    const AppData &app = appData();
    const QString k = QLatin1String(key);
    if (k == QLatin1String("signalsOption"))
        return app.mSignalsNotiOption;
    if (k == QLatin1String("vnSignalsOption"))
        return app.mVNSignalsNotiOption;
    if (k == QLatin1String("lastRefreshAnaSiggen"))
        return app.mLastRefreshAnaSiggen;
    if (k == QLatin1String("watchlist"))
        return app.mWatchList;
    return {};
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

    QTemporaryDir mSettings;
    QTemporaryDir mDocs;
    QTcpServer mSilent; // a server that never answers: nothing a start asks for comes back

    // The home page in a top-level window, as the program shows it, until its windows exist.
    struct Start
    {
        QWidget top;
        MyHomePageState *page;
        explicit Start(QSize size = QSize(900, 600)) : page(new MyHomePageState(&top))
        {
            auto *layout = new QVBoxLayout(&top);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(page);
            top.resize(size);
            top.show();
        }
        ~Start()
        {
            page->stopTimer();
            appData().mMdiController.reset();
            appData().mHomeState = nullptr;
        }
    };

    static void resetState()
    {
        for (const Preference &p : preferences())
            p.forget();
        AppData &app = appData();
        app.mToken.clear();
        app.mRules.clear();
        app.mMdiController.reset();
        app.mToSaveSetting = false;
        setMobileForTests(false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        // A phone's start reads its account and asks for a push token: both stay in memory.
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        PushMessaging::setInstance(std::make_unique<FakePushMessaging>());
        DeviceId::setInstance(std::make_unique<FakeDeviceId>(QStringLiteral("prefs-device")));
        QVERIFY(mSilent.listen(QHostAddress::LocalHost, 0));
        appData().mServerHost = QStringLiteral("127.0.0.1:%1").arg(mSilent.serverPort());
    }

    void init()
    {
        QSettings().clear();
        resetState();
        appData().mDir = mDocs.path();
    }

    void readBackAtStart_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("mobile");
        for (std::size_t i = 0; i < preferences().size(); ++i) {
            const Preference &p = preferences()[i];
            QTest::newRow(p.key) << int(i) << false;
            if (!p.desktopOnly)
                QTest::newRow(qPrintable(QStringLiteral("%1, phone").arg(QLatin1String(p.key))))
                    << int(i) << true;
        }
    }

    // The value is stored under its key, forgotten, and back after the start.
    void readBackAtStart()
    {
        QFETCH(int, index);
        QFETCH(bool, mobile);
        const Preference &p = preferences()[std::size_t(index)];
        setMobileForTests(mobile);
        p.set();
        if (p.writtenByThePage) {
            appData().mToken = QStringLiteral("token"); // the user id is kept only with one
            appData().mToSaveSetting = true;
            MyHomePageState writer;
            writer.writeSettingsNow();
            appData().mToken.clear();
        } else {
            // As their screens write them (each screen's own tests check that).
            QSettings().setValue(QLatin1String(p.key), heldValue(p.key));
        }
        QVERIFY2(QSettings().contains(QLatin1String(p.key)), "not stored under its key");
        p.forget();
        QVERIFY(!p.readBack());
        {
            Start start;
            QTRY_VERIFY(appData().mMdiController && !appData().mMdiController->windows.empty());
            QVERIFY2(p.readBack(), "not read back at start");
        }
        setMobileForTests(false);
    }

    // The window's size the user left is the size of the next start's window.
    void windowSizeRestoredAtStart()
    {
        // Within the test screen's 800x800: a larger size is fitted to the screen.
        appData().mWindowWidth = 713;
        appData().mWindowHeight = 487;
        appData().mToSaveSetting = true;
        MyHomePageState().writeSettingsNow();
        resetState();
        Start start;
        QTRY_VERIFY(appData().mMdiController && !appData().mMdiController->windows.empty());
        const double inset = start.page->homeTopInset();
        QTRY_COMPARE(start.top.size(), QSize(713, int(487 + inset)));
    }

    // The program's window opens inside the screen's available area, as the first start sized
    // it or as far as a size stored on a larger screen fits, and the next start gets it back.
    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::newRow("first start") << QSize();
        QTest::newRow("stored on a larger screen") << QSize(5000, 3000);
    }
    void windowFitsTheScreen()
    {
        QFETCH(QSize, stored);
        if (stored.isValid()) {
            appData().mWindowWidth = stored.width();
            appData().mWindowHeight = stored.height();
            appData().mToSaveSetting = true;
            MyHomePageState().writeSettingsNow();
            appData().mWindowWidth.reset();
            appData().mWindowHeight.reset();
        }
        const QSize room = QGuiApplication::primaryScreen()->availableSize();
        QSize shown;
        {
            Start start(room);
            QTRY_VERIFY(appData().mMdiController && !appData().mMdiController->windows.empty());
            // The first build with the windows has measured the page.
            QTRY_VERIFY(appData().mWindowWidth && appData().mWindowHeight);
            QTest::qWait(100); // a resize the first builds asked for
            shown = start.top.size();
            // The window and its frame lie inside the area.
            const QSize outer = start.top.frameGeometry().size();
            QVERIFY2(room.expandedTo(outer) == room,
                     qPrintable(QStringLiteral("%1x%2").arg(outer.width()).arg(outer.height())));
            appData().mToSaveSetting = true;
            start.page->writeSettingsNow();
        }
        appData().mWindowWidth.reset();
        appData().mWindowHeight.reset();
        appData().mMdiController.reset();
        Start again(QSize(640, 480));
        QTRY_VERIFY(appData().mMdiController && !appData().mMdiController->windows.empty());
        QTRY_COMPARE(again.top.size(), shown);
    }

    // The chart windows come back in their order, each with its code, timeframe and place.
    void windowsReadBackAtStart()
    {
        struct Shown
        {
            QString sym, tf;
            double x, y, w, h;
        };
        const std::vector<Shown> shown{{"VNM", "H1", 40, 30, 420, 300},
                                       {"ACB", "D1", 10, 200, 380, 260},
                                       {"FPT", "m15", 300, 20, 360, 280}};
        appData().mMdiController = std::make_unique<MdiController>();
        for (const Shown &s : shown) {
            ChartWindowSetting setting;
            setting.sym = s.sym;
            setting.tf = s.tf;
            setting.x = s.x;
            setting.y = s.y;
            setting.currentWidth = s.w;
            setting.currentHeight = s.h;
            appData().mMdiController->addWindow(setting);
        }
        appData().mToSaveSetting = true;
        MyHomePageState().writeSettingsNow();
        resetState();
        Start start;
        QTRY_VERIFY(appData().mMdiController && !appData().mMdiController->windows.empty());
        const auto &windows = appData().mMdiController->windows;
        QCOMPARE(windows.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ChartWindowSetting &s = windows[i]->setting;
            QCOMPARE(s.sym, shown[i].sym);
            QCOMPARE(s.tf, shown[i].tf);
            QCOMPARE(QRectF(s.x, s.y, s.currentWidth, s.currentHeight),
                     QRectF(shown[i].x, shown[i].y, shown[i].w, shown[i].h));
        }
    }
};

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
