// One profile through a user's life with the program: a first start, live minutes, restarts
// and a killed process. The test functions run in order and each takes the profile as the one
// before left it.
#include "market/aggregation.h"
#include "chart/window/layout_store.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QtTest>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");
const QString kSecond = QStringLiteral("FPT");
// The market clock stands still: a minute passes only when the test says so.
constexpr qint64 kStart = 20261215100000;

// yyyymmddhhmmss of the minute `minutes` after 10:00 of the test's day, at the given second.
qint64 at(int minutes, int second = 0)
{
    return kStart + (minutes / 60) * 10000 + (minutes % 60) * 100 + second;
}

QString describe(const Bar &bar)
{
    return QStringLiteral("%1 o%2 h%3 l%4 c%5 v%6")
        .arg(bar.mDateTime)
        .arg(bar.mOpen)
        .arg(bar.mHigh)
        .arg(bar.mLow)
        .arg(bar.mClose)
        .arg(bar.mVolume);
}

bool sameBar(const Bar &a, const Bar &b)
{
    return a.minute() == b.minute() && a.mOpen == b.mOpen && a.mHigh == b.mHigh &&
           a.mLow == b.mLow && a.mClose == b.mClose && a.mVolume == b.mVolume;
}

// Pixels of the home area's background (the colour of its bottom right corner, where no window
// stands in these layouts).
QBitArray freeArea(const QImage &screen)
{
    const QImage rgb = screen.convertToFormat(QImage::Format_RGB32);
    const QRgb background = rgb.pixel(rgb.width() - 1, rgb.height() - 1) & 0xFFFFFF;
    QBitArray free(rgb.width() * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            free.setBit(y * rgb.width() + x, (rgb.pixel(x, y) & 0xFFFFFF) == background);
    return free;
}

} // namespace

class TestLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshProfileShowsCandles();
    void liveMinutesAreSaved();
    void restartKeepsWindowsAndFillsTheGap();
    void killedWhileSavingLosesNothing();
    void cleanupTestCase();

private:
    // The server's clock to that moment, and a live round at once.
    void marketAt(qint64 dateTime);
    // Starts the program and waits until it follows every code and shows candles.
    void startAndConnect(const QStringList &codes, const QString &screenshot);
    // The minute file of the code, checked whole; its bars.
    std::vector<Bar> minutes(const QString &code);
    // Downloads of the code's two bar files ("CODE.gz", "CODE.m15.gz").
    int barDownloads(const QString &code);
    // The file's bars from the date-time on equal the server's.
    void sameAsServer(const QString &code, qint64 from);

    DevServerFixture mServer{frozenServer()};
    std::unique_ptr<AppProfile> mProfile;
    std::unique_ptr<AppRunner> mApp;
    QImage mLastScreen;
};

void TestLifecycle::initTestCase()
{
    QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    mProfile = std::make_unique<AppProfile>(mServer);
    mApp = std::make_unique<AppRunner>(*mProfile);
}

void TestLifecycle::cleanupTestCase()
{
    mApp.reset();
}

void TestLifecycle::marketAt(qint64 dateTime)
{
    QVERIFY(mServer.control(QStringLiteral("clock %1").arg(dateTime)).startsWith("ok"));
    QCOMPARE(mServer.control(QStringLiteral("tick")), QStringLiteral("ok"));
}

void TestLifecycle::startAndConnect(const QStringList &codes, const QString &screenshot)
{
    QVERIFY2(mApp->start(), qPrintable(mApp->log()));
    for (const QString &code : codes)
        QVERIFY2(waitUntil([&] { return hasSubscription(mServer, code); }, 40000),
                 qPrintable(code + QStringLiteral(" never subscribed\n") + mApp->log()));
    // Two windows of candles leave far more columns of candle ink than the frames and texts.
    const int wanted = 40 * int(codes.size());
    QVERIFY2(waitUntil([&] { return candleColumns(mApp->screenshot(screenshot)) > wanted; }),
             qPrintable(QStringLiteral("no candles on the screen, see %1.png").arg(screenshot)));
    mLastScreen = mApp->screenshot(screenshot);
}

std::vector<Bar> TestLifecycle::minutes(const QString &code)
{
    const BarFileContents file = readBarFileStrictly(mProfile->minuteFile(code));
    [&] { QVERIFY2(file.whole, qPrintable(code + QStringLiteral(": ") + file.fault)); }();
    return file.bars;
}

int TestLifecycle::barDownloads(const QString &code)
{
    return timesAsked(mServer, QStringLiteral("/download"), u'"' + code + u'.');
}

void TestLifecycle::sameAsServer(const QString &code, qint64 from)
{
    const std::vector<Bar> served = serverMinutes(mServer, code, from);
    QVERIFY(!served.empty());
    const std::vector<Bar> stored = minutes(code);
    QVERIFY(stored.size() >= served.size());
    const auto tail = stored.end() - qsizetype(served.size());
    for (std::size_t i = 0; i < served.size(); ++i)
        QVERIFY2(sameBar(tail[qsizetype(i)], served[i]),
                 qPrintable(describe(tail[qsizetype(i)]) + QStringLiteral(" stored, served ") +
                            describe(served[i])));
}

void TestLifecycle::freshProfileShowsCandles()
{
    startAndConnect({kMaster}, QStringLiteral("lifecycle-1-fresh"));
    QCOMPARE(barDownloads(kMaster), 2);
    for (const QString &path : {mProfile->minuteFile(kMaster), mProfile->m15File(kMaster)}) {
        const BarFileContents file = readBarFileStrictly(path);
        QVERIFY2(file.whole, qPrintable(path + QStringLiteral(": ") + file.fault));
        QVERIFY2(file.bars.size() > 1000, qPrintable(path));
    }
    QCOMPARE(minutes(kMaster).back().minute(), kStart);
}

void TestLifecycle::liveMinutesAreSaved()
{
    const std::size_t before = minutes(kMaster).size();
    // The server repeats the running minute every second: a line missed while the history
    // request was still open comes again.
    marketAt(at(0, 59));
    QTest::qWait(1500);
    // Two more minutes; each new minute saves the one before it and itself.
    marketAt(at(1, 59));
    marketAt(at(2, 59));
    QVERIFY2(waitUntil([&] { return minutes(kMaster).back().minute() == at(2); }),
             qPrintable(mApp->log()));
    QCOMPARE(minutes(kMaster).size(), before + 2);
    // Each line came at the minute's last second: the saved minutes equal the server's bars.
    sameAsServer(kMaster, at(0));
    (void)mApp->screenshot(QStringLiteral("lifecycle-2-live"));
    QVERIFY2(mApp->close(), qPrintable(mApp->log()));
}

void TestLifecycle::restartKeepsWindowsAndFillsTheGap()
{
    // The user adds a window of another code beside the master.
    const QString stored = mProfile->preference(layoutPreferenceKey).toString();
    std::vector<ChartWindowSetting> records = readLayoutText(stored);
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records.front().sym, kMaster);
    ChartWindowSetting second;
    second.sym = kSecond;
    second.tf = QStringLiteral("m1");
    second.x = 620;
    second.y = 120;
    records.push_back(second);
    std::vector<QString> texts;
    for (const ChartWindowSetting &record : records)
        texts.push_back(chartSettingText(record, record.idc));
    mProfile->setPreference(layoutPreferenceKey, layoutText(texts));

    // Minutes pass while the program is closed.
    marketAt(at(6, 59));
    mServer.control(QStringLiteral("clear"));
    startAndConnect({kMaster, kSecond}, QStringLiteral("lifecycle-3-restart"));
    QCOMPARE(barDownloads(kMaster), 0);
    QCOMPARE(barDownloads(kSecond), 2);
    QVERIFY2(waitUntil([&] { return minutes(kMaster).back().minute() == at(6); }),
             qPrintable(mApp->log()));
    sameAsServer(kMaster, at(0));
    const QImage before = mLastScreen;
    QVERIFY2(mApp->close(), qPrintable(mApp->log()));

    // The same windows come back in the same places and nothing is downloaded again.
    marketAt(at(9, 59));
    mServer.control(QStringLiteral("clear"));
    startAndConnect({kMaster, kSecond}, QStringLiteral("lifecycle-4-second-restart"));
    // (The shared symbol lists are refreshed at each sign-in; the bar files are not fetched.)
    QCOMPARE(barDownloads(kMaster), 0);
    QCOMPARE(barDownloads(kSecond), 0);
    QCOMPARE(readLayoutText(mProfile->preference(layoutPreferenceKey).toString()).size(),
             std::size_t(2));
    const QBitArray was = freeArea(before);
    const QBitArray is = freeArea(mLastScreen);
    QCOMPARE(is.size(), was.size());
    QVERIFY(was.count(true) > was.size() / 2);
    const qsizetype moved = (was ^ is).count(true);
    QVERIFY2(moved < was.size() / 200,
             qPrintable(QStringLiteral("%1 pixels changed between window and free area").arg(moved)));
    QVERIFY(waitUntil([&] { return minutes(kMaster).back().minute() == at(9); }));
    sameAsServer(kMaster, at(0));
    sameAsServer(kSecond, at(0));
}

void TestLifecycle::killedWhileSavingLosesNothing()
{
    std::vector<Bar> saved;
    // Minute after minute, each saved as the next comes; the kill lands among the writes.
    for (int minute = 10; minute < 40; ++minute) {
        marketAt(at(minute, 59));
        if (minute == 25) {
            saved = minutes(kMaster);
            mApp->kill();
        }
    }
    QVERIFY(!mApp->isRunning());
    QVERIFY(!saved.empty());

    startAndConnect({kMaster, kSecond}, QStringLiteral("lifecycle-5-after-kill"));
    QVERIFY(waitUntil([&] { return minutes(kMaster).back().minute() == at(39); }));
    QVERIFY2(mApp->close(), qPrintable(mApp->log()));
    for (const QString &code : {kMaster, kSecond}) {
        for (const QString &path : {mProfile->minuteFile(code), mProfile->m15File(code)}) {
            const BarFileContents file = readBarFileStrictly(path);
            QVERIFY2(file.whole, qPrintable(path + QStringLiteral(": ") + file.fault));
        }
    }
    const std::vector<Bar> now = minutes(kMaster);
    for (const Bar &bar : saved) {
        const auto found = std::lower_bound(now.begin(), now.end(), bar, [](const Bar &a, const Bar &b) {
            return a.minute() < b.minute();
        });
        QVERIFY2(found != now.end() && found->minute() == bar.minute(),
                 qPrintable(QStringLiteral("saved minute lost: ") + describe(bar)));
    }
    sameAsServer(kMaster, at(0));
    // The fifteen-minute file counts every minute of today once: it equals the folding of the
    // minute file.
    std::vector<Bar> folded;
    for (const Bar &bar : now)
        if (bar.date() == int(kStart / 1000000))
            addBar2TnBarList(bar, 15, folded, false);
    const BarFileContents m15 = readBarFileStrictly(mProfile->m15File(kMaster));
    QVERIFY(m15.bars.size() > folded.size());
    const auto today = m15.bars.end() - qsizetype(folded.size());
    for (std::size_t i = 0; i < folded.size(); ++i)
        QVERIFY2(sameBar(today[qsizetype(i)], folded[i]),
                 qPrintable(describe(today[qsizetype(i)]) + QStringLiteral(" stored, folded ") +
                            describe(folded[i])));
}

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
