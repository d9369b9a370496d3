#pragma once
#include <cstddef>
#include <vector>

// The highest high and the lowest low of the last n bars, kept with monotonic queues in rings
// of their own: each bar goes in once and comes out at most once, whatever the window, and
// nothing is allocated after the start.
class HighLowWindow
{
public:
    // For a window of n bars, of which at most `count` are taken in.
    HighLowWindow(std::size_t n, std::size_t count) : mWindow(n < 1 ? 1 : n)
    {
        // Room for a full window and the bar that enters it.
        const std::size_t room = (mWindow < count ? mWindow : count) + 1;
        std::size_t capacity = 2;
        while (capacity < room)
            capacity *= 2;
        mMask = capacity - 1;
        mHighs.resize(capacity);
        mLows.resize(capacity);
    }
    [[nodiscard]] std::size_t window() const { return mWindow; }

    // Takes in bar j, the one after the bar taken in last.
    void push(std::size_t j, double high, double low)
    {
        while (mHighEnd != mHighHead && mHighs[(mHighEnd - 1) & mMask].value <= high)
            --mHighEnd;
        mHighs[mHighEnd++ & mMask] = {j, high};
        while (mLowEnd != mLowHead && mLows[(mLowEnd - 1) & mMask].value >= low)
            --mLowEnd;
        mLows[mLowEnd++ & mMask] = {j, low};
        while (mHighs[mHighHead & mMask].index + mWindow <= j)
            ++mHighHead;
        while (mLows[mLowHead & mMask].index + mWindow <= j)
            ++mLowHead;
    }
    // Over the window ending at the bar taken in last.
    [[nodiscard]] double high() const { return mHighs[mHighHead & mMask].value; }
    [[nodiscard]] double low() const { return mLows[mLowHead & mMask].value; }

private:
    struct Entry
    {
        std::size_t index = 0;
        double value = 0.0;
    };
    std::size_t mWindow;
    std::size_t mMask = 0;
    std::vector<Entry> mHighs;
    std::vector<Entry> mLows;
    // Positions in the rings, counted up without wrapping; the mask picks the slot.
    std::size_t mHighHead = 0, mHighEnd = 0, mLowHead = 0, mLowEnd = 0;
};
