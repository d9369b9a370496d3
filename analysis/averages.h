#pragma once
#include "analysis/values.h"
#include "market/bar.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

// Two doubles in one register, for the divisions and square roots of two positions at once.
using DoublePair = double __attribute__((vector_size(16)));

// Room for `size` entries without a reallocation while a loop appends them. The room grows by
// doubling: a live chart adds one bar at a time, and room for exactly one more bar would copy
// the whole list on every new bar. A list that more than doubles, as one computed from its first
// bar does (it holds at most its warm-up of none), gets room for exactly its bars: older history
// doubles a long list at a time, which doubled room would leave half empty.
inline void reserveRoom(Values &list, std::size_t size)
{
    if (list.capacity() < size)
        list.reserve(2 * list.size() < size ? size : std::max(size, 2 * list.capacity()));
}

// The running averages the indicators extend on every bar change. Each keeps
// its whole state in `out`, so a later call only computes the new positions
// (and the last stored one, whose bar may have changed since).

// A sequence of values a vector's range insert takes in one pass: it constructs each new entry
// once, where a resize would first fill every new entry with none, a pass more over the list.
// Step is a value type with `double value() const` and `void advance()` (on to the next
// position), copied into the iterator so that its state can stay in
// registers; the insert reads the positions front to back, once each.
template <class Step>
class SteppedValues
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value *;
    using reference = Value;

    SteppedValues(const Step &step, std::size_t index) : mStep(step), mIndex(index) {}

    Value operator*() const { return mStep.value(); }
    SteppedValues &operator++()
    {
        ++mIndex;
        mStep.advance();
        return *this;
    }
    difference_type operator-(const SteppedValues &other) const
    {
        return difference_type(mIndex) - difference_type(other.mIndex);
    }
    bool operator==(const SteppedValues &other) const { return mIndex == other.mIndex; }
    // Only for an advance by none, which the insert asks for at the end of a list.
    SteppedValues &operator+=(difference_type) { return *this; }
    SteppedValues &operator--() { return *this; }

private:
    Step mStep;
    std::size_t mIndex;
};

// Appends the values of `step` for positions from .. to - 1 to `out`; step stands at `from`.
template <class Step>
void appendValues(Values &out, std::size_t from, std::size_t to, const Step &step)
{
    out.append(SteppedValues<Step>(step, from), SteppedValues<Step>(step, to));
}

// The quotients numerator / denominator of fraction(i) for consecutive positions, a step for
// appendValues. Fraction is called once for each position, in order, so it may keep a running
// state. Two positions are divided at a time: a division takes several times as long as an
// addition, and one of two lanes costs about as much as one alone; each lane is the plain
// quotient.
template <class Fraction>
class QuotientStep
{
public:
    QuotientStep(const Fraction &fraction, std::size_t at, std::size_t size)
        : mFraction(fraction), mAt(at), mSize(size)
    {
        if (mAt < mSize)
            divide();
    }
    [[nodiscard]] double value() const { return mValue; }
    void advance()
    {
        ++mAt;
        if (!mSecond && mAt < mSize) {
            mSecond = true;
            mValue = mNext;
            return;
        }
        mSecond = false;
        if (mAt < mSize)
            divide();
    }

private:
    void divide()
    {
        const auto [n0, d0] = mFraction(mAt);
        if (mAt + 1 == mSize) {
            mValue = n0 / d0;
            return;
        }
        const auto [n1, d1] = mFraction(mAt + 1);
        const DoublePair q = DoublePair{n0, n1} / DoublePair{d0, d1};
        mValue = q[0];
        mNext = q[1];
    }

    Fraction mFraction;
    std::size_t mAt;
    std::size_t mSize;
    double mValue = 0.0;
    double mNext = 0.0;
    bool mSecond = false; // mValue is the second of a pair
};

// The rolling mean at consecutive positions, a step for appendValues; the sums of two
// positions at a time are divided together, as in QuotientStep.
template <class Input>
class RollingMeanStep
{
public:
    RollingMeanStep(Input input, std::size_t at, std::size_t size, int n)
        : mInput(input), mAt(at), mSize(size), mPeriod(std::size_t(n)),
          mDivisor{double(n), double(n)}
    {
        for (std::size_t j = at + 1; j-- > at + 1 - mPeriod;)
            mSum += input(j);
        divide();
    }
    [[nodiscard]] double value() const { return mMean; }
    void advance()
    {
        ++mAt;
        if (!mSecond && mAt < mSize) {
            mSecond = true;
            mMean = mNextMean;
            return;
        }
        mSecond = false;
        if (mAt < mSize) {
            slide();
            divide();
        }
    }

private:
    // From the sum at mAt - 1 to the sum at mAt. The step's difference is taken first, off
    // the chain of additions that runs from one position to the next: one addition a position
    // on that chain instead of two.
    void slide() { mSum += mInput(mAt) - mInput(mAt - mPeriod); }
    // The mean at mAt and, when there is a next position, the mean there; the sum then stands
    // at the later one.
    void divide()
    {
        const double first = mSum;
        if (mAt + 1 < mSize) {
            ++mAt;
            slide();
            --mAt;
        }
        const DoublePair means = DoublePair{first, mSum} / mDivisor;
        mMean = means[0];
        mNextMean = means[1];
    }

    Input mInput;
    std::size_t mAt;
    std::size_t mSize;
    std::size_t mPeriod;
    DoublePair mDivisor;
    double mSum = 0.0;
    double mMean = 0.0;
    double mNextMean = 0.0;
    bool mSecond = false; // mMean is the second of a pair
};

// The mean of input(i - n + 1) .. input(i) for every position i below `size`
// from origin + n - 1 on (the first window whose inputs are all there), resuming at the last
// stored position of `out` with a rolling sum: one window sum at the start, then the
// difference of the newest and the oldest term. Entries before the first window stay none.
template <class Input>
void rollingMean(std::size_t size, Values &out, int n, Input input, std::size_t origin = 0)
{
    const auto period = static_cast<std::size_t>(n);
    if (n < 1 || size < origin + period) {
        out.resize(size);
        return;
    }
    const std::size_t stored = out.size() < size ? out.size() : size;
    const std::size_t last = stored == 0 ? 0 : stored - 1;
    const std::size_t a = std::max(last, origin + period - 1);
    out.resize(a);
    appendValues(out, a, size, RollingMeanStep<Input>(input, a, size, n));
}

// Simple moving average of `values` over n entries. A leading run of none in
// `values` is no input: the first average is that of the first n numbers.
void MA(const Values &values, Values &out, int n);

// Exponential moving average of the closes, factor 2 / (n + 1). The seed, the
// mean of the first n closes, stands at index n; entries before it are none.
void EMA(const std::vector<Bar> &bars, Values &out, int n);

// The same average over `values`, from their first number on: a leading run of none is no
// input, the seed is the mean of the first n numbers and stands one place after them.
void EMA2(const Values &values, Values &out, int n);
