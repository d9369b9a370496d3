#include "analysis/momentum_indicator.h"

#include <algorithm>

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

Values momentumValues(const std::vector<Bar> &bars, qint64 first, int count, int period)
{
    Values m(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const qint64 j = first + i;
        if (j >= period)
            m[std::size_t(i)] = 100 * bars.at(std::size_t(j)).mClose
                                / bars.at(std::size_t(j - period)).mClose;
    }
    return m;
}
