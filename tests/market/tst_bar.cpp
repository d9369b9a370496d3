/*
 * These tests pin down how price bars are validated, decoded from 28-byte records, read back from
 * files, and combined or printed. Most cases build raw bytes from Record lists, pass them to
 * byteToBars() and compare the describeBars() text, in which the volume serves as a label telling
 * which record survived. Round-trip and validity cases start from Bar objects and go through
 * serialize() first. A randomized case compares the wide forms of the buffer check with the
 * portable one. The cases share no state, and each data function supplies the rows that the test
 * of the same name fetches.
 */
#include "market/bar.h"
#include "market/bar_check.h"
#include "common/bar_samples.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// One record as it lies in the byte stream: seven four-byte values, 28 bytes in all. Initializer
// lists follow the field order, so high comes before low and close comes last.
struct Record
{
    quint32 date, time;
    float open, high, low, close;
    // Unsigned, so that fixtures can hold volumes above 2^31, as recordLayout() does.
    quint32 volume;
};

// Builds records with Qt's own stream writer, independently of the codec under test.
QByteArray records(const QList<Record> &list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, which would reverse the bytes of every field.
    out.setByteOrder(QDataStream::LittleEndian);
    // Without this QDataStream writes a float as eight bytes, and a record would take 44 bytes
    // instead of 28.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // The order of the fields here is the wire order. It is spelled out rather than copied from
    // memory, so the layout of Record in memory doesn't matter.
    for (const Record &r : list)
        out << r.date << r.time << r.open << r.high << r.low << r.close << r.volume;
    return bytes;
}

// Gives a record whose prices pass validation: the low of 5 is not above open or close, and the
// high of 15 is under 5 x 5 = 25. Tests then vary only the time and volume, or spoil one field.
Record record(quint32 date, quint32 time, quint32 volume = 100)
{
    return {date, time, 10.0f, 15.0f, 5.0f, 10.0f, volume};
}

// The file name is fixed, so a second call with the same directory overwrites the first file. The
// file is closed when the function returns, before the caller opens the path.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("bars"));
    QFile file(path);
    // A short write counts as a failure too. qFatal() ends the whole run, since a test on a
    // damaged fixture would prove nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot ending in _data first to
// fill the table for its namesake. QFETCH looks columns up by name, so a variable must match its
// column in both name and type.
class TstBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validity_data();
    void validity();
    void invalidRecordsCostNoMemory();
    void decodeDropsInfinitePrices_data();
    void decodeDropsInfinitePrices();
    void decodeKeepsFirstOfEachMinute_data();
    void decodeKeepsFirstOfEachMinute();
    void decodeFindsFaultAnywhereInLongBuffer_data();
    void decodeFindsFaultAnywhereInLongBuffer();
    void everyCheckPathAnswersAsPortable_data();
    void everyCheckPathAnswersAsPortable();
    void recordLayout();
    void roundTripKeepsDateTimeAndVolume_data();
    void roundTripKeepsDateTimeAndVolume();
    void incompleteBufferFailsWhole_data();
    void incompleteBufferFailsWhole();
    void readBarsReadsFromCurrentPosition();
    void readLastBar_data();
    void readLastBar();
    void startOfWeek_data();
    void startOfWeek();
    void doji_data();
    void doji();
    void addBarFoldsOnlyLaterMinutes_data();
    void addBarFoldsOnlyLaterMinutes();
    void texts();
};

void TstBar::validity_data()
{
    QTest::addColumn<Bar>("bar");
    QTest::addColumn<bool>("valid");
    // Split below into date and time: dividing by 1000000 gives 20240105 and the remainder is
    // 93000.
    const qint64 dt = 20240105093000;
    QTest::newRow("plain") << Bar(20240105, 93000, 10, 12, 9, 11, 5) << true;
    QTest::newRow("volume 0") << Bar(20240105, 93000, 10, 12, 9, 11, 0) << false;
    QTest::newRow("low 0") << Bar(20240105, 93000, 10, 12, 0, 11, 5) << false;
    // The limit is exclusive: 5 x 9 = 45 is already refused, while 44.5 in the next row passes.
    QTest::newRow("high 5 x low") << Bar(20240105, 93000, 10, 45, 9, 11, 5) << false;
    QTest::newRow("high just under 5 x low") << Bar(20240105, 93000, 10, 44.5, 9, 11, 5) << true;
    QTest::newRow("high 10,000,000") << Bar(20240105, 93000, 9e6, 1e7, 9e6, 9e6, 5) << false;
    // The ceiling bounds every price, whatever its field.
    QTest::newRow("close 10,000,000") << Bar(20240105, 93000, 10, 12, 9, 1e7, 5) << false;
    QTest::newRow("open 1e30") << Bar(20240105, 93000, 1e30, 12, 9, 11, 5) << false;
    // 3e38 still fits in a float, so it is the price ceiling and not an overflow to infinity that
    // has to refuse it after serializing.
    QTest::newRow("close 3e38") << Bar(20240105, 93000, 10, 12, 9, 3e38, 5) << false;
    // 9999999 is below 2^24 and so exact as a float. It does not round up to the ceiling when
    // validity() serializes the bar.
    QTest::newRow("close just under the ceiling")
        << Bar(20240105, 93000, 9e6, 9.5e6, 9e6, 9999999, 5) << true;
    QTest::newRow("low above open") << Bar(20240105, 93000, 8, 12, 9, 11, 5) << false;
    QTest::newRow("low above close") << Bar(20240105, 93000, 10, 12, 9, 8, 5) << false;
    // The high is checked against the low and the ceiling but not against open or close, so a high
    // of 9.5 with a close of 11 still counts as valid.
    QTest::newRow("high below open and close") << Bar(20240105, 93000, 10, 9.5, 9, 11, 5) << true;
    // Both date bounds are exclusive and include a time: 20060101 at 101010 is refused, and one
    // second later is accepted.
    QTest::newRow("lower date bound") << Bar(20060101, 101010, 10, 12, 9, 11, 5) << false;
    QTest::newRow("just after lower bound") << Bar(20060101, 101011, 10, 12, 9, 11, 5) << true;
    QTest::newRow("upper date bound") << Bar(30060101, 101010, 10, 12, 9, 11, 5) << false;
    // Comparisons with NaN are false, so a check that only looks for a bad relation, such as low
    // above open, would let these bars through.
    QTest::newRow("NaN open") << Bar(dt / 1000000, dt % 1000000, notANumber, 12, 9, 11, 5) << false;
    QTest::newRow("NaN low") << Bar(dt / 1000000, dt % 1000000, 10, 12, notANumber, 11, 5) << false;
}

void TstBar::decodeDropsInfinitePrices_data()
{
    QTest::addColumn<Bar>("bar");
    const double inf = std::numeric_limits<double>::infinity();
    // These rows assert decoding only. They stand apart from validity_data(), whose rows also
    // compare the result of isValid().
    QTest::newRow("infinite close") << Bar(20240105, 93000, 10, 12, 9, inf, 5);
    QTest::newRow("infinite open") << Bar(20240105, 93000, inf, 12, 9, 11, 5);
    QTest::newRow("infinite high") << Bar(20240105, 93000, 10, inf, 9, 11, 5);
}

// A record of the files or the feed with an infinite price gives no bar, whatever else holds.
void TstBar::decodeDropsInfinitePrices()
{
    QFETCH(Bar, bar);
    // One minute later than the spoiled bar, so its survival also shows that the dropped record
    // did not disturb what follows.
    const Bar valid(20240105, 93100, 10, 12, 9, 11, 5);
    QCOMPARE(describeBars(byteToBars(serialize({bar, valid}))), describeBars({valid}));
}

void TstBar::invalidRecordsCostNoMemory()
{
    // The result grows with the bars kept, not with the records offered.
    const std::vector<Bar> bars = byteToBars(QByteArray(28 * 100000, '\0'));
    QVERIFY(bars.empty());
    QVERIFY2(bars.capacity() < 10000, qPrintable(QString::number(bars.capacity())));
}

void TstBar::validity()
{
    QFETCH(Bar, bar);
    QFETCH(bool, valid);
    QCOMPARE(bar.isValid(), valid);
    // Decoding drops exactly the bars that fail the test.
    QCOMPARE(byteToBars(serialize({bar})).size(), valid ? 1u : 0u);
}

void TstBar::decodeKeepsFirstOfEachMinute_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("same minute, seconds 10 and 50")
        << records({record(20240105, 93010, 1), record(20240105, 93050, 2)})
        << QStringLiteral("202401050930:1");
    // Each record is measured against the last bar kept: 09:30 is dropped after 09:31, and 09:32
    // is then kept because it is later than 09:31.
    QTest::newRow("minute going back is dropped")
        << records(
               {record(20240105, 93100, 1), record(20240105, 93000, 2), record(20240105, 93200, 3)})
        << QStringLiteral("202401050931:1 202401050932:3");
    // Only a kept bar claims its minute. The first record fails on volume 0, so the second one at
    // the same time is still taken.
    QTest::newRow("invalid first record does not block the minute")
        << records({record(20240105, 93000, 0), record(20240105, 93000, 2)})
        << QStringLiteral("202401050930:2");
    // Date and time are compared together; by time alone 09:00 would seem to go back from 14:30.
    QTest::newRow("next day at an earlier time")
        << records({record(20240105, 143000, 1), record(20240108, 90000, 2)})
        << QStringLiteral("202401051430:1 202401080900:2");
}

void TstBar::decodeKeepsFirstOfEachMinute()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(describeBars(byteToBars(bytes)), expected);
}

void TstBar::decodeFindsFaultAnywhereInLongBuffer_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("at");
    // Long buffers are checked many records at a time: a fault must be seen in any record,
    // first or last of a group, or in the few left over at the end.
    const char *const faults[] = {"volume 0",          "infinite close", "NaN low",
                                  "high 5 x low",      "low 0",          "same minute",
                                  "minute going back", "low above open", "close 1e30"};
    for (int fault = 0; fault < int(std::size(faults)); ++fault) {
        for (const int at : {0, 1, 3, 4, 7, 8, 12, 15, 16, 23, 31, 32, 35, 38, 39}) {
            // The first record has no minute before it to repeat or go back from.
            if (at > 0 || fault < 5 || fault >= 7)
                QTest::addRow("%s at %d", faults[fault], at) << fault << at;
        }
    }
}

void TstBar::decodeFindsFaultAnywhereInLongBuffer()
{
    QFETCH(int, fault);
    QFETCH(int, at);
    QList<Record> list;
    QStringList expected;
    // Forty records one minute apart, from 90000 to 93900, stay within one hour, so the plain
    // addition never yields a minute above 59. Volumes run from 1 to 40 and identify each record.
    for (int k = 0; k < 40; ++k) {
        const quint32 time = quint32(90000 + k * 100);
        list << record(20240105, time, quint32(k + 1));
        // Only the spoiled record may disappear; all its neighbours must still be decoded.
        if (k != at)
            expected
                << QStringLiteral("20240105%1:%2").arg(time / 100, 4, 10, QChar(u'0')).arg(k + 1);
    }
    Record &r = list[at];
    switch (fault) {
    case 0:
        r.volume = 0;
        break;
    case 1:
        r.close = std::numeric_limits<float>::infinity();
        break;
    case 2:
        r.low = std::numeric_limits<float>::quiet_NaN();
        break;
    case 3:
        // The low is 5, so the high becomes 25, exactly at the exclusive limit.
        r.high = 5 * r.low;
        break;
    case 4:
        r.low = 0;
        break;
    case 5:
        // Adding 59 seconds stays in the minute before: at position 3 the time becomes 90200 + 59
        // = 90259, a later second of a minute already taken.
        r.time = list[at - 1].time + 59;
        break;
    case 6:
        // One minute before the previous record: at position 3 this is 90200 - 100 = 90100. At
        // position 1 it gives 89900, which is no clock time but still a smaller number than 90000.
        r.time = list[at - 1].time - 100;
        break;
    case 7:
        r.low = r.open + 1;
        break;
    default:
        r.close = 1e30f;
        break;
    }
    // Splitting into a list makes a failure name the first differing bar instead of printing two
    // long strings.
    QCOMPARE(describeBars(byteToBars(records(list))).split(u' '), expected);
}

void TstBar::everyCheckPathAnswersAsPortable_data()
{
    using bar_check_detail::CheckPath;
    QTest::addColumn<CheckPath>("path");
    QTest::newRow("256-bit registers") << CheckPath::Avx2;
    QTest::newRow("512-bit registers") << CheckPath::Avx512;
}

// Each wide form of the check, where this processor has it, answers as the portable one on
// random buffers of 0 to 90 records (whole steps or not) with faults anywhere: first or last of
// a step, so that a minute is compared across steps, or in the records left at the end.
void TstBar::everyCheckPathAnswersAsPortable()
{
    using bar_check_detail::allRecordsKeptBy;
    using bar_check_detail::CheckPath;
    QFETCH(CheckPath, path);
    // Executing instructions the processor lacks would end the process, so support is asked for
    // before the path is ever called.
    if (!bar_check_detail::checkPathSupported(path))
        QSKIP("this processor lacks the registers of this path");
    // The fixed seed gives the same buffers on each run, so a failure can be reproduced.
    QRandomGenerator random(20240105);
    const auto uniform = [&](double from, double to) {
        return float(from + (to - from) * random.generateDouble());
    };
    int kept = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        // The bound is exclusive, giving 0 to 90 records; the empty buffer is part of the
        // comparison.
        const int count = int(random.bounded(91));
        QList<Record> list;
        quint32 date = 20240105;
        int minuteOfDay = int(random.bounded(1440));
        for (int k = 0; k < count; ++k) {
            // Steps of one to three minutes keep the minutes strictly rising, so an untouched
            // buffer has no repeated minute.
            minuteOfDay += 1 + int(random.bounded(3));
            // At most 90 steps of 3 minutes add 270, so midnight is passed at most once and the
            // date only reaches 20240106. No month end needs handling.
            if (minuteOfDay >= 1440) {
                minuteOfDay -= 1440;
                ++date;
            }
            // Turns the minute count into clock digits: 570 gives 9 x 10000 + 30 x 100 = 93000,
            // plus 0 to 59 seconds.
            const quint32 time =
                quint32(minuteOfDay / 60 * 10000 + minuteOfDay % 60 * 100) + random.bounded(60u);
            // The prices are valid by construction: open and close lie between one and two times
            // the low, and the high stays at 4.9 times the low or less. The largest high, about
            // 490000, is far below the ceiling.
            const float low = uniform(0.0001, 100000);
            const float open = uniform(low, 2 * low);
            const float close = uniform(low, 2 * low);
            const float high = uniform(std::max(open, close), 4.9 * low);
            // Volumes run from 1 to 0xFFFFFFFE, so many have the top bit set; a check that reads
            // them as signed would disagree here.
            list << Record{date, time, open, high, low, close, 1 + random.bounded(0xFFFFFFFEu)};
        }
        // Up to three faults may pile up, even on the same record. An empty buffer has no record
        // to spoil.
        const int faults = count == 0 ? 0 : int(random.bounded(4));
        for (int f = 0; f < faults; ++f) {
            // Half of the faults at the edges of eight-record steps and in the last records.
            int at = int(random.bounded(count));
            if (random.bounded(2)) {
                // The candidates are the first and last record of the step holding this position,
                // and one of the last eight records.
                const int edges[] = {at / 8 * 8, 8 * (at / 8) + 7, count - 1 - at % 8};
                // A step may be cut short: with 5 records and position 3 the step would end at 7,
                // which is brought back to 4.
                at = std::clamp(edges[random.bounded(3)], 0, count - 1);
            }
            Record &r = list[at];
            const Record before = at > 0 ? list[at - 1] : Record{20240105, 0, 1, 1, 1, 1, 1};
            const float inf = std::numeric_limits<float>::infinity();
            const float nan = std::numeric_limits<float>::quiet_NaN();
            switch (random.bounded(18)) {
            case 0:
                r.volume = 0;
                break;
            case 1:
                r.close = inf;
                break;
            case 2:
                r.open = inf;
                break;
            case 3:
                r.high = inf;
                break;
            case 4:
                r.low = nan;
                break;
            case 5:
                r.open = nan;
                break;
            case 6:
                r.high = 5 * r.low;
                break;
            case 7:
                // The largest float below the limit, which the high rule still accepts; forms that
                // round the product differently would part here.
                r.high = std::nextafter(5 * r.low, 0.0f);
                break;
            case 8:
                r.high = 10000000;
                r.low = std::max(r.low, 2000001.0f);
                break;
            case 9:
                r.low = 0;
                break;
            case 10:
                r.low = r.open + 1;
                break;
            case 11:
                // The closest float below the low, the smallest possible breach of the rule that
                // the close is not under it.
                r.close = std::nextafter(r.low, 0.0f);
                break;
            case 12:
                // Drops the seconds and sets 59: after 93012 comes 93059, the same minute at a
                // different second.
                r.time = before.time / 100 * 100 + 59;
                r.date = before.date;
                break;
            case 13:
                // The subtraction is unsigned: a time below 100, such as 0, wraps to 4294967196.
                // Both forms must agree on such a value as well.
                r.time = before.time - 100;
                r.date = before.date;
                break;
            case 14:
                // The last second of an earlier date: the time is usually higher than before, so
                // only a comparison that puts the date first sees the step back.
                r.date = before.date - 1;
                r.time = 235959;
                break;
            // A time past the day: its minute is that of a later date's, and compared as such.
            case 15:
                r.time += 1000000 * random.bounded(3u);
                break;
            case 16:
                r.time = before.time;
                r.date = before.date;
                break;
            default:
                // On these two dates the record's own time decides on which side of the bound it
                // falls. Later in the buffer, 20060101 also goes back from the record before.
                r.date = random.bounded(2) ? 20060101 : 30060101;
                break;
            }
        }
        const QByteArray bytes = records(list);
        const char *const begin = bytes.constData();
        // The portable form serves as the reference, so this test shows agreement only. Which
        // records are right to keep is settled by the decoding tests.
        const bool expected = allRecordsKeptBy(CheckPath::Portable, begin, begin + bytes.size());
        // The first mismatch ends the test and prints the entire buffer, since the outcome may
        // depend on a record's position and its neighbours.
        if (allRecordsKeptBy(path, begin, begin + bytes.size()) != expected) {
            QString shown;
            for (const Record &r : list)
                shown += QStringLiteral("\n%1 %2 %3 %4 %5 %6 %7")
                             .arg(r.date)
                             .arg(r.time)
                             .arg(r.open)
                             .arg(r.high)
                             .arg(r.low)
                             .arg(r.close)
                             .arg(r.volume);
            QFAIL(qPrintable(QStringLiteral("the portable check answers %1 on:").arg(expected) +
                             shown));
        }
        // Counted so that the final check can rule out a one-sided mix, in which a form giving a
        // constant answer would hardly be noticed.
        ++(expected ? kept : refused);
    }
    // Both answers are well represented.
    QVERIFY2(kept > 4000 && refused > 4000,
             qPrintable(QStringLiteral("%1 %2").arg(kept).arg(refused)));
}

void TstBar::recordLayout()
{
    // The prices are exact in binary, so they can be compared without rounding. Each field has a
    // different value, so swapped fields would be noticed.
    const QByteArray bytes = records({{20240105, 93015, 1.5f, 2.25f, 1.25f, 2.0f, 4000000000u}});
    QCOMPARE(bytes.size(), 28);
    const std::vector<Bar> bars = byteToBars(bytes);
    QCOMPARE(bars.size(), 1u);
    const Bar &bar = bars.front();
    QCOMPARE(bar.mDateTime, 20240105093015);
    QCOMPARE(bar.mOpen, 1.5);
    QCOMPARE(bar.mHigh, 2.25);
    QCOMPARE(bar.mLow, 1.25);
    QCOMPARE(bar.mClose, 2.0);
    // The volume is unsigned on the wire: above 2^31 it must not turn negative.
    QCOMPARE(bar.mVolume, 4000000000LL);
    // Ties the writer to the same layout: serialize() must reproduce the bytes that QDataStream
    // wrote.
    QCOMPARE(serialize(bars), bytes);
}

void TstBar::roundTripKeepsDateTimeAndVolume_data()
{
    QTest::addColumn<Bar>("bar");
    QTest::newRow("close 0.1") << Bar(20240105, 93000, 0.1, 0.12, 0.09, 0.1, 7);
    QTest::newRow("last second of a day") << Bar(20241231, 235959, 25.3, 26.7, 24.9, 26.1, 1);
    // The volume is 2^32 - 1, the largest the four-byte field can hold.
    QTest::newRow("large price and volume")
        << Bar(20991231, 120000, 1234567.891, 1300000.17, 1200000.33, 1250000.05, 4294967295LL);
}

void TstBar::roundTripKeepsDateTimeAndVolume()
{
    QFETCH(Bar, bar);
    const QByteArray bytes = serialize({bar, bar, bar});
    QCOMPARE(bytes.size(), 3 * 28);
    // Only the first record is decoded. The three copies share one minute, so the full buffer
    // would give a single bar as well and would not show that the records are 28 bytes apart.
    const std::vector<Bar> back = byteToBars(bytes.left(28));
    QCOMPARE(back.size(), 1u);
    QCOMPARE(back[0].mDateTime, bar.mDateTime);
    QCOMPARE(back[0].mVolume, bar.mVolume);
    // Prices are stored as floats, so a double comes back rounded to single precision; comparing
    // with the original value would fail for 0.1.
    QCOMPARE(back[0].mOpen, double(float(bar.mOpen)));
    QCOMPARE(back[0].mHigh, double(float(bar.mHigh)));
    QCOMPARE(back[0].mLow, double(float(bar.mLow)));
    QCOMPARE(back[0].mClose, double(float(bar.mClose)));
    if (bar.mClose == 0.1)
        QCOMPARE(QString::number(back[0].mClose, 'f', 15), QStringLiteral("0.100000001490116"));
}

void TstBar::incompleteBufferFailsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The leading record is whole and valid, yet 30 bytes must fail altogether rather than yield
    // that one bar.
    QTest::newRow("one record and two stray bytes")
        << records({record(20240105, 93000)}) + QByteArray(2, '\0');
    QTest::newRow("27 bytes") << records({record(20240105, 93000)}).left(27);
}

void TstBar::incompleteBufferFailsWhole()
{
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, (void)byteToBars(bytes));
}

void TstBar::readBarsReadsFromCurrentPosition()
{
    QByteArray bytes = records(
        {record(20240105, 93000, 1), record(20240105, 93100, 2), record(20240105, 93200, 3)});
    QBuffer file(&bytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(describeBars(readBars(file)), QStringLiteral("202401050930:1 202401050931:2 "
                                                          "202401050932:3"));
    // Offset 28 is the start of the second record. The size passed next counts bytes, not records,
    // and the position then ends at 28 + 28 = 56.
    QVERIFY(file.seek(28));
    QCOMPARE(describeBars(readBars(file, 28)), QStringLiteral("202401050931:2"));
    QCOMPARE(file.pos(), 56);
    // Asking for more than is left is a short read: no bars, not the bars that were there.
    QVERIFY(readBars(file, 56).empty());
    QVERIFY(file.isOpen());
}

void TstBar::readLastBar_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QByteArray two = records({record(20240105, 93000, 1), record(20240105, 93100, 2)});
    QTest::newRow("two records") << two << QStringLiteral("202401050931:2");
    QTest::newRow("27 bytes") << two.left(27) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // An invalid last record gives no bar at all; the valid one before it is not used in its
    // place.
    QTest::newRow("last record volume 0")
        << records({record(20240105, 93000, 1), record(20240105, 93100, 0)}) << QString();
    // A torn append: the partial record is not taken for a bar, nor the last whole one lost.
    QTest::newRow("two records and a torn tail")
        << two + records({record(20240105, 93200, 3)}).left(13) << QStringLiteral("202401050931:2");
}

void TstBar::readLastBar()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The global qualifier is needed because the test slot of the same name hides the function
    // inside this class.
    const std::optional<Bar> last = ::readLastBar(writeFile(dir, bytes));
    // No bar is shown as an empty string, which is what the rows without a result expect.
    QCOMPARE(last ? describeBars({*last}) : QString(), expected);
}

void TstBar::startOfWeek_data()
{
    QTest::addColumn<qint64>("date");
    QTest::addColumn<qint64>("prevDate");
    QTest::addColumn<bool>("start");
    QTest::newRow("no previous bar") << 20240108LL << 0LL << true;
    // Weeks begin on Sunday: 20240107 is a Sunday, so the Monday after it continues the same week.
    QTest::newRow("Monday after the Sunday before") << 20240108LL << 20240107LL << false;
    QTest::newRow("Sunday after the Saturday before") << 20240107LL << 20240106LL << true;
    // A start does not need to fall on a Sunday: the week changed on 20240107, between the two
    // dates, so the first bar after it opens the new week.
    QTest::newRow("Wednesday 8 days later") << 20240110LL << 20240102LL << true;
    QTest::newRow("Saturday after its Sunday") << 20240113LL << 20240107LL << false;
    // The two numbers differ by 8870 although the days are adjacent, so the dates must be treated
    // as calendar days and not subtracted as they stand.
    QTest::newRow("Monday across a year end") << 20240101LL << 20231231LL << false;
}

void TstBar::startOfWeek()
{
    QFETCH(qint64, date);
    QFETCH(qint64, prevDate);
    QFETCH(bool, start);
    // Adds a time of 10:00:00 to the date, while the previous date is passed without a time.
    QCOMPARE(sampleBar(date * 1000000 + 100000).isStartOfWeek(prevDate), start);
}

void TstBar::doji_data()
{
    QTest::addColumn<Bar>("bar");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("doji");
    // The body is 0.5, under the threshold of 1, and the range is 12 - 9 = 3, above it. Both
    // conditions are strict, as the next two rows show with values of exactly 1.
    QTest::newRow("small body, wide range")
        << Bar(20240105, 93000, 10, 12, 9, 10.5, 1) << 1.0 << true;
    QTest::newRow("body equals threshold")
        << Bar(20240105, 93000, 10, 12, 9, 11, 1) << 1.0 << false;
    QTest::newRow("range equals threshold")
        << Bar(20240105, 93000, 10, 10.5, 9.5, 10, 1) << 1.0 << false;
    QTest::newRow("NaN close") << Bar(20240105, 93000, 10, 12, 9, notANumber, 1) << 1.0 << false;
    QTest::newRow("NaN threshold") << Bar(20240105, 93000, 10, 12, 9, 10, 1) << notANumber << false;
}

void TstBar::doji()
{
    QFETCH(Bar, bar);
    QFETCH(double, threshold);
    QFETCH(bool, doji);
    QCOMPARE(bar.isDoji(threshold), doji);
}

void TstBar::addBarFoldsOnlyLaterMinutes_data()
{
    QTest::addColumn<qint64>("otherDateTime");
    QTest::addColumn<bool>("folds");
    QTest::newRow("next minute") << 20240105093100LL << true;
    // The second is later but the minute is not, so comparing full date-times would wrongly fold
    // this bar.
    QTest::newRow("same minute, later second") << 20240105093059LL << false;
    QTest::newRow("earlier minute") << 20240105092900LL << false;
}

void TstBar::addBarFoldsOnlyLaterMinutes()
{
    QFETCH(qint64, otherDateTime);
    QFETCH(bool, folds);
    Bar bar(20240105, 93000, 10, 12, 9, 11, 5);
    // Taken before the call, so that a bar that must not fold can be shown to be unchanged in what
    // compareWith() reports.
    const Bar before = bar;
    Bar other = sampleBar(otherDateTime, 7, 10);
    other.mHigh = 20;
    other.mLow = 8;
    other.mClose = 13;
    bar.addBar(other);
    if (!folds) {
        QCOMPARE(bar.compareWith(before), QString());
        return;
    }
    // A fold keeps the date-time and open, takes the higher high 20, the lower low 8 and the later
    // close 13, and adds the volumes: 5 + 7 = 12.
    QCOMPARE(bar.compareWith(Bar(20240105, 93000, 10, 20, 8, 13, 12)), QString());
}

void TstBar::texts()
{
    const Bar a(20240105, 93000, 10, 12.5, 9, 11, 5);
    // The volume is not part of this text, so bars differing in volume alone print the same;
    // compareWith() does tell them apart.
    QCOMPARE(a.toString(), QStringLiteral("{20240105093000 10 12.5 9 11}"));
    QCOMPARE(a.compareWith(a), QString());
    const Bar b(20240105, 93100, 10, 12.5, 9.25, 11, 6);
    // Only differing fields are listed, each as this bar's value and then the other's; the equal
    // open, high and close are left out.
    QCOMPARE(a.compareWith(b),
             QStringLiteral("DT 20240105093000 vs 20240105093100 L 9 vs 9.25 V 5 vs 6"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included after it or at least after the class, because Q_OBJECT is used in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TstBar)
#include "tst_bar.moc"
