#include "core/async.h"
#include "core/completion_handle.h"
#include "core/http_client.h"
#include "core/readers/market_depth.h"
#include "core/zlib_inflate.h"
#include "market/bar.h"
#include "market/download.h"
#include "market/feed_send.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "service/site_dashboard.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "common/bar_samples.h"
#include "common/devserver.h"
#include "common/server_profile.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QWebSocket>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

// The feed session with chart windows against the development server: history loops per code,
// what the server's replies and pushes do to the windows' instruments.
namespace {

// What the allocator may do on its own: give a new object the place of one freed just before.
// A test names the object to watch; once freed, its block waits for the next allocation of
// its size made while the test has armed the reuse.
struct AddressReuse
{
    const void *watched = nullptr;
    void *parked = nullptr;
    std::size_t size = 0;
    bool armed = false;
};
AddressReuse addressReuse;

} // namespace

void *operator new(std::size_t size)
{
    AddressReuse &r = addressReuse;
    if (r.armed && r.parked && size == r.size) {
        r.armed = false;
        return std::exchange(r.parked, nullptr);
    }
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    AddressReuse &r = addressReuse;
    if (block && block == r.watched) {
        r.watched = nullptr;
        r.parked = block;
        return;
    }
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    operator delete(block);
}

// The rest of the family comes through the two above. The library's own forms would do so too,
// but a sanitizer's or another allocator's need not: a block of their nothrow new would then
// reach the free() above (an allocation freed by another family than it came from).
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    operator delete(block);
}

void operator delete[](void *block) noexcept
{
    operator delete(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    operator delete(block);
}

namespace {

constexpr qint64 kCutTime = 91500; // the stored bars end before this minute of the server's day

// The server's day: today on weekdays, the Friday before at a weekend, so the stored bars of
// that morning need no HTTP fetch and the server's frames fill the rest of the morning.
QDate serverDay()
{
    QDate day = QDate::currentDate();
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

qint64 dayNumber(const QDate &d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

qint64 cutDateTime()
{
    return dayNumber(serverDay()) * 1000000 + kCutTime;
}

DevServerFixture::Options serverOptions()
{
    DevServerFixture::Options options;
    options.now = QString::number(dayNumber(serverDay())) + QStringLiteral("100000");
    options.frozen = true;
    return options;
}

const QStringList kCodes{"VNM", "ACB", "SSI", "MBB", "US30", "VN30F1M"};

bool isOpen(const std::shared_ptr<CompletionHandle> &handle)
{
    return handle && !handle->isCompleted();
}

} // namespace

class TstFeedWindows : public QObject
{
    Q_OBJECT

    DevServerFixture mServer{serverOptions()};
    std::unique_ptr<ServerProfile> mProfile;
    QTemporaryDir mMaster; // the server's files of every code, downloaded once

    // Copies the code's files from the master copy, cut before the morning's kCutTime; with
    // scale the stored prices are multiplied, with lastSeconds the last minute gets seconds.
    void storeFiles(const QString &code, double scale = 1.0, int lastSeconds = 0)
    {
        for (const QString &suffix : {QString(), QStringLiteral(".m15")}) {
            QFile master(mMaster.path() + '/' + code + suffix);
            QVERIFY(master.open(QIODevice::ReadOnly));
            std::vector<Bar> bars = byteToBars(master.readAll());
            while (!bars.empty() && bars.back().mDateTime >= cutDateTime())
                bars.pop_back();
            QVERIFY(!bars.empty());
            for (Bar &bar : bars) {
                bar.mOpen *= scale;
                bar.mHigh *= scale;
                bar.mLow *= scale;
                bar.mClose *= scale;
            }
            if (suffix.isEmpty())
                bars.back().mDateTime += lastSeconds;
            QFile stored(mProfile->docDir() + '/' + code + suffix);
            QVERIFY(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
            stored.write(serialize(bars));
        }
    }

    // A window on code whose instrument has loaded its stored bars, without a history request.
    ChartWindow *loadedWindow(const QString &code)
    {
        ChartWindowSetting setting;
        setting.sym = code;
        ChartWindow *window = appData().mMdiController->addWindow(setting);
        const std::shared_ptr<Symbol> symbol = window->symbol;
        symbol->mTF = window->getTimeframe();
        const bool loaded = QCoro::waitFor(symbol->loadData());
        symbol->mLoading = false;
        return loaded ? window : nullptr;
    }

    QStringList commandsNaming(const QString &cmd, const QString &name)
    {
        const QString pattern = QStringLiteral(R"("cmd":"%1","name":"%2")").arg(cmd, name);
        return mProfile->feedCommands().filter(pattern);
    }

    void connectFeed()
    {
        appData().mToken = mServer.demoToken();
        detach(appData().logIn());
    }

    void control(const QString &command)
    {
        const QString answer = mServer.control(command);
        QVERIFY2(answer.startsWith(QLatin1String("ok")), qPrintable(command + " -> " + answer));
    }

    // One message pushed by the server, handled once the call returns true. The dashboard is
    // the last answer to a connect's first request: once it is in, nothing else is on its way.
    bool push(const QString &text)
    {
        AppData &app = appData();
        if (!QTest::qWaitFor([&] { return bool(app.mDashboard); }))
            return false;
        app.mLastDataTick = 0;
        const QString answer = mServer.control(QStringLiteral("send ") + text);
        if (!answer.startsWith(QLatin1String("ok ")) || answer == QLatin1String("ok 0"))
            return false;
        return QTest::qWaitFor([&] { return app.mLastDataTick == app.mTick; });
    }

    // The server's one-minute bars of a code from a minute on, as a history fetch over HTTP gets
    // them.
    std::vector<Bar> serverBars(const QString &wire, qint64 fromDateTime)
    {
        const QString body = QStringLiteral(R"({"name":"%1","date":%2,"time":%3})")
                                 .arg(wire)
                                 .arg(fromDateTime / 1000000)
                                 .arg(fromDateTime % 1000000);
        const HttpReply reply =
            QCoro::waitFor(postJson(mServer.host(), QStringLiteral("/update"), body.toUtf8(),
                                    mServer.demoToken(), std::chrono::seconds(20)));
        const auto records =
            reply.ok() ? inflateStream(reply.body, ZlibFormat::Zlib) : std::nullopt;
        return records ? byteToBars(*records) : std::vector<Bar>();
    }

    static QString serverTime(int hhmmss)
    {
        return QString::number(dayNumber(serverDay()) * 1000000 + hhmmss);
    }

    static QString barLine(const QString &wire, int hhmmss, double price)
    {
        return QStringLiteral("%1%2;%3;%4;%4;%4;%4;500")
            .arg(dayNumber(serverDay()) % 1000000, 6, 10, QLatin1Char('0'))
            .arg(hhmmss, 6, 10, QLatin1Char('0'))
            .arg(wire)
            .arg(price);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        mProfile = std::make_unique<ServerProfile>(mServer);
        AppData &app = appData();
        app.mFxSymsName = {QStringLiteral("US30")};
        app.mToken = mServer.demoToken();
        app.mDir = mMaster.path();
        for (const QString &code : kCodes) {
            const QString wire = isFx(code) ? QLatin1Char('1') + code : code;
            QVERIFY(QCoro::waitFor(downloadFile(QStringLiteral("data"), wire + ".gz")));
            QVERIFY(QCoro::waitFor(downloadFile(QStringLiteral("data"), wire + ".m15.gz")));
        }
    }

    void init()
    {
        AppData &app = appData();
        app.logOut();
        QDir docs(mProfile->docDir());
        for (const QString &name : docs.entryList(QDir::Files))
            docs.remove(name);
        app.mDir = mProfile->docDir();
        app.mServerHost = mServer.host();
        app.mFxSymsName = {QStringLiteral("US30")};
        app.mTick = 1000;
        app.mLastDataTick = 0;
        app.mDashboard.reset();
        app.mMdiController = std::make_unique<MdiController>();
        control(QStringLiteral("reset"));
        control(QStringLiteral("clear"));
        control(QStringLiteral("no-live on"));
    }

    void cleanup()
    {
        AppData &app = appData();
        control(QStringLiteral("clock ") + serverOptions().now);
        app.logOut();
        app.mMdiController.reset();
        app.mSymLevels.clear();
        feedTiming() = FeedTiming();
        setFeedSender({});
    }

    void cleanupTestCase() { mProfile.reset(); }

    // One loop per code: the first command of the connect asks for the extras, the second
    // window of a code gets no loop of its own but shares the first one's; frames, raw or zlib,
    // reach every window of their code, a world code's through its "1".
    void connectStartsOneLoopPerCode_data()
    {
        QTest::addColumn<bool>("rawFrames");
        QTest::newRow("zlib frames") << false;
        QTest::newRow("raw frames") << true;
    }

    void connectStartsOneLoopPerCode()
    {
        QFETCH(bool, rawFrames);
        control(QStringLiteral("raw-frames ") + (rawFrames ? "on" : "off"));
        storeFiles("VNM");
        storeFiles("US30");
        ChartWindow *a1 = loadedWindow("VNM");
        ChartWindow *a2 = loadedWindow("VNM");
        ChartWindow *b = loadedWindow("US30");
        QVERIFY(a1 && a2 && b);
        connectFeed();
        QTRY_COMPARE(commandsNaming("updatev3", "1US30").size(), 1);
        const QStringList sent = mProfile->feedCommands();
        QCOMPARE(sent.filter(R"("cmd":"updatev3")").size(), 2);
        QVERIFY2(sent.at(0).startsWith(R"({"cmd":"updatev3","name":"VNM",)"),
                 qPrintable(sent.at(0)));
        QCOMPARE(sent.filter(R"({"cmd":"getana")").size(), 1);
        QVERIFY(sent.indexOf(QRegularExpression(R"(.*"getana".*)")) <
                sent.indexOf(QRegularExpression(R"(.*"name":"1US30".*)")));
        QVERIFY(a1->symbol->mUpdaterScheduler);
        QCOMPARE(a2->symbol->mUpdaterScheduler, a1->symbol->mUpdaterScheduler);
        QVERIFY(b->symbol->mUpdaterScheduler != a1->symbol->mUpdaterScheduler);

        QTRY_VERIFY(!isOpen(a1->symbol->mUpdaterScheduler) &&
                    !isOpen(b->symbol->mUpdaterScheduler));
        for (ChartWindow *window : {a1, a2, b})
            QVERIFY2(window->symbol->mT1Bars.back().mDateTime > cutDateTime(),
                     qPrintable(window->symbol->mName));
        QCOMPARE(a2->symbol->mT1Bars.back().mDateTime, a1->symbol->mT1Bars.back().mDateTime);
        QVERIFY(a1->statusText.isEmpty());
    }

    // A code the server never answers: one command, resent only after 19 silent ticks, and
    // the sixth call gives up and closes the feed.
    void unansweredCodeGivesUp_data()
    {
        QTest::addColumn<qint64>("silentTicks");
        QTest::addColumn<int>("commandsSent");
        QTest::newRow("18 silent ticks: sent once") << qint64(18) << 1;
        QTest::newRow("19 silent ticks: sent at every call up to the fifth") << qint64(19) << 5;
    }

    void unansweredCodeGivesUp()
    {
        QFETCH(qint64, silentTicks);
        QFETCH(int, commandsSent);
        control(QStringLiteral("ignore-update VNM"));
        feedTiming().historyRetry = std::chrono::milliseconds(20);
        // The extras would bring answers and so break the silence; the time passes as the first
        // command leaves.
        auto history = std::make_shared<QStringList>();
        setFeedSender([history, silentTicks](const QString &text) {
            if (!text.contains(QLatin1String("updatev3")))
                return;
            if (history->isEmpty())
                appData().mTick += silentTicks;
            history->append(text);
            sendOnFeed(text);
        });
        storeFiles("VNM");
        ChartWindow *window = loadedWindow("VNM");
        QVERIFY(window);
        connectFeed();
        QTRY_VERIFY(!history->isEmpty());
        QTRY_VERIFY(!appData().isFeedConnected());
        QCOMPARE(history->size(), commandsSent);
        QVERIFY(!isOpen(window->symbol->mUpdaterScheduler));
        QVERIFY(!appData().mBusyAuthenLogin);
    }

    // A frame whose first close is three times off the stored last close: applied when it
    // starts at the stored last minute, otherwise the request ends, the stored bars stay, and
    // the code's files are downloaded again, once in the run.
    void ratioTest_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("lastSeconds");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("same date-time: applied") << "ACB" << 0 << false;
        QTest::newRow("other date-time: reloaded once") << "MBB" << 30 << true;
    }

    void ratioTest()
    {
        QFETCH(QString, code);
        QFETCH(int, lastSeconds);
        QFETCH(bool, reloaded);
        storeFiles(code, 3.0, lastSeconds);
        ChartWindow *window = loadedWindow(code);
        QVERIFY(window);
        const Bar stored = window->symbol->mT1Bars.back();
        mProfile->clearRecord();
        connectFeed();
        QTRY_VERIFY(window->symbol->mUpdaterScheduler &&
                    window->symbol->mUpdaterScheduler->isCompleted());
        if (!reloaded) {
            QVERIFY(window->statusText.isEmpty());
            QVERIFY(window->symbol->mT1Bars.back().mDateTime > cutDateTime());
            QVERIFY(mProfile->asked("/download").isEmpty());
            return;
        }
        // The server's own history replaces the stored one, and a new request fills the rest.
        QTRY_COMPARE(mProfile->asked("/download").size(), 2);
        QTRY_VERIFY(!window->symbol->mT1Bars.empty() &&
                    window->symbol->mT1Bars.back().mDateTime > cutDateTime());
        QVERIFY(window->symbol->mT1Bars.back().mClose < stored.mClose / 2);
        QTRY_COMPARE(commandsNaming("updatev3", code).size(), 2);
        QTRY_VERIFY(!isOpen(window->symbol->mUpdaterScheduler));
        QTRY_VERIFY(window->statusText.isEmpty());

        // A second frame that does not join: the request ends, no further download.
        window->symbol->mUpdaterScheduler = CompletionHandle::create();
        Bar jump = window->symbol->mT1Bars.back();
        jump.mDateTime += 100;
        jump.mOpen = jump.mHigh = jump.mLow = jump.mClose = jump.mClose * 10;
        const std::vector<Bar> before = window->symbol->mT1Bars;
        appData().onData(code.toLatin1() + '\n' + serialize({jump}));
        QVERIFY(window->symbol->mUpdaterScheduler->isCompleted());
        QTest::qWait(300);
        QCOMPARE(mProfile->asked("/download").size(), 2);
        QCOMPARE(window->symbol->mT1Bars.size(), before.size());
    }

    // Bar lines reach only instruments whose request has completed, every window of their code
    // (the second window of a code shares the first one's request); every code of the
    // message that nobody took is unsubscribed.
    void barLinesNeedACompletedRequest()
    {
        control(QStringLiteral("ignore-update ACB"));
        storeFiles("VNM");
        storeFiles("ACB");
        ChartWindow *behind = loadedWindow("VNM");
        ChartWindow *answered = loadedWindow("VNM");
        ChartWindow *waiting = loadedWindow("ACB");
        QVERIFY(behind && answered && waiting);
        connectFeed();
        QTRY_VERIFY(answered->symbol->mUpdaterScheduler &&
                    answered->symbol->mUpdaterScheduler->isCompleted());
        QVERIFY(isOpen(waiting->symbol->mUpdaterScheduler));
        const qint64 waitingLast = waiting->symbol->mT1Bars.back().mDateTime;
        const double price = answered->symbol->mT1Bars.back().mClose;
        QVERIFY(push(QStringList{barLine("VNM", 101500, price), barLine("ACB", 101500, 25.0),
                                 barLine("SSI", 101500, 27.0)}
                         .join("\\n")));
        for (ChartWindow *window : {behind, answered})
            QCOMPARE(window->symbol->mT1Bars.back().mDateTime, cutDateTime() - kCutTime + 101500);
        QCOMPARE(waiting->symbol->mT1Bars.back().mDateTime, waitingLast);
        QTRY_COMPARE(commandsNaming("unsub", "SSI").size(), 1);
        QTRY_COMPARE(commandsNaming("unsub", "ACB").size(), 1);
        QVERIFY(commandsNaming("unsub", "VNM").isEmpty());
    }

    // A world code's reply names it as it was asked for, with its "1", or without it.
    void errorReplies_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("completes");
        QTest::newRow("three parts") << "ACB" << "error ACB 01" << true;
        QTest::newRow("ends in 03") << "ACB" << "error ACB 03" << false;
        QTest::newRow("two parts") << "ACB" << "error ACB" << false;
        QTest::newRow("another code") << "ACB" << "error VNM 01" << false;
        QTest::newRow("world code as sent") << "US30" << "error 1US30 01" << true;
        QTest::newRow("world code without its 1") << "US30" << "error US30 01" << true;
        QTest::newRow("world code ends in 03") << "US30" << "error 1US30 03" << false;
        QTest::newRow("another world code") << "US30" << "error 1GER30 01" << false;
    }

    void errorReplies()
    {
        QFETCH(QString, code);
        QFETCH(QString, reply);
        QFETCH(bool, completes);
        const QString wire = isFx(code) ? QLatin1Char('1') + code : code;
        control(QStringLiteral("ignore-update ") + wire);
        storeFiles(code);
        ChartWindow *first = loadedWindow(code);
        ChartWindow *second = loadedWindow(code);
        QVERIFY(first && second);
        connectFeed();
        QTRY_COMPARE(commandsNaming("updatev3", wire).size(), 1);
        QTRY_VERIFY(!appData().mBusyAuthenLogin);
        QVERIFY(isOpen(first->symbol->mUpdaterScheduler));
        QVERIFY(push(reply));
        QCOMPARE(!isOpen(first->symbol->mUpdaterScheduler), completes);
        QCOMPARE(first->statusText.isEmpty(), completes);
    }

    // A connection that froze (a relay that passes nothing, a network path that died) is closed
    // once two ping intervals brought neither a pong nor a message. The next connect, as the
    // main timer makes it, asks for the history from the last minute held, so the window ends
    // with every minute of the gap once, as the server has them.
    void frozenFeedIsClosedAndTheGapFilled()
    {
        constexpr qint64 kPingMs = 250;
        feedTiming().ping = std::chrono::milliseconds(kPingMs);
        storeFiles("VNM");
        ChartWindow *window = loadedWindow("VNM");
        QVERIFY(window);
        const std::shared_ptr<Symbol> symbol = window->symbol;
        connectFeed();
        QTRY_VERIFY(symbol->mUpdaterScheduler && symbol->mUpdaterScheduler->isCompleted());
        QTRY_VERIFY(!appData().mBusyAuthenLogin);
        const qint64 beforeGap = symbol->mT1Bars.back().minute();

        control(QStringLiteral("freeze-feed on"));
        QElapsedTimer frozen;
        frozen.start();
        control(QStringLiteral("clock ") + serverTime(101000)); // ten minutes pass unseen
        // Two intervals at most after the last pong; a third one covers a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), int(10 * kPingMs));
        QVERIFY2(frozen.elapsed() < 3 * kPingMs, qPrintable(QString::number(frozen.elapsed())));
        QCOMPARE(symbol->mT1Bars.back().minute(), beforeGap);
        QVERIFY(!appData().mBusyAuthenLogin);

        control(QStringLiteral("freeze-feed off"));
        mProfile->clearRecord();
        connectFeed();
        QTRY_COMPARE(commandsNaming("updatev3", "VNM").size(), 1);
        QTRY_VERIFY(symbol->mUpdaterScheduler && symbol->mUpdaterScheduler->isCompleted());
        QTRY_VERIFY(symbol->mT1Bars.back().minute() > beforeGap);

        const std::vector<Bar> served = serverBars(QStringLiteral("VNM"), cutDateTime());
        QVERIFY(served.size() > 10);
        QCOMPARE(served.back().minute(), cutDateTime() - kCutTime + 101000);
        const std::vector<Bar> &held = symbol->mT1Bars;
        QVERIFY(held.size() > served.size());
        for (std::size_t i = 1; i < held.size(); ++i)
            QVERIFY2(held[i - 1].minute() < held[i].minute(),
                     qPrintable(QString::number(held[i].mDateTime)));
        const std::size_t offset = held.size() - served.size();
        for (std::size_t i = 0; i < served.size(); ++i) {
            const Bar &mine = held[offset + i];
            QCOMPARE(mine.minute(), served[i].minute());
            QCOMPARE(mine.mClose, served[i].mClose);
            QCOMPARE(mine.mVolume, served[i].mVolume);
        }
    }

    // Depth messages reach every instrument of their code: "[" levels only, "{" with totals.
    void depthReachesInstruments_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("lastRow");
        QTest::newRow("levels only") << "VN30F1M"
                                     << "VN30F1M[1.2501|1.2500|10|20|1.2503|1.2504|30|40" << 2
                                     << QStringList{"20", "1250.0", "1250.4", "40"};
        QTest::newRow("with totals") << "VNM"
                                     << "VNM{66.4|66.3|100|1500|66.5|66.6|300|400|123.4|" << 3
                                     << QStringList{"1,234", "", "", "0"};
    }

    void depthReachesInstruments()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, rows);
        QFETCH(QStringList, lastRow);
        storeFiles(code);
        ChartWindow *one = loadedWindow(code);
        ChartWindow *two = loadedWindow(code);
        QVERIFY(one && two);
        connectFeed();
        QTRY_VERIFY(one->symbol->mUpdaterScheduler &&
                    one->symbol->mUpdaterScheduler->isCompleted());
        appData().mTick += 3;
        QVERIFY(push(message));
        QVERIFY(one->symbol->mMarketDepth);
        QCOMPARE(one->symbol->mMarketDepth, two->symbol->mMarketDepth);
        QCOMPARE(one->symbol->mMarketDepth->size(), rows);
        const DepthRow last = one->symbol->mMarketDepth->last();
        QCOMPARE(QStringList(last.begin(), last.end()), lastRow);
        QCOMPARE(one->symbol->mDepthTick, appData().mTick);
    }

    // A window that loads while another window of its code waits takes over that request: one
    // command for the two.
    void twoWindowsShareOneRequest()
    {
        control(QStringLiteral("ignore-update VNM"));
        storeFiles("VNM");
        connectFeed();
        QTRY_VERIFY(!appData().mBusyAuthenLogin);
        ChartWindowSetting setting;
        setting.sym = QStringLiteral("VNM");
        ChartWindow *first = appData().mMdiController->addWindow(setting);
        QCoro::waitFor(first->loadData());
        QTRY_COMPARE(commandsNaming("updatev3", "VNM").size(), 1);
        ChartWindow *second = appData().mMdiController->addWindow(setting);
        QCoro::waitFor(second->loadData());
        QVERIFY(isOpen(first->symbol->mUpdaterScheduler));
        QCOMPARE(second->symbol->mUpdaterScheduler, first->symbol->mUpdaterScheduler);
        QVERIFY(!second->symbol->mT1Bars.empty());
        QCOMPARE(commandsNaming("updatev3", "VNM").size(), 1);
    }

    // A connect with chart windows clears a sign-out the server ordered (the main timer then
    // connects by itself again) and brings the adjustments up to date before the history
    // loops: one call when the server answers it, eight while it gives no answer, and then the
    // connect goes on. A connect without a window does neither.
    void connectWithWindows_data()
    {
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<bool>("silentAdjustments");
        QTest::addColumn<int>("adjustmentCalls");
        QTest::addColumn<bool>("manualAfter");
        QTest::newRow("a window, the adjustments answered") << true << false << 1 << false;
        QTest::newRow("a window, no answer to the adjustments")
            << true << true << 8 << false;
        QTest::newRow("no window") << false << false << 0 << true;
    }
    void connectWithWindows()
    {
        QFETCH(bool, withWindow);
        QFETCH(bool, silentAdjustments);
        QFETCH(int, adjustmentCalls);
        QFETCH(bool, manualAfter);
        AppData &app = appData();
        app.mSymAdjInfo.clear();
        app.mYmdAdj = 0;
        app.m_yyyymmddAdjInfoUpdate = 0;
        app.mManualLogin = true;
        if (silentAdjustments) {
            feedTiming().adjustmentTimeout = std::chrono::milliseconds(100);
            control(QStringLiteral("delay /getadj 3000"));
        }
        if (withWindow) {
            storeFiles("VNM");
            QVERIFY(loadedWindow("VNM"));
        }
        connectFeed();
        QVERIFY(app.isFeedConnected());
        QTRY_VERIFY_WITH_TIMEOUT(!app.mBusyAuthenLogin, 10000);
        QCOMPARE(app.mManualLogin, manualAfter);
        QCOMPARE(mProfile->asked(QStringLiteral("/getadj")).size(), adjustmentCalls);
        if (withWindow)
            QTRY_COMPARE(commandsNaming("updatev3", "VNM").size(), 1);
    }

    // The adjustment test after a bar frame reads the timeframe list up to four-hour bars (when
    // that list holds bars), else the one-minute list. Only the timeframe list reaches back
    // before the effective date here, so only a window that reads it finds the adjustment due.
    void adjustmentListOfAFrame_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<bool>("adjusted");
        QTest::newRow("H1: the hourly bars") << 60 << true;
        QTest::newRow("H4: the four-hour bars") << 240 << true;
        QTest::newRow("D1: the minutes") << 1440 << false;
    }
    void adjustmentListOfAFrame()
    {
        QFETCH(int, tf);
        QFETCH(bool, adjusted);
        AppData &app = appData();
        // No bar file can be written or found: the adjustment stops at its first step, and
        // what shows it was due is the instrument's mark.
        app.mDir = mProfile->docDir() + QStringLiteral("/absent");
        app.mSymAdjInfo.clear();
        app.mSymAdjInfo[QStringLiteral("ABC")] = AdjInfo{20240110, 9.0};
        ChartWindowSetting setting;
        setting.sym = QStringLiteral("ABC");
        ChartWindow *window = app.mMdiController->addWindow(setting);
        const std::shared_ptr<Symbol> symbol = window->symbol;
        symbol->mTF = tf;
        symbol->mT1Bars = {sampleBar(20240110090000, 100, 10.0), sampleBar(20240110090100, 100, 10.0)};
        symbol->mTnBars = {sampleBar(20240109090000, 100, 10.0), sampleBar(20240110090000, 100, 10.0)};
        app.onData(QByteArray("ABC\n") + serialize({sampleBar(20240110090200, 100, 10.0)}));
        if (adjusted)
            QTRY_VERIFY(symbol->mAdjusted);
        QTest::qWait(100);
        QCOMPARE(symbol->mAdjusted, adjusted);
        app.mSymAdjInfo.clear();
    }

    // Switching the only window of a world code to another code drops the old wire code with
    // the new code's first command.
    void switchingAwayUnsubscribesTheOldCode()
    {
        storeFiles("US30");
        storeFiles("VNM");
        connectFeed();
        QTRY_VERIFY(!appData().mBusyAuthenLogin);
        ChartWindowSetting setting;
        setting.sym = QStringLiteral("US30");
        ChartWindow *window = appData().mMdiController->addWindow(setting);
        QCoro::waitFor(window->loadData());
        QTRY_VERIFY(window->symbol->mUpdaterScheduler &&
                    window->symbol->mUpdaterScheduler->isCompleted());
        QCoro::waitFor(window->setSymbol(QStringLiteral("VNM")));
        QCOMPARE(window->pendingUnsubscribe, QStringLiteral("1US30"));
        QCoro::waitFor(window->loadData());
        QTRY_COMPARE(commandsNaming("updatev3", "VNM").size(), 1);
        QVERIFY2(commandsNaming("updatev3", "VNM").first().endsWith(R"("unsub":"1US30"})"),
                 qPrintable(commandsNaming("updatev3", "VNM").first()));
        QVERIFY(window->pendingUnsubscribe.isEmpty());
    }

    // A window whose load found no bars has nothing to ask for: the connect starts no loop for
    // it, the connect's first request (with the extras) goes to a window that has bars, and no
    // give-up of a loop that asked nothing closes the feed.
    void windowWithoutBarsGetsNoLoop()
    {
        feedTiming().historyRetry = std::chrono::milliseconds(20);
        feedTiming().barsWait = std::chrono::milliseconds(300);
        storeFiles("VNM");
        ChartWindowSetting setting;
        setting.sym = QStringLiteral("ACB");
        ChartWindow *empty = appData().mMdiController->addWindow(setting); // never loaded
        QVERIFY(loadedWindow("VNM"));
        connectFeed();
        QTRY_COMPARE(commandsNaming("updatev3", "VNM").size(), 1);
        QTRY_COMPARE(mProfile->feedCommands().filter(R"({"cmd":"getana")").size(), 1);
        QVERIFY(!empty->symbol->mUpdaterScheduler);
        QTest::qWait(400); // well past the sixth call of a loop on this interval
        QVERIFY(appData().isFeedConnected());
    }

    // A connect that waits belongs to the connection it opened: once that one is closed and a
    // later connect has opened another (which may sit at the freed socket's address), the
    // waiting connect ends and leaves the new connection to its own connect.
    void waitingConnectEndsWithItsConnection()
    {
        feedTiming().barsWait = std::chrono::milliseconds(10000);
        ChartWindowSetting setting;
        setting.sym = QStringLiteral("VNM");
        appData().mMdiController->addWindow(setting); // no bars: a connect waits for them
        appData().mToken = mServer.demoToken();
        appData().mLoginTick = 0;
        auto firstEnded = std::make_shared<bool>(false);
        detach([](std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await appData().logIn();
            *ended = true;
        }(firstEnded));
        QTRY_COMPARE(appData().mLoginTick, appData().mTick); // into its waits
        QTest::qWait(300);
        QVERIFY(!*firstEnded);
        const QWebSocket *first = appData().mChannel.get();
        addressReuse.watched = first;
        addressReuse.size = sizeof(QWebSocket);
        appData().logOut();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(addressReuse.parked);
        addressReuse.armed = true;
        detach(appData().logIn());
        addressReuse.armed = false;
        QVERIFY(appData().isFeedConnected());
        QCOMPARE(appData().mChannel.get(), first);
        QTRY_VERIFY_WITH_TIMEOUT(*firstEnded, 3000);
        QVERIFY(appData().mBusyAuthenLogin); // the second connect still waits for the bars
    }
};

QTEST_MAIN(TstFeedWindows)
#include "tst_feed_windows.moc"
