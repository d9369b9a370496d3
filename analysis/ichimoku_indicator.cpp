#include "analysis/ichimoku_indicator.h"
#include "analysis/high_low_window.h"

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
    IndicatorColor *colors[] = {&mTenkansenColor, &mKijunsenColor, &mChikouSpanColor, &mUpKumoColor,
                                &mDownKumoColor};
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
    guarded("update", [&] { computeFrom(bars, start); });
    // An error inside the computation leaves the rest of the lists none.
    for (Values *list : {&mTenkansen, &mKijunsen, &mSenkouSpanB}) {
        if (list->size() != size)
            guarded("update", [&] { list->resize(size); });
    }
    return true;
}

namespace {

// The mid price of the n bars ending at each bar; 0 while there are fewer.
double midPrice(const HighLowWindow &window, std::size_t j)
{
    if (j + 1 < window.window())
        return 0.0;
    // The highest high starts from 0, the lowest low from the largest double.
    return (std::max(0.0, window.high()) + std::min(kMaxDouble, window.low())) / 2;
}

} // namespace

// One pass over the bars for the three lines.
void IchimokuIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t size = bars.size();
    const auto windowOf = [&](int n) { return HighLowWindow(std::size_t(std::max(n, 1)), size); };
    HighLowWindow lines[] = {windowOf(mTenkansenPeriod), windowOf(mKijunsenPeriod),
                             windowOf(mSenkouSpanBPeriod)};
    Values *lists[] = {&mTenkansen, &mKijunsen, &mSenkouSpanB};
    // The queues take in the window before the first bar computed.
    std::size_t from = start;
    for (const HighLowWindow &line : lines) {
        const std::size_t window = line.window();
        from = std::min(from, start + 1 >= window ? start + 1 - window : 0);
    }
    for (Values *list : lists) {
        list->resize(start);
        list->reserve(size);
    }
    for (std::size_t j = from; j < size; ++j) {
        const double high = bars[j].mHigh;
        const double low = bars[j].mLow;
        for (HighLowWindow &line : lines)
            line.push(j, high, low);
        if (j < start)
            continue;
        for (std::size_t k = 0; k < 3; ++k)
            lists[k]->emplace_back(midPrice(lines[k], j));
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
