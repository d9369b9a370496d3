#include "analysis/ichimoku_indicator.h"

#include <algorithm>

IchimokuIndicator::IchimokuIndicator()
{
    mName = QStringLiteral("Ichimoku");
}

void IchimokuIndicator::resetData()
{
    for (Values *list : {&mTenkansen, &mKijunsen, &mSenkouSpanB})
        list->clear();
}

void IchimokuIndicator::setParam(int index, const ParamValue &value)
{
    IndicatorColor *colors[] = {&mTenkansenColor, &mKijunsenColor, &mChikouSpanColor,
                                &mUpKumoColor, &mDownKumoColor};
    int *periods[] = {&mTenkansenPeriod, &mKijunsenPeriod, &mSenkouSpanBPeriod};
    if (index >= 0 && index < 5) {
        *colors[index] = paramColor(value).value_or(*colors[index]);
    } else if (index >= 5 && index < 8) {
        if (auto whole = paramWhole(value); whole && *whole >= 1)
            changeAndRecompute(*periods[index - 5], int(*whole));
    }
}

ParamValue IchimokuIndicator::getParam(int index) const
{
    const IndicatorColor colors[] = {mTenkansenColor, mKijunsenColor, mChikouSpanColor,
                                     mUpKumoColor, mDownKumoColor};
    const int periods[] = {mTenkansenPeriod, mKijunsenPeriod, mSenkouSpanBPeriod};
    if (index >= 0 && index < 5)
        return colors[index];
    if (index >= 5 && index < 8)
        return qint64(periods[index - 5]);
    return {};
}

bool IchimokuIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    // The last stored entry is computed again: its bar may have changed since.
    const std::size_t stored = std::min(mTenkansen.size(), size);
    const std::size_t start = stored >= 2 ? stored - 1 : 1;
    for (Values *list : {&mTenkansen, &mKijunsen, &mSenkouSpanB})
        list->resize(size);
    guarded("update", [&] { computeFrom(bars, start); });
    return true;
}

namespace {

// The mid price of the n bars ending at bar i; 0 while there are fewer.
double midPrice(const std::vector<Bar> &bars, std::size_t i, int n)
{
    if (i + 1 < std::size_t(n))
        return 0.0;
    double high = 0.0;
    double low = kMaxDouble;
    for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j) {
        high = std::max(high, bars[j].mHigh);
        low = std::min(low, bars[j].mLow);
    }
    return (high + low) / 2;
}

} // namespace

void IchimokuIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    for (std::size_t i = start; i < bars.size(); ++i) {
        mTenkansen[i] = midPrice(bars, i, mTenkansenPeriod);
        mKijunsen[i] = midPrice(bars, i, mKijunsenPeriod);
        mSenkouSpanB[i] = midPrice(bars, i, mSenkouSpanBPeriod);
    }
}

MinMax IchimokuIndicator::getMinMax(qint64 first, int count) const
{
    MinMax range{kMaxDouble, -kMaxDouble};
    const qint64 from = std::max<qint64>(first, std::max(mKijunsenPeriod, mSenkouSpanBPeriod) + 1);
    const int left = int(std::max<qint64>(0, first + count - from));
    for (const Values *list : {&mTenkansen, &mKijunsen, &mSenkouSpanB})
        takeIn(*list, from, left, range.first, range.second);
    return range;
}

QPointF GetCrossPt(double x1, double x2, double p1, double p2, double q1, double q2)
{
    const double d = (p2 - p1) - (q2 - q1);
    if (d == 0)
        return {-1, 0};
    const double t = (q1 - p1) / d;
    const double x = x1 + t * (x2 - x1);
    if (x < x1 || x > x2)
        return {-1, 0};
    return {x, p1 + t * (p2 - p1)};
}
