#pragma once
#include "analysis/indicator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

// The average true range: the true range smoothed by Wilder's method, then
// averaged over 3 bars. Also the volatility measure of the Trend, the ADX and
// the candlestick pattern rules.
class ATRIndicator : public Indicator
{
public:
    ATRIndicator();

    Values mTR;
    Values mValues;

    // One update, bar by bar, for the owners that read each value as soon as
    // it is made (the Trend, the ADX): their line and this one then come out
    // of one pass over the bars, and the chains of divisions of both overlap.
    // The constructor does the checks of an update; step() then computes the
    // bars from first() on, in order, and gives each bar's value.
    // A bar's value from a pass; a plain pair rather than an optional, which the compiler
    // passes through memory.
    struct Step
    {
        double value;
        bool has;
    };
    class Pass
    {
    public:
        inline explicit Pass(ATRIndicator &atr);
        // False when the update stops before computing (too few bars).
        [[nodiscard]] bool computes() const { return mComputes; }
        // The first bar to step; the bar count when nothing is computed.
        [[nodiscard]] std::size_t first() const { return mFirst; }
        // Computes bar i, the one after the bar stepped last (first() to begin with).
        inline Step step(const Bar &previous, const Bar &bar, std::size_t i);
        // Steps the bars not stepped yet: the average is whole even when the owner's
        // computation stopped on an error.
        void finish(const std::vector<Bar> &bars)
        {
            // Stepped as a local copy, so that its state stays in registers; the lists are
            // lengthened through this pass, so that the copy's address is never taken.
            Pass local = *this;
            const std::size_t size = bars.size();
            for (std::size_t from = std::max<std::size_t>(mNext, 1), to = 0; from < size;
                 from = to) {
                to = blockEnd(from, size);
                reach(to);
                for (std::size_t i = from; i < to; ++i)
                    local.step(bars[i - 1], bars[i], i);
            }
            reach(size);
            *this = local;
        }
        // Makes both lists at least `to` entries long (new entries none), before bars below
        // `to` are stepped.
        void reach(std::size_t to)
        {
            if (mTRList->size() < to)
                mTRList->resize(to);
            if (mValuesList->size() < to)
                mValuesList->resize(to);
        }

    private:
        // Both lists have their whole length reserved at once and are written by index: a list
        // that grows by reallocation would call its allocator from the owner's loop, and around
        // that call the compiler keeps the running state in memory, in the chain of every bar.
        // They are lengthened a block at a time (reach), so that the entries a resize fills with
        // none are still in the cache when the pass writes them: one pass over the memory of a
        // long list instead of two.
        Values *mTRList = nullptr;
        Values *mValuesList = nullptr;
        std::optional<double> *mTR = nullptr;
        std::optional<double> *mValues = nullptr;
        double mPeriod = 0.0;
        // Multiplications by these instead of divisions by the period and by 3: a division
        // takes several times as long, and the smoothing's is in the chain from bar to bar.
        double mInversePeriod = 0.0;
        static constexpr double kThird = 1.0 / 3;
        bool mComputes = false;
        std::size_t mFirst = 0;
        std::size_t mNext = 0;
        // The first bar of the 3-bar average.
        std::size_t mMeanFrom = 0;
        // The smoothed range of the three bars before the one stepped next.
        double mTR1 = 0.0, mTR2 = 0.0, mTR3 = 0.0;
        double mSum = 0.0;
    };

    // Calls next(i, has, value) with the value of bar i (has false: none) for every bar from
    // `start` on: the values before the pass's first bar (all of them without a pass) come
    // from the list, the others from the pass, which steps every bar from its first on, those
    // before `start` too. Before next() is called for bars below `to`, reach(to) makes the
    // owner's lists at least `to` entries long; at the end, and when an error stops the loop,
    // reach(bars.size()).
    template<class Reach, class Next>
    void alongside(const std::vector<Bar> &bars, std::size_t start, Pass *pass, Reach &&reach,
                   Next &&next) const
    {
        const std::size_t size = bars.size();
        const std::size_t first = pass ? pass->first() : size;
        const std::size_t split = std::min(std::max(start, first), size);
        try {
            reach(split);
            for (std::size_t i = start; i < split; ++i) {
                const std::optional<double> &value = mValues.at(i);
                next(i, value.has_value(), value.value_or(0.0));
            }
            if (first < size) {
                // Stepped as a local copy, so that its state stays in registers.
                Pass local = *pass;
                for (std::size_t from = first, to = 0; from < size; from = to) {
                    to = blockEnd(from, size);
                    reach(to);
                    pass->reach(to);
                    for (std::size_t i = from; i < to; ++i) {
                        const Step value = local.step(bars[i - 1], bars[i], i);
                        if (i >= start)
                            next(i, value.has, value.value);
                    }
                }
                *pass = local;
            }
        } catch (...) {
            reach(size);
            throw;
        }
        reach(size);
    }
    // The end of the block of bars from `from` on: the lists are lengthened a block at a
    // time, and a block's entries fit in the first-level cache of every list an owner writes.
    static std::size_t blockEnd(std::size_t from, std::size_t size)
    {
        constexpr std::size_t kBlock = 256;
        return std::min(from + kBlock, size);
    }
    // Writes a value into an entry without reading the entry first, as an assignment of a
    // double to an optional does (it tests whether the entry holds a value).
    static void put(std::optional<double> &entry, double value)
    {
        entry = std::optional<double>(value);
    }

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    bool updateData() override;
    // Computes whatever the switch says; the pattern rules need the values of
    // an ATR that is off.
    bool forceUpdate();
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override { return changePeriod(period); }

protected:
    [[nodiscard]] int minPeriod() const override { return 2; }
};

ATRIndicator::Pass::Pass(ATRIndicator &atr)
    : mTRList(&atr.mTR), mValuesList(&atr.mValues), mPeriod(atr.mPeriod),
      mInversePeriod(1.0 / atr.mPeriod)
{
    Values &trs = atr.mTR;
    Values &values = atr.mValues;
    const auto &bars = atr.getBars();
    const std::size_t size = bars.size();
    mFirst = size;
    mNext = size;
    if (size == 0)
        return;
    // The bar list was replaced or shortened.
    if (values.size() > size || trs.size() > size)
        atr.resetData();
    if (std::size_t(atr.mPeriod) >= size || atr.mPeriod < 2) {
        trs.resize(size);
        values.resize(size);
        return;
    }
    std::size_t stored = trs.size();
    // A call with too few bars stored only none.
    if (stored == 1 || (stored >= 2 && !trs[stored - 2])) {
        atr.resetData();
        stored = 0;
    }
    mComputes = true;
    const std::size_t storedMeans = values.size();
    mMeanFrom = std::max<std::size_t>(storedMeans == 0 ? 0 : storedMeans - 1, 2);
    trs.reserve(size);
    values.reserve(size);
    if (stored == 0) {
        trs.resize(1);
        trs[0] = bars[0].mHigh - bars[0].mLow;
        mFirst = 1;
    } else {
        // The last stored entry is computed again: its bar may have changed since.
        mFirst = stored - 1;
    }
    const auto at = [&](std::size_t i) { return trs[i].value_or(0.0); };
    mNext = mFirst;
    mTR1 = at(mFirst - 1);
    mTR2 = mFirst >= 2 ? at(mFirst - 2) : 0.0;
    mTR3 = mFirst >= 3 ? at(mFirst - 3) : 0.0;
    // Before the first average: none on a fresh computation.
    if (values.size() < mFirst)
        values.resize(mFirst);
    // The whole length is reserved: the entries stay where they are as the lists grow.
    mTR = trs.data();
    mValues = values.data();
    // Averages whose ranges were all stored already (only after an interrupted update).
    for (std::size_t i = mMeanFrom; i < mFirst; ++i) {
        mSum = i == mMeanFrom ? 0.0 + at(i) + at(i - 1) + at(i - 2) : mSum - at(i - 3) + at(i);
        mValues[i] = mSum * kThird;
    }
}

ATRIndicator::Step ATRIndicator::Pass::step(const Bar &previous, const Bar &bar, std::size_t i)
{
    const double prevClose = previous.mClose;
    const double high = bar.mHigh;
    const double low = bar.mLow;
    const double tr =
        std::max(std::max(high - low, std::abs(high - prevClose)), std::abs(low - prevClose));
    const double smoothed = (mTR1 * (mPeriod - 1) + tr) * mInversePeriod;
    put(mTR[i], smoothed);
    mNext = i + 1;
    // The 3-bar average as a rolling sum, started afresh at its first bar.
    if (i > mMeanFrom)
        mSum = mSum - mTR3 + smoothed;
    else if (i == mMeanFrom)
        mSum = 0.0 + smoothed + mTR1 + mTR2;
    mTR3 = mTR2;
    mTR2 = mTR1;
    mTR1 = smoothed;
    if (i < mMeanFrom)
        return {mValues[i].value_or(0.0), mValues[i].has_value()};
    const double mean = mSum * kThird;
    put(mValues[i], mean);
    return {mean, true};
}
