#include "core/completion_handle.h"
#include "core/core_state.h"
#include "core/file_work.h"
#include "market/aggregation.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "platform/allocator.h"
#include "common/disk_hold.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Loading the tails of the bar files, merging received bars and loading older history, on bar
// files made here in a temporary documents folder.
namespace {

// Consecutive minutes around the clock, ending yesterday (fresh files: nothing is downloaded).
std::vector<Bar> minutes(int count, int stepMinutes = 1, qint64 volume = 3)
{
    std::vector<Bar> bars;
    bars.reserve(std::size_t(count));
    QDateTime t(QDate::currentDate().addDays(-1), QTime(12, 0));
    t = t.addSecs(-qint64(count) * 60 * stepMinutes);
    for (int k = 0; k < count; ++k, t = t.addSecs(60 * stepMinutes)) {
        const qint64 date = t.date().year() * 10000 + t.date().month() * 100 + t.date().day();
        const qint64 time = t.time().hour() * 10000 + t.time().minute() * 100;
        const double price = 10 + (k % 7) * 0.25;
        bars.emplace_back(date, time, price, price + 0.5, price - 0.5, price + 0.25, volume);
    }
    return bars;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

std::vector<Bar> readBack(const std::vector<Bar> &bars) { return byteToBars(serialize(bars)); }

std::vector<Bar> tail(const std::vector<Bar> &bars, std::size_t n)
{
    return {bars.end() - qsizetype(std::min(n, bars.size())), bars.end()};
}

std::vector<Bar> fold(const std::vector<Bar> &bars, int tf, bool isFx = true)
{
    std::vector<Bar> list;
    for (const Bar &bar : bars)
        addBar2TnBarList(bar, tf, list, isFx);
    return list;
}

// The bars of timeframe tf from record `first` of a file's records on, as a load builds them.
std::vector<Bar> barsFrom(const std::vector<Bar> &records, std::size_t first, int tf, bool isFx)
{
    const std::vector<Bar> from(records.begin() + qsizetype(first), records.end());
    return tf == 1 || tf == 15 ? from : fold(from, tf, isFx);
}

QString text(const std::vector<Bar> &bars)
{
    QStringList parts;
    for (const Bar &b : bars)
        parts << QString::number(b.mDateTime) + ":" + QString::number(b.mVolume) + ":" +
                     QString::number(b.mClose);
    return parts.join(' ');
}

qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

// Chart windows as the instruments see them, installed for the lifetime of the object.
// The allocator's count of the blocks in use, which some tests read, is not there under the
// address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_HEAP_COUNT() QSKIP("the sanitizer's allocator keeps no count that the program reads")
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKIP_WITHOUT_HEAP_COUNT() QSKIP("the sanitizer's allocator keeps no count that the program reads")
#endif
#endif
#ifndef SKIP_WITHOUT_HEAP_COUNT
#define SKIP_WITHOUT_HEAP_COUNT() (void)0
#endif

class Windows : public WindowDirectory
{
public:
    explicit Windows(std::vector<std::shared_ptr<Symbol>> symbols) : mSymbols(std::move(symbols))
    {
        marketState().windows = [this] { return this; };
    }
    ~Windows() override { marketState().windows = nullptr; }
    std::vector<std::shared_ptr<Symbol>> windowSymbols() const override { return mSymbols; }
    qint64 lastUserActionTick() const override { return 0; }
    bool hasWindows() const override { return !mSymbols.empty(); }

private:
    std::vector<std::shared_ptr<Symbol>> mSymbols;
};

} // namespace

class TstSymbolLoad : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    std::shared_ptr<Symbol> mSym;

    QString t1() const { return mDir.path() + "/ABC"; }
    QString m15() const { return mDir.path() + "/ABC.m15"; }

    bool load() { return QCoro::waitFor(mSym->loadData()); }
    // A one-minute chart of a file of `records` minutes, showing the newest 600 as a load does.
    void showNewestOfMinutes(int records)
    {
        mSym->mIsFx = 1;
        writeFile(t1(), serialize(minutes(records)));
        mSym->mTF = 1;
        mSym->drawList() = tail(readBack(minutes(records)), 600);
        mSym->mDrawBarIdx = 0;
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(t1());
        QFile::remove(m15());
        CoreState &core = coreState();
        MarketState &app = marketState();
        core.mDir = mDir.path();
        app.mFxSymsName = QStringList{"ABC"};
        // Downloads are held back by the rate limit: no test reaches a server here.
        app.mRateLimitTick = core.mTick;
        app.mSymAdjInfo.clear();
        mSym = std::make_shared<Symbol>("ABC");
    }

    void amountsPerTimeframe_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<int>("records1");
        QTest::addColumn<int>("records15");
        QTest::addColumn<int>("foldedRecords"); // tail of the file the timeframe is built from
        QTest::newRow("m1") << 1 << 1000 << 10 << 0;
        QTest::newRow("m3, remainder piece first") << 3 << 1000 << 10 << 1000;
        QTest::newRow("m5, five whole pieces") << 5 << 10000 << 10 << 3000;
        QTest::newRow("m15") << 15 << 700 << 1000 << 600;
        QTest::newRow("H1") << 60 << 700 << 5000 << 2400;
        QTest::newRow("W1, short file") << 7200 << 700 << 5000 << 5000;
    }
    void amountsPerTimeframe()
    {
        QFETCH(int, tf);
        QFETCH(int, records1);
        QFETCH(int, records15);
        QFETCH(int, foldedRecords);
        const std::vector<Bar> one = minutes(records1);
        const std::vector<Bar> fifteen = minutes(records15, 15);
        writeFile(t1(), serialize(one));
        writeFile(m15(), serialize(fifteen));
        mSym->mTF = tf;

        QVERIFY(load());
        QVERIFY(mSym->mLoading); // the caller clears it
        QCOMPARE(text(mSym->mT1Bars), text(tail(readBack(one), 600)));
        const std::vector<Bar> &base = tf < 15 ? one : fifteen;
        const std::vector<Bar> source = tail(readBack(base), std::size_t(foldedRecords));
        QCOMPARE(text(mSym->mTnBars), tf == 1 ? QString() : text(tf == 15 ? source : fold(source, tf)));
        QCOMPARE(fileSize(t1()), qint64(records1) * 28);
    }

    // Older history puts the file's older records in front of the bars held: as many bars more
    // as the list holds, at least 600, or back to a signal; the result is what a fold of the file
    // from the new first record gives, also where the oldest bar held began inside its bucket,
    // and the first visible bar stays on its moment.
    void olderBars_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<bool>("local");  // the local market's session rules
        QTest::addColumn<int>("records"); // of the file that feeds the timeframe
        QTest::addColumn<int>("held");    // its last records, behind the bars held
        QTest::addColumn<qint64>("drawIdx");
        QTest::addColumn<int>("signal");      // the record of a signal to reach; -1: none
        QTest::addColumn<int>("firstRecord"); // of the bars held after the call
        const qint64 unset = Symbol::kUnsetDrawIdx;
        QTest::newRow("m1, 600 held: 600 more")
            << 1 << false << 5000 << 600 << qint64(0) << -1 << 3800;
        QTest::newRow("m1, 2000 held: 2000 more")
            << 1 << false << 5000 << 2000 << qint64(37) << -1 << 1000;
        QTest::newRow("m1, up to the first record")
            << 1 << false << 2500 << 1500 << qint64(5) << -1 << 0;
        // 09:58 begins the oldest bar held; 09:55 to 09:57 join it. 601 bars held.
        QTest::newRow("m5, oldest bar joins older minutes")
            << 5 << false << 8000 << 3002 << unset << -1 << 1990;
        // The 11:30 and 14:45 buckets join the bar before: 596 bars held, 600 more.
        QTest::newRow("m5, local session")
            << 5 << true << 8000 << 3002 << qint64(300) << -1 << 2020;
        QTest::newRow("m15, as stored") << 15 << false << 3000 << 700 << qint64(3) << -1 << 1600;
        // 23:45 begins the oldest bar held; 588 bars held, 600 more.
        QTest::newRow("m30, local session") << 30 << true << 3000 << 1201 << qint64(0) << -1 << 624;
        // 11:45 begins the oldest hour held; 601 bars held.
        QTest::newRow("H1, oldest bar joins older quarters")
            << 60 << false << 6000 << 2401 << qint64(1) << -1 << 1192;
        QTest::newRow("D1, up to the first record")
            << 1440 << false << 6000 << 1000 << qint64(0) << -1 << 0;
        QTest::newRow("W1, up to the first record") << 7200 << false << 20000 << 5000 << qint64(2) << -1 << 0;
        QTest::newRow("m1, signal twelve steps back")
            << 1 << false << 10000 << 600 << qint64(0) << 2000 << 1600;
        QTest::newRow("m1, signal at the minute of the twelfth step")
            << 1 << false << 10000 << 600 << qint64(0) << 1600 << 1600;
        QTest::newRow("m1, signal in the first step: not reached")
            << 1 << false << 10000 << 600 << qint64(0) << 100 << 8800;
        QTest::newRow("m1, signal among the bars held")
            << 1 << false << 10000 << 600 << qint64(0) << 9500 << 8800;
    }
    void olderBars()
    {
        QFETCH(int, tf);
        QFETCH(bool, local);
        QFETCH(int, records);
        QFETCH(int, held);
        QFETCH(qint64, drawIdx);
        QFETCH(int, signal);
        QFETCH(int, firstRecord);
        const bool isFx = !local;
        mSym->mIsFx = isFx ? 1 : 0;
        const std::vector<Bar> source = minutes(records, tf < 15 ? 1 : 15);
        writeFile(tf < 15 ? t1() : m15(), serialize(source));
        if (tf >= 15)
            writeFile(t1(), serialize(minutes(50)));
        const std::vector<Bar> stored = readBack(source);
        const std::size_t start = stored.size() - std::size_t(held);
        const std::vector<Bar> before = barsFrom(stored, start, tf, isFx);
        mSym->mTF = tf;
        mSym->drawList() = before;
        mSym->mDrawBarIdx = drawIdx;
        if (signal >= 0) {
            SigInfo sig;
            sig.mTime = stored[std::size_t(signal)].mDateTime;
            mSym->mSigToShow = sig;
        }
        const std::size_t shown =
            drawIdx < qint64(before.size()) ? std::size_t(drawIdx) : before.size() - 10;
        const qint64 anchor = before[shown].mDateTime;

        QVERIFY(QCoro::waitFor(mSym->loadMoreData()));
        const std::vector<Bar> &after = mSym->getDrawBars();
        QCOMPARE(text(after), text(barsFrom(stored, std::size_t(firstRecord), tf, isFx)));
        // The bar that held the first visible moment is the second visible bar.
        const std::size_t first = std::size_t(mSym->mDrawBarIdx);
        QVERIFY(first + 1 < after.size());
        QVERIFY(after[first + 1].mDateTime <= anchor);
        QVERIFY(first + 2 == after.size() || after[first + 2].mDateTime > anchor);
        QVERIFY(mSym->mLoadedMore);
    }

    // Older history takes only the records before the first bar held that the call keeps (the
    // oldest one itself for the timeframes taken as stored, the one after it for those folded,
    // whose oldest bar is folded again from the records): that bar stays the list's own, as
    // the list holds it, and its minute is never there twice.
    void olderBarsTakeOnlyWhatIsBeforeTheList_data()
    {
        QTest::addColumn<int>("tf");
        for (const Timeframe &timeframe : timeframes)
            QTest::newRow(timeframe.name) << timeframe.minutes;
    }
    void olderBarsTakeOnlyWhatIsBeforeTheList()
    {
        QFETCH(int, tf);
        mSym->mIsFx = 1;
        const std::vector<Bar> source = minutes(3000, tf < 15 ? 1 : 15);
        writeFile(tf < 15 ? t1() : m15(), serialize(source));
        if (tf >= 15)
            writeFile(t1(), serialize(minutes(50)));
        const std::vector<Bar> stored = readBack(source);
        // Few enough bars held that the call reads back to the first record.
        std::vector<Bar> list = barsFrom(stored, stored.size() - 1600, tf, true);
        const bool folded = tf != 1 && tf != 15;
        const std::size_t kept = folded ? 1 : 0;
        QVERIFY(list.size() > kept + 1);
        list[kept].mVolume += 1000;
        list[kept].mHigh += 1;
        mSym->mTF = tf;
        mSym->drawList() = list;
        mSym->mDrawBarIdx = 0;
        QVERIFY(QCoro::waitFor(mSym->loadMoreData()));

        std::vector<Bar> older;
        for (const Bar &bar : stored)
            if (bar.minute() < list[kept].minute())
                older.push_back(bar);
        std::vector<Bar> expected = folded ? fold(older, tf) : older;
        expected.insert(expected.end(), list.begin() + qsizetype(kept), list.end());
        const std::vector<Bar> &after = mSym->getDrawBars();
        QCOMPARE(text(after), text(expected));
        for (std::size_t i = 1; i < after.size(); ++i)
            QVERIFY2(after[i - 1].minute() < after[i].minute(), qPrintable(QString::number(i)));
    }

    // The older records are read a piece of the file at a time: what is put in front is what
    // decoding the whole file keeps, with damaged records, and records at or before the last
    // minute kept, dropped also where they meet the border of two pieces (2,340 records each).
    // A change names records and what they become: "x" damaged, "f" bytes of 0xff, a number a
    // copy of that record. The search for the bars held and for the file's first valid record
    // read past damaged records of either kind. The same whether the older bars are decoded into
    // a list of their own or, where the list has room for them, into its room in front of the
    // bars held.
    void olderBarsOverDamagedRecords_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<bool>("roomy");
        for (const bool roomy : {false, true}) {
            const char *room = roomy ? ", in the list's room" : "";
            QTest::addRow("none%s", room) << QString() << roomy;
            QTest::addRow("first record of 0xff bytes%s", room) << QStringLiteral("0:f") << roomy;
            QTest::addRow("first records damaged and of 0xff bytes%s", room)
                << QStringLiteral("0-5:x 6-9:f") << roomy;
            QTest::addRow("0xff bytes where the search looks%s", room)
                << QStringLiteral("1500:f 2250:f") << roomy;
            QTest::addRow("around the first border%s", room)
                << QStringLiteral("2339:x 2340:2000 2341:2338") << roomy;
            QTest::addRow("first of the second piece back in time%s", room)
                << QStringLiteral("2340:2339") << roomy;
            QTest::addRow("last of the first piece far ahead%s", room)
                << QStringLiteral("2339:2990") << roomy;
            QTest::addRow("first piece but its first record damaged%s", room)
                << QStringLiteral("1-2339:x") << roomy;
            QTest::addRow("everything before the bars held damaged%s", room)
                << QStringLiteral("0-2999:x") << roomy;
        }
    }
    void olderBarsOverDamagedRecords()
    {
        QFETCH(QString, changes);
        QFETCH(bool, roomy);
        mSym->mIsFx = 1;
        QByteArray file = serialize(minutes(6000));
        for (const QString &change : changes.split(' ', Qt::SkipEmptyParts)) {
            const QStringList parts = change.split(':');
            const QStringList range = parts[0].split('-');
            const int first = range[0].toInt();
            const int last = range.value(1, range[0]).toInt();
            for (int r = first; r <= last; ++r) {
                if (parts[1] == "x") // no volume: invalid, its minute still in order
                    file.replace(r * barRecordSize + 24, 4, QByteArray(4, '\0'));
                else if (parts[1] == "f") // no bar at all, its minute past every other
                    file.replace(r * barRecordSize, barRecordSize, QByteArray(barRecordSize, '\xff'));
                else
                    file.replace(r * barRecordSize, barRecordSize,
                                 file.mid(parts[1].toInt() * barRecordSize, barRecordSize));
            }
        }
        writeFile(t1(), file);
        const std::vector<Bar> stored = byteToBars(file);
        // The bars held: those of the last 3,000 records, so that all before them are read.
        const Bar firstHeld = minutes(6000)[3000];
        const auto held = std::find_if(stored.begin(), stored.end(), [&](const Bar &bar) {
            return bar.mDateTime >= firstHeld.mDateTime;
        });
        mSym->mTF = 1;
        mSym->drawList() = std::vector<Bar>(held, stored.end());
        if (roomy)
            mSym->drawList().reserve(stored.size() * 2);
        mSym->mDrawBarIdx = 0;
        const bool olderKept = held != stored.begin();
        QCOMPARE(QCoro::waitFor(mSym->loadMoreData()), olderKept);
        QCOMPARE(text(mSym->getDrawBars()),
                 text(olderKept ? stored : std::vector<Bar>(held, stored.end())));
    }

    // The search for a signal's minute steps back 600 records at a time; a damaged record where
    // a step lands is read past to the first valid one, which reaches back to the signal.
    void olderBarsReachASignalPastADamagedRecord()
    {
        mSym->mIsFx = 1;
        const std::vector<Bar> source = minutes(10000);
        QByteArray file = serialize(source);
        // 8,800 is the tail of 1,200 records; 1,600 is twelve steps back from it.
        file.replace(1600 * barRecordSize, barRecordSize, QByteArray(barRecordSize, '\xff'));
        writeFile(t1(), file);
        const std::vector<Bar> stored = byteToBars(file);
        QCOMPARE(stored.size(), source.size() - 1);
        mSym->mTF = 1;
        mSym->drawList() = std::vector<Bar>(stored.end() - 600, stored.end());
        mSym->mDrawBarIdx = 0;
        SigInfo sig;
        sig.mTime = source[2000].mDateTime;
        mSym->mSigToShow = sig;
        QVERIFY(QCoro::waitFor(mSym->loadMoreData()));
        const std::vector<Bar> &after = mSym->getDrawBars();
        QVERIFY(!after.empty());
        QCOMPARE(after.front().mDateTime, source[1601].mDateTime);
        QCOMPARE(text(after), text(std::vector<Bar>(stored.begin() + 1600, stored.end())));
    }

    // A scroll back to the first record, calls apart as a user's are or one right after the
    // other: every call puts the file's older records in front, in file order, and once the
    // list is long enough to ask for room for the whole file, the calls after that room came
    // build the list in it: the list stays in one piece of memory, made present beforehand,
    // however long it gets.
    void scrollBackToTheFirstRecord_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pauseMs"); // between two calls
        QTest::addColumn<int>("damagedEvery"); // records; 0: none damaged
        QTest::newRow("m1, calls apart") << 1 << 40000 << 100 << 0;
        QTest::newRow("m1, one call after the other") << 1 << 40000 << 0 << 0;
        QTest::newRow("m1, calls apart, damaged records") << 1 << 40000 << 100 << 97;
        QTest::newRow("m15, calls apart") << 15 << 20000 << 100 << 0;
        QTest::newRow("m5, folded: no room") << 5 << 40000 << 100 << 0;
    }
    void scrollBackToTheFirstRecord()
    {
        QFETCH(int, tf);
        QFETCH(int, records);
        QFETCH(int, pauseMs);
        QFETCH(int, damagedEvery);
        mSym->mIsFx = 1;
        QByteArray file = serialize(minutes(records, tf < 15 ? 1 : 15));
        for (int r = damagedEvery; damagedEvery > 0 && r < records; r += damagedEvery)
            file.replace(r * barRecordSize + 24, 4, QByteArray(4, '\0')); // no volume: invalid
        writeFile(tf < 15 ? t1() : m15(), file);
        if (tf >= 15)
            writeFile(t1(), serialize(minutes(50)));
        const std::vector<Bar> stored = byteToBars(file);
        mSym->mTF = tf;
        mSym->drawList() = barsFrom(stored, stored.size() - 600, tf, true);
        mSym->mDrawBarIdx = 0;
        const std::vector<Bar> whole = barsFrom(stored, 0, tf, true);
        const Bar *roomAt = nullptr;
        int calls = 0;
        while (QCoro::waitFor(mSym->loadMoreData())) {
            ++calls;
            QVERIFY(calls < 20);
            const std::vector<Bar> &list = mSym->getDrawBars();
            QVERIFY(list.size() <= whole.size());
            QCOMPARE(text(list), text(tail(whole, list.size())));
            if (pauseMs > 0 && tf != 5) {
                // Asked for at a sixteenth of the file, ready by the call after that.
                if (roomAt)
                    QCOMPARE(list.data(), roomAt);
                else if (list.size() * 16 >= std::size_t(records) * 2)
                    roomAt = list.data();
                if (roomAt)
                    QVERIFY(list.capacity() >= std::size_t(records));
            }
            QTest::qWait(pauseMs);
        }
        QCOMPARE(text(mSym->getDrawBars()), text(whole));
        if (pauseMs > 0 && tf != 5)
            QVERIFY(roomAt);
    }

    // The room a scroll back asks for the whole file goes back when the lists it was for go:
    // the lists reset (a new code, a price adjustment) or another timeframe shown. A scroll to
    // the first record builds the list in that room and asks for no other.
    void roomGoesWithItsLists_data()
    {
        QTest::addColumn<bool>("switchTimeframe");
        QTest::addColumn<bool>("toTheFirst"); // the scroll goes on to the first record
        QTest::newRow("lists reset") << false << false;
        QTest::newRow("timeframe switched") << true << false;
        QTest::newRow("lists reset after a scroll to the first record") << false << true;
    }
    void roomGoesWithItsLists()
    {
        QFETCH(bool, switchTimeframe);
        QFETCH(bool, toTheFirst);
        SKIP_WITHOUT_HEAP_COUNT();
        constexpr int kRecords = 200000;
        showNewestOfMinutes(kRecords);
        // Up to the call that asks for the room, and time for its pages to be made present.
        while (mSym->getDrawBars().size() * 16 < std::size_t(kRecords))
            QVERIFY(QCoro::waitFor(mSym->loadMoreData()));
        QTest::qWait(200);
        while (toTheFirst && QCoro::waitFor(mSym->loadMoreData()))
            QTest::qWait(50);
        const std::size_t held = allocator::bytesInUse();
        if (switchTimeframe)
            QVERIFY(QCoro::waitFor(mSym->setTF(5)));
        else
            mSym->resetAllData();
        const std::size_t room = std::size_t(kRecords) * sizeof(Bar);
        // The list keeps its room when emptied: only a room still waiting goes.
        const bool roomWaited = !toTheFirst;
        // A room still being touched goes once its thread has stopped.
        if (roomWaited)
            QTRY_VERIFY_WITH_TIMEOUT(allocator::bytesInUse() + room <= held, 60000);
        QVERIFY2(roomWaited ? allocator::bytesInUse() + room <= held
                            : allocator::bytesInUse() + room / 2 > held,
                 qPrintable(QStringLiteral("%1 bytes before, %2 after")
                                .arg(held)
                                .arg(allocator::bytesInUse())));
    }

    // The room for the whole file is taken a block at a time: each block costs the interface
    // thread a large page's first touch inside the allocator, so no call of a scroll back takes
    // more than one, the bars' or a column's, beyond the list's own growth. The scroll still
    // reaches the first record in that room.
    void roomComesABlockACall()
    {
        SKIP_WITHOUT_HEAP_COUNT();
        constexpr int kRecords = 200000;
        showNewestOfMinutes(kRecords);
        // Every column in use, as the indicators' reads make them.
        const auto readColumns = [&] {
            (void)mSym->getDrawCloses();
            (void)mSym->getDrawBodies();
            (void)mSym->getDrawHighLows();
            (void)mSym->getDrawTrueRanges();
        };
        readColumns();
        const std::size_t roomBars = std::size_t(kRecords) + kRecords / 64;
        const std::size_t largestBlock = roomBars * sizeof(Bar);
        // A bar's own bytes: itself and its four columns' figures.
        const std::size_t perBar = sizeof(Bar) + 3 * sizeof(double) + sizeof(HighLow);
        int calls = 0;
        for (bool more = true; more;) {
            const std::size_t before = allocator::bytesInUse();
            const std::size_t heldBefore = mSym->getDrawBars().capacity();
            more = QCoro::waitFor(mSym->loadMoreData());
            readColumns();
            const std::size_t held = mSym->getDrawBars().capacity();
            const std::size_t grown = allocator::bytesInUse() - std::min(before, allocator::bytesInUse());
            // The lists' growth, as if they had moved to room of their own, and one block.
            const std::size_t allowed =
                (held > heldBefore ? held - heldBefore : 0) * perBar + largestBlock + (1 << 20);
            QVERIFY2(grown <= allowed, qPrintable(QStringLiteral("call %1: %2 bytes more, %3 allowed")
                                                      .arg(calls + 1)
                                                      .arg(grown)
                                                      .arg(allowed)));
            QVERIFY(++calls < 20);
            QTest::qWait(100);
        }
        QCOMPARE(mSym->getDrawBars().size(), std::size_t(kRecords));
        QVERIFY(mSym->getDrawBars().capacity() >= roomBars);
    }

    // Fewer older records than bars held, none of them to take (the first a copy of a later
    // one, the others damaged), and room in the list for them: the bars held, moved back to make
    // way, come back to their places.
    void damagedOlderRecordsLeaveTheRoomyList()
    {
        mSym->mIsFx = 1;
        const std::vector<Bar> all = minutes(4000);
        QByteArray file = serialize(all);
        file.replace(0, barRecordSize, file.mid(3500 * barRecordSize, barRecordSize));
        for (int r = 1; r < 1000; ++r)
            file.replace(r * barRecordSize + 24, 4, QByteArray(4, '\0'));
        writeFile(t1(), file);
        const std::vector<Bar> stored = readBack(tail(all, 3000));
        mSym->mTF = 1;
        mSym->drawList() = stored;
        mSym->drawList().reserve(8000);
        mSym->mDrawBarIdx = 0;
        QVERIFY(!QCoro::waitFor(mSym->loadMoreData()));
        QCOMPARE(text(mSym->getDrawBars()), text(stored));
    }

    // Nothing older to put in front, or a file that cannot be read: the bars held stay.
    void olderBarsKeepTheList_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<bool>("withFifteen");
        QTest::addColumn<bool>("result");
        QTest::newRow("H1 held from the first quarter") << 60 << true << false;
        QTest::newRow("H1 without a fifteen-minute file") << 60 << false << true;
        QTest::newRow("m3 held from before the first minute") << 3 << true << false;
    }
    void olderBarsKeepTheList()
    {
        QFETCH(int, tf);
        QFETCH(bool, withFifteen);
        QFETCH(bool, result);
        const std::vector<Bar> fifteen = minutes(3000, 15);
        writeFile(t1(), serialize(minutes(3000)));
        if (withFifteen)
            writeFile(m15(), serialize(fifteen));
        mSym->mTF = tf;
        // Twenty minutes more than the file holds: as after a download of a shorter history.
        mSym->mTnBars = fold(readBack(tf < 15 ? minutes(3020) : fifteen), tf);
        const std::vector<Bar> before = mSym->mTnBars;
        QCOMPARE(QCoro::waitFor(mSym->loadMoreData()), result);
        QCOMPARE(text(mSym->mTnBars), text(before));
    }

    void repairs_data()
    {
        QTest::addColumn<int>("extraBytes");  // stray bytes after the whole records
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("sizeAfter"); // -1: deleted
        QTest::newRow("30 bytes: cut to one record") << 2 << 1 << true << qint64(28);
        QTest::newRow("20 bytes: deleted") << 20 << 0 << false << qint64(-1);
        QTest::newRow("torn record after 40") << 13 << 40 << true << qint64(40 * 28);
    }
    void repairs()
    {
        QFETCH(int, extraBytes);
        QFETCH(int, records);
        QFETCH(bool, result);
        QFETCH(qint64, sizeAfter);
        writeFile(t1(), serialize(minutes(records)) + QByteArray(extraBytes, '\x05'));
        QCOMPARE(load(), result);
        QCOMPARE(QFile::exists(t1()) ? fileSize(t1()) : -1, sizeAfter);
        QCOMPARE(mSym->mT1Bars.size(), std::size_t(records));
    }

    // A fifteen-minute file with a torn last record is read from its whole records.
    void tornFifteenMinuteTail()
    {
        const std::vector<Bar> fifteen = minutes(100, 15);
        writeFile(t1(), serialize(minutes(50)));
        writeFile(m15(), serialize(fifteen) + QByteArray(9, '\x33'));
        mSym->mTF = 60;
        QVERIFY(load());
        QCOMPARE(text(mSym->mTnBars), text(fold(readBack(fifteen), 60)));
    }

    // A piece of the tail without one valid record proves the file damaged: it is deleted, to
    // be downloaded again.
    void aPieceWithoutAValidBarDeletesTheFile()
    {
        QByteArray file = serialize(minutes(1000));
        for (int r = 0; r < 400; ++r) // the remainder piece read first, of no volume: invalid
            file.replace(r * barRecordSize + 24, 4, QByteArray(4, '\0'));
        writeFile(t1(), file);
        mSym->mTF = 3;
        QVERIFY(!load());
        QVERIFY(!QFile::exists(t1()));
    }

    void missingFifteenMinuteFileKeepsTheMinutes()
    {
        writeFile(t1(), serialize(minutes(50)));
        mSym->mTF = 60;
        QVERIFY(!load());
        QCOMPARE(mSym->mT1Bars.size(), std::size_t(50));
        QVERIFY(QFile::exists(t1()));
    }

    void busyLoadGivesFalse()
    {
        writeFile(t1(), serialize(minutes(50)));
        mSym->mLoading = true;
        QVERIFY(!load());
        QVERIFY(mSym->mT1Bars.empty());
    }

    void spikes_data()
    {
        QTest::addColumn<QList<double>>("closes");
        QTest::addColumn<bool>("corrupted");
        QTest::newRow("jump and straight back") << QList<double>{10, 25, 10} << true;
        QTest::newRow("jump that stays") << QList<double>{10, 25, 26} << false;
        QTest::newRow("below a factor of two") << QList<double>{10, 19, 10} << false;
        QTest::newRow("fall and back later") << QList<double>{10, 4, 4, 10.5} << true;
        QTest::newRow("two bars") << QList<double>{10, 25} << false;
    }
    void spikes()
    {
        QFETCH(QList<double>, closes);
        QFETCH(bool, corrupted);
        std::vector<Bar> bars;
        for (double c : closes)
            bars.emplace_back(20240105, 100000, c, c, c, c, 1);
        QCOMPARE(Symbol::isDataCorrupted(bars), corrupted);
    }

    // The first spike deletes the files to fetch them again; fresh data with the same spike is
    // the market's own move and loads instead of being deleted again and again.
    void genuineSpikeLoadsAfterOneRepair()
    {
        std::vector<Bar> one = minutes(30);
        for (std::size_t k = 0; k < one.size(); ++k) {
            const double price = k >= 10 && k < 20 ? 30 : 10;
            for (double *p : {&one[k].mOpen, &one[k].mHigh, &one[k].mLow, &one[k].mClose})
                *p = price;
        }
        mSym = std::make_shared<Symbol>("SPK");
        const QString path = mDir.path() + "/SPK";
        writeFile(path, serialize(one));
        writeFile(path + ".m15", serialize(fold(one, 15)));
        mSym->mTF = 3;
        QVERIFY(!QCoro::waitFor(mSym->loadData()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + ".m15")); // both files go, to be downloaded again
        QVERIFY(mSym->mT1Bars.empty());

        writeFile(path, serialize(one)); // as the download brings it back
        mSym->mLoading = false;
        QVERIFY(QCoro::waitFor(mSym->loadData()));
        QVERIFY(QFile::exists(path));
        QCOMPARE(mSym->mT1Bars.size(), one.size());
    }

    // Two instruments of one code both find the adjustment due (the second on bars it read
    // before the first rewrote the files): each file is scaled once.
    void adjustmentAppliedOnceOverTwoLoads()
    {
        marketState().mFxSymsName.clear();
        std::vector<Bar> one = minutes(40);
        const qint64 date = one[20].date() + 1; // bars of the first day are before it
        std::vector<Bar> stale = readBack(one);
        writeFile(t1(), serialize(one));
        writeFile(m15(), serialize(fold(one, 15)));
        const double close = stale.back().mClose;
        marketState().mSymAdjInfo["ABC"] = AdjInfo{date + 100, close / 2};
        auto first = std::make_shared<Symbol>("ABC");
        auto second = std::make_shared<Symbol>("ABC");
        first->mTF = 5;
        QVERIFY(QCoro::waitFor(first->loadData()));
        QVERIFY(first->mAdjusted);
        QVERIFY(!first->mLoading);
        const std::vector<Bar> loaded = byteToBars(serialize(first->mT1Bars));
        QCOMPARE(loaded.size(), stale.size());
        QCOMPARE(loaded.back().mClose, float(close / 2));

        QVERIFY(QCoro::waitFor(second->checkAdjustment(0.98, stale)));
        QVERIFY(!second->mLoading);
        const auto stored = readBack(byteToBars([&] {
            QFile f(t1());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()));
        QCOMPARE(stored.size(), stale.size());
        QCOMPARE(stored.back().mClose, double(float(close / 2)));
    }

    // A long file is scaled block by block with the event loop turning between the blocks. At
    // every turn the file on disk is the old one or the whole new one (a kill at any moment keeps
    // one of the two), and the new one is what scaling the whole file at once gives: a minute
    // repeated across two blocks and an invalid record are dropped as there.
    void aLongFileIsAdjustedInBlocksAndStaysWhole()
    {
        marketState().mFxSymsName.clear();
        const qsizetype block = 4 * 1024 * 1024 / 28; // the records of one block of the rewrite
        const std::vector<Bar> one = minutes(int(block * 2 + block / 2));
        QByteArray old = serialize(one);
        old.replace(block * 28, 28, old.mid((block - 1) * 28, 28));
        old.replace((2 * block + 5) * 28, 28, QByteArray(28, '\0'));
        writeFile(t1(), old);
        const qint64 date = one.back().date();
        const double ratio = 0.5;
        std::vector<Bar> scaled = byteToBars(old);
        for (Bar &bar : scaled) {
            if (bar.date() >= date)
                break;
            bar.mOpen *= ratio;
            bar.mHigh *= ratio;
            bar.mLow *= ratio;
            bar.mClose *= ratio;
        }
        const QByteArray adjusted = serialize(scaled);
        QVERIFY(adjusted != old);
        const auto onDisk = [this] {
            QFile f(t1());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        int turnsOnTheOldFile = 0;
        int mixed = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&] {
            const QByteArray now = onDisk();
            turnsOnTheOldFile += now == old ? 1 : 0;
            mixed += now != old && now != adjusted ? 1 : 0;
        });
        turn.start(0);
        QVERIFY(QCoro::waitFor(mSym->adjustAt(date, ratio)));
        turn.stop();
        QCOMPARE(mixed, 0);
        QVERIFY2(turnsOnTheOldFile >= 2, qPrintable(QString::number(turnsOnTheOldFile)));
        QVERIFY(onDisk() == adjusted);
    }

    // A load reads, cuts and deletes its files on the disk thread: while a sync holds that
    // thread the load waits, and the interface thread goes on with the lists as they were.
    void aLoadReadsOnTheDiskThread_data()
    {
        QTest::addColumn<int>("tf");
        QTest::newRow("m1") << 1;
        QTest::newRow("m5") << 5;
        QTest::newRow("W1") << 7200;
    }
    void aLoadReadsOnTheDiskThread()
    {
        QFETCH(int, tf);
        const std::vector<Bar> one = minutes(3000);
        writeFile(t1(), serialize(one) + "torn");
        writeFile(m15(), serialize(fold(one, 15)));
        mSym->mTF = tf;
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<bool> loading = mSym->loadData();
        QTest::qWait(50);
        QVERIFY(!loading.isReady());
        QVERIFY(mSym->mT1Bars.empty());
        QCOMPARE(fileSize(t1()), qint64(one.size()) * 28 + 4);
        hold.reset();
        QVERIFY(QCoro::waitFor(std::move(loading)));
        QCOMPARE(text(mSym->mT1Bars), text(tail(readBack(one), 600)));
        QCOMPARE(fileSize(t1()), qint64(one.size()) * 28);
        QVERIFY(tf == 1 || !mSym->mTnBars.empty());
    }

    // A minute received while the adjustment rewrites the files (which the save must leave
    // alone) survives the reload that follows, and the save after it writes it to both files.
    void aMinuteReceivedDuringAnAdjustmentIsKept_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<int>("otherTf"); // of a second window of the code; 0 for none
        QTest::addColumn<bool>("bothReceive"); // or only the second window
        QTest::addColumn<bool>("beforeTheDate"); // the minute is older than the effective date
        QTest::newRow("m1") << 1 << 0 << true << false;
        QTest::newRow("m5") << 5 << 0 << true << false;
        QTest::newRow("H1, with an m5 window of the code") << 60 << 5 << true << false;
        QTest::newRow("H1, the minute in an m5 window of the code only")
            << 60 << 5 << false << false;
        QTest::newRow("m1, the file and the minute before the date") << 1 << 0 << true << true;
    }
    void aMinuteReceivedDuringAnAdjustmentIsKept()
    {
        QFETCH(int, tf);
        QFETCH(int, otherTf);
        QFETCH(bool, bothReceive);
        QFETCH(bool, beforeTheDate);
        marketState().mFxSymsName.clear();
        mSym->mIsFx = 0;
        const std::vector<Bar> one = minutes(2000);
        writeFile(t1(), serialize(one));
        writeFile(m15(), serialize(fold(one, 15, false)));
        mSym->mTF = tf;
        QVERIFY(load());
        mSym->mLoading = false;
        std::vector<std::shared_ptr<Symbol>> instruments{mSym};
        if (otherTf) {
            instruments.push_back(std::make_shared<Symbol>("ABC"));
            instruments.back()->mTF = otherTf;
            QVERIFY(QCoro::waitFor(instruments.back()->loadData()));
            instruments.back()->mLoading = false;
        }
        Windows windows(instruments);
        const Bar &last = one.back();
        const Bar live(last.date(), last.mDateTime % 1000000 + 100, 11, 11.5, 10.5, 11.25, 7);
        QCOMPARE(live.minute(), last.minute() + 100);
        // The day before is scaled; or every bar, the minute received too, when the date is the
        // day after the file's last.
        const QDate lastDay = QDate::fromString(QString::number(last.date()), "yyyyMMdd");
        const qint64 date = beforeTheDate ? lastDay.addDays(1).toString("yyyyMMdd").toLongLong()
                                          : last.date();
        const double close = beforeTheDate ? double(float(live.mClose * 0.5)) : live.mClose;
        auto hold = std::make_unique<DiskHold>();
        QCoro::Task<bool> adjusting = mSym->adjustAt(date, 0.5);
        QVERIFY2(isFileInWork(t1()), "the adjustment did not reach its rewrite");
        std::vector<std::shared_ptr<Symbol>> receivers = instruments;
        if (!bothReceive)
            receivers.erase(receivers.begin());
        for (const auto &sym : receivers)
            sym->addBars({live}); // the feed's merge meanwhile
        QVERIFY(receivers.front()->mToSave);
        hold.reset();
        QVERIFY(QCoro::waitFor(std::move(adjusting)));
        for (const auto &sym : receivers) {
            QVERIFY(!sym->mT1Bars.empty());
            QCOMPARE(sym->mT1Bars.back().mDateTime, live.mDateTime);
            QCOMPARE(double(float(sym->mT1Bars.back().mClose)), close);
            if (sym->mTF != 1) {
                QVERIFY(!sym->mTnBars.empty());
                QCOMPARE(double(float(sym->mTnBars.back().mClose)), close);
            }
        }
        QVERIFY(!receivers.front()->mToSave);
        const std::optional<Bar> stored = readLastBar(t1());
        QVERIFY(stored);
        QCOMPARE(stored->mDateTime, live.mDateTime);
        QCOMPARE(stored->mClose, close);
        const std::optional<Bar> storedQuarter = readLastBar(m15());
        QVERIFY(storedQuarter);
        QCOMPARE(storedQuarter->mClose, close);
        // The older history was scaled all the same.
        QFile f(t1());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(byteToBars(f.read(28)).front().mClose, double(float(one.front().mClose * 0.5)));
    }

    // Older history is read from the files in place: while one is being replaced it waits, and
    // then reads the new file.
    void olderHistoryWaitsForTheFilesInPlace()
    {
        mSym->mIsFx = 1;
        writeFile(t1(), serialize(minutes(3000)));
        mSym->mTF = 1;
        QVERIFY(load());
        mSym->mLoading = false;
        QCOMPARE(mSym->mT1Bars.size(), std::size_t(600));
        const std::vector<Bar> held = mSym->mT1Bars;
        auto replacing = std::make_unique<FileWork>(t1());
        QCoro::Task<bool> more = mSym->loadMoreData();
        QTest::qWait(100);
        QVERIFY(!more.isReady());
        QCOMPARE(text(mSym->mT1Bars), text(held));
        // The replacement lands: the same minutes, their volumes of its own.
        const std::vector<Bar> replaced = minutes(3000, 1, 9);
        writeFile(t1(), serialize(replaced));
        replacing.reset();
        QVERIFY(QCoro::waitFor(std::move(more)));
        QVERIFY(mSym->mT1Bars.size() > held.size());
        QCOMPARE(mSym->mT1Bars.front().mVolume, qint64(9));
    }

    void adjustmentThreshold_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("scaled");
        QTest::newRow("0.98 keeps a ratio of 0.985") << 0.98 << false;
        QTest::newRow("0.99 applies it") << 0.99 << true;
    }
    void adjustmentThreshold()
    {
        QFETCH(double, threshold);
        QFETCH(bool, scaled);
        marketState().mFxSymsName.clear();
        mSym = std::make_shared<Symbol>("ABC");
        std::vector<Bar> one{Bar(20240104, 100000, 100, 100, 100, 100, 5),
                             Bar(20240105, 100000, 99, 99, 99, 99, 5)};
        writeFile(t1(), serialize(one));
        writeFile(m15(), serialize(one));
        marketState().mSymAdjInfo["ABC"] = AdjInfo{20240105, 98.5};
        QVERIFY(QCoro::waitFor(mSym->checkAdjustment(threshold, one)));
        QFile f(m15());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const std::vector<Bar> stored = byteToBars(f.readAll());
        QCOMPARE(stored.size(), one.size());
        QCOMPARE(stored.front().mClose, scaled ? double(float(98.5)) : 100.0);
        QCOMPARE(stored.back().mClose, 99.0);
        QCOMPARE(mSym->mAdjusted, scaled);
    }

    void adjustmentSkipsWorldAndLongCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("world");
        QTest::newRow("world code") << "ABC" << true;
        QTest::newRow("five characters") << "ABCDE" << false;
    }
    void adjustmentSkipsWorldAndLongCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, world);
        marketState().mFxSymsName = world ? QStringList{code} : QStringList{};
        auto sym = std::make_shared<Symbol>(code);
        marketState().mSymAdjInfo[code] = AdjInfo{20240105, 50};
        const std::vector<Bar> one{Bar(20240104, 100000, 100, 100, 100, 100, 5)};
        QVERIFY(QCoro::waitFor(sym->checkAdjustment(0.99, one)));
        QVERIFY(!sym->mAdjusted);
    }
};

QTEST_GUILESS_MAIN(TstSymbolLoad)
#include "tst_symbol_load.moc"
