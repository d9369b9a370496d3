#include "analysis/indicators/parabolic_sar_indicator.h"

#include "analysis/values/averages.h"
#include "analysis/values/lanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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
        if (auto real = realParam(index, value))
            changeAndRecompute(index == 1 ? mStep : mMaximum, *real);
    }
}

// The step and the maximum are acceleration factors: above 1 the stop moves past the extreme
// price it follows, and the dots leave the price range (1e300 flattens every candle).
std::optional<ParamRange> ParabolicSARIndicator::paramRange(int index) const
{
    if (index == 1 || index == 2)
        return ParamRange::realNumbers(1.0);
    return Indicator::paramRange(index);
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
    // The highs and lows, 16 bytes a bar, are what the loop reads: on a long series the whole
    // bar records would be what it waits for.
    const std::vector<HighLow> &prices = getHighLows();
    if (prices.size() == size)
        guarded("update", [&] { computeFrom(bars, prices, start); });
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

// The run after a bar: its stop, extreme point and factor, and that bar's high and low, which
// the next bar reads as the previous bar's.
struct Run
{
    double prev;
    double ep;
    double af;
    double high;
    double low;
};

// The new stop before the clamps. The sum is written out so that the product stays its first
// operand: when both operands are not numbers, the first one's bits come through, and every way
// of computing a bar must hand on the same ones.
[[gnu::always_inline]] inline double nextStop(double prev, double ep, double af)
{
    return sumOf(af * (ep - prev), prev);
}

// One bar, from the run after the bar before it; the run becomes the one after this bar.
[[gnu::always_inline]] inline double step(Run &run, double high, double low, double afStep,
                                          double afMaximum)
{
    const double next = nextStop(run.prev, run.ep, run.af);
    double value;
    // A new extreme comes on about every third bar at random, so it is taken by selects,
    // not by a branch that would be mispredicted as often; a reversal is rarer.
    if (run.prev <= run.low) {
        if (next >= low) {
            value = larger(larger(run.ep, run.high), high);
            run.af = afStep;
            run.ep = low;
        } else {
            value = next;
            if (run.low < next) {
                keepBranch();
                value = run.low;
            }
            const bool extreme = high > run.ep;
            const double faster = smaller(run.af + afStep, afMaximum);
            run.ep = extreme ? high : run.ep;
            run.af = extreme ? faster : run.af;
        }
    } else if (next <= high) {
        value = smaller(smaller(run.ep, run.low), low);
        run.af = afStep;
        run.ep = high;
    } else {
        value = next;
        if (next < run.high) {
            keepBranch();
            value = run.high;
        }
        const bool extreme = low < run.ep;
        const double faster = smaller(run.af + afStep, afMaximum);
        run.ep = extreme ? low : run.ep;
        run.af = extreme ? faster : run.af;
    }
    run.prev = value;
    run.high = high;
    run.low = low;
    return value;
}

#if defined(__x86_64__) && defined(__GNUC__)

// A long stretch is computed as four stretches side by side, in the four lanes of one vector
// register: on a series too long for the branch predictor to learn, whether the stop reverses
// or is clamped holds at random from bar to bar, and each mispredicted branch cost more than a
// bar's whole computation. In the lanes every rule is a select and nothing branches. Only the
// first lane starts from the true run; the others start from a guess at the bar before their
// stretch, and are then checked: the true run, computed on from the end of the stretch before,
// takes a lane over from the first bar after which the two runs are the same to the bit (from
// there on they compute the same), which on prices that move comes within a few reversals.
constexpr std::size_t kLanes = 4;
// Below this many bars the plain loop is as fast, and a live update is one or two bars.
constexpr std::size_t kLanedFrom = 256;
// Bars a lane computes at most before the lanes are checked and start again: the stretches'
// values stay in the caches until the check.
constexpr std::size_t kLaneBars = 2048;
// Bars at the start of a stretch over which a lane's run is kept for the check; a lane that
// the true run has not joined by then is computed again from there to its end.
constexpr std::size_t kCheckedBars = 256;

[[nodiscard]] bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct alignas(32) LaneRuns
{
    double ep[kLanes];
    double af[kLanes];
};

struct LaneEnds
{
    double prev[kLanes];
    double ep[kLanes];
    double af[kLanes];
};

static_assert(offsetof(HighLow, low) == offsetof(HighLow, high) + sizeof(double),
              "the lanes read a bar's high and low in one load");

// As nextStop(), in each lane.
[[gnu::always_inline, gnu::target("avx")]] inline __m256d nextStops(__m256d prev, __m256d ep,
                                                                    __m256d af)
{
    return sumOf(_mm256_mul_pd(_mm256_sub_pd(ep, prev), af), prev);
}

// Bars from .. from + kLanes * length into out, lane k taking the k-th stretch of length bars;
// lane 0 starts from `first`, the others from a guess. The lanes' runs over their first bars go
// to `checked`, their runs after their last bar to `ends`. The bars' highs and lows are read
// from `prices`, the bars themselves only for the guesses.
[[gnu::target("avx")]] void computeLanes(const Bar *bars, const HighLow *prices, std::size_t from,
                                         std::size_t length, const Run &first, double afStep,
                                         double afMaximum, Value *out, LaneRuns *checked,
                                         LaneEnds &ends)
{
    alignas(32) double prev[kLanes], ep[kLanes], af[kLanes], high[kLanes], low[kLanes];
    prev[0] = first.prev;
    ep[0] = first.ep;
    af[0] = first.af;
    high[0] = first.high;
    low[0] = first.low;
    // The guess: the run as a first bar would seed it.
    for (std::size_t k = 1; k < kLanes; ++k) {
        const Bar &before = bars[from + k * length - 1];
        const bool up = before.mClose > before.mOpen;
        prev[k] = up ? before.mLow : before.mHigh;
        ep[k] = up ? before.mHigh : before.mLow;
        af[k] = afStep;
        high[k] = before.mHigh;
        low[k] = before.mLow;
    }
    __m256d P = _mm256_load_pd(prev), E = _mm256_load_pd(ep), A = _mm256_load_pd(af);
    __m256d PH = _mm256_load_pd(high), PL = _mm256_load_pd(low);
    const __m256d stepV = _mm256_set1_pd(afStep), maximumV = _mm256_set1_pd(afMaximum);
    const HighLow *lane0 = prices + from, *lane1 = lane0 + length, *lane2 = lane1 + length,
                  *lane3 = lane2 + length;
    double *o = reinterpret_cast<double *>(out);
    const auto highLow = [](const HighLow *bar) __attribute__((always_inline, target("avx")))
    {
        return _mm_loadu_pd(&bar->high);
    };
    const auto lanesStep = [&](std::size_t t) __attribute__((always_inline, target("avx")))
    {
        // Lanes 0 and 2, 1 and 3 side by side, so that their highs and lows unpack in order.
        const __m256d x =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(highLow(lane0 + t)), highLow(lane2 + t), 1);
        const __m256d y =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(highLow(lane1 + t)), highLow(lane3 + t), 1);
        const __m256d H = _mm256_unpacklo_pd(x, y), L = _mm256_unpackhi_pd(x, y);
        // Each rule as the plain loop has it, in the same operand order (a maximum or minimum
        // hands back its second operand on a tie or a price that is not a number).
        const __m256d up = _mm256_cmp_pd(P, PL, _CMP_LE_OQ);
        const __m256d next = nextStops(P, E, A);
        const __m256d reverses =
            pick(_mm256_cmp_pd(next, H, _CMP_LE_OQ), _mm256_cmp_pd(L, next, _CMP_LE_OQ), up);
        const __m256d held = pick(_mm256_max_pd(PH, next), _mm256_min_pd(PL, next), up);
        const __m256d turned = pick(_mm256_min_pd(L, _mm256_min_pd(PL, E)),
                                    _mm256_max_pd(H, _mm256_max_pd(PH, E)), up);
        const __m256d extreme =
            pick(_mm256_cmp_pd(L, E, _CMP_LT_OQ), _mm256_cmp_pd(E, H, _CMP_LT_OQ), up);
        const __m256d further = pick(_mm256_min_pd(L, E), _mm256_max_pd(H, E), up);
        const __m256d faster = pick(A, _mm256_min_pd(maximumV, _mm256_add_pd(A, stepV)), extreme);
        P = pick(held, turned, reverses);
        E = pick(further, pick(H, L, up), reverses);
        A = pick(faster, stepV, reverses);
        PH = H;
        PL = L;
        const __m128d values01 = _mm256_castpd256_pd128(P);
        const __m128d values23 = _mm256_extractf128_pd(P, 1);
        _mm_storel_pd(o + t, values01);
        _mm_storeh_pd(o + length + t, values01);
        _mm_storel_pd(o + 2 * length + t, values23);
        _mm_storeh_pd(o + 3 * length + t, values23);
    };
    const std::size_t kept = std::min(length, kCheckedBars);
    std::size_t t = 0;
    for (; t < kept; ++t) {
        lanesStep(t);
        _mm256_store_pd(checked[t].ep, E);
        _mm256_store_pd(checked[t].af, A);
    }
    for (; t < length; ++t)
        lanesStep(t);
    _mm256_storeu_pd(ends.prev, P);
    _mm256_storeu_pd(ends.ep, E);
    _mm256_storeu_pd(ends.af, A);
}

// The true run, from the end of the first stretch, through the other three: it takes a lane
// over where the two are the same, and writes its own values until then. The run after the
// last stretch.
Run joinLanes(const HighLow *prices, std::size_t from, std::size_t length, Run run,
              double afStep, double afMaximum, Value *out, const LaneRuns *checked,
              const LaneEnds &ends)
{
    for (std::size_t k = 1; k < kLanes; ++k) {
        const HighLow *stretch = prices + from + k * length;
        Value *values = out + k * length;
        bool joined = false;
        for (std::size_t t = 0; t < length && !joined; ++t) {
            const double value = step(run, stretch[t].high, stretch[t].low, afStep, afMaximum);
            joined = t < kCheckedBars && sameBits(value, values[t].raw()) &&
                     sameBits(run.ep, checked[t].ep[k]) && sameBits(run.af, checked[t].af[k]);
            values[t] = value;
        }
        if (joined)
            run = {ends.prev[k], ends.ep[k], ends.af[k], stretch[length - 1].high,
                   stretch[length - 1].low};
    }
    return run;
}

// The bars from `next` on in rounds of four stretches, up to fewer than kLanedFrom bars before
// the end; `next` and `run` move on past them.
void computeLaned(const Bar *bars, const HighLow *prices, std::size_t size, std::size_t &next,
                  Run &run, double afStep, double afMaximum, Values &values)
{
    std::array<LaneRuns, kCheckedBars> checked;
    while (size - next > kLanedFrom) {
        const std::size_t length = std::min((size - 1 - next) / kLanes, kLaneBars);
        // Written straight into the list's room (reserved for every bar), then counted in: a
        // resize would first fill the stretches with none.
        Value *out = values.room();
        LaneEnds ends;
        computeLanes(bars, prices, next, length, run, afStep, afMaximum, out, checked.data(),
                     ends);
        const HighLow &firstEnd = prices[next + length - 1];
        run = joinLanes(prices, next, length,
                        {ends.prev[0], ends.ep[0], ends.af[0], firstEnd.high, firstEnd.low},
                        afStep, afMaximum, out, checked.data(), ends);
        values.appended(kLanes * length);
        next += kLanes * length;
    }
}

#endif

} // namespace

void ParabolicSARIndicator::computeFrom(const std::vector<Bar> &bars,
                                        const std::vector<HighLow> &prices, std::size_t start)
{
    const std::size_t size = bars.size();
    const double afStep = mStep;
    const double afMaximum = mMaximum;
    const HighLow *bar = prices.data();
    // The run state lives in locals through the loop and is stored once at its end.
    Run run{mValues.at(start - 1).value(), mEP, mAF, bar[start - 1].high, bar[start - 1].low};
    double epBefore = mEPBeforeLast;
    double afBefore = mAFBeforeLast;
    mValues.resize(start);
    reserveRoom(mValues, size);
    std::size_t i = start;
#if defined(__x86_64__) && defined(__GNUC__)
    // The last bar is left to the plain loop, which keeps the run before it.
    if (hasLanes())
        computeLaned(bars.data(), bar, size, i, run, afStep, afMaximum, mValues);
#endif
    // The state before the last bar is taken once, not on every bar.
    for (; i + 1 < size; ++i)
        mValues.push_back(step(run, bar[i].high, bar[i].low, afStep, afMaximum));
    if (i < size) {
        epBefore = run.ep;
        afBefore = run.af;
        mValues.push_back(step(run, bar[i].high, bar[i].low, afStep, afMaximum));
    }
    store(mEP, mAF, run.ep, run.af);
    store(mEPBeforeLast, mAFBeforeLast, epBefore, afBefore);
}
