#pragma once
#include "analysis/indicators/indicator.h"
#include "analysis/values/value_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// The average true range: the true range smoothed by Wilder's method, then
// averaged over 3 bars. Also the volatility measure of the Trend, the ADX and
// the candlestick pattern rules.
class ATRIndicator : public Indicator
{
public:
    ATRIndicator();

    Values mValues;

    // One update, bar by bar, for the owners that read each value as soon as
    // it is made (the Trend, the ADX): their line and this one then come out
    // of one pass over the bars, and the chains of divisions of both overlap.
    // It reads the bars' true ranges (Indicator::getTrueRanges), eight bytes a bar.
    // The constructor does the checks of an update; step() then computes the
    // bars from next() on, in order, and gives each bar's value.
    // A bar's value from a pass, as a number and a flag: the owners' loops branch on the flag.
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
        // The bar to step next (the first bar to begin with); the bar count when nothing is
        // computed.
        [[nodiscard]] std::size_t next() const { return mNext; }
        // The list of averages, for writing a block at a time.
        [[nodiscard]] ValueBlocks<1> blocks() const { return ValueBlocks<1>({mValuesList}); }
        // Computes bar i, next(), of true range `tr` into the open block of `blocks`.
        inline Step step(double tr, std::size_t i, const ValueBlocks<1> &blocks);
        // The smoothing the pass goes on from: the smoothed ranges of the three bars before
        // next(), the last one first, and the 3-bar sum of the averages.
        struct Smoothing
        {
            double tr1, tr2, tr3, sum;
        };
        [[nodiscard]] Smoothing smoothing() const { return {mTR1, mTR2, mTR3, mSum}; }
        // The rules of step(), for an owner that steps a long stretch of bars in a loop of its
        // own: each smoothed range is (previous * (period - 1) + range) * inversePeriod; a bar
        // after meanFrom() has the average windowSum(rolling sum, its three smoothed ranges)
        // * kThird.
        [[nodiscard]] double period() const { return mPeriod; }
        [[nodiscard]] double inversePeriod() const { return mInversePeriod; }
        [[nodiscard]] std::size_t meanFrom() const { return mMeanFrom; }
        static constexpr double kThird = 1.0 / 3;
        // The rolling sum takes out what it once added, and each step rounds: after a long
        // fall of the ranges (a run of equal bars on an illiquid code) what is left of that
        // rounding outweighs the window itself, and the sum may even go below zero, where
        // +DI and -DI, divided by it, become noise thousands wide. Where it has moved further
        // from the window's own sum than rounding moves it, the window's own sum is taken;
        // elsewhere the rolling sum, as it was. A sum that is no number stays as it is.
        static constexpr double kDriftLimit = 1e-9;
        [[nodiscard, gnu::always_inline]] static double windowSum(double rolling, double oldest,
                                                                  double middle, double newest)
        {
            const double own = (oldest + middle) + newest;
            return std::abs(rolling - own) > kDriftLimit * own ? own : rolling;
        }
        // The list of averages, whose entries up to next() are written.
        [[nodiscard]] Values &values() const { return *mValuesList; }
        // Goes on after bars next() .. to - 1, which such an owner stepped and wrote into the
        // list, from the smoothing they left; at least the last bar is left to step().
        void steppedTo(std::size_t to, const Smoothing &smoothing)
        {
            mNext = to;
            mTR1 = smoothing.tr1;
            mTR2 = smoothing.tr2;
            mTR3 = smoothing.tr3;
            mSum = smoothing.sum;
        }
        // Keeps what the next update resumes from, once every bar is stepped.
        void keepState(std::size_t size) const
        {
            if (!mComputes || mNext != size)
                return;
            mOwner->mRangesBefore = {mTR2, mTR3, mTR4};
            mOwner->mStepped = size;
        }
        // Steps the bars not stepped yet: the average is whole even when the owner's
        // computation stopped on an error.
        void finish(const std::vector<double> &ranges)
        {
            ValueBlocks<0> none({});
            mOwner->alongside(ranges, ranges.size(), this, none, 0,
                              [](int &, std::size_t, bool, double) {});
        }

    private:
        // The list has its whole length reserved at once: a list that grows by reallocation
        // would call its allocator from the owner's loop, and around that call the compiler
        // keeps the running state in memory, in the chain of every bar.
        ATRIndicator *mOwner = nullptr;
        Values *mValuesList = nullptr;
        double mPeriod = 0.0;
        // Multiplications by these instead of divisions by the period and by 3: a division
        // takes several times as long, and the smoothing's is in the chain from bar to bar.
        double mInversePeriod = 0.0;
        bool mComputes = false;
        std::size_t mNext = 0;
        // The first bar of the 3-bar average.
        std::size_t mMeanFrom = 0;
        // The smoothed range of the four bars before the one stepped next: the three before
        // the last one stepped are where the next update starts again.
        double mTR1 = 0.0, mTR2 = 0.0, mTR3 = 0.0, mTR4 = 0.0;
        double mSum = 0.0;
    };

    // Calls next(state, i, has, value) with the value of bar i (has false: none) for every bar
    // of the true ranges `ranges` (getTrueRanges()) from `start` on, and gives back the state as next() left it: the values before the
    // pass's next bar (all of them without a pass) come from the list, the others from the
    // pass, which steps every bar from its next on, those before `start` too. `owner` holds
    // the owner's lists, each at least min(start, bar count) long: next() writes bar i's
    // entries into its open block; at the end every list is at least `end` entries long (as
    // long as the bars when an error stops the loop), and the pass has stepped the bars before
    // `end`.
    // The pass and the state are copied into locals for each block: a value that lives across
    // the calls that lengthen the lists would be kept in memory, and a running value kept in
    // memory is stored and loaded again in the chain of every bar.
    template<std::size_t N, class State, class Next>
    State alongside(const std::vector<double> &ranges, std::size_t start, Pass *pass,
                    ValueBlocks<N> &owner, State state, Next &&next,
                    std::size_t end = std::size_t(-1)) const
    {
        const std::size_t size = std::min(end, ranges.size());
        // The pass steps on from its next bar (its first to begin with).
        const std::size_t first = pass ? std::max<std::size_t>(pass->next(), 1) : size;
        const std::size_t split = std::min(std::max(start, first), size);
        try {
            for (std::size_t from = start, to = 0; from < split; from = to) {
                to = std::min(ValueBlocks<N>::blockEnd(from, size), split);
                owner.open(from, to);
                State inner = state;
                for (std::size_t i = from; i < to; ++i) {
                    const Value value = mValues.at(i);
                    next(inner, i, value.hasValue(), value.valueOr(0.0));
                }
                state = inner;
                owner.close();
            }
            if (pass && first < size) {
                ValueBlocks<1> own = pass->blocks();
                for (std::size_t from = first, to = 0; from < size; from = to) {
                    to = ValueBlocks<1>::blockEnd(from, size);
                    owner.open(from, to);
                    own.open(from, to);
                    Pass local = *pass;
                    State inner = state;
                    for (std::size_t i = from; i < to; ++i) {
                        const Step value = local.step(ranges[i], i, own);
                        if (i >= start)
                            next(inner, i, value.has, value.value);
                    }
                    *pass = local;
                    state = inner;
                    own.close();
                    owner.close();
                }
            }
        } catch (...) {
            owner.finish(ranges.size());
            throw;
        }
        owner.finish(size);
        if (pass)
            pass->keepState(ranges.size());
        return state;
    }

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mValues}; }
    bool updateData() override;
    // Computes whatever the switch says; the pattern rules need the values of
    // an ATR that is off.
    bool forceUpdate();
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override { return changePeriod(period); }

private:
    // The last stored average is computed again on the next update (its bar may have changed
    // since), from the smoothed ranges of the three bars before it, its own left out.
    std::array<double, 3> mRangesBefore{};
    // The bars whose ranges were smoothed by the last whole pass; 0 for none.
    std::size_t mStepped = 0;
};

ATRIndicator::Pass::Pass(ATRIndicator &atr)
    : mOwner(&atr), mValuesList(&atr.mValues), mPeriod(atr.mPeriod),
      mInversePeriod(1.0 / atr.mPeriod)
{
    Values &values = atr.mValues;
    const std::vector<double> &ranges = atr.getTrueRanges();
    const std::size_t size = ranges.size();
    mNext = size;
    if (size == 0)
        return;
    // The bar list was replaced or shortened.
    if (values.size() > size)
        atr.resetData();
    if (std::size_t(atr.mPeriod) >= size || atr.mPeriod < 2) {
        atr.mStepped = 0;
        values.resize(size);
        return;
    }
    // A call with too few bars stored only none, and a pass that did not reach the end left
    // no state to go on from: start afresh.
    if (atr.mStepped < 2 || atr.mStepped != values.size())
        atr.resetData();
    const std::size_t stored = atr.mStepped;
    mComputes = true;
    mMeanFrom = std::max<std::size_t>(stored == 0 ? 0 : stored - 1, 2);
    reserveRoom(values, size);
    if (stored == 0) {
        // The first bar's range is its span.
        mTR1 = ranges[0];
        mNext = 1;
        // Before the first average: none.
        values.resize(1);
    } else {
        // The last stored entry is computed again: its bar may have changed since.
        mNext = stored - 1;
        mTR1 = atr.mRangesBefore[0];
        mTR2 = atr.mRangesBefore[1];
        mTR3 = atr.mRangesBefore[2];
    }
}

ATRIndicator::Step ATRIndicator::Pass::step(double tr, std::size_t i,
                                            const ValueBlocks<1> &blocks)
{
    const double smoothed = (mTR1 * (mPeriod - 1) + tr) * mInversePeriod;
    mNext = i + 1;
    // The 3-bar average as a rolling sum, started afresh at its first bar.
    if (i > mMeanFrom)
        mSum = mSum - mTR3 + smoothed;
    else if (i == mMeanFrom)
        mSum = 0.0 + smoothed + mTR1 + mTR2;
    mTR4 = mTR3;
    mTR3 = mTR2;
    mTR2 = mTR1;
    mTR1 = smoothed;
    if (i < mMeanFrom) {
        const Value kept = blocks.keep(0, i);
        return {kept.valueOr(0.0), kept.hasValue()};
    }
    const double mean = windowSum(mSum, mTR3, mTR2, mTR1) * kThird;
    blocks.put(0, i, mean);
    return {mean, true};
}
