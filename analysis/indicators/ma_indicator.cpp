/*
 * Computes the moving average of the closes into mValues, one entry a bar, and gives the range of
 * its drawn part. An update works through the whole series again rather than continuing from the
 * last stored bar.
 */
#include "analysis/indicators/ma_indicator.h"

#include <algorithm>

MAIndicator::MAIndicator()
{
    mName = QStringLiteral("Moving Average");
    mColor = IndicatorColor{0xFF448AFF};
    mPeriod = 40;
}

void MAIndicator::resetData()
{
    mValues.clear();
}

MinMax MAIndicator::getMinMax(qint64 first, int count) const
{
    // The line is drawn from bar p on: the first average, at bar p - 1, is no part of it.
    const qint64 from = std::max<qint64>(first, mPeriod);
    // With period 40, first 30 and count 100 this covers the 90 bars from 40 to 129; a window
    // ending before bar 40 gives count 0.
    return valuesMinMax(mValues, from, int(std::max<qint64>(0, first + count - from)));
}

bool MAIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const std::vector<double> &closes = getCloses();
    const std::size_t size = closes.size();
    if (size == 0)
        return false;
    const auto p = std::size_t(mPeriod);
    // No average to draw: the list is only brought to the length of the closes.
    if (mPeriod < 2 || p >= size) {
        mValues.resize(size);
        return false;
    }
    guarded("update", [&] {
        const double *const close = closes.data();
        rollingMean(size, mValues, mPeriod, [close](std::size_t i) { return close[i]; });
    });
    return true;
}
