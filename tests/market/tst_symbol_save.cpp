/*
 * Exercises Symbol::save2File, and addBars on top of it, against real files in a temporary
 * directory. A typical test seeds the one-minute and fifteen-minute files, puts minutes into
 * mT1Bars, raises mToSave, saves and reads both files back. For a write to happen, the last stored
 * minute has to be in memory too, because that is where the save joins memory to the file. An
 * existing fifteen-minute file can be read right after the save, while one begun afresh arrives
 * later from the disk thread, so tests wait until isFileInWork clears. The directory and the
 * global core state are shared by the tests, and init resets them.
 */
#include "core/core_state.h"
#include "core/file_work.h"
#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "common/bar_samples.h"
#include "common/disk_hold.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Saving received one-minute bars into the two bar files of a code.
namespace {

constexpr qint64 kDay = 20240105;

// Bar takes open, high, low, close, volume, so low is passed twice and the bar opens at its low.
// Tests that need a low below the open call Bar directly.
Bar bar(qint64 hhmmss, double low, double high, double close, qint64 volume)
{
    return Bar(kDay, hhmmss, low, high, low, close, volume);
}

// The tail goes raw after the serialized bars, to imitate a damaged end of file.
void writeBars(const QString &path, const std::vector<Bar> &bars, const QByteArray &tail = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(serialize(bars) + tail);
}

std::vector<Bar> readBarsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    // Records are 28 bytes, and a remainder is cut before parsing: 61 bytes give two bars and drop
    // 5. A torn tail therefore does not show in the result.
    return byteToBars(QByteArrayView(all).first(all.size() - all.size() % 28));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The modulo drops the day and leading zeros vanish, so 9:45 reads 94500. Neither day nor open
// price appears, so a difference in them shows only when raw bytes are compared.
QString summary(const std::vector<Bar> &bars)
{
    QStringList parts;
    for (const Bar &b : bars)
        parts << QString("%1:%2/%3/%4/%5")
                     .arg(b.mDateTime % 1000000)
                     .arg(b.mVolume)
                     .arg(b.mHigh)
                     .arg(b.mLow)
                     .arg(b.mClose);
    return parts.join(' ');
}

// Folds the whole minute list in one pass, so comparing with it checks that a save working on the
// tail ends where a full rebuild would.
std::vector<Bar> fold15(const std::vector<Bar> &minutes)
{
    std::vector<Bar> list;
    for (const Bar &b : minutes)
        addBar2TnBarList(b, 15, list, false);
    return list;
}

} // namespace

class TstSymbolSave : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    std::shared_ptr<Symbol> mSym;

    QString t1Path() const { return mDir.path() + "/ABC"; }
    QString m15Path() const { return mDir.path() + "/ABC.m15"; }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row.
    void init()
    {
        QVERIFY(mDir.isValid());
        // A fifteen-minute file an earlier save began is in place first.
        QTRY_VERIFY(!isFileInWork(m15Path()));
        // Removing the files before the wait could let a pending write put the fifteen-minute file
        // back into the next test.
        QFile::remove(t1Path());
        QFile::remove(m15Path());
        coreState().mDir = mDir.path();
        // A new Symbol keeps mT1Bars and mToSave from carrying over. Its code has to match the
        // file names in t1Path and m15Path.
        mSym = std::make_shared<Symbol>("ABC");
        mSym->mIsFx = 0;
    }

    // A file being replaced (a download's sync, an adjustment) is neither read nor appended to:
    // the bars stay unsaved, and the save after the replacement writes them.
    void aFileInWorkIsLeftForTheNextSave()
    {
        writeBars(t1Path(), {bar(101300, 10, 11, 10.5, 10), bar(101400, 10, 12, 11, 100)});
        const QByteArray before = [&] {
            QFile f(t1Path());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        mSym->mT1Bars = {bar(101300, 10, 11, 10.5, 10), bar(101400, 10, 12, 11, 100),
                         bar(101500, 10, 11, 10.5, 20)};
        mSym->mToSave = true;
        {
            // The path counts as in work while this object lives. The end of the block releases
            // it, so the save that must succeed stands outside.
            const FileWork replacing(t1Path());
            QVERIFY(!mSym->save2File());
            QVERIFY(mSym->mToSave);
            QFile f(t1Path());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
        QVERIFY(mSym->save2File());
        // Two stored bars and three in memory give three, not five, because 10:13 and 10:14 are in
        // both.
        QCOMPARE(readBarsOf(t1Path()).size(), std::size_t(3));
    }

    void partCases_data()
    {
        QTest::addColumn<bool>("with15");
        QTest::addColumn<qint64>("memoryVolume");
        QTest::addColumn<QString>("expected1");
        QTest::addColumn<QString>("expected15");
        // The file ends at 10:14 with volume 100; the 10:00 bucket holds 10:00..10:14.
        QTest::newRow("last minute grew") << true << qint64(150)
                                          << "101300:10/11/10/10.5 101400:150/13/9/12 "
                                             "101500:20/11/10/10.5"
                                          << "100000:550/13/8/12 101500:20/11/10/10.5";
        QTest::newRow("last minute unchanged")
            << true << qint64(100)
            << "101300:10/11/10/10.5 101400:100/12/10/11 101500:20/11/10/10.5"
            << "100000:500/12/8/11 101500:20/11/10/10.5";
        // A file begun afresh starts at the last stored minute, so 10:13 is absent although memory
        // holds it. The first record carries 10:14, the time of its first minute, not the bucket's
        // 10:00.
        QTest::newRow("no fifteen-minute file")
            << false << qint64(150)
            << "101300:10/11/10/10.5 101400:150/13/9/12 101500:20/11/10/10.5"
            << "101400:150/13/9/12 101500:20/11/10/10.5";
    }
    void partCases()
    {
        QFETCH(bool, with15);
        QFETCH(qint64, memoryVolume);
        writeBars(t1Path(), {bar(101300, 10, 11, 10.5, 10), bar(101400, 10, 12, 11, 100)});
        if (with15)
            writeBars(m15Path(), {bar(94500, 9, 10, 9.5, 300), Bar(kDay, 100000, 9, 12, 8, 11, 500)});
        const Bar grown = memoryVolume > 100 ? Bar(kDay, 101400, 10, 13, 9, 12, memoryVolume)
                                             : bar(101400, 10, 12, 11, 100);
        mSym->mT1Bars = {bar(101300, 10, 11, 10.5, 10), grown, bar(101500, 10, 11, 10.5, 20)};
        mSym->mToSave = true;

        QVERIFY(mSym->save2File());
        QVERIFY(!mSym->mToSave);
        QFETCH(QString, expected1);
        QCOMPARE(summary(readBarsOf(t1Path())), expected1);
        // Needed for the row without a fifteen-minute file, whose new file is written on the disk
        // thread.
        QTRY_VERIFY(!isFileInWork(m15Path()));
        std::vector<Bar> fifteen = readBarsOf(m15Path());
        if (with15) {
            // The 9:45 record lies before the bucket being changed and must come through as it
            // was.
            QCOMPARE(summary({fifteen.front()}), QString("94500:300/10/9/9.5"));
            fifteen.erase(fifteen.begin());
        }
        QFETCH(QString, expected15);
        QCOMPARE(summary(fifteen), expected15);
    }

    // A fifteen-minute file begun afresh is written whole on the disk thread: the save does not
    // wait for the disk, and until the file is in place the next save leaves it alone and keeps
    // its minutes unsaved.
    void aFifteenMinuteFileBegunAfreshWaitsForNoDisk()
    {
        writeBars(t1Path(), {bar(101300, 10, 11, 10.5, 10)});
        mSym->mT1Bars = {bar(101300, 10, 11, 10.5, 10), bar(101400, 10, 12, 11, 100)};
        mSym->mToSave = true;
        // Keeps the disk thread from writing until it is reset, so the state between the save and
        // the write can be checked.
        auto hold = std::make_unique<DiskHold>();
        QVERIFY(mSym->save2File());
        QVERIFY(isFileInWork(m15Path()));
        QVERIFY2(!QFile::exists(m15Path()), "the fifteen-minute file was written off the disk thread");
        mSym->mT1Bars.push_back(bar(101500, 10, 11, 10.5, 20));
        mSym->mToSave = true;
        QVERIFY(!mSym->save2File());
        QVERIFY(mSym->mToSave);
        hold.reset();
        QTRY_VERIFY(!isFileInWork(m15Path()));
        // Holds just the first save's minutes, 10 + 100 = 110. The 10:15 bar was added during the
        // hold and enters with the next save, as a new bucket.
        QCOMPARE(summary(readBarsOf(m15Path())), QString("101300:110/12/10/11"));
        QVERIFY(mSym->save2File());
        QCOMPARE(summary(readBarsOf(m15Path())),
                 QString("101300:110/12/10/11 101500:20/11/10/10.5"));
    }

    void nothingWritten_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("nothing to save") << "flag";
        // The file ends at 10:10 and memory starts at 10:14, so appending would leave a hole
        // between them.
        QTest::newRow("stored last bar no longer in memory") << "older";
        QTest::newRow("one-minute file missing") << "missing";
    }
    void nothingWritten()
    {
        QFETCH(QString, situation);
        if (situation != "missing")
            writeBars(t1Path(), {bar(101000, 10, 11, 10.5, 10)});
        writeBars(m15Path(), {bar(100000, 10, 11, 10.5, 10)});
        const QByteArray before1 = fileBytes(t1Path());
        const QByteArray before15 = fileBytes(m15Path());
        mSym->mT1Bars = {bar(101400, 10, 11, 10.5, 10), bar(101500, 10, 11, 10.5, 20)};
        // These two situations get the 10:10 bar that joins memory to the file, so that only the
        // flag or the missing file can stop the save.
        if (situation == "missing" || situation == "flag")
            mSym->mT1Bars.insert(mSym->mT1Bars.begin(), bar(101000, 10, 11, 10.5, 10));
        mSym->mToSave = situation != "flag";

        QVERIFY(!mSym->save2File());
        QCOMPARE(QFile::exists(t1Path()), situation != "missing");
        QCOMPARE(fileBytes(t1Path()), before1);
        QCOMPARE(fileBytes(m15Path()), before15);
    }

    // A received bar whose time carries seconds is stored as it came; the next fuller bar of
    // that minute replaces it in memory, and later saves must still find it.
    void storedBarWithSeconds()
    {
        writeBars(t1Path(), {bar(101330, 10, 11, 10.5, 10)});
        writeBars(m15Path(), {bar(101330, 10, 11, 10.5, 10)});
        // 10:13:45 replaces the stored 10:13:30 because both belong to one minute. The bucket
        // becomes 30 + 5 = 35, not 45, and takes the time of the replacing bar.
        mSym->mT1Bars = {bar(101345, 10, 11, 10.5, 30), bar(101400, 10, 11, 10.5, 5)};
        mSym->mToSave = true;
        QVERIFY(mSym->save2File());
        QCOMPARE(summary(readBarsOf(t1Path())), QString("101345:30/11/10/10.5 101400:5/11/10/10.5"));
        QCOMPARE(summary(readBarsOf(m15Path())), QString("101345:35/11/10/10.5"));
    }

    // A torn or invalid last fifteen-minute record is cut; the history before it stays.
    void damagedFifteenMinuteTail_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("torn record") << QByteArray(11, '\x07');
        QTest::newRow("invalid record") << QByteArray(28, '\0');
        QTest::newRow("invalid and torn") << QByteArray(28 + 5, '\0');
    }
    void damagedFifteenMinuteTail()
    {
        QFETCH(QByteArray, tail);
        const std::vector<Bar> minutes = sampleDay();
        writeBars(t1Path(), minutes);
        writeBars(m15Path(), fold15(minutes), tail);
        // Memory holds only the last stored minute and 10:30, so the earlier buckets can come from
        // nowhere but the file.
        mSym->mT1Bars = {minutes.back(), bar(103000, 10, 11, 10.5, 7)};
        mSym->mToSave = true;
        QVERIFY(mSym->save2File());
        std::vector<Bar> all = minutes;
        all.push_back(mSym->mT1Bars.back());
        QCOMPARE(summary(readBarsOf(m15Path())), summary(fold15(all)));
        // readBarsOf hides a remainder, so torn bytes left behind would show only in the raw size.
        QCOMPARE(fileBytes(m15Path()).size() % 28, 0);
    }

    // The fifteen-minute file fetched alone may already count minutes that the one-minute file
    // does not hold yet: the save must not count them again.
    void fifteenMinuteFileAhead_data()
    {
        QTest::addColumn<bool>("memoryHoldsBucketStart");
        QTest::newRow("bucket start in memory") << true;
        QTest::newRow("bucket start not in memory") << false;
    }
    void fifteenMinuteFileAhead()
    {
        QFETCH(bool, memoryHoldsBucketStart);
        const std::vector<Bar> stored = sampleMinutes(kDay, 1000, 1014, 10);
        const std::vector<Bar> served = sampleMinutes(kDay, 1000, 1016, 10);
        writeBars(t1Path(), stored);
        writeBars(m15Path(), fold15(served));
        std::vector<Bar> memory = sampleMinutes(kDay, 1014, 1031, 10);
        // The first element, 10:14, has to stay: it is the last stored minute, on which the save
        // joins.
        if (!memoryHoldsBucketStart)
            memory.erase(memory.begin() + 1); // 10:15 never arrived
        mSym->mT1Bars = memory;
        mSym->mToSave = true;
        QVERIFY(mSym->save2File());
        const std::vector<Bar> fifteen = readBarsOf(m15Path());
        QCOMPARE(fifteen.size(), std::size_t(3));
        QCOMPARE(fifteen[0].mVolume, 150);                                   // 10:00..10:14
        // With 10:15 in memory the bucket is rebuilt, 15 minutes of 10 making 150, where adding
        // them to the served 20 would give 170. Without 10:15 the served 20 stands.
        QCOMPARE(fifteen[1].mVolume, memoryHoldsBucketStart ? 150 : 20);     // 10:15..10:29
        QCOMPARE(fifteen[2].mVolume, 20);                                    // 10:30, 10:31
    }

    // A save whose fifteen-minute write never happened (the program stopped between the two
    // writes): the next save brings the fifteen-minute file up to date without losing or
    // doubling a minute.
    void saveInterruptedBetweenWrites()
    {
        const std::vector<Bar> minutes = sampleMinutes(kDay, 1000, 1005, 10);
        writeBars(t1Path(), minutes);
        writeBars(m15Path(), fold15(minutes));
        const QByteArray fifteenBefore = fileBytes(m15Path());
        mSym->mT1Bars = minutes;
        mSym->mT1Bars.push_back(bar(100600, 10, 11, 10.5, 10));
        mSym->mToSave = true;
        QVERIFY(mSym->save2File());
        writeBars(m15Path(), byteToBars(fifteenBefore)); // the lost second write

        mSym->mT1Bars.push_back(bar(100700, 10, 11, 10.5, 10));
        mSym->mToSave = true;
        // The one-minute file now ends at 10:06 while the fifteen-minute file counts only to
        // 10:05. Adding just 10:07 would lose 10:06, but memory holds the bucket from its start at
        // 10:00.
        QVERIFY(mSym->save2File());
        QCOMPARE(summary(readBarsOf(t1Path())), summary(mSym->mT1Bars));
        QCOMPARE(summary(readBarsOf(m15Path())), summary(fold15(mSym->mT1Bars)));
    }

    // Saves touch only the tails: a long history before them stays byte for byte.
    void historyBeforeTheTailUntouched()
    {
        std::vector<Bar> history = sampleMinutes(kDay - 1, 900, 1459, 3);
        const QByteArray historyBytes = serialize(history);
        history.push_back(bar(100000, 10, 11, 10.5, 1));
        writeBars(t1Path(), history);
        writeBars(m15Path(), fold15(history));
        // The last record is left out because its bucket is still open and the save changes it by
        // adding 10:01.
        const QByteArray fifteenHead = fileBytes(m15Path()).chopped(28);
        mSym->mT1Bars = {history.back(), bar(100100, 10, 11, 10.5, 1)};
        mSym->mToSave = true;
        QVERIFY(mSym->save2File());
        QVERIFY(fileBytes(t1Path()).startsWith(historyBytes));
        QVERIFY(fileBytes(m15Path()).startsWith(fifteenHead));
    }

    // A history fetch of weeks of minutes handed to the instrument whole: the files take every
    // minute once, in order, written in pieces, and a live minute after it follows them.
    void longHistoryThenLiveMinute()
    {
        const Bar stored = bar(100000, 10, 11, 10.5, 1);
        writeBars(t1Path(), {stored});
        writeBars(m15Path(), {stored});
        std::vector<Bar> history;
        // Days 6 to 17, and the live bar on the 18th, stay within the month, so plain addition to
        // the packed date gives real dates.
        for (int day = 1; day <= 12; ++day)
            for (const Bar &b : sampleMinutes(int(kDay) + day, 0, 2359, 2))
                history.push_back(b);
        // Built before history is moved into addBars, after which its contents can't be relied on.
        std::vector<Bar> expected = {stored};
        expected.insert(expected.end(), history.begin(), history.end());
        mSym->mTF = 1;
        mSym->mT1Bars = {stored};
        // No save2File call follows: addBars saves by itself, and both files are checked at once.
        QVERIFY(mSym->addBars(std::move(history)));
        QCOMPARE(fileBytes(t1Path()), serialize(expected));
        QCOMPARE(summary(readBarsOf(m15Path())), summary(fold15(expected)));

        const Bar live = Bar(kDay + 13, 0, 10, 11, 9, 10.5, 4);
        QVERIFY(mSym->addBars({live}));
        expected.push_back(live);
        QCOMPARE(fileBytes(t1Path()), serialize(expected));
        QCOMPARE(summary(readBarsOf(m15Path())), summary(fold15(expected)));
        // The files keep everything, but memory is trimmed to the last 601 bars, the live one
        // included.
        QCOMPARE(summary(mSym->mT1Bars),
                 summary(std::vector<Bar>(expected.end() - 601, expected.end())));
    }

private:
    static std::vector<Bar> sampleDay() { return sampleMinutes(kDay, 900, 1029, 4); }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSymbolSave)
#include "tst_symbol_save.moc"
