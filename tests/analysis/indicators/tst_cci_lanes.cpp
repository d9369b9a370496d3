#include "analysis/indicators/cci_lanes.h"
#include "analysis/values/values.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The index's bar-by-bar parts give the same bits in lanes of 4 and 8 (those this processor has)
// as in lanes of 2, and the same as the plain computation of each bar: blocks of every length around the widths, windows of their own equal
// prices, prices that are not numbers, and entries that are none.
namespace {

bool sameBits(const std::vector<double> &a, const std::vector<double> &b, std::size_t count)
{
    return std::memcmp(a.data(), b.data(), count * sizeof(double)) == 0;
}

struct Block
{
    std::vector<double> typical; // the window before the block, then the block
    std::vector<double> sums;    // window sums
    std::vector<long long> equal;
};

// A block of `count` bars under a window of `window`, prices of every size (so that a sum in
// another order rounds otherwise) with runs of equal prices and a price that is not a number
// now and then.
Block blockOf(std::ptrdiff_t count, std::ptrdiff_t window, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> scale(0, 4);
    Block b;
    const std::size_t all = std::size_t(window + count) + cci_lanes::kPast;
    double price = 100;
    for (std::size_t k = 0; k < all; ++k) {
        if (random() % 4 == 0) // else the same price again: windows of equal prices
            price = 100 * std::exp(scale(random));
        b.typical.push_back(random() % 97 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                               : price);
    }
    const double *t = b.typical.data() + window - 1;
    for (std::size_t k = 0; k < std::size_t(count) + cci_lanes::kPast; ++k) {
        double sum = 0;
        bool same = true;
        for (std::ptrdiff_t j = 0; j < window; ++j) {
            sum += t[std::ptrdiff_t(k) - j];
            same = same && t[std::ptrdiff_t(k) - j] == t[std::ptrdiff_t(k)];
        }
        // A rolling sum misses equal prices' sum by a rounding step now and then: their average
        // then misses the price, and only the flag keeps the deviation at none.
        b.sums.push_back(same ? std::nextafter(sum, 2 * sum) : sum);
        b.equal.push_back(same ? -1 : 0);
    }
    return b;
}

std::vector<int> widerLanes()
{
    std::vector<int> lanes;
    if (cci_lanes::widest() >= 4)
        lanes.push_back(4);
    if (cci_lanes::widest() >= 8)
        lanes.push_back(8);
    return lanes;
}

} // namespace

class TstCciLanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockAsInPairs_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("window");
        for (const int count : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 511, 512})
            for (const int window : {1, 2, 5, 20})
                QTest::addRow("%d bars, window %d", count, window) << count << window;
    }
    void blockAsInPairs()
    {
        QFETCH(int, count);
        QFETCH(int, window);
        const Block b = blockOf(count, window, unsigned(count * 31 + window));
        const double *t = b.typical.data() + window - 1;
        const std::size_t room = std::size_t(count) + cci_lanes::kPast;
        const auto run = [&](int lanes, std::vector<double> &means, std::vector<double> &devs,
                             std::vector<double> &quotients) {
            means = b.sums;
            devs.assign(room, 0);
            quotients.assign(room, 0);
            cci_lanes::finishBlock(lanes, t, means.data(), b.equal.data(), count, window, 0.015,
                                   devs.data(), quotients.data());
        };
        std::vector<double> means2, devs2, quotients2;
        run(2, means2, devs2, quotients2);
        for (const int lanes : widerLanes()) {
            std::vector<double> means, devs, quotients;
            run(lanes, means, devs, quotients);
            QVERIFY2(sameBits(means, means2, std::size_t(count)), "averages");
            QVERIFY2(sameBits(devs, devs2, std::size_t(count)), "mean deviations");
            QVERIFY2(sameBits(quotients, quotients2, std::size_t(count)), "quotients");
        }
        // And the plain computation of each bar.
        for (std::ptrdiff_t k = 0; k < count; ++k) {
            const double mean = b.sums[std::size_t(k)] / window;
            double deviation = 0.0;
            for (std::ptrdiff_t j = 0; j < window; ++j)
                deviation += std::abs(mean - t[k + 1 - window + j]);
            const double meanDev = b.equal[std::size_t(k)] ? 0.0 : 0.015 * deviation;
            const double q = (t[k] - mean) / meanDev;
            QVERIFY(std::memcmp(&means2[std::size_t(k)], &mean, sizeof mean) == 0);
            QVERIFY(std::memcmp(&devs2[std::size_t(k)], &meanDev, sizeof meanDev) == 0);
            QVERIFY(std::memcmp(&quotients2[std::size_t(k)], &q, sizeof q) == 0);
        }
    }

    // Each entry over the divisor, none kept as none where asked.
    void divisionAsInPairs_data()
    {
        QTest::addColumn<bool>("keepNone");
        QTest::newRow("numbers") << false;
        QTest::newRow("numbers and none") << true;
    }
    void divisionAsInPairs()
    {
        QFETCH(bool, keepNone);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> number(-1e6, 1e6);
        const std::ptrdiff_t count = 77;
        std::vector<double> entries;
        for (std::size_t k = 0; k < std::size_t(count) + cci_lanes::kPast; ++k) {
            double v = number(random);
            if (k % 11 == 3)
                v = std::numeric_limits<double>::quiet_NaN();
            if (keepNone && k % 7 == 2)
                v = Value().raw();
            entries.push_back(v);
        }
        std::vector<int> lanes = widerLanes();
        lanes.insert(lanes.begin(), 2);
        for (const int width : lanes) {
            std::vector<double> divided = entries;
            cci_lanes::divideEach(width, divided.data(), count, 3.0, keepNone);
            for (std::size_t k = 0; k < std::size_t(count); ++k) {
                const Value was(entries[k]);
                const Value now(divided[k]);
                if (keepNone && !was.hasValue()) {
                    QVERIFY2(!now.hasValue(), qPrintable(QStringLiteral("%1 lanes, entry %2")
                                                             .arg(width)
                                                             .arg(k)));
                    continue;
                }
                const double expected = entries[k] / 3.0;
                QVERIFY2(std::memcmp(&divided[k], &expected, sizeof expected) == 0,
                         qPrintable(QStringLiteral("%1 lanes, entry %2").arg(width).arg(k)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstCciLanes)
#include "tst_cci_lanes.moc"
