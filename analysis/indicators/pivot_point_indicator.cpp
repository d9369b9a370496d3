/*
 * Reads and writes the period as parameter 0; another index, or a value wholeParam yields nothing
 * for, leaves it unchanged.
 */
#include "analysis/indicators/pivot_point_indicator.h"

QString PivotPointIndicator::getFullName() const
{
    return QStringLiteral("Pivot Point(%1)").arg(mPeriod);
}

void PivotPointIndicator::setParam(int index, const ParamValue &value)
{
    if (auto period = wholeParam(index, value); index == 0 && period)
        mPeriod = int(*period);
}

ParamValue PivotPointIndicator::getParam(int index) const
{
    return index == 0 ? ParamValue(qint64(mPeriod)) : ParamValue();
}
