#include "analysis/indicators/adx_indicator.h"
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/cci_indicator.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/ichimoku_indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/macd_indicator.h"
#include "analysis/indicators/parabolic_sar_indicator.h"
#include "analysis/indicators/rsi_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/std_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_series.h"
#include "common/indicator_snapshot.h"
#include "common/value_bits.h"

#include <QRandomGenerator>
#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>

namespace {

QString difference(const std::vector<Values> &ours, const std::vector<Values> &fresh)
{
    if (ours.size() != fresh.size())
        return QStringLiteral("list count");
    for (std::size_t l = 0; l < ours.size(); ++l) {
        if (ours[l].size() != fresh[l].size())
            return QStringLiteral("list %1: %2 entries, fresh %3").arg(l).arg(ours[l].size()).arg(fresh[l].size());
        for (std::size_t i = 0; i < ours[l].size(); ++i) {
            const auto &a = ours[l][i];
            const auto &b = fresh[l][i];
            const bool same = a.hasValue() == b.hasValue()
                              && (!a.hasValue() || (std::isnan(a.raw()) && std::isnan(b.raw()))
                                  || std::abs(a.raw() - b.raw()) <= 1e-9 * std::max(1.0, std::abs(b.raw())));
            if (!same)
                return QStringLiteral("list %1 at %2: %3, fresh %4")
                    .arg(l).arg(i)
                    .arg(a.hasValue() ? QString::number(a.raw(), 'g', 17) : QStringLiteral("none"))
                    .arg(b.hasValue() ? QString::number(b.raw(), 'g', 17) : QStringLiteral("none"));
        }
    }
    return {};
}

enum class Periods { Defaults, Short, FastAboveSlow };

constexpr int kMACDPosition = 7;

std::unique_ptr<Indicator> makeIndicator(int position, Periods periods, FakeIndicatorHost &host)
{
    auto list = makeIndicators();
    std::unique_ptr<Indicator> indicator = std::move(list.at(std::size_t(position)));
    indicator->setSymbol(&host);
    indicator->mEnabled = true;
    if (periods == Periods::Short)
        applyShortPeriods(*indicator, position);
    if (periods == Periods::FastAboveSlow) {
        // The bar count passes through the stretch where the slow average has values and the
        // fast one has none yet.
        indicator->setParam(3, qint64(10));
        indicator->setParam(4, qint64(5));
    }
    return indicator;
}

Bar randomBar(QRandomGenerator &random, int i, double previousClose)
{
    // One bar in eight repeats the previous close flat, to meet the ties.
    if (random.bounded(8) == 0)
        return makeBar(i, previousClose, previousClose, previousClose, previousClose);
    const double open = previousClose + (random.generateDouble() - 0.5);
    const double close = open + (random.generateDouble() - 0.5) * 3;
    const double high = std::max(open, close) + random.generateDouble();
    const double low = std::min(open, close) - random.generateDouble();
    return makeBar(i, std::round(open * 100) / 100, std::round(high * 100) / 100,
                   std::round(low * 100) / 100, std::round(close * 100) / 100);
}

// How the forming bar moves before it closes.
enum class Swing { AboveTheHighs, BelowTheLows, OutOfAFlatRun };

// The forming bar moved past every high (or low) so far, or off the price of a flat run.
void swing(Bar &bar, Swing kind, const std::vector<Bar> &bars)
{
    double high = bars.front().mHigh, low = bars.front().mLow;
    for (const Bar &b : bars) {
        high = std::max(high, b.mHigh);
        low = std::min(low, b.mLow);
    }
    if (kind == Swing::AboveTheHighs) {
        bar.mHigh = high + 3;
        bar.mClose = high + 2;
    } else if (kind == Swing::BelowTheLows) {
        bar.mLow = low - 3;
        bar.mClose = low - 2;
    } else {
        bar.mHigh += 1;
        bar.mClose += 1;
    }
}

// Empty when the indicator's lists equal those of one computed afresh over its bars.
QString againstFresh(Indicator &indicator, int position, const FakeIndicatorHost &host)
{
    FakeIndicatorHost fresh;
    fresh.mBars = host.mBars;
    auto reference = makeIndicator(position, Periods::Defaults, fresh);
    reference->updateData();
    return difference(snapshot(indicator), snapshot(*reference));
}

// Series for the parabolic SAR over thousands of bars, where the stop is computed in stretches
// side by side that are then joined to the run before them.
enum class SarSeries { Walk, Ticks, Trend, NotANumber, Infinite };

std::vector<Bar> sarSeries(SarSeries kind, int count)
{
    if (kind != SarSeries::Ticks && kind != SarSeries::Trend) {
        std::vector<Bar> bars = randomWalk(count, 3);
        // Prices that are no numbers or not finite, after which the stop is no number for good:
        // a stretch computed beside never joins such a run, and its NaN must come through with
        // its own sign.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        if (kind == SarSeries::NotANumber) {
            bars[1800].mLow = -nan;
            bars[1801].mHigh = nan;
        } else if (kind == SarSeries::Infinite) {
            bars[700].mHigh = inf;
            bars[701].mLow = -inf;
        }
        return bars;
    }
    QRandomGenerator random(3);
    std::vector<Bar> bars;
    double close = 100;
    for (int i = 0; i < count; ++i) {
        if (kind == SarSeries::Trend) {
            // Up by more than the stop can follow: the run never reverses.
            const double open = 100 + i;
            bars.push_back(makeBar(i, open, open + 1.5, open - 0.5, open + 1));
            continue;
        }
        // Flat runs of equal bars and cents: ties of every rule (equal highs, a stop on the
        // previous low, a reversal on the very bar the clamp would hold).
        const bool flat = random.bounded(8) == 0 || (i / 300) % 5 == 2;
        bars.push_back(flat ? makeBar(i, close, close, close, close) : randomBar(random, i, close));
        close = bars.back().mClose;
    }
    return bars;
}

// Empty when both lists and run states are the same to the bit.
QString bitDifference(const ParabolicSARIndicator &ours, const ParabolicSARIndicator &expected)
{
    if (QString diff = bitDifference(ours.mValues, expected.mValues); !diff.isEmpty())
        return diff;
    if (std::bit_cast<quint64>(ours.mEP) != std::bit_cast<quint64>(expected.mEP) ||
        std::bit_cast<quint64>(ours.mAF) != std::bit_cast<quint64>(expected.mAF))
        return QStringLiteral("run %1, %2, expected %3, %4")
            .arg(ours.mEP, 0, 'g', 17)
            .arg(ours.mAF, 0, 'g', 17)
            .arg(expected.mEP, 0, 'g', 17)
            .arg(expected.mAF, 0, 'g', 17);
    return {};
}

// Series for the RSI over thousands of bars, computed in stretches side by side.
enum class RsiSeries { Walk, FlatRuns, Rising, Falling, NotANumber, Infinite };

std::vector<Bar> rsiSeries(RsiSeries kind, int count)
{
    std::vector<Bar> bars = randomWalk(count, 5);
    for (int i = 0; i < count; ++i) {
        Bar &bar = bars[std::size_t(i)];
        // Bodies from a millionth to a million side by side, where the sums' rounding shows
        // in the values' last bits: sums started afresh at other bars give other bits.
        bar.mClose = bar.mOpen + (bar.mClose - bar.mOpen) * std::pow(10.0, 2 * (i % 7) - 6);
        // Runs of bars without a body, over which each entry copies the one before, from
        // before a stretch starts to after it, and from the very first bar of one on.
        const bool flat = (i >= 350 && i < 700) || (i >= 768 && i < 1100) || (i >= 1400 && i < 1750);
        // Up all the way but for a bar now and then.
        const bool dip = i % 600 == 599;
        if (kind == RsiSeries::FlatRuns && flat)
            bar.mClose = bar.mOpen;
        else if (kind == RsiSeries::Rising)
            bar = makeBar(i, 100 + i, 102 + i, 99 + i, dip ? 99.5 + i : 101 + i);
        else if (kind == RsiSeries::Falling)
            bar = makeBar(i, 100 - 0.01 * i, 100.5 - 0.01 * i, 98 - 0.01 * i, 99 - 0.01 * i);
    }
    if (kind == RsiSeries::NotANumber)
        bars[900].mClose = std::numeric_limits<double>::quiet_NaN();
    else if (kind == RsiSeries::Infinite)
        bars[400].mOpen = -std::numeric_limits<double>::infinity();
    return bars;
}

// Series for the ADX over hundreds to thousands of bars, where the lines are computed four bars
// at a time.
enum class AdxSeries { Walk, Ticks, FlatStart, NegativeNaN, PositiveNaN, Infinite };

std::vector<Bar> adxSeries(AdxSeries kind, int count)
{
    if (kind == AdxSeries::Ticks || kind == AdxSeries::FlatStart) {
        // Flat runs of equal bars and cents: equal moves, moves of 0, ranges of 0; from the
        // first bar on, an average true range of 0 and no directional movement at all.
        QRandomGenerator random(5);
        std::vector<Bar> bars;
        double close = 100;
        for (int i = 0; i < count; ++i) {
            const bool flat = kind == AdxSeries::FlatStart ? i < 300 || (i / 200) % 4 == 3
                                                           : random.bounded(6) == 0 ||
                                                                 (i / 150) % 5 == 2;
            bars.push_back(flat ? makeBar(i, close, close, close, close)
                                : randomBar(random, i, close));
            close = bars.back().mClose;
        }
        return bars;
    }
    std::vector<Bar> bars = randomWalk(count, 11);
    // Prices that are no numbers or not finite: the average true range that is no number for
    // good, with the sign of the price's NaN, then smoothed moves that become infinite and then
    // NaN (of the other sign): where two NaNs meet, the first operand's comes through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    if (kind == AdxSeries::NegativeNaN || kind == AdxSeries::PositiveNaN) {
        bars[400].mHigh = kind == AdxSeries::NegativeNaN ? -nan : nan;
        // A low that is no number beside a rise: no move is kept.
        bars[450].mHigh = bars[449].mHigh + 1;
        bars[450].mLow = nan;
        bars[500].mHigh = kind == AdxSeries::NegativeNaN ? nan : -nan;
        bars[600].mHigh = inf;
        bars[700].mLow = -inf;
    } else if (kind == AdxSeries::Infinite) {
        bars[300].mHigh = inf;
        bars[301].mLow = -inf;
    }
    return bars;
}

// The columns of a long series for an owner of an average true range (the ADX, the Trend): the
// series, its bar count, the average's period, the bars of the first update and those added by
// each one after it.
void longSeriesColumns()
{
    QTest::addColumn<AdxSeries>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("step");
}

// The owner over the series of the current row (longSeriesColumns), given the period by
// setUp(owner, period), updated at `history` bars and then every `step` bars to the end, against
// the general form: the same bars, with the average true range computed first over a bar list
// of its own and read from its list. Empty when every update gives the same lists to the bit,
// else the first that differs.
template<class Owner, class SetUp>
QString differenceFromGeneralForm(const SetUp &setUp)
{
    QFETCH(AdxSeries, kind);
    QFETCH(int, count);
    QFETCH(int, period);
    QFETCH(int, history);
    QFETCH(int, step);
    const std::vector<Bar> bars = adxSeries(kind, count);
    FakeIndicatorHost host, general, generalATR;
    const auto make = [&](FakeIndicatorHost &on) {
        auto owner = std::make_unique<Owner>();
        owner->setSymbol(&on);
        setUp(*owner, period);
        return owner;
    };
    auto ours = make(host);
    auto expected = make(general);
    expected->mATR->setSymbol(&generalATR);
    for (int size = history; size <= count; size += step) {
        for (FakeIndicatorHost *on : {&host, &general, &generalATR})
            on->mBars.assign(bars.begin(), bars.begin() + size);
        if (!ours->updateData() || !expected->updateData())
            return QStringLiteral("at %1 bars: no update").arg(size);
        if (QString diff = bitDifference(snapshot(*ours), snapshot(*expected)); !diff.isEmpty())
            return QStringLiteral("at %1 bars: ").arg(size) + diff;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Periods)
Q_DECLARE_METATYPE(Swing)
Q_DECLARE_METATYPE(SarSeries)
Q_DECLARE_METATYPE(RsiSeries)
Q_DECLARE_METATYPE(AdxSeries)

class TestIndicatorIncremental : public QObject
{
    Q_OBJECT

private slots:
    void liveUpdatesEqualFreshComputation_data();
    void liveUpdatesEqualFreshComputation();
    void swingOfTheFormingBar_data();
    void swingOfTheFormingBar();
    void sarLongSeriesAsBarByBar_data();
    void sarLongSeriesAsBarByBar();
    void rsiLongSeriesAsPieces_data();
    void rsiLongSeriesAsPieces();
    void adxLongSeriesAsGeneralForm_data();
    void adxLongSeriesAsGeneralForm();
    void trendLongSeriesAsGeneralForm_data();
    void trendLongSeriesAsGeneralForm();
};

void TestIndicatorIncremental::liveUpdatesEqualFreshComputation_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<Periods>("periods");
    QTest::addColumn<quint32>("seed");
    FakeIndicatorHost host;
    const auto list = makeIndicators();
    const std::vector<std::pair<Periods, QString>> variants{
        {Periods::Defaults, QStringLiteral(" defaults")},
        {Periods::Short, QStringLiteral(" short")},
        {Periods::FastAboveSlow, QStringLiteral(" fast above slow")}};
    for (int position = 0; position < int(list.size()); ++position) {
        for (const auto &[periods, label] : variants) {
            if (periods == Periods::FastAboveSlow && position != kMACDPosition)
                continue;
            for (quint32 seed : {1u, 2u}) {
                const QString name = list[std::size_t(position)]->mName + label +
                                     QStringLiteral(" seed %1").arg(seed);
                QTest::newRow(qPrintable(name)) << position << periods << seed;
            }
        }
    }
}

void TestIndicatorIncremental::liveUpdatesEqualFreshComputation()
{
    QFETCH(int, position);
    QFETCH(Periods, periods);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    FakeIndicatorHost live;
    auto indicator = makeIndicator(position, periods, live);
    double close = 100;
    for (int i = 0; i < 130; ++i) {
        live.mBars.push_back(randomBar(random, i, close));
        indicator->updateData();
        // The bar still forming changes a few times before the next one.
        for (int tick = 0; tick < 2; ++tick) {
            Bar &last = live.mBars.back();
            last.mClose = std::round((last.mClose + random.generateDouble() - 0.5) * 100) / 100;
            last.mHigh = std::max(last.mHigh, last.mClose);
            last.mLow = std::min(last.mLow, last.mClose);
            indicator->updateData();
        }
        close = live.mBars.back().mClose;

        FakeIndicatorHost fresh;
        fresh.mBars = live.mBars;
        auto reference = makeIndicator(position, periods, fresh);
        reference->updateData();
        const QString diff = difference(snapshot(*indicator), snapshot(*reference));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("after %1 bars: ").arg(i + 1) + diff));
    }
}

void TestIndicatorIncremental::swingOfTheFormingBar_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<Swing>("kind");
    FakeIndicatorHost host;
    const auto list = makeIndicators();
    // The indicators that resume from a state kept beside their lists.
    for (int position : {1, 2, 3, 9, 10, 11, 14}) {
        const QString name = list[std::size_t(position)]->mName;
        QTest::newRow(qPrintable(name + QStringLiteral(" above the highs")))
            << position << Swing::AboveTheHighs;
        QTest::newRow(qPrintable(name + QStringLiteral(" below the lows")))
            << position << Swing::BelowTheLows;
        QTest::newRow(qPrintable(name + QStringLiteral(" out of a flat run")))
            << position << Swing::OutOfAFlatRun;
    }
}

// The last bar is computed again from the state before it: a forming bar that swings out and
// back, then closes and is followed by new ones, leaves the lists as a fresh computation has them.
void TestIndicatorIncremental::swingOfTheFormingBar()
{
    QFETCH(int, position);
    QFETCH(Swing, kind);
    QRandomGenerator random(7);
    FakeIndicatorHost live;
    auto indicator = makeIndicator(position, Periods::Defaults, live);
    double close = 100;
    for (int i = 0; i < 40; ++i) {
        live.mBars.push_back(kind == Swing::OutOfAFlatRun ? makeBar(i, 100, 100, 100, 100)
                                                           : randomBar(random, i, close));
        close = live.mBars.back().mClose;
    }
    indicator->updateData();
    for (int bar = 40; bar < 44; ++bar) {
        const Bar closed = live.mBars.back();
        swing(live.mBars.back(), kind, live.mBars);
        indicator->updateData();
        QString diff = againstFresh(*indicator, position, live);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("swung at %1: ").arg(bar) + diff));
        live.mBars.back() = closed;
        indicator->updateData();
        diff = againstFresh(*indicator, position, live);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("back at %1: ").arg(bar) + diff));
        live.mBars.push_back(kind == Swing::OutOfAFlatRun ? makeBar(bar, 100, 100, 100, 100)
                                                           : randomBar(random, bar, close));
        close = live.mBars.back().mClose;
        indicator->updateData();
        diff = againstFresh(*indicator, position, live);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("new bar %1: ").arg(bar) + diff));
    }
}

void TestIndicatorIncremental::sarLongSeriesAsBarByBar_data()
{
    QTest::addColumn<SarSeries>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("history");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("maximum");
    QTest::newRow("walk, one stretch") << SarSeries::Walk << 1201 << 1 << 0.02 << 0.2;
    QTest::newRow("walk, shortest stretches") << SarSeries::Walk << 258 << 1 << 0.02 << 0.2;
    QTest::newRow("walk, several rounds") << SarSeries::Walk << 20011 << 1 << 0.02 << 0.2;
    QTest::newRow("walk, fast") << SarSeries::Walk << 5003 << 1 << 0.2 << 0.5;
    QTest::newRow("walk, step above maximum") << SarSeries::Walk << 5003 << 1 << 0.3 << 0.1;
    QTest::newRow("walk, then bar by bar") << SarSeries::Walk << 5003 << 4000 << 0.02 << 0.2;
    QTest::newRow("ticks") << SarSeries::Ticks << 9001 << 1 << 0.02 << 0.2;
    QTest::newRow("ticks, then bar by bar") << SarSeries::Ticks << 9001 << 6000 << 0.05 << 0.3;
    QTest::newRow("trend") << SarSeries::Trend << 3000 << 1 << 0.02 << 0.2;
    QTest::newRow("not a number") << SarSeries::NotANumber << 3000 << 1 << 0.02 << 0.2;
    QTest::newRow("infinite") << SarSeries::Infinite << 3000 << 1 << 0.02 << 0.2;
}

// A long series computed at once, and from a long history on, has the stops and run state that
// adding its bars one by one gives, to the bit.
void TestIndicatorIncremental::sarLongSeriesAsBarByBar()
{
    QFETCH(SarSeries, kind);
    QFETCH(int, count);
    QFETCH(int, history);
    QFETCH(double, step);
    QFETCH(double, maximum);
    const std::vector<Bar> bars = sarSeries(kind, count);
    const auto make = [&](FakeIndicatorHost &host) {
        auto sar = std::make_unique<ParabolicSARIndicator>();
        sar->setSymbol(&host);
        sar->mEnabled = true;
        sar->setParam(1, step);
        sar->setParam(2, maximum);
        return sar;
    };
    FakeIndicatorHost atOnce;
    atOnce.mBars = bars;
    auto whole = make(atOnce);
    QVERIFY(whole->updateData());

    FakeIndicatorHost live;
    auto byBar = make(live);
    live.mBars.assign(bars.begin(), bars.begin() + history);
    byBar->updateData();
    for (int i = history; i < count; ++i) {
        live.mBars.push_back(bars[std::size_t(i)]);
        byBar->updateData();
    }
    const QString diff = bitDifference(*whole, *byBar);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestIndicatorIncremental::rsiLongSeriesAsPieces_data()
{
    QTest::addColumn<RsiSeries>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("history");
    // At a period of 14, stretches of 256 bars from bar 13 on, side by side four at a time,
    // and two or three when fewer are left.
    QTest::newRow("walk, short of two stretches") << RsiSeries::Walk << 524 << 14 << 0;
    QTest::newRow("walk, two stretches") << RsiSeries::Walk << 525 << 14 << 0;
    QTest::newRow("walk, four but a bar") << RsiSeries::Walk << 1036 << 14 << 0;
    QTest::newRow("walk, four") << RsiSeries::Walk << 1037 << 14 << 0;
    QTest::newRow("walk, four and a bar") << RsiSeries::Walk << 1038 << 14 << 0;
    QTest::newRow("walk, four and two") << RsiSeries::Walk << 1549 << 14 << 0;
    QTest::newRow("walk, many and a tail") << RsiSeries::Walk << 9000 << 14 << 0;
    QTest::newRow("walk, after a history") << RsiSeries::Walk << 9000 << 14 << 783;
    QTest::newRow("walk, period 2") << RsiSeries::Walk << 5000 << 2 << 0;
    QTest::newRow("walk, period 300") << RsiSeries::Walk << 6000 << 300 << 0;
    QTest::newRow("flat runs") << RsiSeries::FlatRuns << 5000 << 14 << 0;
    QTest::newRow("rising") << RsiSeries::Rising << 5000 << 14 << 0;
    QTest::newRow("falling") << RsiSeries::Falling << 3000 << 14 << 0;
    QTest::newRow("not a number") << RsiSeries::NotANumber << 3000 << 14 << 0;
    QTest::newRow("infinite") << RsiSeries::Infinite << 3000 << 14 << 0;
}

// A long series computed at once (or after a history of `history` bars) has the values of the
// same bars added 256 at a time after the first period and one, to the bit: then both start
// their sums afresh at the same bars. A body that is not finite takes a computation the general
// way from its first bar, and the pieces from a later one, so there the values only agree.
void TestIndicatorIncremental::rsiLongSeriesAsPieces()
{
    QFETCH(RsiSeries, kind);
    QFETCH(int, count);
    QFETCH(int, period);
    QFETCH(int, history);
    const std::vector<Bar> bars = rsiSeries(kind, count);
    const auto make = [&](FakeIndicatorHost &host) {
        auto rsi = std::make_unique<RSIIndicator>();
        rsi->setSymbol(&host);
        rsi->mEnabled = true;
        rsi->setParam(1, qint64(period));
        return rsi;
    };
    FakeIndicatorHost atOnce;
    auto whole = make(atOnce);
    atOnce.mBars.assign(bars.begin(), bars.begin() + history);
    whole->updateData();
    atOnce.mBars = bars;
    QVERIFY(whole->updateData());

    FakeIndicatorHost live;
    auto inPieces = make(live);
    for (int size = period + 1;; size = std::min(size + 256, count)) {
        live.mBars.assign(bars.begin(), bars.begin() + size);
        QVERIFY(inPieces->updateData());
        if (size == count)
            break;
    }
    const bool finite = kind != RsiSeries::NotANumber && kind != RsiSeries::Infinite;
    const QString diff = finite ? bitDifference(whole->mValues, inPieces->mValues)
                                : difference({whole->mValues}, {inPieces->mValues});
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestIndicatorIncremental::adxLongSeriesAsGeneralForm_data()
{
    longSeriesColumns();
    // With period 14 the lines are computed four at a time from bar 15 on, once more than 64
    // bars follow: from 80 bars on.
    QTest::newRow("walk, one bar too few") << AdxSeries::Walk << 79 << 14 << 79 << 1;
    QTest::newRow("walk, fewest bars") << AdxSeries::Walk << 80 << 14 << 80 << 1;
    QTest::newRow("walk, three left over") << AdxSeries::Walk << 83 << 14 << 83 << 1;
    QTest::newRow("walk, several blocks") << AdxSeries::Walk << 1203 << 14 << 1203 << 1;
    QTest::newRow("walk, whole blocks") << AdxSeries::Walk << 528 << 14 << 528 << 1;
    QTest::newRow("walk, period 1") << AdxSeries::Walk << 700 << 1 << 700 << 1;
    QTest::newRow("walk, period 60") << AdxSeries::Walk << 700 << 60 << 700 << 1;
    QTest::newRow("walk, then bar by bar") << AdxSeries::Walk << 1500 << 14 << 1000 << 1;
    QTest::newRow("walk, then a long update") << AdxSeries::Walk << 1500 << 14 << 200 << 1300;
    QTest::newRow("walk, then long updates") << AdxSeries::Walk << 3000 << 14 << 90 << 700;
    QTest::newRow("ticks") << AdxSeries::Ticks << 3001 << 14 << 3001 << 1;
    QTest::newRow("ticks, then updates") << AdxSeries::Ticks << 3001 << 9 << 1000 << 97;
    QTest::newRow("flat start") << AdxSeries::FlatStart << 2000 << 14 << 2000 << 1;
    QTest::newRow("negative NaN") << AdxSeries::NegativeNaN << 1000 << 14 << 1000 << 1;
    QTest::newRow("positive NaN") << AdxSeries::PositiveNaN << 1000 << 14 << 1000 << 1;
    QTest::newRow("positive NaN, then updates")
        << AdxSeries::PositiveNaN << 1000 << 14 << 450 << 150;
    QTest::newRow("infinite") << AdxSeries::Infinite << 1000 << 14 << 1000 << 1;
}

// A long series, computed at once or in long updates after a history, has the lines and average
// true range that the general form gives: the same bars, with the average true range computed
// first over a bar list of its own and read from its list.
void TestIndicatorIncremental::adxLongSeriesAsGeneralForm()
{
    const QString diff = differenceFromGeneralForm<ADXIndicator>(
        [](ADXIndicator &adx, int period) { adx.setParam(3, qint64(period)); });
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestIndicatorIncremental::trendLongSeriesAsGeneralForm_data()
{
    longSeriesColumns();
    // With the average true range's period 20 the line and the average are computed in one
    // loop of their own from bar 20 on, once more than 64 bars follow: from 85 bars on.
    QTest::newRow("walk, one bar too few") << AdxSeries::Walk << 84 << 20 << 84 << 1;
    QTest::newRow("walk, fewest bars") << AdxSeries::Walk << 85 << 20 << 85 << 1;
    QTest::newRow("walk, long") << AdxSeries::Walk << 1203 << 20 << 1203 << 1;
    QTest::newRow("walk, period 1") << AdxSeries::Walk << 700 << 1 << 700 << 1;
    QTest::newRow("walk, period 2") << AdxSeries::Walk << 700 << 2 << 700 << 1;
    QTest::newRow("walk, period 60") << AdxSeries::Walk << 700 << 60 << 700 << 1;
    QTest::newRow("walk, then bar by bar") << AdxSeries::Walk << 1300 << 20 << 1000 << 1;
    QTest::newRow("walk, then a long update") << AdxSeries::Walk << 1500 << 20 << 200 << 1300;
    QTest::newRow("walk, then long updates") << AdxSeries::Walk << 3000 << 20 << 90 << 700;
    QTest::newRow("walk, then short updates") << AdxSeries::Walk << 1500 << 20 << 30 << 66;
    QTest::newRow("ticks") << AdxSeries::Ticks << 3001 << 20 << 3001 << 1;
    QTest::newRow("ticks, then updates") << AdxSeries::Ticks << 3001 << 9 << 1000 << 97;
    QTest::newRow("flat start") << AdxSeries::FlatStart << 2000 << 20 << 2000 << 1;
    QTest::newRow("negative NaN") << AdxSeries::NegativeNaN << 1000 << 20 << 1000 << 1;
    QTest::newRow("positive NaN") << AdxSeries::PositiveNaN << 1000 << 20 << 1000 << 1;
    QTest::newRow("positive NaN, then updates")
        << AdxSeries::PositiveNaN << 1000 << 20 << 450 << 150;
    QTest::newRow("infinite") << AdxSeries::Infinite << 1000 << 20 << 1000 << 1;
}

// The same for the Trend: its line and its own average true range.
void TestIndicatorIncremental::trendLongSeriesAsGeneralForm()
{
    const QString diff = differenceFromGeneralForm<STIndicator>(
        [](STIndicator &trend, int period) { trend.mATR->mPeriod = period; });
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

QTEST_GUILESS_MAIN(TestIndicatorIncremental)
#include "tst_indicator_incremental.moc"
