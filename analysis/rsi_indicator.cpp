#include "analysis/rsi_indicator.h"

#include <algorithm>

RSIIndicator::RSIIndicator()
{
    mName = QStringLiteral("Relative Strength Index");
    mEnabled = true;
}

QString RSIIndicator::getFullName() const
{
    return QStringLiteral("RSI(%1)").arg(mPeriod);
}

void RSIIndicator::resetData()
{
    mValues.clear();
}

bool RSIIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    const auto p = std::size_t(mPeriod);
    if (size < p) {
        mValues.resize(size);
        return false;
    }
    const std::size_t stored = std::min(mValues.size(), size);
    const std::size_t start = std::max(p - 1, stored == 0 ? 0 : stored - 1);
    mValues.resize(size);
    guarded("update", [&] { computeFrom(bars, start); });
    return true;
}

namespace {

// Sums of the up and down bodies of the p bars ending at bar i.
std::pair<double, double> bodies(const std::vector<Bar> &bars, std::size_t i, std::size_t p)
{
    double up = 0.0;
    double down = 0.0;
    for (std::size_t j = i + 1 - p; j <= i; ++j) {
        const double body = bars[j].mClose - bars[j].mOpen;
        if (body > 0)
            up += body;
        else
            down -= body;
    }
    return {up, down};
}

} // namespace

void RSIIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const auto p = std::size_t(mPeriod);
    auto [upPrev, downPrev] = start >= p ? bodies(bars, start - 1, p) : std::pair{0.0, 0.0};
    const double weight = mPeriod - 1;
    for (std::size_t i = start; i < bars.size(); ++i) {
        const auto [up, down] = bodies(bars, i, p);
        if (down == 0 && downPrev == 0)
            mValues[i] = mValues.at(i - 1);
        else
            mValues[i] = 100 - 100 / (1 + (weight * upPrev + up) / (weight * downPrev + down));
        upPrev = up;
        downPrev = down;
    }
}
