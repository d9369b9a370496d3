/*
 * Extends the average true range over the bars. The smoothed true range goes into mTR, and its
 * 3-bar mean into mValues. Each update resumes from the stored entries, which therefore have to
 * match the current bars and period.
 */
#include "analysis/atr_indicator.h"

#include <algorithm>
#include <cmath>

ATRIndicator::ATRIndicator()
{
    mName = QStringLiteral("Average True Range");
    mColor = IndicatorColor{0xFF673AB7};
}

QString ATRIndicator::getFullName() const
{
    return QStringLiteral("ATR(%1)").arg(mPeriod);
}

void ATRIndicator::resetData()
{
    mTR.clear();
    mValues.clear();
}

bool ATRIndicator::updateData()
{
    return mEnabled && forceUpdate();
}

bool ATRIndicator::forceUpdate()
{
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    if (mValues.size() > size || mTR.size() > size)
        resetData();
    // Too few bars: both lists still get one entry per bar.
    if (std::size_t(mPeriod) >= size || mPeriod < 2) {
        mTR.resize(size);
        mValues.resize(size);
        return false;
    }
    std::size_t stored = mTR.size();
    // Resuming recomputes entry stored - 1 from the one before it, so that one must exist and hold
    // a value.
    if (stored == 1 || (stored >= 2 && !mTR[stored - 2])) {
        resetData();
        stored = 0;
    }
    return guarded("update", [&] {
        mTR.resize(size);
        if (stored == 0) {
            // The first bar has no previous close, so its range is just high minus low.
            mTR[0] = bars[0].mHigh - bars[0].mLow;
            computeFrom(bars, 1);
        } else {
            // The last stored bar may have changed since, so it is computed again.
            computeFrom(bars, stored - 1);
        }
        MA(mTR, mValues, 3);
    });
}

void ATRIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const double n = mPeriod;
    double smoothed = mTR.at(start - 1).value();
    for (std::size_t i = start; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        const double prevClose = bars[i - 1].mClose;
        const double tr = std::max({bar.mHigh - bar.mLow, std::abs(bar.mHigh - prevClose),
                                    std::abs(bar.mLow - prevClose)});
        // With n = 14, a smoothed range of 2.0 and a true range of 3.4 give (2.0 * 13 + 3.4) / 14
        // = 2.1.
        smoothed = (smoothed * (n - 1) + tr) / n;
        mTR[i] = smoothed;
    }
}
