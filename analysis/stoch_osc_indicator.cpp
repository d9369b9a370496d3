/*
 * Places each close within the high-low range of its last n bars as a percentage, smooths that
 * into %K and smooths %K again into %D. StochOsc does the arithmetic and extends lists that
 * already hold values, so updateData clears them first when they cannot be continued.
 */
#include "analysis/stoch_osc_indicator.h"

#include <algorithm>

void StochOsc(const std::vector<Bar> &bars, Values &kOut, Values &dOut, int n, int smooth)
{
    const std::size_t size = bars.size();
    const auto window = std::size_t(n);
    // With too few bars the lists still get a full window of entries, more than there are bars,
    // which is why updateData compares their size with the larger of the two.
    if (n < 1 || smooth < 1 || size < window) {
        kOut.resize(window);
        dOut.resize(window);
        return;
    }
    // How far back the averages reach; beyond the window only when the
    // averaging length exceeds it.
    const std::size_t reach = std::max(window, std::size_t(smooth));
    const std::size_t stored = std::min(kOut.size(), size);
    // Only the tail is computed again: with a window of 14, smoothing of 3 and 100 stored entries,
    // raw values start at 86.
    const std::size_t start = std::max(window - 1, stored > reach ? stored - reach : 0);
    Values raw(size);
    for (std::size_t i = start; i < size; ++i) {
        double high = bars[i].mHigh;
        double low = bars[i].mLow;
        for (std::size_t j = i + 1 - window; j < i; ++j) {
            high = std::max(high, bars[j].mHigh);
            low = std::min(low, bars[j].mLow);
        }
        // A low of 90, a high of 110 and a close of 105 give 75. A flat window gives 0 instead of
        // dividing by zero.
        raw[i] = high == low ? 0.0 : 100 * (bars[i].mClose - low) / (high - low);
    }
    if (!raw[0])
        std::fill_n(raw.begin(), window, 0.0);
    MA(raw, kOut, smooth);
    if (!kOut[0])
        std::fill_n(kOut.begin(), std::min(kOut.size(), std::max(window, std::size_t(smooth) - 1)), 0.0);
    MA(kOut, dOut, smooth);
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
        // Values that are not whole numbers or are below 1 are ignored, leaving the period as it
        // was.
        if (auto whole = paramWhole(value); whole && *whole >= 1)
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
    // Earlier calls with too few bars stored only none: start afresh, so that
    // %D ramps in as on a fresh computation.
    if (!hasLastValue(mK) || mK.size() > std::max(bars.size(), std::size_t(mKPeriod)))
        resetData();
    guarded("update", [&] { StochOsc(bars, mK, mD, mKPeriod, mDPeriod); });
    return true;
}
