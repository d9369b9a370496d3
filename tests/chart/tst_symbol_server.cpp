/*
 * Runs the file downloads and the symbol's loading and history fetch to their end against a local
 * server, whose control commands choose how it answers. Outcomes are read from the files on disk,
 * the symbol's bars and the shared appData(). init() restores that state and the server's mode
 * before each test, but files stay from one test to the next.
 */
#include "chart/chart_window.h"
#include "service/appdata.h"
#include "core/settings.h"
#include "market/download.h"
#include "market/symbol.h"
#include "common/devserver.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <QCoro/QCoroTask>

#include <memory>

// Downloads and history fetches against the development server on loopback.
class TstSymbolServer : public QObject
{
    Q_OBJECT

    DevServerFixture mServer{DevServerFixture::Options{.relays = true, .extraArgs = {}}};
    // Shared by all tests and not emptied between them, so order matters: VNM must be absent when
    // missingCodeDownloadsBothFiles() starts, and HPG is first stored by the last row of
    // refusedDownloads().
    QTemporaryDir mDir;

    // Blocks the test, with the event loop running, until the download's coroutine has finished.
    bool download(const QString &name)
    {
        return QCoro::waitFor(downloadFile("data", name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // QSettings without arguments takes its location from these names, so they are set before
        // it is created.
        QCoreApplication::setOrganizationName("tarnwell-tests");
        QCoreApplication::setApplicationName("tst_symbol_server");
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        QSettings settings;
        settings.beginGroup(Settings::kGroup);
        settings.setValue("extraCaCertificates", QStringList{mServer.caPath()});
    }
    void init()
    {
        AppData &app = appData();
        app.mDir = mDir.path();
        app.mServerHost = mServer.host();
        app.mRelayList.clear();
        app.mToken = mServer.demoToken();
        app.mTick = 1000;
        // With the tick at 1000, a limit noted at -60 is 1060 ticks old, so no hold is active when
        // a test starts.
        app.mRateLimitTick = -60;
        app.mFxSymsName.clear();
        mServer.control("reset");
    }

    // A code without files downloads both, with the progress on the window's status line.
    void missingCodeDownloadsBothFiles()
    {
        ChartWindow window{ChartWindowSetting{}};
        auto sym = std::make_shared<Symbol>("VNM");
        sym->mWindow = &window;
        sym->mTF = 60;
        QVERIFY(QCoro::waitFor(sym->loadData()));
        QVERIFY(QFile::exists(mDir.path() + "/VNM"));
        QVERIFY(QFile::exists(mDir.path() + "/VNM.m15"));
        QVERIFY(!sym->mT1Bars.empty());
        QVERIFY(!sym->mTnBars.empty());
        QVERIFY2(window.statusText.startsWith("VNM.idx "), qPrintable(window.statusText));
    }

    void anonymousDownload()
    {
        // A download works without a token too, and "FPT.gz" is stored as "FPT".
        appData().mToken.clear();
        QVERIFY(download("FPT.gz"));
        QVERIFY(QFile::exists(mDir.path() + "/FPT"));
    }

    void refusedDownloads_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("rateLimited");
        QTest::newRow("up to date") << "412" << false;
        QTest::newRow("too many") << "429" << true;
    }
    void refusedDownloads()
    {
        QFETCH(QString, mode);
        QFETCH(bool, rateLimited);
        QCOMPARE(mServer.control("download " + mode).left(2), QString("ok"));
        QVERIFY(!download("HPG.gz"));
        QVERIFY(!QFile::exists(mDir.path() + "/HPG"));
        // Only the 429 answer notes the current tick; after 412 the value from init() stays.
        QCOMPARE(appData().mRateLimitTick, rateLimited ? appData().mTick : -60);
        if (!rateLimited)
            return;
        // Held for 60 ticks whatever the server would say now.
        mServer.control("download normal");
        // The limit was noted at tick 1000: at 1030 the download is still held back, at 1060 it
        // goes through.
        appData().mTick += 30;
        QVERIFY(!download("HPG.gz"));
        appData().mTick += 30;
        QVERIFY(download("HPG.gz"));
    }

    // No answer moves the current host to another relay host.
    void noAnswerSwitchesTheHost()
    {
        // init() empties the relay list, so the hosts to switch to are supplied here.
        appData().mRelayList = mServer.hosts();
        mServer.control("download drop");
        const QString before = appData().mServerHost;
        QVERIFY(!download("HPG.gz"));
        QVERIFY(appData().mServerHost != before);
        QVERIFY(mServer.hosts().contains(appData().mServerHost));
    }

    // Bars that end before the reference day are fetched over HTTP first.
    void updateFillsTheGapBeforeTheReferenceDay()
    {
        auto sym = std::make_shared<Symbol>("VNM");
        QVERIFY(QCoro::waitFor(downloadFile("data", "VNM.gz")));
        QFile file(mDir.path() + "/VNM");
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Keep only what is older than a week, as if the program had been off.
        std::vector<Bar> bars = byteToBars(file.readAll());
        const QDate weekAgo = QDate::currentDate().addDays(-7);
        // Midnight a week ago in the form of mDateTime: day 20240102 becomes 20240102000000, which
        // needs 64 bits.
        const qint64 cut = (weekAgo.year() * 10000 + weekAgo.month() * 100 + weekAgo.day()) *
                           qint64(1000000);
        while (!bars.empty() && bars.back().mDateTime >= cut)
            bars.pop_back();
        QVERIFY(!bars.empty());
        file.resize(0);
        // Truncating does not move the file position, which readAll() left at the old end.
        file.seek(0);
        file.write(serialize(bars));
        file.close();
        sym->mT1Bars = {bars.end() - 100, bars.end()};
        // An unopened socket and an empty subscription stand in for a feed. Both are reset after
        // the call because init() does not clear them.
        appData().mChannel.reset(new QWebSocket);
        appData().mSubscription = FeedSubscription{};
        QCoro::waitFor(sym->sendHistoryCmd("", false));
        appData().mSubscription.reset();
        appData().mChannel.reset();
        QVERIFY(sym->mT1Bars.back().mDateTime > cut);
        QCOMPARE(appData().mLastDataTick, appData().mTick);
    }
};

QTEST_GUILESS_MAIN(TstSymbolServer)
#include "tst_symbol_server.moc"
