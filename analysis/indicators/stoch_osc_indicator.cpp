#include "analysis/indicators/stoch_osc_indicator.h"

#include "analysis/values/block_extremes.h"

#include <algorithm>
#include <memory>

// Three steps, each the one of the plain form: the raw stochastic of each whole window, its
// average %K over `smooth` raw values and the average %D of `smooth` values of %K. An entry
// whose inputs are not all there yet is none: the raw line starts at bar n - 1, %K `smooth` - 1
// bars later, %D as much again. Both averages are the rolling sums of the moving average,
// started afresh at their last stored entry, and run in one loop: their chains of additions
// overlap.
void StochOsc(const std::vector<HighLow> &prices, const std::vector<double> &closes, Values &kOut,
              Values &dOut, int n, int smooth)
{
    const std::size_t size = std::min(prices.size(), closes.size());
    const auto window = std::size_t(n);
    if (n < 1 || smooth < 1 || size < window) {
        kOut.resize(window);
        dOut.resize(window);
        return;
    }
    const auto period = std::size_t(smooth);
    const std::size_t kFirst = window + period - 2;
    const std::size_t dFirst = kFirst + period - 1;
    // Where each average starts: its last stored entry, at the earliest its first one.
    const std::size_t stored = std::min(kOut.size(), size);
    const std::size_t kFrom = std::max(stored == 0 ? 0 : stored - 1, kFirst);
    const std::size_t storedD = std::min(dOut.size(), size);
    const std::size_t dFrom = std::max(storedD == 0 ? 0 : storedD - 1, dFirst);
    // Sized at once and written by index: a growing list would call its allocator from the
    // loop, and around that call the compiler keeps the running sums in memory.
    kOut.resize(std::min(kFrom, size));
    kOut.resize(size);
    dOut.resize(std::min(dFrom, size));
    dOut.resize(size);
    if (kFrom >= size)
        return;
    Value *const k = kOut.data();
    Value *const d = dOut.data();

    // %K reads the raw stochastic of bars rawFrom .. size - 1, whose windows start at origin.
    const std::size_t rawFrom = kFrom + 1 - period;
    const std::size_t origin = rawFrom + 1 - window;
    // The raw values of the last `period` bars and the current one, in a ring.
    std::size_t ringSize = 2;
    while (ringSize < period + 1)
        ringSize *= 2;
    const std::size_t ringMask = ringSize - 1;
    const auto ring = std::make_unique<double[]>(ringSize);
    BlockExtremes extremes(prices, n, origin);
    const double divisor = smooth;
    double kSum = 0.0;
    double dSum = 0.0;
    // Entries of %K read back are all numbers: written by this loop or stored from dFirst on.
    const auto kAt = [&](std::size_t i) { return k[i].raw(); };
    const std::size_t first = std::min(origin, dFrom);
    // From `steady` on every step is the plain rolling one: that loop tests nothing.
    const std::size_t steady = std::min(size, std::max({rawFrom, kFrom + 1, dFrom + 1}));
    for (std::size_t i = first; i < steady; ++i) {
        if (i >= origin)
            extremes.take(i, prices[i].high, prices[i].low);
        if (i >= rawFrom) {
            const double high = extremes.high();
            const double low = extremes.low();
            ring[i & ringMask] = high == low ? 0.0 : 100 * (closes[i] - low) / (high - low);
        }
        if (i >= kFrom) {
            if (i == kFrom) {
                kSum = 0.0;
                for (std::size_t j = i + 1; j-- > i + 1 - period;)
                    kSum += ring[j & ringMask];
            } else {
                kSum = kSum - ring[(i - period) & ringMask] + ring[i & ringMask];
            }
            k[i] = kSum / divisor;
        }
        if (i >= dFrom) {
            if (i == dFrom) {
                dSum = 0.0;
                for (std::size_t j = i + 1; j-- > i + 1 - period;)
                    dSum += kAt(j);
            } else {
                dSum = dSum - kAt(i - period) + kAt(i);
            }
            d[i] = dSum / divisor;
        }
    }
    for (std::size_t i = steady; i < size; ++i) {
        const HighLow bar = prices[i];
        extremes.take(i, bar.high, bar.low);
        const double high = extremes.high();
        const double low = extremes.low();
        const double raw = high == low ? 0.0 : 100 * (closes[i] - low) / (high - low);
        kSum = kSum - ring[(i - period) & ringMask] + raw;
        ring[i & ringMask] = raw;
        const double kValue = kSum / divisor;
        k[i] = kValue;
        dSum = dSum - kAt(i - period) + kValue;
        d[i] = dSum / divisor;
    }
}

StochOscIndicator::StochOscIndicator()
{
    mName = QStringLiteral("Stochastic Oscillator");
}

QString StochOscIndicator::getFullName() const
{
    return QStringLiteral("Stoch(%1,%2)").arg(mKPeriod).arg(mDPeriod);
}

void StochOscIndicator::resetData()
{
    mK.clear();
    mD.clear();
}

void StochOscIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0) {
        Indicator::setParam(0, value);
    } else if (index == 1) {
        mSignalColor = paramColor(value).value_or(mSignalColor);
    } else if (index == 2 || index == 3) {
        if (auto whole = wholeParam(index, value))
            changeAndRecompute(index == 2 ? mKPeriod : mDPeriod, int(*whole));
    }
}

ParamValue StochOscIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return mSignalColor;
    case 2:
        return qint64(mKPeriod);
    case 3:
        return qint64(mDPeriod);
    default:
        return {};
    }
}

bool StochOscIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    if (bars.empty())
        return false;
    // Earlier calls with too few bars stored only none, as many as the window may be more
    // than the bars: start afresh.
    if (!hasLastValue(mK) || mK.size() > std::max(bars.size(), std::size_t(mKPeriod)))
        resetData();
    guarded("update", [&] { StochOsc(getHighLows(), getCloses(), mK, mD, mKPeriod, mDPeriod); });
    return true;
}
