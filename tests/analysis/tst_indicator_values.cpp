/*
 * Checks the chart indicators against values worked out by hand on short bar series. A test fills
 * the bars of a fake host, binds an indicator to it, sets the periods, calls updateData and then
 * reads the indicator's own lists or its getMinMax range. Many tests change the bars and update
 * the same indicator again, which covers the continuation from stored values; where a test cuts
 * the bars short, it mostly calls resetData first. The results also pin down how each indicator
 * warms up, since some lists start with empty entries and others with 0.
 */
#include "analysis/adx_indicator.h"
#include "analysis/bb_indicator.h"
#include "analysis/cci_indicator.h"
#include "analysis/envelopes_indicator.h"
#include "analysis/ichimoku_indicator.h"
#include "analysis/macd_indicator.h"
#include "analysis/parabolic_sar_indicator.h"
#include "analysis/rsi_indicator.h"
#include "analysis/st_indicator.h"
#include "analysis/std_indicator.h"
#include "analysis/stoch_osc_indicator.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <cmath>

using Opt = Value;

namespace {

QByteArray describe(const Values &values)
{
    QByteArray text;
    for (const auto &v : values)
        text += v.hasValue() ? QByteArray::number(v.value(), 'g', 12) + ' ' : QByteArray("none ");
    return text;
}

// Whether a value is present is compared first, so an empty entry and a 0 differ. That matters
// here because the warm-up part of a list may be either.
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

// A macro keeps QVERIFY2 inside the test function, so a failure returns from the test and reports
// its line. A braced list passed as an argument needs its own parentheses, or the preprocessor
// splits it at the commas.
#define COMPARE_VALUES(actual, expected) \
    QVERIFY2(sameValues(actual, expected), describe(actual) + " != " + describe(expected))

// Bars of the given open and close, high and low at the body's ends.
std::vector<Bar> bodies(const std::vector<std::pair<double, double>> &openClose)
{
    // The list's size before each push numbers the bars 0, 1, 2. A pair {12, 11} becomes a bar
    // with high 12 and low 11, so it has no wicks.
    std::vector<Bar> bars;
    for (const auto &[open, close] : openClose)
        bars.push_back(makeBar(int(bars.size()), open, std::max(open, close), std::min(open, close), close));
    return bars;
}

// The indicator is given the host's address, so the host must outlive it; the tests declare the
// host first for that reason. Periods keep their defaults until the test sets them, which has to
// happen before the update that should use them.
template <class T>
std::unique_ptr<T> bound(FakeIndicatorHost &host)
{
    auto indicator = std::make_unique<T>();
    indicator->setSymbol(&host);
    indicator->mEnabled = true;
    return indicator;
}

} // namespace

class TestIndicatorValues : public QObject
{
    Q_OBJECT

private slots:
    void movingAverage();
    void deviationAndBand();
    void envelopes();
    void macdSeeding();
    void macdDefaults();
    void rsiOfBodies();
    void rsiWithoutDownBody();
    void atrSmoothing();
    void adxFirstBars();
    void adxFlatBarsRecover();
    void trendLine();
    void trendTooFewBars();
    void cciRaw();
    void stochastic();
    void stochasticExactlyK();
    void ichimokuWarmUp();
    void crossPoint_data();
    void crossPoint();
    void parabolicSar();
    void parabolicSarDownSeed();
};

void TestIndicatorValues::movingAverage()
{
    FakeIndicatorHost host;
    auto ma = bound<MAIndicator>(host);
    ma->mPeriod = 3;
    host.mBars = closesToBars({1, 2, 3});
    // As many bars as the period are not enough here: the update reports false, yet the list is
    // still filled with one empty entry for each bar.
    QVERIFY(!ma->updateData());
    COMPARE_VALUES(ma->mValues, (Values{Opt(), Opt(), Opt()}));
    host.mBars = closesToBars({1, 2, 3, 4});
    QVERIFY(ma->updateData());
    COMPARE_VALUES(ma->mValues, (Values{Opt(), Opt(), 2, 3}));
    // Only the last close changes, with no reset, so the last stored average must be replaced: (2
    // + 3 + 7) / 3 = 4.
    host.mBars.back().mClose = 7;
    QVERIFY(ma->updateData());
    COMPARE_VALUES(ma->mValues, (Values{Opt(), Opt(), 2, 4}));
    QCOMPARE(ma->getMinMax(0, 4), MinMax(2, 4));
}

void TestIndicatorValues::deviationAndBand()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({1, 2, 3, 4});
    auto deviation = bound<STDIndicator>(host);
    deviation->setPeriod(3);
    // The closes 1, 2, 3 have a variance of 2 / 3 when divided by the full count, and the
    // indicator doubles the root. The window 2, 3, 4 has the same spread, hence d twice. The list
    // is read straight after setPeriod, which must therefore leave it computed.
    const double d = 2 * std::sqrt(2.0 / 3);
    COMPARE_VALUES(deviation->mValues, (Values{Opt(), Opt(), d, d}));

    host.mBars = closesToBars({100, 100, 100, 100, 100});
    auto band = bound<BBIndicator>(host);
    band->setPeriod(3);
    // The arguments are a first index and a count, so this reads index 4 alone. Equal closes have
    // no deviation, and both edges fall on the average.
    QCOMPARE(band->getMinMax(4, 1), MinMax(100, 100));
    // The band owns its deviation: switching another one off changes nothing.
    host.mBars = closesToBars({1, 2, 3, 4});
    band->resetData();
    band->updateData();
    // The last window 2, 3, 4 has mean 3, so the edges are about 1.367 and 4.633.
    QCOMPARE(band->getMinMax(3, 1).first, 3 - d);
    QCOMPARE(band->getMinMax(3, 1).second, 3 + d);
}

void TestIndicatorValues::envelopes()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({200, 200, 200, 200});
    auto envelopes = bound<EnvelopesIndicator>(host);
    // Parameter 1 reaches the period of the inner average, while the indicator's own mPeriod keeps
    // its 20. The edges then lie 0.5 percent either side of the average of 200.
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
    // Fast: seed 1.5 at index 2, factor 2/3; slow: seed 2 at index 3, factor 1/2.
    const double f3 = 4 * 2.0 / 3 + 1.5 / 3, f4 = 5 * 2.0 / 3 + f3 / 3, f5 = 6 * 2.0 / 3 + f4 / 3;
    const double s4 = 5 * 0.5 + 2 * 0.5, s5 = 6 * 0.5 + s4 * 0.5;
    // Until the slow average starts at index 3 it counts as 0, so index 2 holds the fast seed of
    // 1.5 alone. From there on it is the difference, at index 3 about 3.167 - 2 = 1.167.
    const Values line{0, 0, 1.5, f3 - 2, f4 - s4, f5 - s5};
    COMPARE_VALUES(macd->mMACD, line);
    // The signal is still 0 at index 2, the mean of the two zeros before it, so the 1.5 there does
    // not enter. Index 3 blends 1.167 with that 0 at factor 2 / 3, about 0.778.
    const double g3 = line[3].value() * 2 / 3, g4 = line[4].value() * 2 / 3 + g3 / 3, g5 = line[5].value() * 2 / 3 + g4 / 3;
    COMPARE_VALUES(macd->mSignal, (Values{0, 0, 0, g3, g4, g5}));
}

void TestIndicatorValues::macdDefaults()
{
    FakeIndicatorHost host;
    std::vector<double> closes;
    for (int i = 0; i < 26; ++i)
        closes.push_back(10 + i % 7);
    host.mBars = closesToBars(closes);
    auto macd = bound<MACDIndicator>(host);
    // The slow average's first value would stand at index 26, one past these 26 bars. The update
    // then fails and leaves the whole line empty, even where the fast average alone could give a
    // value.
    QVERIFY(!macd->updateData());
    QCOMPARE(macd->mMACD.size(), std::size_t(26));
    QVERIFY(std::none_of(macd->mMACD.begin(), macd->mMACD.end(), [](auto v) { return v.hasValue(); }));

    closes.push_back(20);
    host.mBars = closesToBars(closes);
    QVERIFY(macd->updateData());
    // With the 27th bar the line is filled from the start of the fast average: 0 before index 12,
    // the fast value alone up to 25, and the real difference at 26.
    for (std::size_t i = 8; i < 12; ++i)
        QCOMPARE(macd->mMACD[i].value(), 0.0);
    for (std::size_t i = 12; i < 26; ++i)
        QCOMPARE(macd->mMACD[i].value(), macd->mFastEMA[i].value());
    QCOMPARE(macd->mMACD[26].value(), macd->mFastEMA[26].value() - macd->mSlowEMA[26].value());
    // Without this the check above could pass with a slow average that was never computed.
    QVERIFY(macd->mSlowEMA[26].value() != 0.0);
}

void TestIndicatorValues::rsiOfBodies()
{
    FakeIndicatorHost host;
    host.mBars = bodies({{10, 11}, {11, 12}, {12, 11}});
    auto rsi = bound<RSIIndicator>(host);
    rsi->mPeriod = 3;
    QVERIFY(rsi->updateData());
    // The bodies are +1, +1 and -1, so the up sum is 2 and the down sum 1, which gives about
    // 66.67. Unlike the moving average, this indicator has a value as soon as the bars equal the
    // period.
    COMPARE_VALUES(rsi->mValues, (Values{Opt(), Opt(), 100 - 100 / (1 + 2.0 / 1)}));
    host.mBars = bodies({{10, 11}, {11, 12}, {12, 11}, {11, 13}});
    QVERIFY(rsi->updateData());
    // Window sums 3 and 1 blended with the previous 2 and 1 at weight p - 1.
    QCOMPARE(rsi->mValues[3].value(), 100 - 100 / (1 + (2 * 2.0 + 3) / (2 * 1.0 + 1)));
    // Two bars are fewer than the period of 3. The stored values belong to a longer series, hence
    // the reset before the update.
    host.mBars.resize(2);
    rsi->resetData();
    QVERIFY(!rsi->updateData());
}

void TestIndicatorValues::rsiWithoutDownBody()
{
    FakeIndicatorHost host;
    // The bodies are +1, 0, +1, +1, -1. The windows ending at index 2 and 3 have a down sum of 0
    // and would divide by zero. At index 4 the ratio is 6 / 1, giving about 85.71.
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
    // The list holds smoothed ranges, not raw ones. The raw ranges are 2, 3 and 1, and at period 2
    // each new one is averaged with the stored result: (2 + 3) / 2 = 2.5, then (2.5 + 1) / 2 =
    // 1.75.
    COMPARE_VALUES(atr->mTR, (Values{2, 2.5, 1.75}));
    COMPARE_VALUES(atr->mValues, (Values{Opt(), Opt(), (2 + 2.5 + 1.75) / 3}));

    // Lists longer than the bars (replaced without a reset) start afresh.
    host.mBars = {makeBar(0, 9, 10, 8, 9), makeBar(1, 9, 12, 9, 11), makeBar(2, 11, 11, 10, 10),
                  makeBar(3, 10, 13, 10, 12)};
    QVERIFY(atr->updateData());
    host.mBars.erase(host.mBars.begin());
    QVERIFY(atr->updateData());
    // After the first bar is gone the raw ranges are 3, 1 and 3. The new first bar has no previous
    // close, so its range is just high minus low, and the list becomes 3, 2, 2.5.
    const double tr1 = (3 + 1) / 2.0, tr2 = (tr1 + 3) / 2;
    COMPARE_VALUES(atr->mTR, (Values{3, tr1, tr2}));
}

void TestIndicatorValues::adxFirstBars()
{
    FakeIndicatorHost host;
    host.mBars = {makeBar(0, 9, 10, 8, 9)};
    auto adx = bound<ADXIndicator>(host);
    QVERIFY(!adx->updateData());
    // A single bar has no predecessor to measure a move against, so the entry is empty. Once a
    // second bar arrives, the same entry becomes 0.
    COMPARE_VALUES(adx->mADX, (Values{Opt()}));
    host.mBars.push_back(makeBar(1, 9, 12, 9, 11));
    QVERIFY(adx->updateData());
    // Up move 2, down move -1; no ATR value yet, so the divisor is 1.
    COMPARE_VALUES(adx->mDMPlus, (Values{0, 2}));
    // The negative down move is stored as 0. With only an up side left, the index is 100 * (2 - 0)
    // / (2 + 0) = 100.
    COMPARE_VALUES(adx->mDMMinus, (Values{0, 0}));
    COMPARE_VALUES(adx->mDIPlus, (Values{0, 2}));
    COMPARE_VALUES(adx->mADX, (Values{0, 100}));
}

void TestIndicatorValues::adxFlatBarsRecover()
{
    FakeIndicatorHost host;
    for (int i = 0; i < 30; ++i)
        host.mBars.push_back(makeBar(i, 10, 10, 10, 10));
    auto adx = bound<ADXIndicator>(host);
    QVERIFY(adx->updateData());
    // Flat bars make both directional values 0, so their ratio would be 0 / 0. It must come out as
    // 0, because a NaN would be carried into later smoothed values.
    for (const auto &v : adx->mADX)
        QCOMPARE(v.value(), 0.0);
    // The rising bars are added one at a time with an update after each, so the new values build
    // on those stored for the flat stretch.
    for (int i = 30; i < 40; ++i) {
        const double base = 10 + (i - 29);
        host.mBars.push_back(makeBar(i, base - 0.5, base + 0.5, base - 1, base));
        adx->updateData();
    }
    for (const auto &v : adx->mADX)
        QVERIFY(std::isfinite(v.value()));
    QVERIFY(adx->mADX.back().value() > 0.0);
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
    // The previous close of 100.5 lies 5.5 above the new low, more than the bar's own range of 4.
    // Smoothing gives (2 * 19 + 5.5) / 20 = 2.175, and the ATR averages the last three such
    // entries to about 2.058. The line then stands at 97 + 3.705 = 100.705.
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
    // The update succeeds although no value exists, since the first ATR would stand at index 20.
    // With nothing to measure, the range comes back inverted, and such a pair changes nothing when
    // merged with another by min and max.
    QCOMPARE(trend->getMinMax(0, 20), MinMax(kMaxDouble, -kMaxDouble));
}

void TestIndicatorValues::cciRaw()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({10, 11, 12});
    auto cci = bound<CCIIndicator>(host);
    cci->mPeriod = 3;
    QVERIFY(cci->updateData());
    QCOMPARE(cci->mTypicalMA[2].value(), 11.0);
    // The stored deviation already includes the factor 0.015: the mean distance from 11 is 2 / 3,
    // and 0.015 * 2 / 3 = 0.01. The raw value is then (12 - 11) / 0.01 = 100.
    QCOMPARE(cci->mMeanDev[2].value(), 0.01);
    QCOMPARE(cci->mCCI[2].value(), 100.0);
    COMPARE_VALUES(cci->mValues, (Values{Opt(), Opt(), 100.0 / 3}));
    // Equal typical prices have no deviation: the raw value repeats.
    host.mBars = closesToBars({10, 11, 12, 12, 12, 12});
    QVERIFY(cci->updateData());
    // The window at index 5 is 12, 12, 12, so there is nothing to divide by. Index 4 has the same
    // window and repeats index 3 in turn, where 11, 12, 12 gives 50.
    QCOMPARE(cci->mMeanDev[5].value(), 0.0);
    QCOMPARE(cci->mCCI[5].value(), cci->mCCI[4].value());
    host.mBars.resize(2);
    cci->resetData();
    QVERIFY(!cci->updateData());
}

void TestIndicatorValues::stochastic()
{
    FakeIndicatorHost host;
    // At index 3 the window spans 8 to 12 and the close is 12; at index 4 it spans 7 to 12 and the
    // close is 7. Index 2 has three bars too, and its close of 10 would give 50, but the first
    // computed value stands at index 3, so it stays 0.
    host.mBars = {makeBar(0, 10, 10, 10, 10), makeBar(1, 10, 12, 8, 10), makeBar(2, 10, 11, 9, 10),
                  makeBar(3, 10, 12, 10, 12), makeBar(4, 10, 11, 7, 7)};
    auto stoch = bound<StochOscIndicator>(host);
    stoch->mKPeriod = 3;
    stoch->mDPeriod = 1;
    QVERIFY(stoch->updateData());
    // A close at the window's high gives 100, at its low 0.
    COMPARE_VALUES(stoch->mK, (Values{0, 0, 0, 100, 0}));
    COMPARE_VALUES(stoch->mD, (Values{0, 0, 0, 100, 0}));
}

void TestIndicatorValues::stochasticExactlyK()
{
    FakeIndicatorHost host;
    auto stoch = bound<StochOscIndicator>(host);
    host.mBars = closesToBars({1, 2, 3});
    QVERIFY(stoch->updateData());
    // With fewer bars than the default period of 10, the list takes the length of the period
    // rather than that of the bars.
    QCOMPARE(stoch->mK.size(), std::size_t(10));
    for (int i = 0; i < 10; ++i)
        host.mBars.push_back(makeBar(int(host.mBars.size()), 5, 6 + i, 4, 5 + i));
    // Exactly 10 bars remain. The last close lies above the window's low, so a computed value
    // would be above 0; the zeros below show that none is computed yet.
    host.mBars.resize(10);
    stoch->resetData();
    QVERIFY(stoch->updateData());
    for (const auto &k : stoch->mK)
        QCOMPARE(k.value(), 0.0);
    // The average of these zeros needs five entries, so it is empty up to index 3 and 0 from index
    // 4.
    for (std::size_t i = 0; i < 4; ++i)
        QVERIFY(!stoch->mD[i].hasValue());
    for (std::size_t i = 4; i < 10; ++i)
        QCOMPARE(stoch->mD[i].value(), 0.0);
}

void TestIndicatorValues::ichimokuWarmUp()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto ichimoku = bound<IchimokuIndicator>(host);
    QVERIFY(ichimoku->updateData());
    QVERIFY(!ichimoku->mTenkansen[0].hasValue());
    for (std::size_t i = 1; i < 8; ++i)
        QCOMPARE(ichimoku->mTenkansen[i].value(), 0.0);
    // The first full window has nine bars, and the value is the middle of its extremes: (1 + 9) /
    // 2 = 5, then (2 + 10) / 2 = 6. Earlier entries are 0 except the very first, which is empty.
    QCOMPARE(ichimoku->mTenkansen[8].value(), 5.0);
    QCOMPARE(ichimoku->mTenkansen[9].value(), 6.0);
    // The window of this line is longer than ten bars, so it is still at its warm-up 0. The range
    // stays inverted even though the other line already has two values.
    QCOMPARE(ichimoku->mKijunsen[9].value(), 0.0);
    QCOMPARE(ichimoku->getMinMax(0, 10), MinMax(kMaxDouble, -kMaxDouble));
}

void TestIndicatorValues::crossPoint_data()
{
    // The arguments are the two x positions, then the start and end height of one line, then those
    // of the other. In the first row 100 - 8x meets 6x at x = 100 / 14.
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
    // At index 1 the stop would be 9.5 + 0.02 * 1.5 = 9.53, but the previous low holds it at 9.5.
    // Index 2 gives 9.5 + 0.04 * 2.5 = 9.6. At index 3 the low of 9 falls through the stop, which
    // jumps to the run's high of 12.5. Index 4 restarts at 0.02: 12.5 - 0.02 * 3.5 = 12.43.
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
    // The bar closes at its open, which counts as a down start: the stop takes the high of 11 and
    // the extreme the low of 9. One bar is enough for a value.
    host.mBars = {makeBar(0, 10, 11, 9, 10)};
    auto sar = bound<ParabolicSARIndicator>(host);
    QVERIFY(sar->updateData());
    COMPARE_VALUES(sar->mValues, (Values{11}));
    QCOMPARE(sar->mEP, 9.0);
}

QTEST_GUILESS_MAIN(TestIndicatorValues)
#include "tst_indicator_values.moc"
