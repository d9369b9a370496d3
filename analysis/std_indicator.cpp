#include "analysis/std_indicator.h"

#include <algorithm>
#include <cmath>

STDIndicator::STDIndicator() : mMA(std::make_unique<MAIndicator>())
{
    mName = QStringLiteral("Standard Deviation");
    mPeriod = 40;
    mMA->mPeriod = mPeriod;
    mMA->mEnabled = true;
}

QString STDIndicator::getFullName() const
{
    return QStringLiteral("Standard Deviation(%1)").arg(mPeriod);
}

void STDIndicator::resetData()
{
    mValues.clear();
    mMA->resetData();
}

void STDIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mMA->setSymbol(symbol);
}

bool STDIndicator::setPeriod(int period)
{
    if (period == mPeriod)
        return false;
    mPeriod = period;
    mMA->setPeriod(period);
    resetData();
    const bool averaged = mMA->updateData();
    const bool updated = updateData();
    return averaged ? updated : averaged;
}

bool STDIndicator::updateData()
{
    if (!mEnabled)
        return false;
    mMA->updateData();
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    const auto p = std::size_t(mPeriod);
    if (mPeriod < 2 || p >= size) {
        mValues.resize(size);
        return false;
    }
    const std::size_t a = std::max(p - 1, mValues.empty() ? 0 : std::min(mValues.size(), size) - 1);
    mValues.resize(size);
    guarded("update", [&] {
        // The closes of every window computed here, side by side in memory.
        const std::size_t from = a + 1 - p;
        std::vector<double> closes(size - from);
        for (std::size_t i = from; i < size; ++i)
            closes[i - from] = bars[i].mClose;
        for (std::size_t i = a; i < size; ++i) {
            const double m = mMA->mValues.at(i).value();
            const double *last = closes.data() + (i - from);
            double s = 0.0;
            for (std::size_t j = 0; j < p; ++j) {
                const double d = last[-std::ptrdiff_t(j)] - m;
                s += d * d;
            }
            mValues[i] = 2 * std::sqrt(s / mPeriod);
        }
    });
    return true;
}
