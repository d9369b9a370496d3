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

// The mid price of the n bars ending at each bar from `start` on; 0 while
// there are fewer. Monotonic queues of the window's highs and lows keep a
// fresh computation linear in the bars.
void midPrices(const std::vector<Bar> &bars, std::size_t start, int n, Values &out)
{
    const std::size_t size = bars.size();
    const auto window = std::size_t(n);
    std::size_t i = start;
    for (; i < size && i + 1 < window; ++i)
        out[i] = 0.0;
    if (i >= size)
        return;
    std::vector<std::size_t> highs;
    std::vector<std::size_t> lows;
    std::size_t highHead = 0;
    std::size_t lowHead = 0;
    for (std::size_t j = i + 1 - window; j < size; ++j) {
        while (highs.size() > highHead && bars[highs.back()].mHigh <= bars[j].mHigh)
            highs.pop_back();
        highs.push_back(j);
        while (lows.size() > lowHead && bars[lows.back()].mLow >= bars[j].mLow)
            lows.pop_back();
        lows.push_back(j);
        if (j < i)
            continue;
        while (highs[highHead] + window <= j)
            ++highHead;
        while (lows[lowHead] + window <= j)
            ++lowHead;
        // The highest high starts from 0, the lowest low from the largest double.
        out[j] = (std::max(0.0, bars[highs[highHead]].mHigh) + std::min(kMaxDouble, bars[lows[lowHead]].mLow)) / 2;
    }
}

} // namespace

void IchimokuIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    midPrices(bars, start, mTenkansenPeriod, mTenkansen);
    midPrices(bars, start, mKijunsenPeriod, mKijunsen);
    midPrices(bars, start, mSenkouSpanBPeriod, mSenkouSpanB);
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
