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
#include "analysis/values/averages.h"
#include "common/bar_samples.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

using Opt = Value;

namespace {

QByteArray describe(const Values &values)
{
    QByteArray text;
    for (const auto &v : values)
        text += v.hasValue() ? QByteArray::number(v.value(), 'g', 12) + ' ' : QByteArray("none ");
    return text;
}

bool sameValues(const Values &a, const Values &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.hasValue(i) != b.hasValue(i))
            return false;
        if (a.hasValue(i)
            && std::abs(a.value(i) - b.value(i)) > 1e-9 * std::max(1.0, std::abs(b.value(i))))
            return false;
    }
    return true;
}

#define COMPARE_VALUES(actual, expected) \
    QVERIFY2(sameValues(actual, expected), describe(actual) + " != " + describe(expected))

// Bars of the given open and close, high and low at the body's ends.
std::vector<Bar> bodies(const std::vector<std::pair<double, double>> &openClose)
{
    std::vector<Bar> bars;
    for (const auto &[open, close] : openClose)
        bars.push_back(makeBar(int(bars.size()), open, std::max(open, close), std::min(open, close), close));
    return bars;
}

template <class T>
std::unique_ptr<T> bound(FakeIndicatorHost &host)
{
    auto indicator = std::make_unique<T>();
    indicator->setSymbol(&host);
    indicator->mEnabled = true;
    return indicator;
}

// The value lists of the sixteen, by the name a table row gives.
const Values &listNamed(Indicator &indicator, const QByteArray &name)
{
    static const std::map<QByteArray, std::function<const Values &(Indicator &)>> lists{
        {"atr", [](Indicator &i) -> const Values & { return dynamic_cast<ATRIndicator &>(i).mValues; }},
        {"+di", [](Indicator &i) -> const Values & { return dynamic_cast<ADXIndicator &>(i).mDIPlus; }},
        {"-di", [](Indicator &i) -> const Values & { return dynamic_cast<ADXIndicator &>(i).mDIMinus; }},
        {"adx", [](Indicator &i) -> const Values & { return dynamic_cast<ADXIndicator &>(i).mADX; }},
        {"trend", [](Indicator &i) -> const Values & { return dynamic_cast<STIndicator &>(i).mValues; }},
        {"ma", [](Indicator &i) -> const Values & { return dynamic_cast<MAIndicator &>(i).mValues; }},
        {"std", [](Indicator &i) -> const Values & { return dynamic_cast<STDIndicator &>(i).mValues; }},
        {"band", [](Indicator &i) -> const Values & { return dynamic_cast<BBIndicator &>(i).deviation().mValues; }},
        {"macd", [](Indicator &i) -> const Values & { return dynamic_cast<MACDIndicator &>(i).mMACD; }},
        {"signal", [](Indicator &i) -> const Values & { return dynamic_cast<MACDIndicator &>(i).mSignal; }},
        {"envelopes", [](Indicator &i) -> const Values & { return dynamic_cast<EnvelopesIndicator &>(i).average().mValues; }},
        {"tenkansen", [](Indicator &i) -> const Values & { return dynamic_cast<IchimokuIndicator &>(i).mTenkansen; }},
        {"kijunsen", [](Indicator &i) -> const Values & { return dynamic_cast<IchimokuIndicator &>(i).mKijunsen; }},
        {"span b", [](Indicator &i) -> const Values & { return dynamic_cast<IchimokuIndicator &>(i).mSenkouSpanB; }},
        {"sar", [](Indicator &i) -> const Values & { return dynamic_cast<ParabolicSARIndicator &>(i).mValues; }},
        {"cci", [](Indicator &i) -> const Values & { return dynamic_cast<CCIIndicator &>(i).mValues; }},
        {"rsi", [](Indicator &i) -> const Values & { return dynamic_cast<RSIIndicator &>(i).mValues; }},
        {"%k", [](Indicator &i) -> const Values & { return dynamic_cast<StochOscIndicator &>(i).mK; }},
        {"%d", [](Indicator &i) -> const Values & { return dynamic_cast<StochOscIndicator &>(i).mD; }},
    };
    return lists.at(name)(indicator);
}

} // namespace

class TestIndicatorValues : public QObject
{
    Q_OBJECT

private slots:
    void warmUpIsNone_data();
    void warmUpIsNone();
    void movingAverage();
    void deviationAndBand();
    void envelopes();
    void macdSeeding();
    void macdDefaults();
    void macdSignalIsTheLinesAverage_data();
    void macdSignalIsTheLinesAverage();
    void rsiOfBodies();
    void rsiWithoutDownBody();
    void atrSmoothing();
    void adxFirstBars();
    void adxFlatBarsRecover();
    void longRunOfEqualBars_data();
    void longRunOfEqualBars();
    void adxDirectionalMoves_data();
    void adxDirectionalMoves();
    void adxThroughAFlatRun_data();
    void adxThroughAFlatRun();
    void trendLine();
    void trendTooFewBars();
    void cciRaw();
    void stochastic();
    void stochasticExactlyK();
    void ichimokuWarmUp();
    void ichimokuNotANumber_data();
    void ichimokuNotANumber();
    void ichimokuFewerBars();
    void crossPoint_data();
    void crossPoint();
    void parabolicSar();
    void parabolicSarDownSeed();
};

void TestIndicatorValues::warmUpIsNone_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("bars");
    // The first bar whose inputs are all there; a list holds none before it and a value at it
    // and after it. As many as the bars: no value at all.
    QTest::addColumn<int>("first");
    const auto row = [](const char *name, int position, const char *list, int bars, int first) {
        QTest::newRow(name) << position << QByteArray(list) << bars << first;
    };
    row("ATR", 1, "atr", 120, 2);
    // The directional lines divide by the average true range (period 20).
    row("+DI", 2, "+di", 120, 2);
    row("-DI", 2, "-di", 120, 2);
    row("ADX", 2, "adx", 120, 2);
    row("ADX without an ATR", 2, "adx", 20, 20);
    row("+DI without an ATR", 2, "+di", 20, 20);
    row("Trend", 3, "trend", 120, 20);
    row("moving average", 4, "ma", 120, 39);
    row("deviation", 5, "std", 120, 39);
    row("band", 6, "band", 120, 39);
    // Fast 12, slow 26, signal 9: the line needs both averages, the signal 9 values of it.
    // The line starts at the later seed: the slow one's, or the fast one's when it is the slower.
    row("MACD line", 7, "macd", 120, 26);
    row("MACD line, fast 30 above slow 12", 7, "macd fast 30 slow 12", 120, 30);
    row("MACD signal", 7, "signal", 120, 35);
    row("envelopes", 8, "envelopes", 120, 39);
    row("tenkansen", 9, "tenkansen", 120, 8);
    row("kijunsen", 9, "kijunsen", 120, 25);
    row("span B", 9, "span b", 120, 51);
    row("parabolic SAR", 10, "sar", 120, 0);
    // The plotted CCI averages 3 raw values, the first at bar 19: none with two of them.
    row("CCI line of two raw values", 11, "cci", 21, 21);
    row("CCI line", 11, "cci", 120, 21);
    row("RSI", 13, "rsi", 120, 19);
    // K 10, D 5: %K averages 5 raw values, %D 5 values of %K.
    row("%K", 14, "%k", 120, 13);
    row("%D", 14, "%d", 120, 17);
}

void TestIndicatorValues::warmUpIsNone()
{
    QFETCH(int, position);
    QFETCH(QByteArray, list);
    QFETCH(int, bars);
    QFETCH(int, first);
    FakeIndicatorHost host;
    host.mBars = weeklyIndexBars(bars);
    auto indicators = makeIndicators();
    Indicator &indicator = *indicators.at(std::size_t(position));
    indicator.setSymbol(&host);
    indicator.mEnabled = true;
    if (list == "macd fast 30 slow 12") {
        indicator.setParam(3, qint64(30));
        indicator.setParam(4, qint64(12));
        list = "macd";
    }
    indicator.updateData();
    const Values &values = listNamed(indicator, list);
    QCOMPARE(values.size(), std::size_t(bars));
    for (std::size_t i = 0; i < values.size(); ++i)
        QVERIFY2(values[i].hasValue() == (i >= std::size_t(first)),
                 qPrintable(QStringLiteral("at %1: ").arg(i) + describe(values)));
}

void TestIndicatorValues::movingAverage()
{
    FakeIndicatorHost host;
    auto ma = bound<MAIndicator>(host);
    ma->mPeriod = 3;
    host.mBars = closesToBars({1, 2, 3});
    QVERIFY(!ma->updateData());
    COMPARE_VALUES(ma->mValues, (Values{Opt(), Opt(), Opt()}));
    host.mBars = closesToBars({1, 2, 3, 4});
    QVERIFY(ma->updateData());
    COMPARE_VALUES(ma->mValues, (Values{Opt(), Opt(), 2, 3}));
    host.mBars.back().mClose = 7;
    QVERIFY(ma->updateData());
    COMPARE_VALUES(ma->mValues, (Values{Opt(), Opt(), 2, 4}));
    // The line is drawn from bar 3 on: the first average widens no price scale.
    QCOMPARE(ma->getMinMax(0, 4), MinMax(4, 4));
}

void TestIndicatorValues::deviationAndBand()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({1, 2, 3, 4});
    auto deviation = bound<STDIndicator>(host);
    deviation->setPeriod(3);
    const double d = 2 * std::sqrt(2.0 / 3);
    COMPARE_VALUES(deviation->mValues, (Values{Opt(), Opt(), d, d}));

    host.mBars = closesToBars({100, 100, 100, 100, 100});
    auto band = bound<BBIndicator>(host);
    band->setPeriod(3);
    QCOMPARE(band->getMinMax(4, 1), MinMax(100, 100));
    // The band owns its deviation: switching another one off changes nothing.
    host.mBars = closesToBars({1, 2, 3, 4});
    band->resetData();
    band->updateData();
    QCOMPARE(band->getMinMax(3, 1).first, 3 - d);
    QCOMPARE(band->getMinMax(3, 1).second, 3 + d);
}

void TestIndicatorValues::envelopes()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({200, 200, 200, 200});
    auto envelopes = bound<EnvelopesIndicator>(host);
    envelopes->setParam(1, qint64(2));
    QCOMPARE(envelopes->mPeriod, 20);
    QCOMPARE(envelopes->mMA->mPeriod, 2);
    const MinMax range = envelopes->getMinMax(2, 1);
    QCOMPARE(range.first, 199.0);
    QCOMPARE(range.second, 201.0);
}

void TestIndicatorValues::macdSeeding()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({1, 2, 3, 4, 5, 6});
    auto macd = bound<MACDIndicator>(host);
    macd->mFastPeriod = 2;
    macd->mSlowPeriod = 3;
    macd->mPeriod = 2;
    QVERIFY(macd->updateData());
    // Fast: seed 1.5 at index 2, factor 2/3; slow: seed 2 at index 3, factor 1/2. The line
    // starts where both have a value, the signal's seed (the mean of the line's first two
    // values) one place after them.
    const double f3 = 4 * 2.0 / 3 + 1.5 / 3, f4 = 5 * 2.0 / 3 + f3 / 3, f5 = 6 * 2.0 / 3 + f4 / 3;
    const double s4 = 5 * 0.5 + 2 * 0.5, s5 = 6 * 0.5 + s4 * 0.5;
    const Values line{Opt(), Opt(), Opt(), f3 - 2, f4 - s4, f5 - s5};
    COMPARE_VALUES(macd->mMACD, line);
    COMPARE_VALUES(macd->mSignal,
                   (Values{Opt(), Opt(), Opt(), Opt(), Opt(), (line.value(3) + line.value(4)) / 2}));

    // A fast period above the slow one: the line starts at the fast seed, 2 at index 3 (factor
    // 1/2 after it), where the slow average (seed 1.5 at index 2, factor 2/3) has stepped once.
    macd->setParam(3, qint64(3));
    macd->setParam(4, qint64(2));
    const double t3 = 4 * 2.0 / 3 + 1.5 / 3, t4 = 5 * 2.0 / 3 + t3 / 3, t5 = 6 * 2.0 / 3 + t4 / 3;
    const double g4 = 5 * 0.5 + 2 * 0.5, g5 = 6 * 0.5 + g4 * 0.5;
    COMPARE_VALUES(macd->mMACD, (Values{Opt(), Opt(), Opt(), 2 - t3, g4 - t4, g5 - t5}));
}

// The signal is the exponential average of the line (EMA2 over it), to the bit: computed
// afresh, and as bars arrive and the last one ticks, for the default periods and for others
// (a signal longer than the line, a period of one).
void TestIndicatorValues::macdSignalIsTheLinesAverage_data()
{
    QTest::addColumn<int>("fast");
    QTest::addColumn<int>("slow");
    QTest::addColumn<int>("period");
    QTest::newRow("defaults") << 12 << 26 << 9;
    QTest::newRow("a long signal") << 3 << 5 << 40;
    QTest::newRow("a signal of one") << 4 << 7 << 1;
    QTest::newRow("fast above slow") << 20 << 6 << 5;
}
void TestIndicatorValues::macdSignalIsTheLinesAverage()
{
    QFETCH(int, fast);
    QFETCH(int, slow);
    QFETCH(int, period);
    const std::vector<Bar> all = weeklyIndexBars(400, 7);
    FakeIndicatorHost host;
    host.mBars.assign(all.begin(), all.begin() + 300); // computed afresh first
    auto macd = bound<MACDIndicator>(host);
    macd->mFastPeriod = fast;
    macd->mSlowPeriod = slow;
    macd->mPeriod = period;
    const auto signalIsTheLinesAverage = [&] {
        Values expected;
        EMA2(macd->mMACD, expected, period);
        if (expected.size() != macd->mSignal.size())
            return false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].bits() != macd->mSignal[i].bits())
                return false;
        }
        return true;
    };
    QVERIFY(macd->updateData());
    QVERIFY(signalIsTheLinesAverage());
    // Then from the first bar on, through the line's and the signal's first positions.
    host.mBars.clear();
    macd->resetData();
    for (const Bar &bar : all) {
        host.mBars.push_back(bar);
        (void)macd->updateData();
        QVERIFY2(signalIsTheLinesAverage(),
                 qPrintable(QStringLiteral("bar %1").arg(host.mBars.size())));
        host.mBars.back().mClose *= 1.001; // a tick
        (void)macd->updateData();
        QVERIFY2(signalIsTheLinesAverage(),
                 qPrintable(QStringLiteral("tick %1").arg(host.mBars.size())));
    }
}

void TestIndicatorValues::macdDefaults()
{
    FakeIndicatorHost host;
    std::vector<double> closes;
    for (int i = 0; i < 26; ++i)
        closes.push_back(10 + i % 7);
    host.mBars = closesToBars(closes);
    auto macd = bound<MACDIndicator>(host);
    QVERIFY(!macd->updateData());
    QCOMPARE(macd->mMACD.size(), std::size_t(26));
    QVERIFY(std::none_of(macd->mMACD.begin(), macd->mMACD.end(), [](auto v) { return v.hasValue(); }));

    closes.push_back(20);
    host.mBars = closesToBars(closes);
    QVERIFY(macd->updateData());
    // No line before the slow average's seed, and no signal before the line has 9 values.
    for (std::size_t i = 0; i < 26; ++i)
        QVERIFY(!macd->mMACD.hasValue(i));
    // The fast average (factor 2/13) seeded at 12 by the first 12 closes and stepped to 26; the
    // slow one's seed at 26, the mean of the first 26.
    double fast = 0, slow = 0;
    for (std::size_t i = 0; i < 26; ++i)
        (i < 12 ? fast : slow) += closes[i];
    slow = (slow + fast) / 26;
    fast /= 12;
    for (std::size_t i = 13; i <= 26; ++i)
        fast = closes[i] * (2.0 / 13) + fast * (1 - 2.0 / 13);
    QCOMPARE(macd->mMACD.value(26), fast - slow);
    QVERIFY(std::none_of(macd->mSignal.begin(), macd->mSignal.end(), [](Value v) { return v.hasValue(); }));
}

void TestIndicatorValues::rsiOfBodies()
{
    FakeIndicatorHost host;
    host.mBars = bodies({{10, 11}, {11, 12}, {12, 11}});
    auto rsi = bound<RSIIndicator>(host);
    rsi->mPeriod = 3;
    QVERIFY(rsi->updateData());
    COMPARE_VALUES(rsi->mValues, (Values{Opt(), Opt(), 100 - 100 / (1 + 2.0 / 1)}));
    host.mBars = bodies({{10, 11}, {11, 12}, {12, 11}, {11, 13}});
    QVERIFY(rsi->updateData());
    // Window sums 3 and 1 blended with the previous 2 and 1 at weight p - 1.
    QCOMPARE(rsi->mValues[3].value(), 100 - 100 / (1 + (2 * 2.0 + 3) / (2 * 1.0 + 1)));
    host.mBars.resize(2);
    rsi->resetData();
    QVERIFY(!rsi->updateData());
}

void TestIndicatorValues::rsiWithoutDownBody()
{
    FakeIndicatorHost host;
    host.mBars = bodies({{10, 11}, {11, 11}, {11, 12}, {12, 13}, {13, 12}});
    auto rsi = bound<RSIIndicator>(host);
    rsi->mPeriod = 3;
    QVERIFY(rsi->updateData());
    // A body that closes at its open is a down body of 0: no value until a
    // real one enters the window.
    COMPARE_VALUES(rsi->mValues, (Values{Opt(), Opt(), Opt(), Opt(), 100 - 100 / (1 + (2 * 2.0 + 2) / (0 + 1.0))}));
}

void TestIndicatorValues::atrSmoothing()
{
    FakeIndicatorHost host;
    host.mBars = {makeBar(0, 9, 10, 8, 9), makeBar(1, 9, 12, 9, 11), makeBar(2, 11, 11, 10, 10)};
    auto atr = bound<ATRIndicator>(host);
    atr->mPeriod = 2;
    QVERIFY(atr->updateData());
    // Smoothed ranges 2, 2.5 and 1.75.
    COMPARE_VALUES(atr->mValues, (Values{Opt(), Opt(), (2 + 2.5 + 1.75) / 3}));

    // Lists longer than the bars (replaced without a reset) start afresh.
    host.mBars = {makeBar(0, 9, 10, 8, 9), makeBar(1, 9, 12, 9, 11), makeBar(2, 11, 11, 10, 10),
                  makeBar(3, 10, 13, 10, 12)};
    QVERIFY(atr->updateData());
    host.mBars.erase(host.mBars.begin());
    QVERIFY(atr->updateData());
    const double tr1 = (3 + 1) / 2.0, tr2 = (tr1 + 3) / 2;
    COMPARE_VALUES(atr->mValues, (Values{Opt(), Opt(), (3 + tr1 + tr2) / 3}));
}

void TestIndicatorValues::adxFirstBars()
{
    FakeIndicatorHost host;
    host.mBars = {makeBar(0, 9, 10, 8, 9)};
    auto adx = bound<ADXIndicator>(host);
    // An average true range that has a value from the third bar on.
    adx->mATR->mPeriod = 2;
    QVERIFY(!adx->updateData());
    COMPARE_VALUES(adx->mADX, (Values{Opt()}));
    host.mBars.push_back(makeBar(1, 9, 12, 9, 11));
    QVERIFY(adx->updateData());
    // Up move 2, down move -1; no ATR value yet, so no line either.
    COMPARE_VALUES(adx->mDIPlus, (Values{Opt(), Opt()}));
    COMPARE_VALUES(adx->mADX, (Values{Opt(), Opt()}));
    // Up move 1, down move -1: the moves so far summed, +DM 3 and -DM 0, over the ATR (smoothed
    // ranges 2, 2.5 and 2.75) times the period.
    host.mBars.push_back(makeBar(2, 11, 13, 10, 12));
    QVERIFY(adx->updateData());
    const double atr = (2 + 2.5 + 2.75) / 3;
    COMPARE_VALUES(adx->mATR->mValues, (Values{Opt(), Opt(), atr}));
    COMPARE_VALUES(adx->mDIPlus, (Values{Opt(), Opt(), 3 * 100 / (atr * adx->mPeriod)}));
    COMPARE_VALUES(adx->mDIMinus, (Values{Opt(), Opt(), 0}));
    COMPARE_VALUES(adx->mADX, (Values{Opt(), Opt(), 100}));
}

void TestIndicatorValues::adxFlatBarsRecover()
{
    FakeIndicatorHost host;
    for (int i = 0; i < 30; ++i)
        host.mBars.push_back(makeBar(i, 10, 10, 10, 10));
    auto adx = bound<ADXIndicator>(host);
    QVERIFY(adx->updateData());
    // From the average true range's first value on.
    for (std::size_t i = 2; i < adx->mADX.size(); ++i)
        QCOMPARE(adx->mADX[i].value(), 0.0);
    for (int i = 30; i < 40; ++i) {
        const double base = 10 + (i - 29);
        host.mBars.push_back(makeBar(i, base - 0.5, base + 0.5, base - 1, base));
        adx->updateData();
    }
    for (std::size_t i = 2; i < adx->mADX.size(); ++i)
        QVERIFY(std::isfinite(adx->mADX[i].value()));
    QVERIFY(adx->mADX.back().value() > 0.0);
}

void TestIndicatorValues::longRunOfEqualBars_data()
{
    QTest::addColumn<int>("step");
    // At once, and in long updates (a history loaded in pieces, a chart woken after hours);
    // bar by bar, as the live feed adds them, each update starts the sum afresh.
    QTest::newRow("at once") << 0;
    QTest::newRow("in long updates") << 500;
}

// An illiquid code: moving bars, then a thousand equal ones. The ranges fall towards zero for
// good; the average true range and the directional lines divided by it stay where the window's
// own values put them, not where the rounding of a running sum left them.
void TestIndicatorValues::longRunOfEqualBars()
{
    QFETCH(int, step);
    std::vector<Bar> bars;
    for (int i = 0; i < 60; ++i) {
        const double base = 100 + 3 * std::sin(i * 0.7) + 0.1 * i;
        bars.push_back(makeBar(i, base, base + 1.5, base - 1.25, base + 0.5));
    }
    const double last = bars.back().mClose;
    for (int i = 60; i < 1060; ++i)
        bars.push_back(makeBar(i, last, last, last, last));
    FakeIndicatorHost host;
    auto adx = bound<ADXIndicator>(host);
    auto atr = bound<ATRIndicator>(host);
    if (step == 0) {
        host.mBars = bars;
        QVERIFY(adx->updateData());
        QVERIFY(atr->updateData());
    } else {
        for (std::size_t size = 60; size <= bars.size(); size += std::size_t(step)) {
            host.mBars.assign(bars.begin(), bars.begin() + std::ptrdiff_t(size));
            QVERIFY(adx->updateData());
            QVERIFY(atr->updateData());
        }
    }
    QCOMPARE(adx->mDIPlus.size(), bars.size());
    // The smoothed ranges and their 3-bar means, bar by bar: what the average true range is.
    std::vector<double> smoothed{bars[0].mHigh - bars[0].mLow};
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        const double close = bars[i - 1].mClose;
        const double range = std::max({bar.mHigh - bar.mLow, std::abs(bar.mHigh - close),
                                       std::abs(bar.mLow - close)});
        smoothed.push_back((smoothed.back() * 19 + range) / 20);
    }
    for (const ATRIndicator *owner : {adx->mATR.get(), atr.get()}) {
        for (std::size_t i = 2; i < bars.size(); ++i) {
            const double mean = (smoothed[i - 2] + smoothed[i - 1] + smoothed[i]) / 3;
            const double value = owner->mValues[i].value();
            QVERIFY2(std::abs(value - mean) <= 1e-6 * mean,
                     qPrintable(QStringLiteral("ATR %1 at bar %2, not %3")
                                    .arg(value, 0, 'g', 17)
                                    .arg(i)
                                    .arg(mean, 0, 'g', 17)));
        }
    }
    for (std::size_t i = 60; i < bars.size(); ++i) {
        for (const Values *line : {&adx->mDIPlus, &adx->mDIMinus}) {
            const double value = (*line)[i].value();
            QVERIFY2(value >= 0.0 && value <= 100.0,
                     qPrintable(QStringLiteral("%1 at bar %2").arg(value).arg(i)));
        }
    }
}

void TestIndicatorValues::adxDirectionalMoves_data()
{
    QTest::addColumn<double>("up");
    QTest::addColumn<double>("down");
    QTest::addColumn<double>("plusDM");
    QTest::addColumn<double>("minusDM");
    // The high's move up and the low's move down against the bar before: only the larger one
    // counts, and only where it is above 0.
    QTest::newRow("up the larger") << 2.0 << 1.0 << 2.0 << 0.0;
    QTest::newRow("down the larger") << 0.5 << 1.5 << 0.0 << 1.5;
    QTest::newRow("equal moves count neither") << 1.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("inside bar") << -1.0 << -2.0 << 0.0 << 0.0;
    QTest::newRow("up larger but falling") << -0.25 << -0.75 << 0.0 << 0.0;
    QTest::newRow("up only") << 1.0 << -1.0 << 1.0 << 0.0;
    QTest::newRow("down only") << -1.0 << 3.0 << 0.0 << 3.0;
    QTest::newRow("no move up") << 0.0 << -1.0 << 0.0 << 0.0;
}

void TestIndicatorValues::adxDirectionalMoves()
{
    QFETCH(double, up);
    QFETCH(double, down);
    QFETCH(double, plusDM);
    QFETCH(double, minusDM);
    FakeIndicatorHost host;
    // A second bar with no move at all, then the bar of the row.
    host.mBars = {makeBar(0, 9, 10, 8, 9), makeBar(1, 9, 10, 8, 9),
                  makeBar(2, 9, 10 + up, 8 - down, 9)};
    auto adx = bound<ADXIndicator>(host);
    adx->mATR->mPeriod = 2;
    QVERIFY(adx->updateData());
    const double atr = adx->mATR->mValues.value(2);
    const double scale = 100 / (atr * adx->mPeriod);
    COMPARE_VALUES(adx->mDIPlus, (Values{Opt(), Opt(), plusDM * scale}));
    COMPARE_VALUES(adx->mDIMinus, (Values{Opt(), Opt(), minusDM * scale}));
}

void TestIndicatorValues::adxThroughAFlatRun_data()
{
    QTest::addColumn<int>("step");
    // At once (the long stretch in lanes), in long updates, and the bars after the run one by
    // one as the live feed adds them.
    QTest::newRow("at once") << 0;
    QTest::newRow("in long updates") << 700;
    QTest::newRow("the last bars one by one") << 1;
}

// A code that does not trade for weeks: moving bars, 14,000 equal ones, moving bars again. The
// average true range wears down towards nothing; the lines, divided by ATR x period / 100, stay
// numbers all along and follow the moves after the run, as the formula gives them from the
// ATR's own values.
void TestIndicatorValues::adxThroughAFlatRun()
{
    QFETCH(int, step);
    std::vector<Bar> bars;
    const auto moving = [&bars](int count) {
        for (int k = 0; k < count; ++k) {
            const int i = int(bars.size());
            const double base = 100 + 3 * std::sin(i * 0.7) + 0.05 * (i % 50);
            bars.push_back(makeBar(i, base, base + 1.5, base - 1.25, base + 0.5));
        }
    };
    moving(60);
    const double flat = bars.back().mClose;
    for (int k = 0; k < 14000; ++k)
        bars.push_back(makeBar(int(bars.size()), flat, flat, flat, flat));
    const std::size_t runEnd = bars.size();
    moving(300);
    FakeIndicatorHost host;
    auto adx = bound<ADXIndicator>(host);
    if (step == 0) {
        host.mBars = bars;
        QVERIFY(adx->updateData());
    } else {
        const std::size_t oneByOne = step == 1 ? runEnd : bars.size();
        std::size_t size = 60;
        for (; size < oneByOne; size += 700) {
            host.mBars.assign(bars.begin(), bars.begin() + std::ptrdiff_t(size));
            QVERIFY(adx->updateData());
        }
        for (size = std::min(size, oneByOne); size <= bars.size(); ++size) {
            host.mBars.assign(bars.begin(), bars.begin() + std::ptrdiff_t(size));
            QVERIFY(adx->updateData());
        }
    }
    QCOMPARE(adx->mADX.size(), bars.size());
    const Values &atr = adx->mATR->mValues;
    const double n = adx->mPeriod;
    double plusDM = 0, minusDM = 0, average = 0;
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const double up = bars[i].mHigh - bars[i - 1].mHigh;
        const double down = bars[i - 1].mLow - bars[i].mLow;
        const double plus = up > down && up > 0 ? up : 0;
        const double minus = down > up && down > 0 ? down : 0;
        plusDM = i <= std::size_t(n) ? plusDM + plus : plusDM - plusDM / n + plus;
        minusDM = i <= std::size_t(n) ? minusDM + minus : minusDM - minusDM / n + minus;
        const double h = atr[i].hasValue() && atr[i].value() != 0 ? atr[i].value() * n / 100 : 1;
        const double plusDI = plusDM / h, minusDI = minusDM / h;
        const double sum = plusDI + minusDI;
        const double dx = sum == 0 ? 0 : std::abs(plusDI - minusDI) / sum * 100;
        average = i <= std::size_t(n) ? dx : ((n - 1) * average + dx) / n;
        if (i < 2)
            continue;
        const double got[] = {adx->mDIPlus[i].value(), adx->mDIMinus[i].value(),
                              adx->mADX[i].value()};
        for (double v : got)
            QVERIFY2(std::isfinite(v), qPrintable(QStringLiteral("%1 at bar %2").arg(v).arg(i)));
        QVERIFY2(got[2] >= 0 && got[2] <= 100,
                 qPrintable(QStringLiteral("ADX %1 at bar %2").arg(got[2]).arg(i)));
        // The lines are the formula's all along, through the run's worn-down ATR too.
        const double want[] = {plusDI, minusDI, average};
        for (int line = 0; line < 3; ++line)
            QVERIFY2(std::abs(got[line] - want[line])
                         <= 1e-9 * std::max(1.0, std::abs(want[line])),
                     qPrintable(QStringLiteral("line %1 at bar %2: %3, not %4")
                                    .arg(line)
                                    .arg(i)
                                    .arg(got[line], 0, 'g', 17)
                                    .arg(want[line], 0, 'g', 17)));
    }
}

void TestIndicatorValues::trendLine()
{
    FakeIndicatorHost host;
    // A constant range of 2 keeps the ATR at 2.
    for (int i = 0; i < 22; ++i)
        host.mBars.push_back(makeBar(i, 100, 101, 99, 100.5));
    auto trend = bound<STIndicator>(host);
    QVERIFY(trend->updateData());
    for (int i = 0; i < 20; ++i)
        QVERIFY(!trend->mValues[std::size_t(i)].hasValue());
    QCOMPARE(trend->mATR->mValues[20].value(), 2.0);
    // Starts below the price, mid 100 minus 1.8 ATR, and stays inside the band.
    QCOMPARE(trend->mValues[20].value(), 96.4);
    QCOMPARE(trend->mValues[21].value(), 96.4);
    // A close below the line after a close above it turns it over the price.
    host.mBars.push_back(makeBar(22, 99, 99, 95, 95.5));
    QVERIFY(trend->updateData());
    const double atr = (2 + 2 + (2 * 19 + 5.5) / 20) / 3;
    QCOMPARE(trend->mATR->mValues[22].value(), atr);
    QCOMPARE(trend->mValues[22].value(), 97 + 1.8 * atr);
    QVERIFY(trend->mValues[22].value() > host.mBars[22].mClose);
}

void TestIndicatorValues::trendTooFewBars()
{
    FakeIndicatorHost host;
    for (int i = 0; i < 20; ++i)
        host.mBars.push_back(makeBar(i, 100, 101, 99, 100.5));
    auto trend = bound<STIndicator>(host);
    QVERIFY(trend->updateData());
    QVERIFY(std::none_of(trend->mValues.begin(), trend->mValues.end(), [](auto v) { return v.hasValue(); }));
    QCOMPARE(trend->getMinMax(0, 20), MinMax(kMaxDouble, -kMaxDouble));
}

void TestIndicatorValues::cciRaw()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({10, 11, 12});
    auto cci = bound<CCIIndicator>(host);
    cci->mPeriod = 3;
    QVERIFY(cci->updateData());
    // The plotted line averages 3 raw values: none until there are three.
    COMPARE_VALUES(cci->mValues, (Values{Opt(), Opt(), Opt()}));
    // Raw values: at bar 2, average 11, mean deviation 0.015 * 2 / 3 = 0.01, so 100; at bar 3
    // (11, 12, 12) 50. Equal typical prices have no deviation: the raw value repeats.
    host.mBars = closesToBars({10, 11, 12, 12, 12, 12});
    QVERIFY(cci->updateData());
    COMPARE_VALUES(cci->mValues, (Values{Opt(), Opt(), Opt(), Opt(), (100 + 50 + 50) / 3.0, 50}));
    host.mBars.resize(2);
    cci->resetData();
    QVERIFY(!cci->updateData());
}

void TestIndicatorValues::stochastic()
{
    FakeIndicatorHost host;
    host.mBars = {makeBar(0, 10, 10, 10, 10), makeBar(1, 10, 12, 8, 10), makeBar(2, 10, 11, 9, 10),
                  makeBar(3, 10, 12, 10, 12), makeBar(4, 10, 11, 7, 7)};
    auto stoch = bound<StochOscIndicator>(host);
    stoch->mKPeriod = 3;
    stoch->mDPeriod = 1;
    QVERIFY(stoch->updateData());
    // A close at the window's high gives 100, at its low 0; the first whole window is bar 2.
    COMPARE_VALUES(stoch->mK, (Values{Opt(), Opt(), 50, 100, 0}));
    COMPARE_VALUES(stoch->mD, (Values{Opt(), Opt(), 50, 100, 0}));
}

void TestIndicatorValues::stochasticExactlyK()
{
    FakeIndicatorHost host;
    auto stoch = bound<StochOscIndicator>(host);
    host.mBars = closesToBars({1, 2, 3});
    QVERIFY(stoch->updateData());
    QCOMPARE(stoch->mK.size(), std::size_t(10));
    for (int i = 0; i < 10; ++i)
        host.mBars.push_back(makeBar(int(host.mBars.size()), 5, 6 + i, 4, 5 + i));
    host.mBars.resize(10);
    stoch->resetData();
    QVERIFY(stoch->updateData());
    // One raw value, at bar 9: too few for either average.
    QVERIFY(std::none_of(stoch->mK.begin(), stoch->mK.end(), [](auto v) { return v.hasValue(); }));
    QVERIFY(std::none_of(stoch->mD.begin(), stoch->mD.end(), [](auto v) { return v.hasValue(); }));
}

void TestIndicatorValues::ichimokuWarmUp()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto ichimoku = bound<IchimokuIndicator>(host);
    QVERIFY(ichimoku->updateData());
    // A line has no value before its first whole window.
    for (std::size_t i = 0; i < 8; ++i)
        QVERIFY(!ichimoku->mTenkansen[i].hasValue());
    QCOMPARE(ichimoku->mTenkansen[8].value(), 5.0);
    QCOMPARE(ichimoku->mTenkansen[9].value(), 6.0);
    QVERIFY(!ichimoku->mKijunsen[9].hasValue());
    QCOMPARE(ichimoku->getMinMax(0, 10), MinMax(kMaxDouble, -kMaxDouble));
}

void TestIndicatorValues::ichimokuNotANumber_data()
{
    QTest::addColumn<int>("nanHigh");
    QTest::addColumn<int>("nanLow");
    // Bars of the first update, 0 for none: the second one resumes at its last entry.
    QTest::addColumn<int>("stored");
    // The conversion line of three bars from bar 2 on.
    QTest::addColumn<QList<double>>("expected");
    // What a high or low that is not a number gives, as the lists hold it: where the larger of
    // two meets it, it keeps its first operand, so a NaN high is passed over in some windows and
    // counts as none (0.0 in the mid price) in others, by where the window starts; a NaN low
    // likewise, as the largest double. A live update resumes with windows that start elsewhere.
    const double big = kMaxDouble / 2;
    QTest::newRow("all numbers") << -1 << -1 << 0 << QList<double>{8.5, 9, 9, 9.5, 9, 9};
    QTest::newRow("high, first of three") << 3 << -1 << 0 << QList<double>{8.5, 8.5, 8.5, 2.5, 9, 9};
    QTest::newRow("high, second of three") << 4 << -1 << 0 << QList<double>{8.5, 9, 9, 9.5, 1.5, 9};
    QTest::newRow("high, last of three") << 2 << -1 << 0 << QList<double>{8, 9, 2, 9.5, 9, 9};
    QTest::newRow("low, first of three") << -1 << 3 << 0 << QList<double>{8.5, 9, 9, big, 9, 9};
    QTest::newRow("low, last of three") << -1 << 5 << 0 << QList<double>{8.5, 9, 9, 9.5, 9, big};
    QTest::newRow("low, resumed inside three") << -1 << 5 << 5 << QList<double>{8.5, 9, 9, 9.5, 10, big};
    QTest::newRow("high, resumed at its bar") << 3 << -1 << 4 << QList<double>{8.5, 8.5, 8.5, 2.5, 9, 9};
    QTest::newRow("high, resumed after it") << 4 << -1 << 6 << QList<double>{8.5, 9, 9, 9.5, 1.5, 9};
}

void TestIndicatorValues::ichimokuNotANumber()
{
    QFETCH(int, nanHigh);
    QFETCH(int, nanLow);
    QFETCH(int, stored);
    QFETCH(QList<double>, expected);
    const double highs[] = {12, 11, 13, 14, 10, 12, 15, 11};
    const double lows[] = {5, 6, 4, 7, 5, 6, 3, 8};
    std::vector<Bar> bars;
    for (int i = 0; i < 8; ++i)
        bars.push_back(makeBar(i, lows[i], highs[i], lows[i], lows[i]));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (nanHigh >= 0)
        bars[std::size_t(nanHigh)].mHigh = nan;
    if (nanLow >= 0)
        bars[std::size_t(nanLow)].mLow = nan;
    FakeIndicatorHost host;
    auto ichimoku = bound<IchimokuIndicator>(host);
    ichimoku->setParam(5, qint64(3));
    if (stored > 0) {
        host.mBars.assign(bars.begin(), bars.begin() + stored);
        QVERIFY(ichimoku->updateData());
    }
    host.mBars = bars;
    QVERIFY(ichimoku->updateData());
    const Values &line = ichimoku->mTenkansen;
    QCOMPARE(line.size(), std::size_t(8));
    QVERIFY(!line.hasValue(1));
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(line.value(std::size_t(i + 2)) == expected[i], describe(line).constData());
}

// A bar list that became shorter without a reset: the lists end with it, the last entry
// computed again from the bars there are now.
void TestIndicatorValues::ichimokuFewerBars()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    auto ichimoku = bound<IchimokuIndicator>(host);
    QVERIFY(ichimoku->updateData());
    host.mBars.resize(10);
    host.mBars.back() = makeBar(9, 30, 30, 30, 30);
    QVERIFY(ichimoku->updateData());
    for (const Values *list : {&ichimoku->mTenkansen, &ichimoku->mKijunsen, &ichimoku->mSenkouSpanB})
        QCOMPARE(list->size(), std::size_t(10));
    QCOMPARE(ichimoku->mTenkansen[8].value(), 5.0);
    QCOMPARE(ichimoku->mTenkansen[9].value(), 16.0);
}

void TestIndicatorValues::crossPoint_data()
{
    QTest::addColumn<QList<double>>("args");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("crossing") << QList<double>{0, 10, 100, 20, 0, 60} << QPointF(100.0 / 14, 300.0 / 7);
    QTest::newRow("parallel") << QList<double>{0, 10, 0, 10, 5, 15} << QPointF(-1, 0);
    QTest::newRow("beyond the step") << QList<double>{0, 10, 0, 1, 5, 5.5} << QPointF(-1, 0);
}

void TestIndicatorValues::crossPoint()
{
    QFETCH(QList<double>, args);
    QFETCH(QPointF, expected);
    const QPointF p = GetCrossPt(args[0], args[1], args[2], args[3], args[4], args[5]);
    QVERIFY2(std::abs(p.x() - expected.x()) < 1e-9 && std::abs(p.y() - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
}

void TestIndicatorValues::parabolicSar()
{
    FakeIndicatorHost host;
    host.mBars = {makeBar(0, 10, 11, 9.5, 10.8), makeBar(1, 10.8, 12, 10.5, 11.8),
                  makeBar(2, 11.8, 12.5, 11, 12.2), makeBar(3, 12, 12, 9, 9.2),
                  makeBar(4, 9.2, 10, 8, 8.5)};
    auto sar = bound<ParabolicSARIndicator>(host);
    QVERIFY(sar->updateData());
    // Up run held by the previous low; a stop reaching the low reverses to the
    // run's extreme; the down run then accelerates on a new low.
    COMPARE_VALUES(sar->mValues, (Values{9.5, 9.5, 9.6, 12.5, 12.43}));
    QCOMPARE(sar->mEP, 8.0);
    QCOMPARE(sar->mAF, 0.04);
}

void TestIndicatorValues::parabolicSarDownSeed()
{
    FakeIndicatorHost host;
    host.mBars = {makeBar(0, 10, 11, 9, 10)};
    auto sar = bound<ParabolicSARIndicator>(host);
    QVERIFY(sar->updateData());
    COMPARE_VALUES(sar->mValues, (Values{11}));
    QCOMPARE(sar->mEP, 9.0);
}

QTEST_GUILESS_MAIN(TestIndicatorValues)
#include "tst_indicator_values.moc"
