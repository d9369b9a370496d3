#include "analysis/std_indicator.h"

#include "analysis/window_sum.h"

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
    guarded("update", [&] { computeFrom(bars, a); });
    return true;
}

// The squared deviations from the window's mean m, sum of (x - m)^2, come from two sliding sums
// of the closes taken from an anchor K near the mean: with d = m - K it is
// sum (x - K)^2 - 2 d sum (x - K) + p d^2. Far from the anchor the three terms cancel and
// their rounding would show, so once the result is small beside them the anchor moves to the
// mean, where the first sum alone is the plain one.
void STDIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t first)
{
    // Below a 64th of the terms' size, cancellation could cost more than 1e-13 of the result.
    constexpr double kCancellation = 1.0 / 64;
    const auto p = std::size_t(mPeriod);
    double anchor = 0.0;
    const auto shifted = [&](std::size_t j) { return bars[j].mClose - anchor; };
    const auto squared = [&](std::size_t j) {
        const double d = bars[j].mClose - anchor;
        return d * d;
    };
    WindowSum deviations;
    WindowSum squares;
    bool anchored = false;
    for (std::size_t i = first; i < bars.size(); ++i) {
        const double m = mMA->mValues.at(i).value();
        double s = 0.0;
        if (anchored) {
            slideWindow(deviations, i, p, shifted);
            slideWindow(squares, i, p, squared);
            const double d = m - anchor;
            const double s1 = deviations.value();
            const double s2 = squares.value();
            s = s2 - 2 * d * s1 + mPeriod * d * d;
            anchored = s > (s2 + std::abs(2 * d * s1) + mPeriod * d * d) * kCancellation;
        }
        if (!anchored) {
            anchor = m;
            deviations.restart(i, p, shifted);
            squares.restart(i, p, squared);
            s = squares.value();
            anchored = true;
        }
        mValues[i] = 2 * std::sqrt(s / mPeriod);
    }
}
