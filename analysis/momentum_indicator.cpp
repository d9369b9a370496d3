#include "analysis/momentum_indicator.h"

QString MomentumIndicator::getFullName() const
{
    return QStringLiteral("Momentum(%1)").arg(mPeriod);
}

bool MomentumIndicator::setPeriod(int period)
{
    // Nothing is stored: the next draw shows the new period.
    mPeriod = period;
    return false;
}
