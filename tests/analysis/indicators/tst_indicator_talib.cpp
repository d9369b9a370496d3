/*
 * Reads bars and expected columns from one CSV file, runs the indicators over those bars on a
 * single fake host, and compares the two sets column by column. Both sets are maps keyed by column
 * name, filled once in initTestCase() and shared by the data rows, which each name a column and
 * the index where comparing starts. Entry i of a list belongs to bar i, so missing values are
 * stored as kNone.
 */
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/cci_indicator.h"
#include "analysis/indicators/ichimoku_indicator.h"
#include "analysis/indicators/momentum_indicator.h"
#include "analysis/indicators/std_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/test_paths.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <map>

// The textbook indicators against TA-Lib's values on one fixed bar series
// (tools/talib/make_fixture.js wrote the fixture).
class TestIndicatorTalib : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesReference_data();
    void matchesReference();

private:
    FakeIndicatorHost mHost;
    std::map<QString, Values> mReference;
    std::map<QString, Values> mOurs;
    void computeOurs();
};

void TestIndicatorTalib::initTestCase()
{
    QFile file(test_paths::sourceDir() + QStringLiteral("/tests/analysis/data/talib_reference.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList header = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
    while (!file.atEnd()) {
        const QStringList cells = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
        // A short row would send the cell reads below out of range; trimmed() leaves trailing
        // commas alone, so empty last cells still count.
        QCOMPARE(cells.size(), header.size());
        mHost.mBars.push_back(makeBar(int(mHost.mBars.size()), cells[0].toDouble(), cells[1].toDouble(),
                                      cells[2].toDouble(), cells[3].toDouble()));
        for (qsizetype c = 4; c < header.size(); ++c)
            mReference[header[c]].push_back(cells[c].isEmpty() ? kNone : Value(cells[c].toDouble()));
    }
    QCOMPARE(mHost.mBars.size(), std::size_t(160));
    computeOurs();
}

void TestIndicatorTalib::computeOurs()
{
    // Binding comes before setPeriod(), whose results are read straight afterwards without an
    // updateData() call.
    auto bind = [&](Indicator &indicator) {
        indicator.setSymbol(&mHost);
        indicator.mEnabled = true;
    };
    MAIndicator ma;
    bind(ma);
    ma.setPeriod(10);
    mOurs["sma10"] = ma.mValues;

    STDIndicator deviation;
    bind(deviation);
    deviation.setPeriod(10);
    // The indicator holds twice the population deviation.
    for (const auto &v : deviation.mValues)
        mOurs["stddev10"].push_back(v.hasValue() ? Value(v.value() / 2) : kNone);

    BBIndicator band;
    bind(band);
    band.setPeriod(10);
    // The width is already two deviations, so it is added once: a middle of 100 and a deviation of
    // 1.5 give a width of 3 and a band of 97 to 103.
    const Values &mid = band.deviation().mMA->mValues;
    const Values &width = band.deviation().mValues;
    for (std::size_t i = 0; i < mid.size(); ++i) {
        const bool has = mid.hasValue(i) && width.hasValue(i);
        mOurs["bb10_middle"].push_back(has ? mid[i] : kNone);
        mOurs["bb10_upper"].push_back(has ? Value(mid.value(i) + width.value(i)) : kNone);
        mOurs["bb10_lower"].push_back(has ? Value(mid.value(i) - width.value(i)) : kNone);
    }

    mOurs["rocr100_10"] = momentumValues(mHost.getDrawCloses(), 0, int(mHost.mBars.size()), 10);

    CCIIndicator cci;
    bind(cci);
    cci.setPeriod(10);
    // The line drawn averages 3 raw values: against the same average of the reference's.
    MA(mReference.at("cci10"), mReference["cci10_line"], 3);
    mOurs["cci10_line"] = cci.mValues;

    StochOscIndicator stoch;
    bind(stoch);
    // Runs at the default periods, which have to stay K 10 and D 5 to match the column names.
    stoch.updateData();
    mOurs["stoch10_5_k"] = stoch.mK;
    mOurs["stoch10_5_d"] = stoch.mD;

    IchimokuIndicator ichimoku;
    bind(ichimoku);
    ichimoku.updateData();
    mOurs["midprice9"] = ichimoku.mTenkansen;
    mOurs["midprice26"] = ichimoku.mKijunsen;
    mOurs["midprice52"] = ichimoku.mSenkouSpanB;
}

void TestIndicatorTalib::matchesReference_data()
{
    QTest::addColumn<QString>("column");
    // The first index after each indicator's own warm-up.
    QTest::addColumn<int>("from");
    QTest::newRow("moving average") << "sma10" << 10;
    QTest::newRow("standard deviation") << "stddev10" << 10;
    QTest::newRow("band middle") << "bb10_middle" << 10;
    QTest::newRow("band upper") << "bb10_upper" << 10;
    QTest::newRow("band lower") << "bb10_lower" << 10;
    QTest::newRow("momentum") << "rocr100_10" << 10;
    // Raw values start at index 9, so the first average of three covers 9, 10 and 11.
    QTest::newRow("cci line") << "cci10_line" << 11;
    // %K starts at K + D - 2, %D at K + 2D - 3; TA-Lib starts both lines where its %D starts.
    QTest::newRow("stochastic K") << "stoch10_5_k" << 10 + 2 * 5 - 3;
    QTest::newRow("stochastic D") << "stoch10_5_d" << 10 + 2 * 5 - 3;
    // A window of n bars is first full at index n - 1: 9, 26 and 52 bars give 8, 25 and 51.
    QTest::newRow("tenkansen") << "midprice9" << 8;
    QTest::newRow("kijunsen") << "midprice26" << 25;
    QTest::newRow("senkou span B") << "midprice52" << 51;
}

void TestIndicatorTalib::matchesReference()
{
    QFETCH(QString, column);
    QFETCH(int, from);
    const Values &reference = mReference.at(column);
    const Values &ours = mOurs.at(column);
    QCOMPARE(ours.size(), reference.size());
    // Entries before the starting index go unchecked, whether or not they hold a value.
    for (std::size_t i = std::size_t(from); i < reference.size(); ++i) {
        QVERIFY2(reference.hasValue(i) && ours.hasValue(i),
                 qPrintable(QStringLiteral("no value at %1").arg(i)));
        const double r = reference.value(i);
        const double o = ours.value(i);
        // The tolerance is absolute up to a magnitude of 1 and relative above it: a reference of
        // 5000 allows 5e-6. A NaN on either side fails, as its comparison is false.
        QVERIFY2(std::abs(o - r) <= 1e-9 * std::max(1.0, std::abs(r)),
                 qPrintable(QStringLiteral("at %1: %2 against %3").arg(i).arg(o).arg(r)));
    }
}

QTEST_GUILESS_MAIN(TestIndicatorTalib)
#include "tst_indicator_talib.moc"
