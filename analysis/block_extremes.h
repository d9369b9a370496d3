#pragma once
#include "market/bar.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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
    // Over the window ending at the bar taken in last (from the origin on while there are
    // fewer bars).
    [[nodiscard]] double high() const { return mHigh; }
    [[nodiscard]] double low() const { return mLow; }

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
