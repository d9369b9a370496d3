#include "analysis/rsi_indicator.h"

#include "analysis/window_sum.h"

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

double body(const Bar &bar)
{
    return bar.mClose - bar.mOpen;
}

} // namespace

// The sums of the up and down bodies of the p bars ending at each bar slide along with it,
// so that a bar costs the same whatever the period.
void RSIIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const auto p = std::size_t(mPeriod);
    const auto upBody = [&](std::size_t j) {
        const double b = body(bars[j]);
        return b > 0 ? b : 0.0;
    };
    const auto downBody = [&](std::size_t j) {
        const double b = body(bars[j]);
        return b > 0 ? 0.0 : -b;
    };
    WindowSum up;
    WindowSum down;
    bool started = start >= p;
    double upPrev = 0.0;
    double downPrev = 0.0;
    if (started) {
        up.restart(start - 1, p, upBody);
        down.restart(start - 1, p, downBody);
        upPrev = up.value();
        downPrev = down.value();
    }
    const double weight = mPeriod - 1;
    for (std::size_t i = start; i < bars.size(); ++i) {
        if (started) {
            slideWindow(up, i, p, upBody);
            slideWindow(down, i, p, downBody);
        } else {
            up.restart(i, p, upBody);
            down.restart(i, p, downBody);
            started = true;
        }
        const double upNow = up.value();
        const double downNow = down.value();
        if (downNow == 0 && downPrev == 0)
            mValues[i] = mValues.at(i - 1);
        else
            mValues[i] = 100 - 100 / (1 + (weight * upPrev + upNow) / (weight * downPrev + downNow));
        upPrev = upNow;
        downPrev = downNow;
    }
}
