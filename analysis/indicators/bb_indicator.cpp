/*
 * Computes the Bollinger band through an owned deviation indicator and gives the price range it
 * covers. Symbol, period and resets are passed on to that indicator, which keeps the two in step.
 * Readers go through deviation(), as the lists in use may belong to another indicator.
 */
#include "analysis/indicators/bb_indicator.h"

#include <algorithm>

BBIndicator::BBIndicator() : mSTD(std::make_unique<STDIndicator>())
{
    mName = QStringLiteral("Bollinger Band");
    mEnabled = true;
    mColor = IndicatorColor{0xFF607D8B};
    mPeriod = 40;
    mSTD->mEnabled = true;
}

void BBIndicator::resetData()
{
    mSTD->resetData();
}

void BBIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mSTD->setSymbol(symbol);
}

bool BBIndicator::setPeriod(int period)
{
    if (period == mPeriod)
        return false;
    mPeriod = period;
    mSTD->setPeriod(period);
    resetData();
    // A new period also gives false while the band is off, as nothing is computed then.
    return updateData();
}

bool BBIndicator::updateData()
{
    if (!mEnabled)
        return false;
    updateInner(*mSTD);
    return true;
}

const STDIndicator &BBIndicator::deviation() const
{
    return innerValues(*mSTD);
}

MinMax BBIndicator::getMinMax(qint64 first, int count) const
{
    // Starts inverted so that the first value replaces both ends; it comes back like this when no
    // bar in range has a deviation.
    MinMax range{kMaxDouble, -kMaxDouble};
    const STDIndicator &source = this->deviation();
    const Values &deviation = source.mValues;
    const Values &average = source.mMA->mValues;
    const qint64 end = std::min<qint64>(first + count, qint64(deviation.size()));
    // The band is drawn from its period on.
    for (qint64 k = std::max<qint64>({first, 0, mPeriod}); k < end; ++k) {
        if (deviation.hasValue(std::size_t(k))) {
            const double d = deviation[std::size_t(k)].raw();
            const double m = average.value(std::size_t(k));
            range.first = std::min(range.first, m - d);
            range.second = std::max(range.second, m + d);
        }
    }
    return range;
}
