/*
 * Updates the average true range through one Pass, which goes on from the stored smoothing or,
 * after resetData(), from the first bar.
 */
#include "analysis/indicators/atr_indicator.h"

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
    mValues.clear();
    mRangesBefore = {};
    mStepped = 0;
}

bool ATRIndicator::updateData()
{
    return mEnabled && forceUpdate();
}

bool ATRIndicator::forceUpdate()
{
    // Stays false with too few bars or after an error: period 14 needs at least 15 bars.
    bool computed = false;
    guarded("update", [&] {
        Pass pass(*this);
        if (!pass.computes())
            return;
        pass.finish(getTrueRanges());
        computed = true;
    });
    return computed;
}
