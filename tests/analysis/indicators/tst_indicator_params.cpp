/*
 * Checks the parameter interface the indicators share: which values setParam accepts, how they are
 * written as text, and how a whole list is stored and restored. Expected defaults sit in one table
 * whose positions match the order of makeIndicators, an order other tests here rely on when they
 * index the list. Tests that compute attach a FakeIndicatorHost with flat bars first, so an
 * average over a full window must come out as the price itself. Each test builds its own objects,
 * and no state passes from one to the next.
 */
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/indicator_settings.h"
#include "analysis/indicators/ma_indicator.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <limits>

namespace {

// Joins the parameters in index order, so a single comparison covers their count, order, kind and
// value. An indicator with a colour and a period of 20 gives a text such as "0xff673ab7;20".
QString defaultsText(const Indicator &indicator)
{
    QStringList texts;
    for (int i = 0; i < indicator.getParamCount(); ++i)
        texts << paramToText(indicator.getParam(i));
    return texts.join(QLatin1Char(';'));
}

// A valid value for parameter i that differs from the current one.
ParamValue changed(const ParamValue &current)
{
    // The mask has a zero top byte, so the flipped bits all lie in the lower three bytes and the
    // colour is certain to differ.
    if (auto color = std::get_if<IndicatorColor>(&current))
        return IndicatorColor{color->argb ^ 0x00123456u};
    // Adding keeps the value a positive whole number, so 40 becomes 43. The largest default, 52,
    // becomes 55, which still fits in the 80 bars used by the tests that call this.
    if (auto whole = std::get_if<qint64>(&current))
        return *whole + 3;
    // Doubling changes any nonzero value and keeps its sign: 0.02 becomes 0.04. A parameter with a
    // default of zero would come back unchanged and prove nothing.
    if (auto real = std::get_if<double>(&current))
        return *real * 2;
    return {};
}

bool isNumber(const ParamValue &value)
{
    return std::holds_alternative<qint64>(value) || std::holds_alternative<double>(value);
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a slot ending in _data with the
// test of the same name, which then runs once per row. A renamed test needs its data slot renamed
// with it.
class TestIndicatorParams : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void setParamTakesValidValues();
    void setParamRefusesUnusableValues();
    void storedHugeWholeNumbers_data();
    void storedHugeWholeNumbers();
    void periodRule();
    void envelopesPeriodIsItsAverage();
    void enableTwice();
    void paramTexts_data();
    void paramTexts();
    void storedSettingsRoundTrip();
    void storedSwitchTurnsOnAndComputes();
};

void TestIndicatorParams::table_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("priceArea");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("defaults");
    // Rows that pass this leave getFullName unchecked, because table() compares only labels that
    // are not empty.
    const QString none;
    QTest::newRow("levels") << 0 << "Support/ Resistance" << true << true << none << "0xff795548";
    QTest::newRow("atr") << 1 << "Average True Range" << false << false << "ATR(20)" << "0xff673ab7;20";
    QTest::newRow("adx") << 2 << "Average Directional Index" << true << false << "ADX(20)"
                         << "0xff6495ed;0xffff8c00;0xffff0000;20";
    QTest::newRow("trend") << 3 << "Trend" << true << true << none << "0xff3f51b5;0xfff44336";
    QTest::newRow("ma") << 4 << "Moving Average" << false << true << none << "0xff448aff;40";
    QTest::newRow("std") << 5 << "Standard Deviation" << false << false << "Standard Deviation(40)"
                         << "0xff795548;40";
    QTest::newRow("bb") << 6 << "Bollinger Band" << true << true << none << "0xff607d8b;40";
    QTest::newRow("macd") << 7 << "MACD" << true << false << "MACD(9,12,26)"
                          << "0xffc0c0c0;0xffff0000;9;12;26";
    QTest::newRow("envelopes") << 8 << "Envelopes" << false << true << none << "0xff69f0ae;40;0.5";
    QTest::newRow("ichimoku") << 9 << "Ichimoku" << false << true << none
                              << "0xffff8c00;0xff0000ff;0xff00ff00;0xfff4a460;0xffd8bfd8;9;26;52";
    QTest::newRow("sar") << 10 << "Parabolic SAR" << false << true << none << "0xff3f51b5;0.02;0.2";
    QTest::newRow("cci") << 11 << "Commodity Channel Index" << false << false << "CCI(20)"
                         << "0xffff6e40;20";
    QTest::newRow("momentum") << 12 << "Momentum" << false << false << "Momentum(20)" << "0xff40c4ff;20";
    QTest::newRow("rsi") << 13 << "Relative Strength Index" << true << false << "RSI(20)"
                         << "0xff795548;20";
    QTest::newRow("stoch") << 14 << "Stochastic Oscillator" << false << false << "Stoch(10,5)"
                           << "0xff795548;0xff7c4dff;10;5";
    // The one row without a colour: its period is parameter 0, whereas in the other rows with a
    // period the colours come first. Code that took parameter 0 for a colour would fail here.
    QTest::newRow("pivot") << 15 << "Pivot Point" << false << true << "Pivot Point(10)" << "10";
}

void TestIndicatorParams::table()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(bool, on);
    QFETCH(bool, priceArea);
    QFETCH(QString, label);
    QFETCH(QString, defaults);
    const auto list = makeIndicators();
    // A failed comparison leaves the test, so the count is settled before at() is used. It also
    // makes an indicator added without a row in the table fail in every row.
    QCOMPARE(list.size(), std::size_t(16));
    const Indicator &indicator = *list.at(std::size_t(position));
    QCOMPARE(indicator.mName, name);
    QCOMPARE(indicator.mEnabled, on);
    QCOMPARE(indicator.usePriceWindow(), priceArea);
    if (!label.isEmpty())
        QCOMPARE(indicator.getFullName(), label);
    QCOMPARE(defaultsText(indicator), defaults);
    // An index just past the end or below zero must give the empty value, so callers can probe
    // without checking the range first.
    QVERIFY(std::holds_alternative<std::monostate>(indicator.getParam(indicator.getParamCount())));
    QVERIFY(std::holds_alternative<std::monostate>(indicator.getParam(-1)));
    // No bars are attached and nothing has been computed, so the minimum must still be the largest
    // double, which any real value would lower.
    QCOMPARE(indicator.getMinMax(0, 10).first, kMaxDouble);
}

void TestIndicatorParams::setParamTakesValidValues()
{
    // Declared before the list so that it is destroyed after it: the indicators go on reading bars
    // through the pointer given to setSymbol.
    FakeIndicatorHost host;
    host.mBars = closesToBars(std::vector<double>(80, 10.0));
    const auto list = makeIndicators();
    for (const auto &indicator : list) {
        indicator->setSymbol(&host);
        for (int i = 0; i < indicator->getParamCount(); ++i) {
            const ParamValue value = changed(indicator->getParam(i));
            indicator->setParam(i, value);
            QVERIFY2(indicator->getParam(i) == value,
                     qPrintable(indicator->mName + QStringLiteral(" parameter %1").arg(i)));
        }
    }
}

void TestIndicatorParams::setParamRefusesUnusableValues()
{
    const auto list = makeIndicators();
    for (const auto &indicator : list) {
        for (int i = 0; i < indicator->getParamCount(); ++i) {
            const ParamValue before = indicator->getParam(i);
            const QString where = indicator->mName + QStringLiteral(" parameter %1").arg(i);
            std::vector<ParamValue> refused;
            if (isNumber(before)) {
                // Numbers must be above zero and may not be replaced by a colour. Both number
                // types are tried, so a refusal can't rest on the type alone.
                refused = {qint64(-1), -0.5, qint64(0), IndicatorColor{0xFF000000}};
                if (std::holds_alternative<qint64>(before))
                    refused.push_back(2.5); // a period takes whole numbers only
            } else {
                // These parameters are colours. A plain number must not be taken for one, even
                // though a colour is itself held as an integer.
                refused = {qint64(25), 0.5, ParamValue()};
            }
            for (const ParamValue &value : refused) {
                indicator->setParam(i, value);
                QVERIFY2(indicator->getParam(i) == before, qPrintable(where));
            }
        }
        // Writing one past the last parameter has no result to compare; the call only has to
        // return without harm.
        indicator->setParam(indicator->getParamCount(), qint64(5));
    }
}

void TestIndicatorParams::storedHugeWholeNumbers_data()
{
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<bool>("taken");
    QTest::newRow("largest taken") << kMaxWholeParam << true;
    // With the row before it, this pins the limit from both sides, so a comparison off by one
    // fails in one of the two.
    QTest::newRow("one past the largest") << kMaxWholeParam + 1 << false;
    QTest::newRow("largest int") << qint64(std::numeric_limits<int>::max()) << false;
    QTest::newRow("one past int") << qint64(std::numeric_limits<int>::max()) + 1 << false;
    // Cut to 32 bits this is 5, a believable period. A range check made after narrowing to int
    // would let it through, so the check has to be made on the 64-bit value.
    QTest::newRow("wraps to a small period") << (qint64(1) << 32) + 5 << false;
    QTest::newRow("largest stored") << std::numeric_limits<qint64>::max() << false;
}

// A damaged settings file can hold any whole number for a period; computing with it must
// neither wrap it into another period nor run off the bar list.
void TestIndicatorParams::storedHugeWholeNumbers()
{
    QFETCH(qint64, whole);
    QFETCH(bool, taken);
    FakeIndicatorHost host;
    host.mBars = closesToBars(std::vector<double>(80, 10.0));
    const auto list = makeIndicators();
    for (const auto &indicator : list) {
        indicator->setSymbol(&host);
        // Set for all, because an indicator that is off may skip the computation and would then
        // pass without trying the period.
        indicator->mEnabled = true;
        for (int i = 0; i < indicator->getParamCount(); ++i) {
            const ParamValue before = indicator->getParam(i);
            if (!std::holds_alternative<qint64>(before))
                continue;
            indicator->setParam(i, whole);
            // The largest accepted value goes far beyond the 80 bars, so here the window can't be
            // filled even once.
            indicator->updateData();
            const QString where = indicator->mName + QStringLiteral(" parameter %1").arg(i);
            QVERIFY2(indicator->getParam(i) == (taken ? ParamValue(whole) : before), qPrintable(where));
            // Puts the default back so that the next period is tried alone, not alongside a huge
            // one left from this round.
            indicator->setParam(i, before);
        }
        (void)indicator->getMinMax(0, 80);
    }
}

void TestIndicatorParams::periodRule()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars(std::vector<double>(70, 10.0));
    MAIndicator ma;
    ma.setSymbol(&host);
    ma.mEnabled = true;
    ma.updateData();
    ma.mValues.back() = -1.0; // a mark that only a recomputation removes
    // 40 is the period already set, so the mark must survive: setting an equal value does not
    // compute again.
    ma.setParam(1, qint64(40));
    QCOMPARE(ma.mValues.back().value(), -1.0);
    ma.setParam(1, qint64(60));
    QCOMPARE(ma.mPeriod, 60);
    QCOMPARE(ma.mValues.back().value(), 10.0);
    // The first full window of 60 bars ends at index 59, so index 58 must hold no value.
    QVERIFY(!ma.mValues[58].hasValue());
    // One bar is too short a period for this average although it is above zero, so the previous 60
    // stays.
    ma.setParam(1, qint64(1));
    QCOMPARE(ma.mPeriod, 60);
}

// Parameter 1 is read from and written to the inner average. The indicator's own mPeriod stays at
// 20, so code that needs the period in use must ask mMA or getParam.
void TestIndicatorParams::envelopesPeriodIsItsAverage()
{
    EnvelopesIndicator envelopes;
    envelopes.setParam(1, qint64(60));
    QCOMPARE(envelopes.getParam(1), ParamValue(qint64(60)));
    QCOMPARE(envelopes.mMA->mPeriod, 60);
    QCOMPARE(envelopes.mPeriod, 20);
}

void TestIndicatorParams::enableTwice()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars(std::vector<double>(50, 10.0));
    MAIndicator ma;
    ma.setSymbol(&host);
    QVERIFY(ma.enable(true));
    QCOMPARE(ma.mValues.size(), std::size_t(50));
    // Emptied by hand so that a second computation would show: enable returns whether the switch
    // changed, and when it did not, the values must be left alone.
    ma.mValues.clear();
    QVERIFY(!ma.enable(true));
    QVERIFY(ma.mValues.empty());
    QVERIFY(ma.enable(false));
    // While switched off, an update must not fill the list again.
    ma.updateData();
    QVERIFY(ma.mValues.empty());
}

void TestIndicatorParams::paramTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::newRow("colour") << "0xff795548" << "colour";
    QTest::newRow("colour with leading zeros") << "0x0000ff00" << "colour";
    QTest::newRow("whole") << "40" << "whole";
    QTest::newRow("real") << "0.02" << "real";
    // The fraction is what separates this from the whole number 2. Were it dropped in writing, the
    // value would come back as another type and be refused as one.
    QTest::newRow("real without fraction") << "2.0" << "real";
    QTest::newRow("tiny real") << "1.0e-05" << "real";
}

void TestIndicatorParams::paramTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    const ParamValue value = paramFromText(text);
    const QString parsed = std::holds_alternative<IndicatorColor>(value) ? QStringLiteral("colour")
                           : std::holds_alternative<qint64>(value)       ? QStringLiteral("whole")
                           : std::holds_alternative<double>(value)       ? QStringLiteral("real")
                                                                         : QStringLiteral("none");
    QCOMPARE(parsed, kind);
    QCOMPARE(paramToText(value), text);
    // Text that only begins like a number must give the empty value, not the part that could be
    // read.
    QVERIFY(std::holds_alternative<std::monostate>(paramFromText(QStringLiteral("1.x"))));
}

void TestIndicatorParams::storedSettingsRoundTrip()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars(std::vector<double>(80, 10.0));
    const auto edited = makeIndicators();
    for (const auto &indicator : edited) {
        indicator->setSymbol(&host);
        // Each switch is flipped and each parameter changed, so a setting lost on the way shows up
        // as a default in the restored list.
        indicator->mEnabled = !indicator->mEnabled;
        for (int i = 0; i < indicator->getParamCount(); ++i)
            indicator->setParam(i, changed(indicator->getParam(i)));
    }
    const auto settings = indicatorSettings(edited);
    // One entry for each of the 16 switches and one for each of the 45 parameters in the table.
    QCOMPARE(settings.size(), std::size_t(61));
    QCOMPARE(settings[0].first, QStringLiteral("idc.Support/ Resistance"));
    QVariantMap stored;
    for (const auto &[key, value] : settings)
        stored.insert(key, value);
    // A switch is stored under "idc." and the indicator's name, a parameter under that key with a
    // dot and its index. The default 40 was raised by 3.
    QCOMPARE(stored.value(QStringLiteral("idc.Moving Average.1")).toString(), QStringLiteral("43"));
    QCOMPARE(stored.value(QStringLiteral("idc.Parabolic SAR.1")).toString(), QStringLiteral("0.04"));

    const auto restored = makeIndicators();
    for (const auto &indicator : restored)
        indicator->setSymbol(&host);
    applyIndicatorSettings(restored, stored);
    for (std::size_t k = 0; k < restored.size(); ++k) {
        QCOMPARE(restored[k]->mEnabled, edited[k]->mEnabled);
        for (int i = 0; i < restored[k]->getParamCount(); ++i)
            QVERIFY2(restored[k]->getParam(i) == edited[k]->getParam(i),
                     qPrintable(restored[k]->mName + QStringLiteral(" parameter %1").arg(i)));
    }
}

void TestIndicatorParams::storedSwitchTurnsOnAndComputes()
{
    FakeIndicatorHost host;
    host.mBars = closesToBars(std::vector<double>(50, 10.0));
    const auto list = makeIndicators();
    for (const auto &indicator : list)
        indicator->setSymbol(&host);
    // Parameters without their switch are not applied.
    applyIndicatorSettings(list, {{QStringLiteral("idc.Moving Average"), true},
                                  {QStringLiteral("idc.RSI.1"), QStringLiteral("5")},
                                  {QStringLiteral("idc.Relative Strength Index.1"), QStringLiteral("7")}});
    // Position 4 is the moving average, off by default. Its 50 values show that applying a stored
    // switch also computes, which is why the bars were attached beforehand.
    auto *ma = dynamic_cast<MAIndicator *>(list[4].get());
    QVERIFY(ma->mEnabled);
    QCOMPARE(ma->mValues.size(), std::size_t(50));
    // The indicator at 13 keeps its default: one key uses a name no indicator has, the other lacks
    // the switch entry beside it.
    QCOMPARE(list[13]->mPeriod, 20);
}

// Runs with a core application only, so no display is needed. The moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestIndicatorParams)
#include "tst_indicator_params.moc"
