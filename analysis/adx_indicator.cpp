#include "analysis/adx_indicator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <emmintrin.h>

namespace {
// The bits of two doubles, as their comparisons give masks.
using LaneBits = long long __attribute__((vector_size(16)));
} // namespace

ADXIndicator::ADXIndicator() : mATR(std::make_unique<ATRIndicator>())
{
    mName = QStringLiteral("Average Directional Index");
    mEnabled = true;
    mColor = IndicatorColor{0xFF6495ED};
    mATR->mEnabled = true;
}

QString ADXIndicator::getFullName() const
{
    return QStringLiteral("ADX(%1)").arg(mPeriod);
}

void ADXIndicator::resetData()
{
    for (Values *list : {&mDIPlus, &mDIMinus, &mADX})
        list->clear();
    mDMBefore = DoublePair{0.0, 0.0};
    mATR->resetData();
}

void ADXIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mATR->setSymbol(symbol);
}

void ADXIndicator::setParam(int index, const ParamValue &value)
{
    switch (index) {
    case 0:
        Indicator::setParam(0, value);
        break;
    case 1:
        mDIPlusColor = paramColor(value).value_or(mDIPlusColor);
        break;
    case 2:
        mDIMinusColor = paramColor(value).value_or(mDIMinusColor);
        break;
    case 3:
        if (auto period = paramWhole(value); period && *period >= 1)
            changeAndRecompute(mPeriod, int(*period));
        break;
    default:
        break;
    }
}

ParamValue ADXIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return mDIPlusColor;
    case 2:
        return mDIMinusColor;
    case 3:
        return qint64(mPeriod);
    default:
        return {};
    }
}

void ADXIndicator::resize(std::size_t size)
{
    for (Values *list : {&mDIPlus, &mDIMinus, &mADX})
        list->resize(size);
    if (size < 2)
        mDMBefore = DoublePair{0.0, 0.0};
}

bool ADXIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    // The average true range is computed in the same pass as the lines when both read the
    // same bars; otherwise first, and then read from its list.
    const bool atrHadValues = hasLastValue(mATR->mValues);
    std::optional<ATRIndicator::Pass> pass;
    bool atrHasValues = atrHadValues;
    if (mATR->mEnabled) {
        if (&mATR->getBars() == &bars) {
            guarded("update", [&] { pass.emplace(*mATR); });
            atrHasValues = pass && (pass->computes() || hasLastValue(mATR->mValues));
        } else {
            mATR->updateData();
            atrHasValues = hasLastValue(mATR->mValues);
        }
    }
    if (size == 0)
        return false;
    if (mADX.size() > size)
        resize(0);
    if (size < 2) {
        resize(size);
        return false;
    }
    // The directional lines divide by the ATR; when the ATR has just computed
    // its history for the first time, lines built without it are rebuilt.
    if (!atrHadValues && atrHasValues)
        resize(0);
    const std::size_t start = std::max<std::size_t>(1, mADX.empty() ? 0 : mADX.size() - 1);
    guarded("update", [&] { computeFrom(bars, start, pass ? &*pass : nullptr); });
    if (pass && pass->computes())
        guarded("update", [&] { pass->finish(bars); });
    hideWithoutATR(start);
    return true;
}

void ADXIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start,
                               ATRIndicator::Pass *pass)
{
    const std::size_t size = bars.size();
    const std::size_t n = std::size_t(mPeriod);
    const double period = mPeriod;
    const double keep = period - 1;
    // Multiplications by the reciprocal instead of divisions by the period: of the divisions
    // a bar would take, one is left (see below).
    const double inverse = 1.0 / period;
    const DoublePair inverse2{inverse, inverse};
    Values *lists[] = {&mDIPlus, &mDIMinus, &mADX};
    // The whole length reserved: a list that grows by reallocation would call its allocator
    // from the loop, and around that call the compiler keeps the running state in memory.
    for (Values *list : lists)
        reserveRoom(*list, size);
    ValueBlocks<3> blocks({&mDIPlus, &mDIMinus, &mADX});
    blocks.finish(start);
    struct State
    {
        // The smoothed +DM and -DM, side by side: one multiplication, subtraction and addition
        // for both; and those of the bar before.
        DoublePair dm;
        DoublePair dmBefore;
        double adx;
    };
    // The smoothed moves start from nothing at the first bar, which has no move. An ADX of
    // none stands where the average true range had no value at all yet; its first values
    // rebuild the lines from the first bar, so this start shows nowhere.
    const DoublePair dm = start == 1 ? DoublePair{0.0, 0.0} : mDMBefore;
    const State state{dm, dm, start > n ? mADX[start - 1].valueOr(0.0) : 0.0};
    // Inlined at both of its calls in alongside(): as a call, its state would go through memory.
    const auto next = [&](State & s, std::size_t i, bool hasATR, double atr)
        __attribute__((always_inline))
    {
        DoublePair &dm = s.dm;
        s.dmBefore = dm;
        const Bar &bar = bars[i];
        const Bar &previous = bars[i - 1];
        // +DM and -DM side by side: each move where it is positive and larger than the other,
        // else 0. Selected by masks: on a long history which move wins is what a branch would
        // have to guess, wrongly about half the time. A move is kept where it is above the
        // larger of 0 and the other move; maxpd gives its second operand when either is not a
        // number, so beside a move that is not a number nothing is kept, as the comparisons
        // (up > down && up > 0) keep nothing.
        const DoublePair moves{bar.mHigh - previous.mHigh, previous.mLow - bar.mLow};
        const DoublePair other = __builtin_shufflevector(moves, moves, 1, 0);
        const DoublePair floor =
            DoublePair(_mm_max_pd(__m128d(DoublePair{0.0, 0.0}), __m128d(other)));
        const DoublePair directional = DoublePair(LaneBits(moves) & (moves > floor));
        if (i <= n)
            dm = dm + directional;
        else
            dm = dm - dm * inverse2 + directional;
        // The lines are the smoothed moves over ATR * period / 100; their DX is the same
        // quotient of the smoothed moves themselves, so the reciprocal of that divisor and the
        // DX come out of one division of two lanes.
        const bool scaled = hasATR && atr != 0.0;
        const double sumDM = dm[0] + dm[1];
        const DoublePair quotients = DoublePair{scaled ? 100.0 : 1.0, std::abs(dm[0] - dm[1])} /
                                     DoublePair{scaled ? atr * period : 1.0, sumDM};
        const double plusDI = dm[0] * quotients[0];
        const double minusDI = dm[1] * quotients[0];
        // No directional movement at all yet: no trend strength, rather than
        // a 0/0 that the smoothing would carry on for good. Lines that are not numbers
        // (from prices that are not) make a DX that is not either: sum - sum is 0 for every
        // finite sum.
        const double sum = plusDI + minusDI;
        const double dx = sum == 0.0 ? 0.0 : quotients[1] * 100 + (sum - sum);
        s.adx = i <= n ? dx : (keep * s.adx + dx) * inverse;
        blocks.put(0, i, plusDI);
        blocks.put(1, i, minusDI);
        blocks.put(2, i, s.adx);
    };
    mDMBefore = mATR->alongside(bars, start, pass, blocks, state, next).dmBefore;
    for (Values *list : lists)
        list->resize(size);
}

void ADXIndicator::hideWithoutATR(std::size_t start)
{
    // Without the average true range the lines are the raw moves, on the scale of the prices:
    // none until it has a value. Its entries of none are a leading run (or all of them, while
    // there are too few bars for it), so this stops at its first value.
    const Values &atr = mATR->mValues;
    for (std::size_t i = start; i < mADX.size() && (i >= atr.size() || !atr[i].hasValue()); ++i) {
        mDIPlus[i].reset();
        mDIMinus[i].reset();
        mADX[i].reset();
    }
}
