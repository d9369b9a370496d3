#pragma once
#include "market/bar.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// What a figure kept of a list remembers of it, to tell at the next ask whether the list is the
// one it was taken from, grown at the end or its last bar changed in place (see BarColumn).
class ListMark
{
public:
    // Whether the list is that one and still holds the first `held` bars it had, all but the
    // last of them as they were.
    [[nodiscard]] bool holds(const std::vector<Bar> &bars, std::size_t held,
                             std::uint64_t generation) const
    {
        if (held == 0 || held > bars.size() || bars.data() != mData || generation != mGeneration)
            return false;
        return bars.front().mDateTime == mFirstTime
               && (held < 2 ? 0 : bars[held - 2].mDateTime) == mBeforeLastTime;
    }
    // Whether the list it was taken from held `held` bars at that generation, and the last
    // `unchanged` of them stand at the end of `bars` now (older bars put in front): the one
    // before the last where it is among those.
    [[nodiscard]] bool movedToEnd(const std::vector<Bar> &bars, std::size_t held,
                                  std::size_t unchanged, std::uint64_t generation) const
    {
        if (unchanged == 0 || unchanged > held || unchanged > bars.size()
            || generation != mGeneration)
            return false;
        return unchanged < 2 || bars[bars.size() - 2].mDateTime == mBeforeLastTime;
    }
    void remember(const std::vector<Bar> &bars, std::uint64_t generation)
    {
        const std::size_t size = bars.size();
        mData = bars.data();
        mGeneration = generation;
        mFirstTime = size == 0 ? 0 : bars.front().mDateTime;
        mBeforeLastTime = size < 2 ? 0 : bars[size - 2].mDateTime;
    }
    void forget() { mData = nullptr; }

private:
    const Bar *mData = nullptr;
    std::uint64_t mGeneration = 0;
    qint64 mFirstTime = 0;      // date-time of the first bar
    qint64 mBeforeLastTime = 0; // of the one before the last, 0 when there is only one
};

// One figure of each bar of a list, one double a bar (or a pair of them): an indicator that
// reads nothing but that figure goes over eight bytes a bar (or sixteen) instead of a whole bar
// record (48), which on a long series is what it waits for. The holder of the list keeps one
// column for every indicator that reads it and brings it in line at each ask (sync), at the
// cost of the bars that may have changed since the last one:
// - the last bar held is taken again every time: a live tick changes it in place;
// - bars after it are taken: new bars only ever add to the end;
// - everything else is taken afresh when the list may be another one: it lies elsewhere in
//   memory or holds fewer bars, its first bar or the one before the last held is another, or
//   the holder's generation moved on (it counts every change that makes the indicators start
//   from the first bar: a new list in the same memory, prices moved in place, bars changed
//   before the last one).
// So a live tick costs a bar and a new bar a few; no caller has to tell the column anything.
// Figure is a type whose static of(bar) gives the bar's figure, of type Figure::Type; one that
// also has of(previous, bar) takes that for every bar but the first (the last held one is taken
// again anyway, and a bar before it that changed moves the generation on).
template<typename Figure> class BarColumn
{
public:
    using Entry = typename Figure::Type;

    [[nodiscard]] const std::vector<Entry> &sync(const std::vector<Bar> &bars,
                                                  std::uint64_t generation)
    {
        const std::size_t size = bars.size();
        if (mMark.holds(bars, mFigures.size(), generation)) {
            const std::size_t from = mFigures.size() - 1;
            mFigures.resize(size);
            for (std::size_t i = from; i < size; ++i)
                mFigures[i] = figureAt(bars, i);
        } else {
            startRebuild(bars);
            rebuildPart(bars, 0, size);
        }
        remember(bars, generation);
        return mFigures;
    }

    // Whether the column was ever brought in line with a list: its holder builds again only
    // the columns that its indicators read.
    [[nodiscard]] bool inUse() const { return mInUse; }

    // Room made ready elsewhere, its memory touched already, for a list that moved into room of
    // the same size: the build afresh that follows finds it in place. Less room than the
    // column has is let go.
    void takeRoom(std::vector<Entry> &&room)
    {
        if (room.capacity() <= mFigures.capacity())
            return;
        mFigures.swap(room);
        mFigures.clear();
        mMark.forget(); // built afresh at the next ask
    }

    // The steps of a build afresh, which rebuildColumns runs for several columns side by side.
    void startRebuild(const std::vector<Bar> &bars)
    {
        // Room for as many figures as the list has room for bars: the list's own growth
        // moves it elsewhere, which builds the column afresh anyway, so the column never
        // grows by itself. A list that changed within its room (older bars put in front)
        // finds the column's room as it was, its memory touched already.
        if (mFigures.capacity() == bars.capacity()) {
            mFigures.clear();
        } else {
            std::vector<Entry> fresh;
            fresh.reserve(bars.capacity());
            mFigures.swap(fresh);
        }
    }
    // The figures of bars from .. to - 1, the column holding those before from.
    void rebuildPart(const std::vector<Bar> &bars, std::size_t from, std::size_t to)
    {
        mFigures.resize(to);
        computePart(bars, from, to);
    }

    // The steps of shiftColumns: whether the column is in line with a list of `held` bars at
    // the holder's generation `before`, whose last `unchanged` bars stand as they were at the
    // end of `bars` now; if so its figures of them move along with them (startShift), and the
    // column then holds as many entries as `bars`, those of the bars in front still to be set
    // (computePart).
    [[nodiscard]] bool holdsTail(const std::vector<Bar> &bars, std::size_t held,
                                 std::size_t unchanged, std::uint64_t before) const
    {
        return mInUse && mFigures.size() == held
               && mMark.movedToEnd(bars, held, unchanged, before);
    }
    void startShift(const std::vector<Bar> &bars, std::size_t unchanged)
    {
        const std::size_t size = bars.size();
        const auto dropped = std::ptrdiff_t(mFigures.size() - unchanged);
        const auto kept = std::ptrdiff_t(unchanged);
        if (mFigures.capacity() == bars.capacity()) {
            // The list moved its bars back within its room: the column does the same in its own.
            mFigures.resize(size);
            std::move_backward(mFigures.begin() + dropped, mFigures.begin() + dropped + kept,
                               mFigures.end());
        } else {
            std::vector<Entry> fresh;
            fresh.reserve(bars.capacity());
            fresh.resize(size);
            std::copy(mFigures.begin() + dropped, mFigures.begin() + dropped + kept,
                      fresh.end() - kept);
            mFigures.swap(fresh);
        }
    }
    // The figures of bars from .. to - 1, in place.
    void computePart(const std::vector<Bar> &bars, std::size_t from, std::size_t to)
    {
        Entry *const figure = mFigures.data();
        for (std::size_t i = from; i < to; ++i)
            figure[i] = figureAt(bars, i);
    }
    void remember(const std::vector<Bar> &bars, std::uint64_t generation)
    {
        mInUse = true;
        mMark.remember(bars, generation);
    }

    // The figure of bar i of `bars`.
    [[nodiscard]] static Entry figureAt(const std::vector<Bar> &bars, std::size_t i)
    {
        if constexpr (requires(const Bar &bar) { Figure::of(bar, bar); }) {
            if (i > 0)
                return Figure::of(bars[i - 1], bars[i]);
        }
        return Figure::of(bars[i]);
    }

private:
    std::vector<Entry> mFigures;
    bool mInUse = false;
    ListMark mMark;
};

// The highest high of a list's bars (0 when none is above it; a high that is not a number is
// passed over), brought in line at each ask as a column is: the bars before the last one are
// gone over once, so a paint of a long list costs a bar or a few.
class HighestHigh
{
public:
    [[nodiscard]] double sync(const std::vector<Bar> &bars, std::uint64_t generation)
    {
        if (bars.empty())
            return 0;
        std::size_t from = 0;
        if (mMark.holds(bars, mHeld, generation))
            from = mHeld - 1;
        else
            mBeforeLast = 0;
        for (std::size_t i = from; i + 1 < bars.size(); ++i)
            mBeforeLast = std::max(mBeforeLast, bars[i].mHigh);
        mHeld = bars.size();
        mMark.remember(bars, generation);
        return std::max(mBeforeLast, bars.back().mHigh);
    }

private:
    double mBeforeLast = 0; // the highest of the bars before the last one held
    std::size_t mHeld = 0;
    ListMark mMark;
};

// Builds the columns in use of a list afresh (see BarColumn::inUse), the others left as they
// are, in one pass over the bars: a block of bars for every column while the block is in the
// processor's cache. A pass of its own for each column would read every bar from memory again,
// and on a long list that reading is what the build waits for.
template<typename... Column>
void rebuildColumns(const std::vector<Bar> &bars, std::uint64_t generation, Column &...columns)
{
    const bool rebuilt[] = {columns.inUse()...};
    std::size_t at = 0;
    ((rebuilt[at++] ? columns.startRebuild(bars) : void()), ...);
    constexpr std::size_t kBlock = 2048; // 96 KiB of bars
    for (std::size_t from = 0; from < bars.size(); from += kBlock) {
        const std::size_t to = std::min(bars.size(), from + kBlock);
        at = 0;
        ((rebuilt[at++] ? columns.rebuildPart(bars, from, to) : void()), ...);
    }
    at = 0;
    ((rebuilt[at++] ? columns.remember(bars, generation) : void()), ...);
}

// Brings the columns in use of a list in line after older bars were put in front of it: of the
// list of `held` bars it was at the holder's generation `before`, the last `unchanged` stand as
// they were at the end of `bars`. A column in line with that list moves its figures of them
// along and computes those of the bars in front and again that of the first bar it moved (the
// bar before it is another now); the last, which a live tick may have changed since, is read
// again at the next ask as always. Moving eight or sixteen bytes a bar costs less than reading
// the bar again (rebuildColumns). Any other column in use is built afresh.
template<typename... Column>
void shiftColumns(const std::vector<Bar> &bars, std::size_t held, std::size_t unchanged,
                  std::uint64_t before, std::uint64_t generation, Column &...columns)
{
    const bool shifted[] = {columns.holdsTail(bars, held, unchanged, before)...};
    std::size_t at = 0;
    ((shifted[at++] ? columns.startShift(bars, unchanged) : void()), ...);
    const std::size_t size = bars.size();
    const std::size_t front = std::min(size, size - unchanged + 1);
    constexpr std::size_t kBlock = 2048; // as rebuildColumns's
    for (std::size_t from = 0; from < front; from += kBlock) {
        const std::size_t to = std::min(front, from + kBlock);
        at = 0;
        ((shifted[at++] ? columns.computePart(bars, from, to) : void()), ...);
    }
    at = 0;
    ((shifted[at++] ? columns.remember(bars, generation) : void()), ...);
    at = 0;
    ((shifted[at++] ? void() : rebuildColumns(bars, generation, columns)), ...);
}

struct BarClose
{
    using Type = double;
    static double of(const Bar &bar) { return bar.mClose; }
};
// The candle's body: close - open, above 0 for a rising bar.
struct BarBody
{
    using Type = double;
    static double of(const Bar &bar) { return bar.mClose - bar.mOpen; }
};

// A bar's high and low side by side, as they lie in the bar record.
struct HighLow
{
    double high;
    double low;
};
struct BarHighLow
{
    using Type = HighLow;
    static HighLow of(const Bar &bar) { return {bar.mHigh, bar.mLow}; }
};

// The true range: the bar's span, widened to take in the close before it where the bar lies
// beyond that close (a gap); the first bar, with none before it, its span alone. Each maximum is std::max's:
// its first operand when either is not a number.
struct BarTrueRange
{
    using Type = double;
    static double of(const Bar &bar) { return bar.mHigh - bar.mLow; }
    static double of(const Bar &previous, const Bar &bar)
    {
        const double prevClose = previous.mClose;
        return std::max(std::max(bar.mHigh - bar.mLow, std::abs(bar.mHigh - prevClose)),
                        std::abs(bar.mLow - prevClose));
    }
};

using CloseColumn = BarColumn<BarClose>;
using BodyColumn = BarColumn<BarBody>;
using HighLowColumn = BarColumn<BarHighLow>;
using TrueRangeColumn = BarColumn<BarTrueRange>;
