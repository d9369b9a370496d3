/*
 * Checks the moving averages MA, EMA and EMA2 against lists worked out by hand and against each
 * other. Data rows supply an input, a period and the expected output; sameValues compares within a
 * tolerance and describe prints a failed result. The functions write into a list the caller keeps,
 * so several tests call them again on the same output after the input changed or grew, which
 * covers the update of an earlier result as well as a fresh computation. The last test holds EMA
 * over plain doubles to the exact bits of EMA2 over Values.
 */
#include "analysis/values/averages.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>

using Opt = Value;
// QTest carries data columns as QVariants, so Values has to be known to the meta-type system
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Values)

namespace {

// Sizes and the places of none must match exactly; numbers may differ by 1e-9 of the expected
// value b, or by 1e-9 outright when b is below 1 in size. For b = 400 that allows 4e-7, for b =
// 0.25 it allows 1e-9.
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

// Prints a none as the word, so that a failure message shows which places are empty, and numbers
// to 12 digits, more than the tolerance of sameValues needs.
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
    void exponentialOfClosesAsOfValues_data();
    void exponentialOfClosesAsOfValues();
};

// The average stands at the last entry of its window, with none before it. For 1, 2, 3, 4 and n =
// 3 that gives (1+2+3)/3 = 2 at index 2 and (2+3+4)/3 = 3 at index 3.
void TestIndicatorAverages::simpleAverage_data()
{
    QTest::addColumn<Values>("input");
    QTest::addColumn<int>("n");
    QTest::addColumn<Values>("expected");
    QTest::addColumn<Values>("inputAfter");

    QTest::newRow("plain") << Values{1, 2, 3, 4} << 3 << Values{Opt(), Opt(), 2, 3}
                           << Values{1, 2, 3, 4};
    // The window starts counting at the first number, index 2, so it is full at index 4: (3+6+9)/3
    // = 6.
    QTest::newRow("leading none is no input")
        << Values{Opt(), Opt(), 3, 6, 9} << 3 << Values{Opt(), Opt(), Opt(), Opt(), 6}
        << Values{Opt(), Opt(), 3, 6, 9};
    QTest::newRow("exactly n entries") << Values{2, 4, 6} << 3 << Values{Opt(), Opt(), 4}
                                       << Values{2, 4, 6};
    // The output still gets one entry per input entry, all of them none.
    QTest::newRow("fewer than n") << Values{2, 4} << 3 << Values{Opt(), Opt()} << Values{2, 4};
}

void TestIndicatorAverages::simpleAverage()
{
    QFETCH(Values, input);
    QFETCH(int, n);
    QFETCH(Values, expected);
    // The input is handed over as a plain variable, so each row also states what it must hold
    // after the call.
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
    // The second call finds an output that is already as long as the input. Its last entry has to
    // be computed again, (2+3+7)/3 = 4, and not kept as the 3 stored before.
    input[3] = 7;
    MA(input, out, 3);
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), 2, 4}), describe(out));
}

// A new close weighs 2/(n+1), which is 2/3 for n = 2, and the previous average the rest. In the
// first row the seed (1+2)/2 = 1.5 stands at index 2, where the close 3 enters no average, and
// index 3 gets 4*2/3 + 1.5/3, about 3.167.
void TestIndicatorAverages::exponential_data()
{
    QTest::addColumn<std::vector<double>>("closes");
    QTest::addColumn<int>("n");
    QTest::addColumn<Values>("expected");

    // The seed, the mean of the first n closes, stands one place after them.
    QTest::newRow("seed after its window")
        << std::vector<double>{1, 2, 3, 4} << 2 << Values{Opt(), Opt(), 1.5, 4 * 2.0 / 3 + 1.5 / 3};
    // Two closes fill the window, but there is no bar after them to carry the seed.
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
    EMA(closes, out, n);
    QVERIFY2(sameValues(out, expected), describe(out));
}

void TestIndicatorAverages::exponentialOfValues()
{
    // A leading none is no input: the seed is the mean of the first two numbers and stands
    // after them; the input stays as it was.
    Values input{Opt(), 4, 6, 8, 11};
    Values out;
    // The numbers 4 and 6 give the seed 5 at index 3, in place of the 8, and index 4 becomes
    // 11*2/3 + 5/3 = 9.
    EMA2(input, out, 2);
    QVERIFY2(sameValues(input, Values{Opt(), 4, 6, 8, 11}), describe(input));
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), Opt(), 5, 11 * 2.0 / 3 + 5.0 / 3}), describe(out));
}

void TestIndicatorAverages::exponentialAfterLastBarChanged()
{
    // The last bar of a live chart changes in place; the value stored for it
    // must follow, or the line stays wrong until the next reset.
    std::vector<double> closes{1, 2, 3, 4};
    Values out;
    EMA(closes, out, 2);
    closes[3] = 10;
    // The new last value must start from the 1.5 at index 2, not from the 3.167 already stored at
    // index 3: 10*2/3 + 1.5/3 is about 7.167.
    EMA(closes, out, 2);
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), 1.5, 10 * 2.0 / 3 + 1.5 / 3}), describe(out));

    // One update now brings a new bar and a corrected bar before it. Index 3 has to be computed
    // again from the close 7 before index 4 is built on it; otherwise the value for the close 10
    // would live on in the line.
    closes.push_back(5);
    closes[3] = 7;
    EMA(closes, out, 2);
    const double at3 = 7 * 2.0 / 3 + 1.5 / 3;
    QVERIFY2(sameValues(out, Values{Opt(), Opt(), 1.5, at3, 5 * 2.0 / 3 + at3 / 3}), describe(out));
}

void TestIndicatorAverages::exponentialFreshEqualsIncremental()
{
    // Three leading nones make the first calls run without a single number. With n = 3 the seed is
    // the mean of 1.5, -2 and 0.25 and stands at index 6.
    Values line{Opt(), Opt(), Opt(), 1.5, -2, 0.25, 3, 4, -1};
    Values grown;
    Values signal;
    for (std::size_t size = 1; size <= line.size(); ++size) {
        Values part(line.begin(), line.begin() + qsizetype(size));
        // Entries that went through an earlier call come from grown and not from line, so anything
        // EMA2 had written into its input would be carried into the next round and show in the
        // comparison.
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

// The first call sees history closes and each later one step more, up to count. The steps must
// land on count exactly, or the full length is not reached and the size check at the end fails: 30
// + 973 = 1003, and 20 + 24*41 = 1004.
void TestIndicatorAverages::exponentialOfClosesAsOfValues_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("broken");
    // With n = 5 the first average after the seed is at bar 6; the bars after it come four at
    // a time, and what is left one by one.
    QTest::newRow("seed only") << 6 << 5 << 6 << 1 << 0;
    QTest::newRow("one after the seed") << 7 << 5 << 7 << 1 << 0;
    QTest::newRow("four after the seed") << 10 << 5 << 10 << 1 << 0;
    QTest::newRow("five after the seed") << 11 << 5 << 11 << 1 << 0;
    QTest::newRow("seven after the seed") << 13 << 5 << 13 << 1 << 0;
    QTest::newRow("long") << 1003 << 26 << 1003 << 1 << 0;
    QTest::newRow("period 1") << 98 << 1 << 98 << 1 << 0;
    QTest::newRow("long, then bar by bar") << 1003 << 26 << 900 << 1 << 0;
    QTest::newRow("short, then a long update") << 1003 << 26 << 30 << 973 << 0;
    // 20 closes are fewer than the period 26, so the first result is all none and the next update
    // has to place the seed itself.
    QTest::newRow("before the seed, then long updates") << 1004 << 26 << 20 << 41 << 0;
    QTest::newRow("closes no numbers and infinite") << 600 << 12 << 600 << 1 << 1;
    QTest::newRow("closes no numbers, then bar by bar") << 600 << 12 << 350 << 1 << 1;
}

// The average of the closes, at once and over its bars' updates, is to the bit the average of
// the closes as a list of values; after a close that is no number, every average is that NaN
// (of two NaNs the running average's comes through).
void TestIndicatorAverages::exponentialOfClosesAsOfValues()
{
    QFETCH(int, count);
    QFETCH(int, n);
    QFETCH(int, history);
    QFETCH(int, step);
    QFETCH(int, broken);
    std::vector<double> closes;
    double close = 100;
    for (int i = 0; i < count; ++i) {
        close += std::sin(i * 0.7) + (i % 7 == 3 ? 0.0 : 0.25);
        closes.push_back(i % 11 == 5 ? std::round(close) : close);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An infinity followed by its negative turns the running average into NaN at index 101. The
    // NaNs of both signs from index 300 on must not replace that one.
    if (broken != 0) {
        closes[100] = inf;
        closes[101] = -inf;
        closes[300] = -nan;
        closes[301] = nan;
        closes[302] = inf;
    }
    Values ours;
    // The same output list goes through all the rounds, so every call after the first continues
    // from stored averages.
    for (int size = history; size <= count; size += step) {
        const std::vector<double> part(closes.begin(), closes.begin() + size);
        EMA(part, ours, n);
        // Comparing after each update would compute the whole reference list every time. The first
        // six updates, sizes divisible by 97 and the full length are compared; from 900 to 1003
        // bars that is 900 to 905, 970 and 1003.
        if (size == count || size % 97 == 0 || size < history + 6 * step) {
            Values list;
            for (double c : part)
                list.push_back(c);
            Values expected;
            EMA2(list, expected, n);
            QCOMPARE(ours.size(), expected.size());
            // Bits are compared because a NaN is unequal to itself and 0.0 equals -0.0, so a
            // comparison of numbers would fail on the first and overlook the second.
            for (std::size_t i = 0; i < ours.size(); ++i)
                QVERIFY2(ours[i].bits() == expected[i].bits(),
                         qPrintable(QStringLiteral("%1 bars, at %2: %3, expected %4")
                                        .arg(size)
                                        .arg(i)
                                        .arg(ours[i].bits(), 16, 16, QLatin1Char('0'))
                                        .arg(expected[i].bits(), 16, 16, QLatin1Char('0'))));
        }
    }
    // On x86 the NaN made from inf and -inf has its sign bit set, as -nan has, and it must still
    // be the one in the last bar.
    if (broken != 0)
        QCOMPARE(ours.back().bits(), std::bit_cast<quint64>(-nan));
    QCOMPARE(int(ours.size()), count);
}

QTEST_GUILESS_MAIN(TestIndicatorAverages)
#include "tst_indicator_averages.moc"
