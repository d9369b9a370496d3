#pragma once
#include "market/bar_column.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// The highest high and lowest low of the n bars ending at each bar, by blocks of n bars: the
// running extremes from a block's first bar and those from each bar to the block's end (worked
// out once a block, backwards) give any window's extremes as the larger (smaller) of two
// entries. No branch depends on the prices: queues of the window's highs and lows branch on
// each bar in a way no predictor learns on a long series.
// A block's extremes to its end are worked out at its last bar, over bars just read: worked
// out at its first bar, they would read the block's bars from its far end back, ahead of the
// bars read so far, and on a series longer than the caches wait for each of those bars.
class BlockExtremes
{
public:
    // Bars of the highs and lows `prices` are taken in from `origin` on, one after the other.
    BlockExtremes(const std::vector<HighLow> &prices, int n, std::size_t origin)
        : mPrices(prices), mWindow(std::size_t(std::max(n, 1))), mOrigin(origin),
          mTailHighs(mWindow), mTailLows(mWindow)
    {}
    [[nodiscard]] std::size_t window() const { return mWindow; }
    [[nodiscard]] std::size_t origin() const { return mOrigin; }

    // Takes in bar j, the one after the bar taken in last.
    void take(std::size_t j, double high, double low)
    {
        if (mPos == 0) {
            mRunHigh = high;
            mRunLow = low;
        } else {
            mRunHigh = std::max(mRunHigh, high);
            mRunLow = std::min(mRunLow, low);
        }
        if (++mPos == mWindow) {
            // The window is this block.
            mPos = 0;
            endBlock(j);
        }
        // The window's first bar is entry mPos of the previous block: that block's extremes
        // from it to its end, and this block's so far.
        mHigh = std::max(mTailHighs[mPos], mRunHigh);
        mLow = std::min(mTailLows[mPos], mRunLow);
    }
    // Over the window ending at the bar taken in last (from the origin on while there are
    // fewer bars).
    [[nodiscard]] double high() const { return mHigh; }
    [[nodiscard]] double low() const { return mLow; }

private:
    // The extremes from each bar of the block ending at j to the block's end.
    void endBlock(std::size_t j)
    {
        const std::size_t first = j + 1 - mWindow;
        double high = mPrices[j].high;
        double low = mPrices[j].low;
        mTailHighs[mWindow - 1] = high;
        mTailLows[mWindow - 1] = low;
        for (std::size_t k = mWindow - 1; k-- > 0;) {
            high = std::max(mPrices[first + k].high, high);
            low = std::min(mPrices[first + k].low, low);
            mTailHighs[k] = high;
            mTailLows[k] = low;
        }
    }

    const std::vector<HighLow> &mPrices;
    std::size_t mWindow;
    std::size_t mOrigin;
    // Position of the next bar in its block.
    std::size_t mPos = 0;
    std::vector<double> mTailHighs;
    std::vector<double> mTailLows;
    double mRunHigh = 0.0, mRunLow = 0.0;
    double mHigh = 0.0, mLow = 0.0;
};
