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

// The line at a bar from the line before, `prev`, and the bar's average true range. A close
// across the line turns it to the band's other side; else the line follows the band where the
// band moves past it (the band's lower end is never above its upper one), by a larger and a
// smaller of two: from bar to bar that holds at random, and a branch would guess it wrongly
// half the time. A turn is rare (one bar in thirty on a random walk): it is decided by branches
// taken only there, rather than by the four comparisons as branches of their own, two of which
// change direction at every turn.
[[gnu::always_inline]] inline double trail(double prev, HighLow bar, double atr, double close,
                                           double prevClose)
{
    const double mid = sumOf(bar.high, bar.low) / 2;
    const double band = 1.8 * atr;
    const double lower = mid - band;
    const double upper = sumOf(mid, band);
    const bool up = (close > prev) & (prevClose <= prev);
    const bool down = (close < prev) & (prevClose >= prev);
    if (__builtin_expect(up | down, 0))
        return up ? lower : upper;
    return smaller(larger(prev, lower), upper);
}

// How many bars the line runs behind the average true range in the loop of both: more than
// the bars of that loop that a processor has in flight at once (some eight, of about 55
// instructions each, where 448 are), so that the averages the line reads are computed by the
// time it does.
constexpr std::size_t kLag = 16;
// Bars past the start that are left to the plain loop: a live update is one or two bars.
constexpr std::size_t kSkewedFrom = 64;
static_assert(kLag < kSkewedFrom, "the loop of both has more bars than the line's lag");

// Bars from .. to - 1 (more than kLag of them), past the start of the 3-bar average, of both
// the average true range and the line: the average into `atrOut` and the line into `lineOut`,
// both from bar `from` on, from the smoothing `smoothing` and the line before, `prev`; gives
// the last line and leaves the smoothing after the last bar.
// The line runs kLag bars behind the average, in the same loop. The average's chain of
// multiplications and additions from bar to bar is what bounds the loop, and the line's own
// chain is short; but a line that reads the average of the bar just stepped decides its branch
// at a turn only once the line before is known, at the end of the average's chain, and a wrong
// guess there throws away the bars of the average started past it. Behind, the line reads
// averages long computed: its branch is decided as soon as it is reached, and a wrong guess
// costs the refetch of a few instructions while the average's chain goes on with the bars
// before it.
// Each step of the average is ATRIndicator::Pass::step() past the start of its 3-bar mean,
// every operation with the same operands in the same order.
double trailSkewed(const HighLow *prices, const double *closes, const double *ranges,
                   std::size_t from, std::size_t to, double keep, double inverse,
                   ATRIndicator::Pass::Smoothing &smoothing, Value *atrOut, Value *lineOut,
                   double prev)
{
    using Pass = ATRIndicator::Pass;
    double tr1 = smoothing.tr1, tr2 = smoothing.tr2, tr3 = smoothing.tr3, sum = smoothing.sum;
    const auto average = [&](std::size_t i) __attribute__((always_inline)) {
        const double smoothed = sumOf(tr1 * keep, ranges[i]) * inverse;
        sum = sumOf(sum - tr3, smoothed);
        tr3 = tr2;
        tr2 = tr1;
        tr1 = smoothed;
        atrOut[i - from] = Pass::windowSum(sum, tr3, tr2, tr1) * Pass::kThird;
    };
    const auto line = [&](std::size_t i) __attribute__((always_inline)) {
        prev = trail(prev, prices[i], atrOut[i - from].raw(), closes[i], closes[i - 1]);
        lineOut[i - from] = prev;
    };
    std::size_t i = from;
    for (; i < from + kLag; ++i)
        average(i);
    for (; i < to; ++i) {
        average(i);
        line(i - kLag);
    }
    for (std::size_t j = to - kLag; j < to; ++j)
        line(j);
    smoothing = {tr1, tr2, tr3, sum};
    return prev;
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
    double before = start >= 1 && start - 1 < size ? values[start - 1].valueOr(0.0) : 0.0;
    // Inlined at both of its calls in alongside(): as a call, its state would go through memory.
    const auto next = [&](double &prev, std::size_t i, bool hasATR, double atr)
        __attribute__((always_inline))
    {
        // No average true range: the entry stays as it is.
        if (!hasATR) {
            prev = blocks.keep(0, i).valueOr(0.0);
            return;
        }
        const double value = trail(prev, prices[i], atr, closes[i], closes[i - 1]);
        blocks.put(0, i, value);
        prev = value;
    };
    const std::vector<double> &ranges = getTrueRanges();
    std::size_t from = start;
    // A long stretch that the pass steps, past the start of the 3-bar average, in the loop of
    // both (trailSkewed); the bars before it and the last bar (whose smoothing the next update
    // starts again from) as above.
    if (pass) {
        const std::size_t skewedFrom = std::max({start, pass->next(), pass->meanFrom() + 1});
        Values &atr = pass->values();
        if (skewedFrom + kSkewedFrom < size && atr.capacity() >= size) {
            before = mATR->alongside(ranges, start, pass, blocks, before, next, skewedFrom);
            from = skewedFrom;
            // The loop appends to both lists at its first bar; a line kept past it while the
            // average true range started afresh is left to the plain loop.
            if (atr.size() == skewedFrom && mValues.size() == skewedFrom) {
                const std::size_t to = size - 1;
                ATRIndicator::Pass::Smoothing smoothing = pass->smoothing();
                before = trailSkewed(prices.data(), closes.data(), ranges.data(), skewedFrom, to,
                                     pass->period() - 1, pass->inversePeriod(), smoothing,
                                     atr.room(), mValues.room(), before);
                atr.appended(to - skewedFrom);
                mValues.appended(to - skewedFrom);
                pass->steppedTo(to, smoothing);
                from = to;
            }
        }
    }
    mATR->alongside(ranges, from, pass, blocks, before, next);
    mValues.resize(size);
}
