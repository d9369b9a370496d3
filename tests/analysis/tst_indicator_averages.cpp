/*
 * Checks MA, EMA and EMA2 against results worked out by hand. A test that calls a function twice
 * hands it the same output list again, so it also covers the update of values already stored. An
 * empty entry in a list marks a place that has no value yet. The last test compares a signal grown
 * one entry at a time with one computed in a single call.
 */
#include "analysis/averages.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <cmath>

using Opt = Value;
// Test columns hold their cells by meta type, so Values has to be known to Qt before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(Values)

namespace {

// An empty entry matches only another empty one, not a 0. The tolerance scales with b, the
// expected side, but stays at 1e-9 or more: 200 allows 2e-7, 0.5 allows 1e-9.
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

QByteArray describe(const Values &values)
{
    QByteArray text;
    for (const auto &v : values)
        text += v.hasValue() ? QByteArray::number(v.value(), 'g', 12) + ' ' : QByteArray("none ");
    return text;
}

} // namespace

class TestIndicatorAverages : public QObject
{
    Q_OBJECT

private slots:
    void simpleAverage_data();
    void simpleAverage();
    void simpleAverageRecomputesLastStored();
    void exponential_data();
    void exponential();
    void exponentialOfValues();
    void exponentialAfterLastBarChanged();
    void exponentialFreshEqualsIncremental();
};

void TestIndicatorAverages::simpleAverage_data()
{
    QTest::addColumn<Values>("input");
    QTest::addColumn<int>("n");
    QTest::addColumn<Values>("expected");
    QTest::addColumn<Values>("inputAfter");

    QTest::newRow("plain") << Values{1, 2, 3, 4} << 3 << Values{Opt(), Opt(), 2, 3}
                           << Values{1, 2, 3, 4};
    // The two empty entries do not count towards n: the first full window is 3, 6, 9 at index 4,
    // with a mean of 6.
    QTest::newRow("leading none is no input")
        << Values{Opt(), Opt(), 3, 6, 9} << 3 << Values{Opt(), Opt(), Opt(), Opt(), 6}
        << Values{Opt(), Opt(), 3, 6, 9};
    QTest::newRow("exactly n entries") << Values{2, 4, 6} << 3 << Values{Opt(), Opt(), 4}
                                       << Values{2, 4, 6};
    QTest::newRow("fewer than n") << Values{2, 4} << 3 << Values{Opt(), Opt()} << Values{2, 4};
}

void TestIndicatorAverages::simpleAverage()
{
    QFETCH(Values, input);
    QFETCH(int, n);
    QFETCH(Values, expected);
    QFETCH(Values, inputAfter);
    Values out;
    MA(input, out, n);
    QVERIFY2(sameValues(out, expected), describe(out));
    QVERIFY2(sameValues(input, inputAfter), describe(input));
}

void TestIndicatorAverages::simpleAverageRecomputesLastStored()
{
    Values input{1, 2, 3, 4};
    Values out;
    MA(input, out, 3);
    // The output of the first call goes into the second, which must compute its last entry again
    // from the changed input: (2 + 3 + 7) / 3 = 4.
    input[3] = 7;
    MA(input, out, 3);
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), 2, 4}), describe(out));
}

void TestIndicatorAverages::exponential_data()
{
    QTest::addColumn<std::vector<double>>("closes");
    QTest::addColumn<int>("n");
    QTest::addColumn<Values>("expected");

    // The seed, the mean of the first n closes, stands one place after them.
    QTest::newRow("seed after its window")
        << std::vector<double>{1, 2, 3, 4} << 2 << Values{Opt(), Opt(), 1.5, 4 * 2.0 / 3 + 1.5 / 3};
    // The seed of 1.5 would stand at index 2, past the last bar, so both entries stay empty.
    QTest::newRow("exactly n bars computes nothing")
        << std::vector<double>{1, 2} << 2 << Values{Opt(), Opt()};
    QTest::newRow("fewer bars") << std::vector<double>{1} << 2 << Values{Opt()};
}

void TestIndicatorAverages::exponential()
{
    QFETCH(std::vector<double>, closes);
    QFETCH(int, n);
    QFETCH(Values, expected);
    Values out;
    EMA(closesToBars(closes), out, n);
    QVERIFY2(sameValues(out, expected), describe(out));
}

void TestIndicatorAverages::exponentialOfValues()
{
    // A leading none is no input: the seed is the mean of the first two numbers and stands
    // after them; the input stays as it was.
    Values input{Opt(), 4, 6, 8, 11};
    Values out;
    EMA2(input, out, 2);
    QVERIFY2(sameValues(input, Values{Opt(), 4, 6, 8, 11}), describe(input));
    // The 8 at index 3 is not blended in, because the seed (4 + 6) / 2 = 5 takes that place; 11
    // then gives 22 / 3 + 5 / 3 = 9.
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), Opt(), 5, 11 * 2.0 / 3 + 5.0 / 3}), describe(out));
}

void TestIndicatorAverages::exponentialAfterLastBarChanged()
{
    // The last bar of a live chart changes in place; the value stored for it
    // must follow, or the line stays wrong until the next reset.
    std::vector<double> closes{1, 2, 3, 4};
    Values out;
    EMA(closesToBars(closes), out, 2);
    closes[3] = 10;
    EMA(closesToBars(closes), out, 2);
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), 1.5, 10 * 2.0 / 3 + 1.5 / 3}), describe(out));

    // A bar is added while the one before it changes too, so index 3 has to be computed again
    // before index 4 can build on it: about 5.167, then 5.056.
    closes.push_back(5);
    closes[3] = 7;
    EMA(closesToBars(closes), out, 2);
    const double at3 = 7 * 2.0 / 3 + 1.5 / 3;
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), 1.5, at3, 5 * 2.0 / 3 + at3 / 3}), describe(out));
}

void TestIndicatorAverages::exponentialFreshEqualsIncremental()
{
    Values line{Opt(), Opt(), Opt(), 1.5, -2, 0.25, 3, 4, -1};
    Values grown;
    Values signal;
    for (std::size_t size = 1; size <= line.size(); ++size) {
        Values part(line.begin(), line.begin() + qsizetype(size));
        // Entries that went through earlier calls are carried over, so a change EMA2 made to its
        // input would persist and show in the signal.
        for (std::size_t i = 0; i < grown.size() && i < size; ++i)
            part[i] = grown[i];
        grown = part;
        EMA2(grown, signal, 3);
    }
    Values fresh = line;
    Values freshSignal;
    EMA2(fresh, freshSignal, 3);
    QVERIFY2(sameValues(signal, freshSignal), describe(signal) + " / " + describe(freshSignal));
}

QTEST_GUILESS_MAIN(TestIndicatorAverages)
#include "tst_indicator_averages.moc"
