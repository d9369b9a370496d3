/*
 * Checks how minute bars fold into bars of longer timeframes (addBar2TnBarList) and how a run of
 * new bars merges into an existing list (mergeBars). Each _data slot builds rows for the test slot
 * of the same name, and describeBars turns a result into "start minute:volume" texts to compare
 * with the expected ones. Folding is tested twice: against short lists with written results, and
 * against random streams summed by a second implementation, reference, which works out its buckets
 * without calling the fold. In the folding tests isFx false stands for the local market with its
 * session rules, and true for the world markets without them.
 */
#include "market/aggregation.h"
#include "market/timeframe.h"
#include "common/bar_samples.h"

#include <QDate>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <variant>

using Bars = std::vector<Bar>;

namespace {

// Packs a date and hhmm into one yyyymmddhhmmss number: at(20240103, 905) gives 20240103090500.
// The date is widened before it is multiplied because the product does not fit an int. The seconds
// are 0, so a caller may add up to 59 and stay in the same minute.
qint64 at(int date, int hhmm)
{
    return qint64(date) * 1000000 + hhmm * 100;
}

// Keeps the parts in the order given, with no sorting and no removal of duplicates; the rows about
// repeated and older bars depend on this.
Bars concat(std::initializer_list<Bars> parts)
{
    Bars all;
    for (const Bars &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// With volume 1 for every bar, the volume of a folded bar is the number of bars that went into it,
// which is what the expected texts count.
Bars single(int date, int hhmm)
{
    return {sampleBar(at(date, hhmm), 1)};
}

// Feeds the bars one at a time into a list that starts empty, so each one is placed knowing only
// the bars before it.
Bars fold(const Bars &bars, int tf, bool isFx)
{
    Bars list;
    for (const Bar &bar : bars)
        addBar2TnBarList(bar, tf, list, isFx);
    return list;
}

// The reference: a bucket identity computed for each bar straight from the session and
// calendar rules (Qt's calendar, not ours), then every bucket summed up in one pass.
struct JoinPrevious
{
};
using Bucket = std::variant<qint64, JoinPrevious>;

QDate dateOf(const Bar &bar)
{
    const int d = bar.date();
    // 20240103 splits into 2024, 202401 % 100 = 1 and 3.
    return QDate(d / 10000, d / 100 % 100, d % 100);
}

// Returns a key that is equal for bars of the same bucket, or JoinPrevious where a local session
// rule sends the bar to whatever bar the day already has. Keys compare only within one timeframe,
// as their scale differs from branch to branch. tf divides here, so it must be at least 1.
Bucket bucketOf(const Bar &bar, int tf, bool isFx)
{
    const int hhmm = bar.time() / 100;
    const QDate day = dateOf(bar);
    const int weekday = day.dayOfWeek() % 7; // Sunday 0
    if (tf < 60) {
        // Rounds the minutes down within the hour: 11:37 at tf 15 gives 1137 - 37 % 15 = 1130.
        const int start = hhmm - hhmm % 100 % tf;
        // At tf 30 a bar of 14:45 starts at 14:30, so the minute itself has to be tested; 14:46 is
        // then an ordinary bar of the 14:30 bucket. At tf 10 it starts at 14:40 and no closing
        // rule applies.
        const bool lunchOrClose = start == 1130 || start == 1445 || (tf == 30 && hhmm == 1445);
        if (!isFx && lunchOrClose)
            return JoinPrevious{};
        // The start is at most 2359, so a factor of 10000 keeps the keys of different days apart.
        return day.toJulianDay() * 10000 + start;
    }
    // Counts whole blocks of hours from midnight: at tf 240, 11:59 gives 11 / 4 = 2 and 12:00
    // gives 12 / 4 = 3.
    if (tf < 1440)
        return day.toJulianDay() * 100 + hhmm / 100 / (tf / 60);
    // Only the key moves back a day. A Monday with no bar on the Sunday before it still opens its
    // own bar, under its own date.
    if (tf == 1440) // a Monday belongs with the Sunday right before it
        return day.toJulianDay() - (weekday == 1 ? 1 : 0);
    // Monday 20240108 to Saturday 20240113 all go back to Sunday 20240107; Sunday 20240114 has
    // weekday 0 and starts the next week.
    return day.toJulianDay() - weekday; // weeks from Sunday
}

// Expects bars in increasing time: a repeated or older bar would be added here, while the fold
// ignores it, so those cases have written rows in buckets_data instead. Bar::isValid decides what
// is skipped, so the limits of validity are pinned by brokenBarIsIgnored_data and not by this
// comparison.
Bars reference(const Bars &bars, int tf, bool isFx)
{
    Bars out;
    // Above a day only 7200 has buckets; other lengths must give an empty list.
    if (tf >= 1440 && tf != 1440 && tf != 7200)
        return out;
    // No real date gives a negative key, so the first valid bar opens a bucket.
    qint64 current = -1;
    for (const Bar &bar : bars) {
        if (!bar.isValid())
            continue;
        const Bucket bucket = bucketOf(bar, tf, isFx);
        // A session bar joins the last bar however long ago that began, but never one of an
        // earlier day.
        const bool sameDay = !out.empty() && out.back().date() == bar.date();
        const bool joins = std::holds_alternative<JoinPrevious>(bucket)
                               ? sameDay
                               : !out.empty() && std::get<qint64>(bucket) == current;
        if (joins) {
            // The date, time and open stay those of the bucket's first bar, so a bar is labelled
            // with its first minute and not with the bucket's start.
            Bar &b = out.back();
            b.mHigh = std::max(b.mHigh, bar.mHigh);
            b.mLow = std::min(b.mLow, bar.mLow);
            b.mClose = bar.mClose;
            b.mVolume += bar.mVolume;
        } else {
            // At tf 30 a local day that begins at 14:45 takes the key of 14:30, so a bar of 14:46
            // finds the same key and joins it.
            out.push_back(bar);
            // A session bar that opens a day's first bucket keys it by its own start.
            current = std::holds_alternative<qint64>(bucket)
                          ? std::get<qint64>(bucket)
                          : std::get<qint64>(bucketOf(bar, tf, true));
        }
    }
    return out;
}

// A stream of strictly increasing minutes: mostly consecutive, with gaps of minutes, hours
// and days (weekends and weekdays alike), and a few invalid bars.
Bars randomStream(QRandomGenerator &rng, int count, int step)
{
    // The time moves forward before each bar, and each of the three branches below moves it by at
    // least one step. With step 15 the minutes drawn after a jump are 0, 15, 30 or 45, so the
    // stream stays on the grid of m15 bars.
    Bars bars;
    QDateTime t(QDate(2023, 12, 28), QTime(9, 0), Qt::UTC);
    double price = 100;
    while (int(bars.size()) < count) {
        // Of 1000 rolls, 5 jump one to nine days to a free time of day, 35 skip 2 to 181 steps,
        // and the rest take the next step.
        const quint32 roll = rng.bounded(1000);
        if (roll < 5)
            t = QDateTime(t.date().addDays(1 + rng.bounded(9)),
                          QTime(rng.bounded(24), int(rng.bounded(60 / step)) * step), Qt::UTC);
        else if (roll < 40)
            t = t.addSecs(60 * step * (2 + rng.bounded(180)));
        else
            t = t.addSecs(60 * step);
        // The floor of 1 keeps the low above zero: the close is then at least 0.5, and less than
        // 0.5 is taken off below.
        price = std::max(1.0, price + (rng.generateDouble() - 0.5));
        const double open = price, close = price + rng.generateDouble() - 0.5;
        Bar bar(t.date().year() * 10000 + t.date().month() * 100 + t.date().day(),
                t.time().hour() * 10000 + t.time().minute() * 100 + rng.bounded(60), open,
                std::max(open, close) + rng.generateDouble(),
                std::min(open, close) - rng.generateDouble() * 0.5, close, 1 + rng.bounded(10000));
        // A volume of 0 makes the bar invalid, though it still counts towards the stream's length.
        // About one bar in a hundred tests that both sides skip it alike.
        if (rng.bounded(100) == 0)
            bar.mVolume = 0;
        bars.push_back(bar);
    }
    return bars;
}

// Gives an empty text when the lists are equal. Bars are compared before the sizes, so a missing
// or extra bar in the middle is reported at the place where the lists part.
QString firstDifference(const Bars &got, const Bars &want)
{
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        const QString diff = got[i].compareWith(want[i]);
        if (!diff.isEmpty())
            return QStringLiteral("bar %1: %2").arg(i).arg(diff);
    }
    if (got.size() != want.size())
        return QStringLiteral("%1 bars instead of %2").arg(got.size()).arg(want.size());
    return {};
}

struct MergeCase
{
    Bars list, newBars;
};

} // namespace

// Lets Qt Test store and fetch columns of this type. The macro specializes a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Bars)

class TstAggregation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs a slot once for each row made by the slot with the same name and _data added,
    // so the two must be renamed together.
    void buckets_data();
    void buckets();
    void bucketKeepsFirstOpenAndLastClose();
    void brokenBarIsIgnored_data();
    void brokenBarIsIgnored();
    void foldsLikeTheRules_data();
    void foldsLikeTheRules();
    void merge_data();
    void merge();
};

// An expected text such as "202401030900:5" means a bar that began at 09:00 and holds volume 5,
// here five bars of volume 1. An empty text means no bars.
void TstAggregation::buckets_data()
{
    QTest::addColumn<Bars>("bars");
    QTest::addColumn<int>("tf");
    QTest::addColumn<bool>("isFx");
    QTest::addColumn<QString>("expected");
    const int day = 20240103; // Wednesday
    const int sunday = 20240107;
    const Bars nineToTen = sampleMinutes(day, 900, 909);
    QTest::newRow("m5 from 09:00") << nineToTen << 5 << false << "202401030900:5 202401030905:5";
    // The first bucket still ends at 09:05, so it holds 09:02 to 09:04 and keeps 09:02 as its
    // label.
    QTest::newRow("m5 from 09:02")
        << sampleMinutes(day, 902, 909) << 5 << false << "202401030902:3 202401030905:5";
    // 11:15 to 11:30 is sixteen minutes with both ends counted. Locally they make one bar; on a
    // world market the last minute opens its own.
    const Bars lunch = concat({sampleMinutes(day, 1115, 1130), single(day, 1300)});
    QTest::newRow("m15 11:30 joins the morning")
        << lunch << 15 << false << "202401031115:16 202401031300:1";
    QTest::newRow("m15 11:30 world opens a bar")
        << lunch << 15 << true << "202401031115:15 202401031130:1 202401031300:1";
    // Nothing lies between 14:00 and 14:45, so joining "the previous bar" differs from joining the
    // previous bucket.
    const Bars closing = concat({single(day, 1400), single(day, 1445), single(day, 1446)});
    QTest::newRow("m15 14:45 joins an older bar") << closing << 15 << false << "202401031400:3";
    QTest::newRow("m15 14:45 world") << closing << 15 << true << "202401031400:1 202401031445:2";
    QTest::newRow("m30 14:45 joins, 14:46 opens")
        << closing << 30 << false << "202401031400:2 202401031446:1";
    QTest::newRow("m10 14:45 after 14:30 opens") << concat({single(day, 1430), single(day, 1445)})
                                                 << 10 << false << "202401031430:1 202401031445:1";
    QTest::newRow("m10 14:45 after 14:40 joins")
        << concat({single(day, 1440), single(day, 1445)}) << 10 << false << "202401031440:2";
    QTest::newRow("m1 11:30 joins 11:29")
        << concat({single(day, 1129), single(day, 1130), single(day, 1131)}) << 1 << false
        << "202401031129:2 202401031131:1";
    // The session rule does not reach back to the day before: 11:30 opens the bar, and 11:35 then
    // joins it.
    QTest::newRow("m15 first bar of a day at 11:30")
        << concat({single(day, 1000), single(20240104, 1130), single(20240104, 1135)}) << 15
        << false << "202401031000:1 202401041130:2";
    QTest::newRow("H1 keeps the first minute")
        << concat({single(day, 915), single(day, 930), single(day, 1000)}) << 60 << false
        << "202401030915:2 202401031000:1";
    QTest::newRow("H4 from midnight")
        << concat({single(day, 900), single(day, 1159), single(day, 1200), single(20240104, 1300)})
        << 240 << false << "202401030900:2 202401031200:1 202401041300:1";
    QTest::newRow("H2 at even hours")
        << concat({single(day, 959), single(day, 1000), single(day, 1159), single(day, 1200)})
        << 120 << false << "202401030959:1 202401031000:2 202401031200:1";
    QTest::newRow("D1 Monday joins Sunday")
        << concat({single(sunday, 2200), single(20240108, 900), single(20240109, 900)}) << 1440
        << true << "202401072200:2 202401090900:1";
    // 20240115 is a Monday too, but its Sunday is the 14th and not the 7th.
    QTest::newRow("D1 Monday after a week's gap")
        << concat({single(sunday, 2200), single(20240115, 900)}) << 1440 << true
        << "202401072200:1 202401150900:1";
    QTest::newRow("W1 Monday to Saturday, then Sunday")
        << concat({single(20240108, 900), single(20240110, 900), single(20240113, 900),
                   single(20240114, 900)})
        << 7200 << true << "202401080900:3 202401140900:1";
    // A repeated bar must not be counted twice, since that would double the volume.
    QTest::newRow("same bar twice")
        << concat({single(day, 900), single(day, 900)}) << 5 << false << "202401030900:1";
    QTest::newRow("older bar ignored")
        << concat({single(day, 905), single(day, 900), single(day, 906)}) << 5 << false
        << "202401030905:2";
    Bars invalid = single(day, 901);
    invalid[0].mVolume = 0;
    QTest::newRow("invalid bar ignored")
        << concat({single(day, 900), invalid}) << 5 << false << "202401030900:1";
    // Lengths without a bucket rule leave the list empty. Zero is tested only here because
    // bucketOf would divide by it.
    QTest::newRow("month is not a timeframe") << nineToTen << 10080 << true << "";
    QTest::newRow("tf 0") << nineToTen << 0 << true << "";
}

void TstAggregation::buckets()
{
    QFETCH(Bars, bars);
    QFETCH(int, tf);
    QFETCH(bool, isFx);
    QFETCH(QString, expected);
    QCOMPARE(describeBars(fold(bars, tf, isFx)), expected);
}

// The highest high is in the second bar and the lowest low in the third, so taking either from the
// first or last bar alone would fail. The volume is 1 + 2 + 3 = 6.
void TstAggregation::bucketKeepsFirstOpenAndLastClose()
{
    const Bars base = {Bar(20240103, 90000, 10, 11, 9, 10.5, 1),
                       Bar(20240103, 90100, 10.5, 14, 10, 13, 2),
                       Bar(20240103, 90200, 13, 13.5, 8, 12, 3)};
    const Bars copy = base;
    const Bars list = fold(base, 5, false);
    QCOMPARE(list.size(), 1u);
    QCOMPARE(list[0].compareWith(Bar(20240103, 90000, 10, 14, 8, 12, 6)), QString());
    // The list's bar is a copy: folding never changes the base bar it began with.
    QCOMPARE(base[0].compareWith(copy[0]), QString());
}

void TstAggregation::brokenBarIsIgnored_data()
{
    QTest::addColumn<Bars>("bars");
    QTest::addColumn<QString>("expected");
    // Valid bars at 09:00, 09:02 and 09:06 around two of one kind at 09:01 (in the bar being
    // folded into) and 09:05 (which would open the next bar).
    const int day = 20240103;
    // Changes the bars at index 1 and 5 and leaves out 09:03 and 09:04, so one changed bar falls
    // inside the first bucket and the other would open the second.
    const auto around = [&](const std::function<void(Bar &)> &change) {
        Bars bars = sampleMinutes(day, 900, 906);
        for (const int k : {1, 5})
            change(bars[size_t(k)]);
        return Bars{bars[0], bars[1], bars[2], bars[5], bars[6]};
    };
    // When both are left out, 09:00 and 09:02 give volume 2 and the second bar starts at 09:06.
    // When both are kept, the volumes are 3 and 2 and the second bar starts at 09:05.
    const QString ignored = "202401030900:2 202401030906:1";
    const QString kept = "202401030900:3 202401030905:2";
    // Comparisons such as less-than are false for NaN, so a check that only rejects on "high <
    // low" would let it through. Each price has its own row.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("volume 0") << around([](Bar &b) { b.mVolume = 0; }) << ignored;
    QTest::newRow("volume below 0") << around([](Bar &b) { b.mVolume = -1; }) << ignored;
    QTest::newRow("open no number") << around([&](Bar &b) { b.mOpen = nan; }) << ignored;
    QTest::newRow("high no number") << around([&](Bar &b) { b.mHigh = nan; }) << ignored;
    QTest::newRow("low no number") << around([&](Bar &b) { b.mLow = nan; }) << ignored;
    QTest::newRow("close no number") << around([&](Bar &b) { b.mClose = nan; }) << ignored;
    QTest::newRow("low 0") << around([](Bar &b) { b.mLow = 0; }) << ignored;
    QTest::newRow("open below low") << around([](Bar &b) { b.mOpen = b.mLow * 0.99; }) << ignored;
    QTest::newRow("close below low") << around([](Bar &b) { b.mClose = b.mLow * 0.99; }) << ignored;
    QTest::newRow("high below low") << around([](Bar &b) { b.mHigh = b.mLow * 0.99; }) << ignored;
    // The limit itself is out: the next double below 5 x low is still a valid high.
    QTest::newRow("high at 5 x low") << around([](Bar &b) { b.mHigh = 5 * b.mLow; }) << ignored;
    QTest::newRow("high just under 5 x low")
        << around([](Bar &b) { b.mHigh = std::nextafter(5 * b.mLow, 0.0); }) << kept;
    QTest::newRow("open and close at low")
        << around([](Bar &b) { b.mOpen = b.mClose = b.mLow; }) << kept;
    // A low of 2.5e6 makes a high of 1e7 only four times the low, so the 5 x rule passes and the
    // ceiling alone decides. The inner lambda copies high because it outlives this call.
    const auto dear = [](double high) {
        return [high](Bar &b) {
            b.mHigh = high;
            b.mOpen = b.mClose = b.mLow = 2.5e6;
        };
    };
    QTest::newRow("high at 10,000,000") << around(dear(1e7)) << ignored;
    QTest::newRow("high just under 10,000,000") << around(dear(std::nextafter(1e7, 0.0))) << kept;
    // The ceiling bounds the open and the close too.
    QTest::newRow("open at 10,000,000") << around([](Bar &b) { b.mOpen = 1e7; }) << ignored;
    // The high keeps its sample value, so a test of the high alone would not catch this bar.
    QTest::newRow("close at 1e30") << around([](Bar &b) { b.mClose = 1e30; }) << ignored;
}

// Whether the bar folds into the last one or would open the next, a bar that fails the sanity
// test is left out and the bars around it fold as if it had never come.
void TstAggregation::brokenBarIsIgnored()
{
    QFETCH(Bars, bars);
    QFETCH(QString, expected);
    QCOMPARE(describeBars(fold(bars, 5, false)), expected);
}

void TstAggregation::foldsLikeTheRules_data()
{
    QTest::addColumn<int>("tf");
    QTest::addColumn<bool>("isFx");
    QTest::addColumn<int>("step");
    // A timeframe added to this table gets its rows by itself, but bucketOf and reference must
    // know its rule. Bars of 15 minutes are folded only into timeframes at least as long.
    for (const Timeframe &tf : timeframes) {
        for (const bool isFx : {false, true}) {
            const char *market = isFx ? "world" : "local";
            QTest::addRow("%s %s from m1", tf.name, market) << tf.minutes << isFx << 1;
            if (tf.minutes >= 15)
                QTest::addRow("%s %s from m15", tf.name, market) << tf.minutes << isFx << 15;
        }
    }
}

void TstAggregation::foldsLikeTheRules()
{
    QFETCH(int, tf);
    QFETCH(bool, isFx);
    QFETCH(int, step);
    for (quint32 seed = 1; seed <= 8; ++seed) {
        // The seed takes in the timeframe and the market, so rows draw different streams and a
        // failure can be repeated: seed 3, tf 15, world gives 3 * 7919 + 15 + 1 = 23773.
        QRandomGenerator rng(seed * 7919 + quint32(tf) + (isFx ? 1 : 0));
        const Bars stream = randomStream(rng, 6000, step);
        const QString diff = firstDifference(fold(stream, tf, isFx), reference(stream, tf, isFx));
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(diff)));
        // The live path folds each minute into every timeframe of a code, and the codes of
        // both markets, in turn: what the fold remembers of one list must not leak into the
        // next one.
        const int otherTf = tf == 5 ? 1440 : 5;
        // Each pass of the loop changes list, market and timeframe between calls, so state kept
        // from the call before would put a bar into the wrong bucket. The three lists must stay
        // separate and be fed in turn, not one after another.
        Bars same, otherMarket, otherFrame;
        for (const Bar &bar : stream) {
            addBar2TnBarList(bar, tf, same, isFx);
            addBar2TnBarList(bar, tf, otherMarket, !isFx);
            addBar2TnBarList(bar, otherTf, otherFrame, isFx);
        }
        // The tuples hold pointers, so the lists are not copied, and each list is compared using
        // the timeframe and market it was folded with.
        for (const auto &[list, listTf, listFx] :
             {std::tuple{&same, tf, isFx}, std::tuple{&otherMarket, tf, !isFx},
              std::tuple{&otherFrame, otherTf, isFx}}) {
            const QString interleaved =
                firstDifference(*list, reference(stream, listTf, listFx));
            if (!interleaved.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1, folded in turn into tf %2%3: %4")
                                     .arg(seed)
                                     .arg(listTf)
                                     .arg(listFx ? " world" : " local")
                                     .arg(interleaved)));
        }
    }
}

// The index is what mergeBars must return: the first position in the list that changed, or -1 if
// none did. The empty list is a case of its own: it stays empty and gives 0.
void TstAggregation::merge_data()
{
    QTest::addColumn<Bars>("list");
    QTest::addColumn<Bars>("newBars");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    const int d = 20240103;
    const Bars three = sampleMinutes(d, 900, 902, 100);
    const qint64 last = at(d, 902);
    QTest::newRow("empty list takes nothing") << Bars() << three << 0 << "";
    QTest::newRow("same minute, equal volume") << three << Bars{sampleBar(last, 100)} << -1
                                               << "202401030900:100 202401030901:100 "
                                                  "202401030902:100";
    // 09:02:30 is the same minute as the last bar, so the larger volume replaces that bar instead
    // of adding a new one.
    QTest::newRow("same minute, fuller") << three << Bars{sampleBar(last + 30, 150)} << 2
                                         << "202401030900:100 202401030901:100 "
                                            "202401030902:150";
    QTest::newRow("later minute appended") << three << Bars{sampleBar(at(d, 905), 5)} << 3
                                           << "202401030900:100 202401030901:100 "
                                              "202401030902:100 202401030905:5";
    const Bars gap = {sampleBar(at(d, 900)), sampleBar(at(d, 905))};
    QTest::newRow("older bar inserted") << gap << Bars{sampleBar(at(d, 903), 7)} << 1
                                        << "202401030900:100 202401030903:7 202401030905:100";
    QTest::newRow("bar older than the list dropped")
        << gap << Bars{sampleBar(at(d, 859), 7)} << -1 << "202401030900:100 202401030905:100";
    // A single bar of volume 0 is appended as it is, while the run of three in the next row loses
    // its bar of volume 0.
    QTest::newRow("quick path takes volume 0") << three << Bars{sampleBar(at(d, 903), 0)} << 3
                                               << "202401030900:100 202401030901:100 "
                                                  "202401030902:100 202401030903:0";
    QTest::newRow("full path drops volume 0")
        << three
        << Bars{sampleBar(at(d, 903), 0), sampleBar(at(d, 904), 4), sampleBar(at(d, 905), 5)} << 3
        << "202401030900:100 202401030901:100 202401030902:100 202401030904:4 "
           "202401030905:5";
    // 09:02 lies before the last bar and is put between the two; 09:06 goes to the end. The index
    // is 1, the lower of the two changed places.
    QTest::newRow("quick path falls back to the full path")
        << gap << Bars{sampleBar(at(d, 902), 2), sampleBar(at(d, 906), 6)} << 1
        << "202401030900:100 202401030902:2 202401030905:100 202401030906:6";
    // Bars out of order keep what the quick path did; the late one cannot go back in time.
    QTest::newRow("bars out of order never unsort the list")
        << gap << Bars{sampleBar(at(d, 906), 6), sampleBar(at(d, 902), 2)} << 2
        << "202401030900:100 202401030905:100 202401030906:6";
    QTest::newRow("full path: known minute with other seconds replaces")
        << three
        << Bars{sampleBar(at(d, 901) + 20, 300), sampleBar(at(d, 903), 3), sampleBar(at(d, 904), 4)}
        << 1
        << "202401030900:100 202401030901:300 202401030902:100 202401030903:3 "
           "202401030904:4";
    // The bar of 09:00 has volume 50 against the 100 already there, so the first change is the bar
    // appended at index 3.
    QTest::newRow("full path: first minute not replaced by a thinner bar")
        << three
        << Bars{sampleBar(at(d, 900), 50), sampleBar(at(d, 903), 3), sampleBar(at(d, 904), 4)} << 3
        << "202401030900:100 202401030901:100 202401030902:100 202401030903:3 "
           "202401030904:4";
    // Volume 0 and a minute before the list are both passed over. The second bar of 09:01 has
    // volume 200 and replaces the one at index 1.
    Bars invalidFirst = {sampleBar(at(d, 901), 0), sampleBar(at(d, 858), 5),
                         sampleBar(at(d, 901), 200)};
    QTest::newRow("full path skips leading invalid and old bars")
        << three << invalidFirst << 1 << "202401030900:100 202401030901:200 202401030902:100";
    // Runs longer than the list: handed over, they may become the list only when the full
    // merge would append every bar.
    const Bars one = {sampleBar(at(d, 900))};
    QTest::newRow("long run after the list appended")
        << one << sampleMinutes(d, 901, 903, 3) << 1
        << "202401030900:100 202401030901:3 202401030902:3 202401030903:3";
    QTest::newRow("long run drops volume 0")
        << one << Bars{sampleBar(at(d, 901), 0), sampleBar(at(d, 902), 2), sampleBar(at(d, 903), 3)}
        << 1 << "202401030900:100 202401030902:2 202401030903:3";
    // Taking over the run whole would leave 09:01 in the list twice; the bar with volume 9 stays
    // and the one with 5 goes.
    QTest::newRow("long run naming a minute twice keeps the fuller")
        << one
        << Bars{sampleBar(at(d, 901), 5), sampleBar(at(d, 901) + 30, 9), sampleBar(at(d, 902), 2)}
        << 1 << "202401030900:100 202401030901:9 202401030902:2";
    QTest::newRow("long run reaching back into the list")
        << gap << Bars{sampleBar(at(d, 902), 2), sampleBar(at(d, 906), 6), sampleBar(at(d, 907), 7)}
        << 1 << "202401030900:100 202401030902:2 202401030905:100 202401030906:6 202401030907:7";
}

void TstAggregation::merge()
{
    QFETCH(Bars, list);
    QFETCH(Bars, newBars);
    QFETCH(int, index);
    QFETCH(QString, expected);
    // Copied before the first merge changes list, so both calls start from the same bars.
    Bars taking = list;
    QCOMPARE(mergeBars(list, newBars), index);
    QCOMPARE(describeBars(list), expected);
    // Bars handed over merge the same.
    QCOMPARE(mergeBars(taking, std::move(newBars)), index);
    QCOMPARE(describeBars(taking), expected);
}

// Runs the tests with a QCoreApplication and needs no display. The moc file is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstAggregation)
#include "tst_aggregation.moc"
