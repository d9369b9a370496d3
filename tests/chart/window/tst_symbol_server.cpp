#include "core/settings.h"
#include "market/aggregation.h"
#include "market/download.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "common/bar_samples.h"
#include "common/devserver.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

std::vector<Bar> fileBars(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return byteToBars(file.readAll());
}

void writeBars(const QString &path, const std::vector<Bar> &bars)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(serialize(bars));
}

std::vector<Bar> lastOf(const std::vector<Bar> &bars, std::size_t n)
{
    return {bars.end() - qsizetype(std::min(n, bars.size())), bars.end()};
}

// The minute after the bar's, same prices: a live minute that arrives next.
Bar nextMinute(const Bar &bar)
{
    const QDateTime at =
        QDateTime::fromString(QString::number(bar.minute()), "yyyyMMddHHmmss").addSecs(60);
    Bar next = bar;
    next.mDateTime = at.toString("yyyyMMddHHmmss").toLongLong();
    return next;
}

std::vector<Bar> fifteenMinutesOf(const std::vector<Bar> &minutes)
{
    std::vector<Bar> list;
    for (const Bar &bar : minutes)
        addBar2TnBarList(bar, 15, list, false);
    return list;
}

// Runs the task on the event loop and flags its end.
QCoro::Task<> flagEnd(QCoro::Task<> task, bool &done)
{
    co_await std::move(task);
    done = true;
}

} // namespace

// Downloads and history fetches against the development server on loopback.
class TstSymbolServer : public QObject
{
    Q_OBJECT

    DevServerFixture mServer{DevServerFixture::Options{.relays = true, .extraArgs = {}}};
    QTemporaryDir mDir;

    bool download(const QString &name)
    {
        return QCoro::waitFor(downloadFile("data", name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(mServer.startForProgram("tst_symbol_server"), qPrintable(mServer.errorString()));
    }
    void init()
    {
        AppData &app = appData();
        app.mDir = mDir.path();
        app.mServerHost = mServer.host();
        app.mRelayList.clear();
        app.mToken = mServer.demoToken();
        app.mTick = 1000;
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
        QCOMPARE(appData().mRateLimitTick, rateLimited ? appData().mTick : -60);
        if (!rateLimited)
            return;
        // Held for 60 ticks whatever the server would say now.
        mServer.control("download normal");
        appData().mTick += 30;
        QVERIFY(!download("HPG.gz"));
        appData().mTick += 30;
        QVERIFY(download("HPG.gz"));
    }

    // No answer moves the current host to another relay host.
    void noAnswerSwitchesTheHost()
    {
        appData().mRelayList = mServer.hosts();
        mServer.control("download drop");
        const QString before = appData().mServerHost;
        QVERIFY(!download("HPG.gz"));
        QVERIFY(appData().mServerHost != before);
        QVERIFY(mServer.hosts().contains(appData().mServerHost));
    }

    // The one-minute file of the code as downloaded, then cut to what is older than a week, as
    // if the program had been off; the bars kept.
    std::vector<Bar> weekOldFile(const QString &code)
    {
        if (!QCoro::waitFor(downloadFile("data", code + ".gz")))
            return {};
        std::vector<Bar> bars = fileBars(mDir.path() + "/" + code);
        while (!bars.empty() && bars.back().mDateTime >= weekAgo())
            bars.pop_back();
        writeBars(mDir.path() + "/" + code, bars);
        return bars;
    }
    static qint64 weekAgo()
    {
        const QDate day = QDate::currentDate().addDays(-7);
        return (day.year() * 10000 + day.month() * 100 + day.day()) * qint64(1000000);
    }
    static void fakeFeed(bool connected)
    {
        appData().mSubscription.reset();
        appData().mChannel.reset();
        if (connected) {
            appData().mChannel.reset(new QWebSocket);
            appData().mSubscription = FeedSubscription{};
        }
    }

    // Bars that end before the reference day are fetched over HTTP first.
    void updateFillsTheGapBeforeTheReferenceDay()
    {
        auto sym = std::make_shared<Symbol>("VNM");
        const std::vector<Bar> bars = weekOldFile("VNM");
        QVERIFY(!bars.empty());
        sym->mT1Bars = lastOf(bars, 100);
        fakeFeed(true);
        QCoro::waitFor(sym->sendHistoryCmd("", false));
        fakeFeed(false);
        QVERIFY(sym->mT1Bars.back().mDateTime > weekAgo());
        QCOMPARE(appData().mLastDataTick, appData().mTick);
    }

    // A history reply that arrives after the window switched to another code is dropped: it
    // reaches neither the new code's bars nor its file.
    void historyReplyAfterASwitchIsDropped()
    {
        QVERIFY(QCoro::waitFor(downloadFile("data", "MWG.gz")));
        const std::vector<Bar> mwg = fileBars(mDir.path() + "/MWG");
        const std::vector<Bar> msn = weekOldFile("MSN");
        QVERIFY(!mwg.empty() && !msn.empty());
        ChartWindow window{ChartWindowSetting{}};
        auto sym = std::make_shared<Symbol>("MSN");
        sym->mWindow = &window;
        sym->mT1Bars = lastOf(msn, 100);
        QCOMPARE(mServer.control("delay /update 1500").left(2), QString("ok"));
        fakeFeed(true);
        bool done = false;
        auto run = flagEnd(sym->sendHistoryCmd("", false), done);
        QTest::qWait(300);
        QVERIFY(!done);
        // The switch, then the new code's load.
        sym->changeSymbol("MWG");
        sym->mT1Bars = lastOf(mwg, 100);
        QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
        fakeFeed(false);
        QCOMPARE(describeBars(sym->mT1Bars), describeBars(lastOf(mwg, 100)));
        QCOMPARE(describeBars(fileBars(mDir.path() + "/MWG")), describeBars(mwg));
    }

    // A fifteen-minute file that the saves started after its download failed is downloaded
    // again by the next load: the daily chart does not keep one bar for good.
    void failedFifteenMinuteDownloadIsFetchedAgain()
    {
        const QString m15 = mDir.path() + "/SSI.m15";
        QCOMPARE(mServer.control("download drop .m15").left(2), QString("ok"));
        auto sym = std::make_shared<Symbol>("SSI");
        sym->mTF = 5;
        QVERIFY(QCoro::waitFor(sym->loadData()));
        QVERIFY(!QFile::exists(m15));
        QVERIFY(sym->addBars({nextMinute(sym->mT1Bars.back())}));
        QTRY_VERIFY(QFile::exists(m15)); // the stub of this save's minutes
        mServer.control("download normal");
        appData().mRateLimitTick = -60;
        auto daily = std::make_shared<Symbol>("SSI");
        daily->mTF = 1440;
        QVERIFY(QCoro::waitFor(daily->loadData()));
        const std::vector<Bar> fifteen = fileBars(m15);
        const std::vector<Bar> minutes = fileBars(mDir.path() + "/SSI");
        QVERIFY2(fifteen.size() > 100, qPrintable(QString::number(fifteen.size())));
        QVERIFY(fifteen.front().minute() <= minutes.front().minute());
        QVERIFY(daily->mTnBars.size() > 1);
    }

    // A fifteen-minute file that ends before the one-minute file (fetched from an older source)
    // takes the minutes between the two ends at the next save: no hole.
    void fifteenMinuteFileBehindIsCaughtUp()
    {
        QVERIFY(QCoro::waitFor(downloadFile("data", "TCB.gz")));
        QVERIFY(QCoro::waitFor(downloadFile("data", "TCB.m15.gz")));
        const QString m15 = mDir.path() + "/TCB.m15";
        std::vector<Bar> minutes = fileBars(mDir.path() + "/TCB");
        QVERIFY(!minutes.empty());
        const int today = minutes.back().date();
        std::vector<Bar> fifteen = fileBars(m15);
        while (!fifteen.empty() && fifteen.back().date() >= today)
            fifteen.pop_back();
        QVERIFY(!fifteen.empty());
        writeBars(m15, fifteen);
        auto sym = std::make_shared<Symbol>("TCB");
        sym->mTF = 5;
        sym->mT1Bars = lastOf(minutes, 30);
        QVERIFY(sym->addBars({nextMinute(minutes.back())}));
        const auto ofToday = [today](const std::vector<Bar> &bars) {
            std::vector<Bar> kept;
            for (const Bar &bar : bars)
                if (bar.date() == today)
                    kept.push_back(bar);
            return kept;
        };
        minutes = fileBars(mDir.path() + "/TCB");
        QCOMPARE(describeBars(ofToday(fileBars(m15))),
                 describeBars(fifteenMinutesOf(ofToday(minutes))));
    }

    // A signal's mark is drawn on the bar whose start minute is the signal's: every signal the
    // server sends must carry the start of a bar of its series' timeframe, as the program folds
    // the fifteen-minute history into that timeframe (a daily bar starts at 0:00 around the clock
    // and at 9:00 on the local market).
    void everySignalIsAtABarOfItsTimeframe()
    {
        AppData &app = appData();
        app.mTrades.clear();
        app.mGenSignals.clear();
        QCOMPARE(QCoro::waitFor(app.pullAnaSiggen()), qint64(0));
        QVERIFY(app.mTrades.size() >= 10);
        for (const auto &[key, trades] : app.mTrades) {
            const QStringList parts = key.split('|');
            QCOMPARE(parts.size(), 3);
            const QString code = parts[0];
            const std::optional<int> tf = getTF(parts[1]);
            QVERIFY2(tf, qPrintable(key));
            // Only an around-the-clock code is served under its "1" name.
            const bool world = download("1" + code + ".m15.gz");
            QVERIFY2(world || download(code + ".m15.gz"), qPrintable(code));
            std::vector<Bar> bars;
            for (const Bar &bar : fileBars(mDir.path() + "/" + code + ".m15"))
                addBar2TnBarList(bar, *tf, bars, world);
            QVERIFY2(!bars.empty(), qPrintable(code));
            QSet<qint64> starts;
            for (const Bar &bar : bars)
                starts.insert(bar.minute());
            int checked = 0;
            for (const Trade &trade : trades) {
                if (trade.mTime < bars.front().mDateTime || trade.mTime > bars.back().mDateTime)
                    continue;
                ++checked;
                QVERIFY2(starts.contains(trade.mTime - trade.mTime % 100),
                         qPrintable(key + " " + QString::number(trade.mTime)));
            }
            QVERIFY2(checked > 0, qPrintable(key));
        }
    }
};

QTEST_GUILESS_MAIN(TstSymbolServer)
#include "tst_symbol_server.moc"
