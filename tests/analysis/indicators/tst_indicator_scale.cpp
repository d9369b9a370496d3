// The indicators that slide their window sums along the bars, against the plain sums of every
// window, on prices from a ten-thousandth to a million: a sliding sum that drifted, or an
// anchored one whose terms cancelled, would show here long before it showed on a chart.
#include "analysis/indicators/ma_indicator.h"
#include "analysis/indicators/rsi_indicator.h"
#include "analysis/indicators/std_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/value_bits.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A multiplicative walk around `scale`: swings, a long trend, and flat runs (bars of one price,
// and runs of equal bars) where window sums must come to exactly nothing.
std::vector<Bar> walk(double scale, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Bar> bars;
    double price = scale;
    for (int i = 0; i < count; ++i) {
        const int phase = i % 600;
        if (phase >= 500 && phase < 560) {
            bars.push_back(makeBar(i, price, price, price, price));
            continue;
        }
        const double drift = phase < 200 ? 0.002 : 0.0;
        const double open = price * (1 + (random.generateDouble() - 0.5) * 0.004);
        price = open * (1 + drift + (random.generateDouble() - 0.5) * 0.01);
        bars.push_back(makeBar(i, open, std::max(open, price) * 1.001,
                               std::min(open, price) * 0.999, price));
    }
    return bars;
}

struct Sums
{
    double up = 0.0;
    double down = 0.0;
};

Sums bodies(const std::vector<Bar> &bars, std::size_t last, std::size_t p)
{
    Sums s;
    for (std::size_t j = last + 1 - p; j <= last; ++j) {
        const double body = bars[j].mClose - bars[j].mOpen;
        if (body > 0)
            s.up += body;
        else
            s.down -= body;
    }
    return s;
}

// Each window summed on its own, as the formula reads.
Values plainRsi(const std::vector<Bar> &bars, int period)
{
    const auto p = std::size_t(period);
    Values out(bars.size());
    for (std::size_t i = p - 1; i < bars.size(); ++i) {
        const Sums now = bodies(bars, i, p);
        const Sums prev = i >= p ? bodies(bars, i - 1, p) : Sums{};
        if (now.down == 0 && prev.down == 0)
            out[i] = out.at(i - 1);
        else
            out[i] = 100 - 100 / (1 + ((period - 1) * prev.up + now.up)
                                          / ((period - 1) * prev.down + now.down));
    }
    return out;
}

Values plainMean(const std::vector<Bar> &bars, int period)
{
    const auto p = std::size_t(period);
    Values out(bars.size());
    for (std::size_t i = p - 1; i < bars.size(); ++i) {
        double sum = 0.0;
        for (std::size_t j = i + 1 - p; j <= i; ++j)
            sum += bars[j].mClose;
        out[i] = sum / period;
    }
    return out;
}

// Around the indicator's own average, so that only the sum of squares is compared.
Values plainDeviation(const std::vector<Bar> &bars, const Values &mean, int period)
{
    const auto p = std::size_t(period);
    Values out(bars.size());
    for (std::size_t i = p - 1; i < bars.size(); ++i) {
        const double m = mean.at(i).value();
        double s = 0.0;
        for (std::size_t j = i + 1 - p; j <= i; ++j)
            s += (bars[j].mClose - m) * (bars[j].mClose - m);
        out[i] = 2 * std::sqrt(s / period);
    }
    return out;
}

QString firstDifference(const Values &ours, const Values &plain, double relative)
{
    if (ours.size() != plain.size())
        return QStringLiteral("%1 values, plain %2").arg(ours.size()).arg(plain.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto &a = ours[i];
        const auto &b = plain[i];
        const bool same = a.hasValue() == b.hasValue()
                          && (!a.hasValue() || a == b || (std::isnan(a.raw()) && std::isnan(b.raw()))
                              || std::abs(a.raw() - b.raw()) <= relative * std::abs(b.raw()));
        if (!same)
            return QStringLiteral("at %1: %2, plain %3")
                .arg(i)
                .arg(a.hasValue() ? QString::number(a.raw(), 'g', 17) : QStringLiteral("none"))
                .arg(b.hasValue() ? QString::number(b.raw(), 'g', 17) : QStringLiteral("none"));
    }
    return {};
}

template <class T>
std::unique_ptr<T> computed(FakeIndicatorHost &host, int period)
{
    auto indicator = std::make_unique<T>();
    indicator->setSymbol(&host);
    indicator->mEnabled = true;
    indicator->setPeriod(period);
    indicator->resetData();
    indicator->updateData();
    return indicator;
}

constexpr double kRelative = 1e-12;
constexpr int kBars = 3000;

// Series for the deviation's loop of four positions a step, against two a step.
enum class Run { Walk, Jump, Calm, NotANumber, Infinite };

std::vector<Bar> deviationRun(Run kind, int count, int at)
{
    if (kind == Run::Calm) {
        // A level with little noise: sums slid for longer than their steps' limit.
        QRandomGenerator random(9);
        std::vector<Bar> bars;
        for (int i = 0; i < count; ++i) {
            const double close = 100 + (random.generateDouble() - 0.5) * 0.01;
            bars.push_back(makeBar(i, close, close, close, close));
        }
        if (at > 0)
            bars[std::size_t(at)].mClose = 200;
        return bars;
    }
    std::vector<Bar> bars = walk(1.0, 5, count);
    if (kind == Run::Jump)
        bars[std::size_t(at)].mClose *= 1000;
    else if (kind == Run::NotANumber)
        bars[std::size_t(at)].mClose = std::numeric_limits<double>::quiet_NaN();
    else if (kind == Run::Infinite)
        bars[std::size_t(at)].mClose = std::numeric_limits<double>::infinity();
    return bars;
}

} // namespace

Q_DECLARE_METATYPE(Run)

class TestIndicatorScale : public QObject
{
    Q_OBJECT

private slots:
    void slidingSumsEqualPlainSums_data();
    void slidingSumsEqualPlainSums();
    void deviationFourPositionsAsTwo_data();
    void deviationFourPositionsAsTwo();
};

void TestIndicatorScale::slidingSumsEqualPlainSums_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("brokenBar");
    for (double scale : {0.0001, 1.0, 1e6}) {
        for (int period : {3, 20, 40, 200})
            QTest::addRow("prices %g, period %d", scale, period) << scale << period << false;
    }
    // A bar with a price that is no number: the windows that hold it give no number either,
    // and the ones after it are the plain sums again.
    for (int period : {3, 40})
        QTest::addRow("a bar of no number, period %d", period) << 1.0 << period << true;
}

void TestIndicatorScale::slidingSumsEqualPlainSums()
{
    QFETCH(double, scale);
    QFETCH(int, period);
    QFETCH(bool, brokenBar);
    for (quint32 seed : {1u, 2u}) {
        FakeIndicatorHost host;
        host.mBars = walk(scale, seed, kBars);
        if (brokenBar)
            host.mBars[kBars / 3].mClose = std::numeric_limits<double>::quiet_NaN();

        const auto rsi = computed<RSIIndicator>(host, period);
        QString diff = firstDifference(rsi->mValues, plainRsi(host.mBars, period), kRelative);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("RSI ") + diff));

        // The moving average keeps one running sum, as TA-Lib's does: a price of no number
        // (which no bar source lets through) stays in it.
        if (!brokenBar) {
            const auto ma = computed<MAIndicator>(host, period);
            diff = firstDifference(ma->mValues, plainMean(host.mBars, period), kRelative);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("average ") + diff));
        }

        const auto std = computed<STDIndicator>(host, period);
        diff = firstDifference(std->mValues,
                               plainDeviation(host.mBars, std->mMA->mValues, period), kRelative);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("deviation ") + diff));
    }
}

void TestIndicatorScale::deviationFourPositionsAsTwo_data()
{
    QTest::addColumn<Run>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("at");
    // Steps of four positions start one after the first window: the counts leave 0 to 7
    // positions after the last whole step, and runs of equal bars (fresh sums) lie among them.
    for (int left = 0; left < 8; ++left)
        QTest::addRow("walk, %d left", left) << Run::Walk << 40 + 2400 + left << 40 << 0;
    for (int count : {41, 43, 44, 47})
        QTest::addRow("walk of %d", count) << Run::Walk << count << 40 << 0;
    for (int left : {0, 1, 3})
        QTest::addRow("period 2, %d left", left) << Run::Walk << 2 + 2400 + left << 2 << 0;
    // The window after the jump fails its bound in the third, the fourth position of a step.
    QTest::newRow("jump, third of a step") << Run::Jump << 3000 << 40 << 1002;
    QTest::newRow("jump, fourth of a step") << Run::Jump << 3000 << 40 << 1003;
    // Fresh sums after the steps' limit, in the last position of a step, then in another one.
    QTest::newRow("calm past the steps' limit") << Run::Calm << 70000 << 500 << 0;
    QTest::newRow("calm, the limit moved") << Run::Calm << 70000 << 500 << 1001;
    QTest::newRow("no number, second of a step") << Run::NotANumber << 3000 << 40 << 1001;
    QTest::newRow("no number, third of a step") << Run::NotANumber << 3000 << 40 << 1002;
    QTest::newRow("infinite, fourth of a step") << Run::Infinite << 3000 << 40 << 1003;
}

// The deviation and its average four positions a step are those of two positions a step, to the
// bit, and the average is the one the average computes on its own.
void TestIndicatorScale::deviationFourPositionsAsTwo()
{
    QFETCH(Run, kind);
    QFETCH(int, count);
    QFETCH(int, period);
    QFETCH(int, at);
    FakeIndicatorHost host;
    host.mBars = deviationRun(kind, count, at);
    const auto deviation = [&](bool fourPositions) {
        auto std = std::make_unique<STDIndicator>();
        std->mFourBarSteps = fourPositions;
        std->setSymbol(&host);
        std->mEnabled = true;
        std->setPeriod(period);
        std->resetData();
        std->updateData();
        return std;
    };
    const auto four = deviation(true);
    const auto two = deviation(false);
    QString diff = bitDifference(four->mValues, two->mValues);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("deviation ") + diff));
    diff = bitDifference(four->mMA->mValues, two->mMA->mValues);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("average ") + diff));
    const auto average = computed<MAIndicator>(host, period);
    diff = bitDifference(four->mMA->mValues, average->mValues);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("own average ") + diff));
}

QTEST_GUILESS_MAIN(TestIndicatorScale)
#include "tst_indicator_scale.moc"
