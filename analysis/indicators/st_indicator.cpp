#include "analysis/indicators/st_indicator.h"

#include <algorithm>
#include <optional>

STIndicator::STIndicator() : mATR(std::make_unique<ATRIndicator>())
{
    mName = QStringLiteral("Trend");
    mEnabled = true;
    mColor = IndicatorColor{0xFF3F51B5};
    mATR->mEnabled = true;
}

void STIndicator::resetData()
{
    mValues.clear();
    mATR->resetData();
}

void STIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mATR->setSymbol(symbol);
}

void STIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0)
        Indicator::setParam(0, value);
    else if (index == 1)
        mDownColor = paramColor(value).value_or(mDownColor);
}

ParamValue STIndicator::getParam(int index) const
{
    if (index == 0)
        return mColor;
    if (index == 1)
        return mDownColor;
    return {};
}

MinMax STIndicator::getMinMax(qint64 first, int count) const
{
    return valuesMinMax(mValues, first, count);
}

bool STIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    // The average true range is computed in the same pass as the line when both read the
    // same bars; otherwise first, and then read from its list.
    std::optional<ATRIndicator::Pass> pass;
    if (mATR->mEnabled) {
        if (&mATR->getBars() == &bars)
            guarded("update", [&] { pass.emplace(*mATR); });
        else
            mATR->updateData();
    }
    const bool fused = pass && pass->computes();
    // Steps what the line did not reach, so that the average is whole whatever happened.
    const auto finishATR = [&] {
        if (fused)
            guarded("update", [&] { pass->finish(getTrueRanges()); });
    };
    if (size == 0)
        return false;
    if (mATR->mValues.size() > size) {
        finishATR();
        mATR->resetData();
        return false;
    }
    // Nothing stored yet (too few bars before): start as a fresh computation
    // does, so that the line begins at the same bar whatever came before.
    if (mValues.size() > size || !hasLastValue(mValues))
        mValues.clear();
    const std::size_t start = mValues.empty() ? std::size_t(mATR->mPeriod) : mValues.size() - 1;
    guarded("update", [&] { computeFrom(start, fused ? &*pass : nullptr); });
    finishATR();
    return true;
}

namespace {

// The larger and the smaller of two by the comparisons of the plain form: with a NaN or two
// zeros, the first.
[[gnu::always_inline]] inline double larger(double a, double b)
{
    return a < b ? b : a;
}
[[gnu::always_inline]] inline double smaller(double a, double b)
{
    return b < a ? b : a;
}

} // namespace

void STIndicator::computeFrom(std::size_t start, ATRIndicator::Pass *pass)
{
    // The columns of what the line reads, 32 bytes a bar with the true ranges the average
    // reads, rather than the 48 of a bar: a long series waits on memory for every byte.
    const std::vector<HighLow> &prices = getHighLows();
    const std::vector<double> &closes = getCloses();
    const std::size_t size = closes.size();
    // The whole length reserved: a list that grows by reallocation would call its allocator
    // from the loop, and around that call the compiler keeps the running state in memory.
    reserveRoom(mValues, size);
    ValueBlocks<1> blocks({&mValues});
    blocks.finish(std::min(start, size));
    const Values &values = mValues;
    // The entry before the one computed next, 0.0 when none.
    const double before = start >= 1 && start - 1 < size ? values[start - 1].valueOr(0.0) : 0.0;
    // Inlined at both of its calls in alongside(): as a call, its state would go through memory.
    const auto next = [&](double &prev, std::size_t i, bool hasATR, double atr)
        __attribute__((always_inline))
    {
        // No average true range: the entry stays as it is.
        if (!hasATR) {
            prev = blocks.keep(0, i).valueOr(0.0);
            return;
        }
        const HighLow bar = prices[i];
        const double mid = (bar.high + bar.low) / 2;
        const double band = 1.8 * atr;
        const double lower = mid - band;
        const double upper = mid + band;
        const double close = closes[i];
        const double prevClose = closes[i - 1];
        // A close across the line (rare, and a branch) turns it to the band's other side; else
        // the line follows the band where the band moves past it, which holds at random from
        // bar to bar and is taken by a larger and a smaller of two (the band's lower end is never
        // above its upper one).
        double value;
        if ((close > prev) & (prevClose <= prev))
            value = lower;
        else if ((close < prev) & (prevClose >= prev))
            value = upper;
        else
            value = smaller(larger(prev, lower), upper);
        blocks.put(0, i, value);
        prev = value;
    };
    mATR->alongside(getTrueRanges(), start, pass, blocks, before, next);
    mValues.resize(size);
}
