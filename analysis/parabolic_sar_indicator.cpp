#include "analysis/parabolic_sar_indicator.h"

#include <algorithm>

ParabolicSARIndicator::ParabolicSARIndicator()
{
    mName = QStringLiteral("Parabolic SAR");
    mColor = IndicatorColor{0xFF3F51B5};
}

void ParabolicSARIndicator::resetData()
{
    mValues.clear();
}

void ParabolicSARIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0) {
        Indicator::setParam(0, value);
    } else if (index == 1 || index == 2) {
        if (auto real = paramReal(value); real && *real > 0)
            changeAndRecompute(index == 1 ? mStep : mMaximum, *real);
    }
}

ParamValue ParabolicSARIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return mStep;
    case 2:
        return mMaximum;
    default:
        return {};
    }
}

bool ParabolicSARIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    if (mValues.size() > size)
        mValues.clear();
    // A lone seed is taken again: its bar may still be forming.
    if (mValues.size() <= 1) {
        // Room for exactly the bars while the list is empty: with the seed in it, the room
        // would grow by doubling, as for a live chart's new bars.
        mValues.clear();
        reserveRoom(mValues, size);
        mValues.assign(1, kNone);
        seed(bars[0]);
    }
    const std::size_t start = std::max<std::size_t>(1, mValues.size() - 1);
    // Computing the last stored bar again starts from the run state it began
    // with, not from the state it left.
    if (start == mValues.size() - 1) {
        mEP = mEPBeforeLast;
        mAF = mAFBeforeLast;
    }
    guarded("update", [&] { computeFrom(bars, start); });
    // An error inside the computation leaves the rest of the list none.
    if (mValues.size() < size)
        guarded("update", [&] { mValues.resize(size); });
    return true;
}

void ParabolicSARIndicator::seed(const Bar &first)
{
    const bool up = first.mClose > first.mOpen;
    mValues[0] = up ? first.mLow : first.mHigh;
    mEP = up ? first.mHigh : first.mLow;
    mAF = mStep;
    mEPBeforeLast = mEP;
    mAFBeforeLast = mAF;
}

namespace {

// std::max and std::min to the bit, by value: the standard ones hand back a reference, which
// made the compiler keep the previous bar's prices in memory to point at them.
[[gnu::always_inline]] inline double larger(double a, double b)
{
    return a < b ? b : a;
}
[[gnu::always_inline]] inline double smaller(double a, double b)
{
    return b < a ? b : a;
}

// Keeps the clamp of a new value to the previous bar's price a branch, which holds on about one
// bar in fifty and is predicted: as the minimum the compiler would make of it, it is one more
// step on the chain of dependent operations from bar to bar.
[[gnu::always_inline]] inline void keepBranch()
{
    asm volatile("");
}

// Stores a run state's two fields. Out of line on purpose: stored side by side in the loop's
// function, the compiler pairs the extreme and the factor in one register for the whole loop,
// and then unpacks the factor on the way to every bar's multiplication.
[[gnu::noinline]] void store(double &extreme, double &factor, double ep, double af)
{
    extreme = ep;
    factor = af;
}

} // namespace

void ParabolicSARIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t size = bars.size();
    // The run state lives in locals through the loop and is stored once at its end.
    double prev = mValues.at(start - 1).value();
    double ep = mEP;
    double af = mAF;
    double epBefore = mEPBeforeLast;
    double afBefore = mAFBeforeLast;
    const double afStep = mStep;
    const double afMaximum = mMaximum;
    mValues.resize(start);
    reserveRoom(mValues, size);
    const Bar *bar = bars.data();
    double previousHigh = bar[start - 1].mHigh;
    double previousLow = bar[start - 1].mLow;
    const auto step = [&](std::size_t i) __attribute__((always_inline)) {
        const double high = bar[i].mHigh;
        const double low = bar[i].mLow;
        const double next = prev + af * (ep - prev);
        double value;
        // A new extreme comes on about every third bar at random, so it is taken by selects,
        // not by a branch that would be mispredicted as often; a reversal is rarer.
        if (prev <= previousLow) {
            if (next >= low) {
                value = larger(larger(ep, previousHigh), high);
                af = afStep;
                ep = low;
            } else {
                value = next;
                if (previousLow < next) {
                    keepBranch();
                    value = previousLow;
                }
                const bool extreme = high > ep;
                const double faster = smaller(af + afStep, afMaximum);
                ep = extreme ? high : ep;
                af = extreme ? faster : af;
            }
        } else if (next <= high) {
            value = smaller(smaller(ep, previousLow), low);
            af = afStep;
            ep = high;
        } else {
            value = next;
            if (next < previousHigh) {
                keepBranch();
                value = previousHigh;
            }
            const bool extreme = low < ep;
            const double faster = smaller(af + afStep, afMaximum);
            ep = extreme ? low : ep;
            af = extreme ? faster : af;
        }
        mValues.push_back(value);
        prev = value;
        previousHigh = high;
        previousLow = low;
    };
    // The state before the last bar is taken once, not on every bar.
    std::size_t i = start;
    for (; i + 1 < size; ++i)
        step(i);
    if (i < size) {
        epBefore = ep;
        afBefore = af;
        step(i);
    }
    store(mEP, mAF, ep, af);
    store(mEPBeforeLast, mAFBeforeLast, epBefore, afBefore);
}
