#include "analysis/ichimoku_indicator.h"
#include "analysis/block_extremes.h"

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
    return true;
}

namespace {

// The mid price of the window ending at bar j, the one taken in last; none while there are
// fewer bars than the window.
Value midPrice(const BlockExtremes &line, std::size_t j)
{
    if (j + 1 < line.window())
        return kNone;
    // The highest high starts from 0, the lowest low from the largest double.
    return (std::max(0.0, line.high()) + std::min(kMaxDouble, line.low())) / 2;
}

} // namespace

// One pass over the bars for the three lines.
void IchimokuIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t size = bars.size();
    // Each line takes in the window before the first bar computed.
    const auto lineOf = [&](int n) {
        const auto window = std::size_t(std::max(n, 1));
        return BlockExtremes(bars, n, start + 1 >= window ? start + 1 - window : 0);
    };
    BlockExtremes lines[] = {lineOf(mTenkansenPeriod), lineOf(mKijunsenPeriod),
                             lineOf(mSenkouSpanBPeriod)};
    Values *lists[] = {&mTenkansen, &mKijunsen, &mSenkouSpanB};
    std::size_t from = start;
    for (const BlockExtremes &line : lines)
        from = std::min(from, line.origin());
    // Sized at once and written by index: a growing list would call its allocator from the
    // loop, and around that call the compiler keeps the running state in memory.
    for (Values *list : lists)
        list->resize(size);
    Value *const tenkansen = mTenkansen.data();
    Value *const kijunsen = mKijunsen.data();
    Value *const spanB = mSenkouSpanB.data();
    for (std::size_t j = from; j < size; ++j) {
        const double high = bars[j].mHigh;
        const double low = bars[j].mLow;
        for (BlockExtremes &line : lines) {
            if (j >= line.origin())
                line.take(j, high, low);
        }
        if (j < start)
            continue;
        tenkansen[j] = midPrice(lines[0], j);
        kijunsen[j] = midPrice(lines[1], j);
        spanB[j] = midPrice(lines[2], j);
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
