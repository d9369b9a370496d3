#include "analysis/indicators/ichimoku_indicator.h"

#include "analysis/values/block_extremes.h"
#include "analysis/values/value_blocks.h"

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
        if (auto whole = wholeParam(index, value))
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
    guarded("update", [&] { computeFrom(getHighLows(), start); });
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

// One pass over the highs and lows for the three lines.
void IchimokuIndicator::computeFrom(const std::vector<HighLow> &prices, std::size_t start)
{
    const std::size_t size = prices.size();
    // Each line starts at the first bar of its window ending at the first bar computed.
    const auto lineOf = [&](int n) {
        const auto window = std::size_t(std::max(n, 1));
        return BlockExtremes(prices, n, start + 1 >= window ? start + 1 - window : 0);
    };
    // Three lines by name, not an array walked in a loop: their running state then stays in
    // registers from bar to bar.
    BlockExtremes tenkansenLine = lineOf(mTenkansenPeriod);
    BlockExtremes kijunsenLine = lineOf(mKijunsenPeriod);
    BlockExtremes spanBLine = lineOf(mSenkouSpanBPeriod);
    Values *lists[] = {&mTenkansen, &mKijunsen, &mSenkouSpanB};
    // Appended a block of entries at a time into room for all of them: a resize would first
    // fill the lists with none, and on lists longer than the caches wait for each line twice.
    for (Values *list : lists) {
        if (list->size() > size)
            list->resize(size);
        reserveRoom(*list, size);
    }
    ValueBlocks<3> blocks({&mTenkansen, &mKijunsen, &mSenkouSpanB});
    blocks.finish(start);
    // Each line takes in the window before the first bar computed.
    const auto warmUp = [&](BlockExtremes &line) __attribute__((always_inline)) {
        for (std::size_t j = line.origin(); j < start; ++j)
            line.take(j, prices[j].high, prices[j].low);
    };
    warmUp(tenkansenLine);
    warmUp(kijunsenLine);
    warmUp(spanBLine);
    for (std::size_t j = start; j < size;) {
        const std::size_t end = ValueBlocks<3>::blockEnd(j, size);
        blocks.open(j, end);
        for (; j < end; ++j) {
            const double high = prices[j].high;
            const double low = prices[j].low;
            tenkansenLine.take(j, high, low);
            kijunsenLine.take(j, high, low);
            spanBLine.take(j, high, low);
            blocks.entry(0, j) = midPrice(tenkansenLine, j);
            blocks.entry(1, j) = midPrice(kijunsenLine, j);
            blocks.entry(2, j) = midPrice(spanBLine, j);
        }
        blocks.close();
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
