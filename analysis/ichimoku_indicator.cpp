#include "analysis/ichimoku_indicator.h"

#include <algorithm>
#include <optional>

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

// The highest high and lowest low of the n bars ending at each bar, by blocks of n bars: the
// running extremes from a block's first bar and those from each bar to the block's end (worked
// out once a block, backwards) give any window's extremes as the larger (smaller) of two
// entries. No branch depends on the prices: queues of the window's highs and lows branch on
// each bar in a way no predictor learns on a long series.
class BlockExtremes
{
public:
    // Bars are taken in from `origin` on, one after the other.
    BlockExtremes(const std::vector<Bar> &bars, int n, std::size_t origin)
        : mBars(bars), mWindow(std::size_t(std::max(n, 1))), mOrigin(origin), mPos(mWindow),
          mTailHighs(2 * mWindow), mTailLows(2 * mWindow)
    {}
    [[nodiscard]] std::size_t window() const { return mWindow; }
    [[nodiscard]] std::size_t origin() const { return mOrigin; }

    // Takes in bar j, the one after the bar taken in last.
    void take(std::size_t j, double high, double low)
    {
        if (mPos == mWindow) {
            mPos = 0;
            startBlock(j);
            mRunHigh = high;
            mRunLow = low;
        } else {
            mRunHigh = std::max(mRunHigh, high);
            mRunLow = std::min(mRunLow, low);
        }
        // The window's first bar is entry mPos + 1 of the previous block, or the first of
        // this one when the window is this block.
        mHigh = std::max(mTailHighs[mPos + 1], mRunHigh);
        mLow = std::min(mTailLows[mPos + 1], mRunLow);
        ++mPos;
    }
    // The mid price of the window ending at bar j, the one taken in last; 0 while there are
    // fewer bars than the window.
    [[nodiscard]] double midPrice(std::size_t j) const
    {
        if (j + 1 < mWindow)
            return 0.0;
        // The highest high starts from 0, the lowest low from the largest double.
        return (std::max(0.0, mHigh) + std::min(kMaxDouble, mLow)) / 2;
    }

private:
    // The extremes from each bar of the block starting at j to the block's end, after those of
    // the previous block.
    void startBlock(std::size_t j)
    {
        const std::size_t n = mWindow;
        std::copy(mTailHighs.begin() + std::ptrdiff_t(n), mTailHighs.end(), mTailHighs.begin());
        std::copy(mTailLows.begin() + std::ptrdiff_t(n), mTailLows.end(), mTailLows.begin());
        const std::size_t length = std::min(n, mBars.size() - j);
        double high = mBars[j + length - 1].mHigh;
        double low = mBars[j + length - 1].mLow;
        mTailHighs[n + length - 1] = high;
        mTailLows[n + length - 1] = low;
        for (std::size_t k = length - 1; k-- > 0;) {
            high = std::max(mBars[j + k].mHigh, high);
            low = std::min(mBars[j + k].mLow, low);
            mTailHighs[n + k] = high;
            mTailLows[n + k] = low;
        }
    }

    const std::vector<Bar> &mBars;
    std::size_t mWindow;
    std::size_t mOrigin;
    // Position of the next bar in its block.
    std::size_t mPos;
    std::vector<double> mTailHighs;
    std::vector<double> mTailLows;
    double mRunHigh = 0.0, mRunLow = 0.0;
    double mHigh = 0.0, mLow = 0.0;
};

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
    std::optional<double> *const tenkansen = mTenkansen.data();
    std::optional<double> *const kijunsen = mKijunsen.data();
    std::optional<double> *const spanB = mSenkouSpanB.data();
    for (std::size_t j = from; j < size; ++j) {
        const double high = bars[j].mHigh;
        const double low = bars[j].mLow;
        for (BlockExtremes &line : lines) {
            if (j >= line.origin())
                line.take(j, high, low);
        }
        if (j < start)
            continue;
        tenkansen[j] = lines[0].midPrice(j);
        kijunsen[j] = lines[1].midPrice(j);
        spanB[j] = lines[2].midPrice(j);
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
