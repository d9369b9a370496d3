#pragma once

#include <cmath>
#include <cstddef>

// One step of Neumaier's compensated sum on a caller's own running sum and error: a loop
// that keeps them in local variables keeps them in registers.
[[gnu::always_inline]] inline void compensatedAdd(double &sum, double &error, double x)
{
    const double t = sum + x;
    error += std::abs(sum) >= std::abs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
}

// The sum of a window that slides one term at a time: the newest term added, the oldest
// taken out. Each step keeps its rounding error (Neumaier's compensated sum), so a million
// steps stay as close to the plain sum of the window as one pass over it; a window whose
// terms are all zero sums to exactly zero, as the plain sum does, for the rules that test
// for it. A non-finite term poisons a compensated sum for good, so the caller starts
// afresh (restart) while one is in the window, and every few hundred steps anyway.
class WindowSum
{
public:
    // Steps between two fresh sums: a fresh sum costs a window, so this keeps it to a small
    // share of the sliding work whatever the period.
    static constexpr std::size_t kRestartEvery = 256;

    // The plain sum of term(j) for j = last + 1 - n .. last.
    template <class Term>
    void restart(std::size_t last, std::size_t n, Term term)
    {
        mSum = 0.0;
        mError = 0.0;
        mNonZero = 0;
        mPoisoned = false;
        for (std::size_t j = last + 1 - n; j <= last; ++j)
            add(term(j));
        mSteps = 0;
    }

    // Slides the window on by one term; false when a fresh sum is due instead.
    [[nodiscard]] bool slide(double newest, double oldest)
    {
        if (mPoisoned || ++mSteps >= kRestartEvery || !std::isfinite(newest)
            || !std::isfinite(oldest))
            return false;
        add(newest);
        take(oldest);
        return true;
    }

    // A poisoned sum is the plain one: the running total alone, in the plain order.
    [[nodiscard]] double value() const
    {
        if (mPoisoned)
            return mSum;
        return mNonZero == 0 ? 0.0 : mSum + mError;
    }

private:
    void add(double x)
    {
        accumulate(x);
        mNonZero += x != 0.0;
        mPoisoned |= !std::isfinite(x);
    }
    void take(double x)
    {
        accumulate(-x);
        mNonZero -= x != 0.0;
    }
    void accumulate(double x) { compensatedAdd(mSum, mError, x); }

    double mSum = 0.0;
    double mError = 0.0;
    std::ptrdiff_t mNonZero = 0;
    std::size_t mSteps = 0;
    bool mPoisoned = false;
};

// Slides `sum` from the window ending at last - 1 to the one ending at last, or sums that
// window afresh when sliding is not safe.
template <class Term>
void slideWindow(WindowSum &sum, std::size_t last, std::size_t n, Term term)
{
    if (!sum.slide(term(last), term(last - n)))
        sum.restart(last, n, term);
}
