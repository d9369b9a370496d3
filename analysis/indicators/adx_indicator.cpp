#include "analysis/indicators/adx_indicator.h"

#include "analysis/values/lanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
// The bits of two doubles, as their comparisons give masks.
using LaneBits = long long __attribute__((vector_size(16)));

// Where a whole computation goes on from, bar by bar: the smoothed +DM and -DM, the ADX and the
// smoothing of the average true range.
struct Lines
{
    DoublePair dm;
    double adx;
    ATRIndicator::Pass::Smoothing atr;
};

// The periods' factors, as the loop of bars has them.
struct Factors
{
    double period;
    double keep;
    double inverse;
    double atrKeep;
    double atrInverse;
};

#if defined(__x86_64__) && defined(__GNUC__)

// A long stretch of bars is computed in blocks, in three loops each: first the directional
// moves, four bars at a time in one vector register; then the three running
// values, smoothed range (with its 3-bar average), smoothed moves and ADX, bar by bar as their
// chains require, the ADX one block behind so that its chain runs beside the other two; last
// the lines and the DX, four bars at a time, with the divisions of four bars in two
// instructions. Each lane computes as the plain loop does, every operation with the same
// operands in the same order, so that the values are the same to the bit, NaNs included.
constexpr std::size_t kLaneBlock = 256;
// Bars past the lanes' first that the plain loop is left: a live update is one or two bars.
constexpr std::size_t kLanedFrom = 64;

static_assert(offsetof(HighLow, low) == offsetof(HighLow, high) + sizeof(double) &&
                  sizeof(HighLow) == 2 * sizeof(double),
              "the lanes read a bar's high and low in one load");

[[gnu::always_inline, gnu::target("avx")]] inline __m256d pair(const double *low,
                                                               const double *high)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(low)), _mm_loadu_pd(high), 1);
}

// The directional moves of bars from .. from + count - 1 (count a multiple of 4), as pairs
// (+DM, -DM).
[[gnu::target("avx")]] void movesOf(const HighLow *prices, std::size_t from, std::size_t count,
                                    DoublePair *moves)
{
    const __m256d zero = _mm256_setzero_pd();
    for (std::size_t t = 0; t < count; t += 4) {
        const HighLow *bar = prices + from + t;
        // High and low of bars 0 and 2, 1 and 3, -1 and 1.
        const __m256d even = pair(&bar[0].high, &bar[2].high);
        const __m256d odd = pair(&bar[1].high, &bar[3].high);
        const __m256d before = pair(&bar[-1].high, &bar[1].high);
        const __m256d high = _mm256_unpacklo_pd(even, odd);
        const __m256d low = _mm256_unpackhi_pd(even, odd);
        const __m256d prevHigh = _mm256_unpacklo_pd(before, even);
        const __m256d prevLow = _mm256_unpackhi_pd(before, even);
        // Each move where it is above the larger of 0 and the other move.
        const __m256d plus = _mm256_sub_pd(high, prevHigh);
        const __m256d minus = _mm256_sub_pd(prevLow, low);
        const __m256d plusDM =
            _mm256_and_pd(plus, _mm256_cmp_pd(plus, _mm256_max_pd(zero, minus), _CMP_GT_OQ));
        const __m256d minusDM =
            _mm256_and_pd(minus, _mm256_cmp_pd(minus, _mm256_max_pd(zero, plus), _CMP_GT_OQ));
        const __m256d pairs02 = _mm256_unpacklo_pd(plusDM, minusDM);
        const __m256d pairs13 = _mm256_unpackhi_pd(plusDM, minusDM);
        double *out = reinterpret_cast<double *>(moves + t);
        _mm256_storeu_pd(out, _mm256_permute2f128_pd(pairs02, pairs13, 0x20));
        _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(pairs02, pairs13, 0x31));
    }
}

// The smoothed range, the 3-bar sum of the averages and the smoothed moves of `count` bars,
// into sums and dm; `ring` holds the smoothed ranges of the three bars before the block and gets
// those of its bars after them. With `Average`, also the ADX of the block before, from its DX,
// for the first `count` bars of it: its chain runs beside the other two.
template<bool Average>
[[gnu::always_inline, gnu::target("avx")]] inline void
smoothBlock(Lines &lines, const Factors &f, std::size_t count, const double *ranges,
            const DoublePair *moves, double *ring, Value *sums, DoublePair *dm, const double *dx,
            Value *adxOut)
{
    const DoublePair inverse2{f.inverse, f.inverse};
    double tr1 = lines.atr.tr1, sum = lines.atr.sum, adx = lines.adx;
    DoublePair smoothed = lines.dm;
    for (std::size_t t = 0; t < count; ++t) {
        tr1 = vexSumOf(tr1 * f.atrKeep, ranges[t]) * f.atrInverse;
        ring[t + 3] = tr1;
        // The range of three bars before from memory: kept in registers, the three would be
        // moved from one to the next on every bar.
        double dropped;
        asm("vsubsd %2, %1, %0" : "=x"(dropped) : "x"(sum), "m"(ring[t]));
        sum = vexSumOf(dropped, tr1);
        sums[t] = sum;
        smoothed = moves[t] + (smoothed - inverse2 * smoothed);
        dm[t] = smoothed;
        if constexpr (Average) {
            adx = vexSumOf(adx * f.keep, dx[t]) * f.inverse;
            adxOut[t] = adx;
        }
    }
    lines.atr.tr1 = tr1;
    lines.atr.sum = sum;
    lines.dm = smoothed;
    lines.adx = adx;
}

// The ADX of bars from .. to - 1 of a block from their DX.
[[gnu::always_inline, gnu::target("avx")]] inline void averageBlock(Lines &lines, const Factors &f,
                                                                   std::size_t from,
                                                                   std::size_t to,
                                                                   const double *dx, Value *out)
{
    double adx = lines.adx;
    for (std::size_t t = from; t < to; ++t) {
        adx = vexSumOf(adx * f.keep, dx[t]) * f.inverse;
        out[t] = adx;
    }
    lines.adx = adx;
}

// The average true range, the lines and the DX of `count` bars (a multiple of 4) from their
// smoothed moves and the 3-bar sums in `atr`, which then hold the averages; `ranges` holds the
// smoothed ranges of the two bars before the block and then those of its bars.
[[gnu::target("avx")]] void linesBlock(const Factors &f, std::size_t count, Value *atr,
                                       const double *ranges, const DoublePair *dm,
                                       Value *plusOut, Value *minusOut, double *dx)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d third = _mm256_set1_pd(ATRIndicator::Pass::kThird);
    const __m256d period = _mm256_set1_pd(f.period);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256d driftLimit = _mm256_set1_pd(ATRIndicator::Pass::kDriftLimit);
    const double *moves = reinterpret_cast<const double *>(dm);
    for (std::size_t t = 0; t < count; t += 4) {
        double *averages = reinterpret_cast<double *>(atr + t);
        // ATRIndicator::Pass::windowSum, four bars at a time.
        const __m256d rolling = _mm256_loadu_pd(averages);
        const __m256d own = _mm256_add_pd(
            _mm256_add_pd(_mm256_loadu_pd(ranges + t), _mm256_loadu_pd(ranges + t + 1)),
            _mm256_loadu_pd(ranges + t + 2));
        const __m256d drifted =
            _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(rolling, own), magnitude),
                          _mm256_mul_pd(driftLimit, own), _CMP_GT_OQ);
        const __m256d range = _mm256_mul_pd(pick(rolling, own, drifted), third);
        _mm256_storeu_pd(averages, range);
        const __m256d even = pair(moves + 2 * t, moves + 2 * t + 4);
        const __m256d odd = pair(moves + 2 * t + 2, moves + 2 * t + 6);
        const __m256d plusDM = _mm256_unpacklo_pd(even, odd);
        const __m256d minusDM = _mm256_unpackhi_pd(even, odd);
        // The divisor ATR * period / 100, 1 where it is 0.
        const __m256d divisor = _mm256_div_pd(_mm256_mul_pd(range, period), hundred);
        const __m256d scaled = _mm256_cmp_pd(divisor, zero, _CMP_NEQ_UQ);
        const __m256d h = pick(one, divisor, scaled);
        const __m256d plusDI = _mm256_div_pd(plusDM, h);
        const __m256d minusDI = _mm256_div_pd(minusDM, h);
        const __m256d sum = sumOf(plusDI, minusDI);
        const __m256d strength = _mm256_mul_pd(
            _mm256_div_pd(_mm256_and_pd(_mm256_sub_pd(plusDI, minusDI), magnitude), sum), hundred);
        _mm256_storeu_pd(reinterpret_cast<double *>(plusOut + t), plusDI);
        _mm256_storeu_pd(reinterpret_cast<double *>(minusOut + t), minusDI);
        _mm256_storeu_pd(dx + t, _mm256_andnot_pd(_mm256_cmp_pd(sum, zero, _CMP_EQ_OQ), strength));
    }
}

// Bars from .. to - 1 (a multiple of 4 of them) of the highs and lows `prices` and the true
// ranges `ranges`, from the lines of the bar before; each list's entries are written from
// `out`, its room at bar `from`.
[[gnu::target("avx")]] void computeLaned(const HighLow *prices, const double *ranges,
                                         std::size_t from, std::size_t to, const Factors &f,
                                         Lines &lines, Value *atrOut, Value *plusOut,
                                         Value *minusOut, Value *adxOut)
{
    alignas(32) DoublePair moves[kLaneBlock];
    alignas(32) DoublePair dm[kLaneBlock];
    alignas(32) double dx[2][kLaneBlock];
    // The smoothed ranges of a block, after those of the three bars before it.
    double ring[kLaneBlock + 3] = {lines.atr.tr3, lines.atr.tr2, lines.atr.tr1};
    std::size_t before = 0;
    for (std::size_t block = from, k = 0; block < to; block += kLaneBlock, k ^= 1) {
        const std::size_t count = std::min(kLaneBlock, to - block);
        const std::size_t at = block - from;
        movesOf(prices, block, count, moves);
        // The ADX of the block before, beside this block's smoothing.
        if (before == 0) {
            smoothBlock<false>(lines, f, count, ranges + block, moves, ring, atrOut + at, dm,
                               nullptr, nullptr);
        } else {
            smoothBlock<true>(lines, f, count, ranges + block, moves, ring, atrOut + at, dm,
                              dx[k ^ 1], adxOut + at - before);
            averageBlock(lines, f, count, before, dx[k ^ 1], adxOut + at - before);
        }
        linesBlock(f, count, atrOut + at, ring + 1, dm, plusOut + at, minusOut + at, dx[k]);
        lines.atr.tr3 = ring[count];
        lines.atr.tr2 = ring[count + 1];
        ring[0] = ring[count];
        ring[1] = ring[count + 1];
        ring[2] = ring[count + 2];
        before = count;
    }
    if (before != 0) {
        const std::size_t at = to - from - before;
        const std::size_t k = ((to - from - 1) / kLaneBlock) & 1;
        averageBlock(lines, f, 0, before, dx[k], adxOut + at);
    }
}

#endif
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
        if (auto period = wholeParam(3, value))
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
    guarded("update", [&] { computeFrom(start, pass ? &*pass : nullptr); });
    if (pass && pass->computes())
        guarded("update", [&] { pass->finish(getTrueRanges()); });
    hideWithoutATR(start);
    return true;
}

void ADXIndicator::computeFrom(std::size_t start, ATRIndicator::Pass *pass)
{
    // The columns of what the lines read, 24 bytes a bar rather than the 48 of a bar: a long
    // series waits on memory for every byte.
    const std::vector<HighLow> &prices = getHighLows();
    const std::vector<double> &ranges = getTrueRanges();
    const std::size_t size = prices.size();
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
        const HighLow bar = prices[i];
        const HighLow previous = prices[i - 1];
        // +DM and -DM side by side: each move where it is positive and larger than the other,
        // else 0. Selected by masks: on a long history which move wins is what a branch would
        // have to guess, wrongly about half the time. A move is kept where it is above the
        // larger of 0 and the other move; maxpd gives its second operand when either is not a
        // number, so beside a move that is not a number nothing is kept, as the comparisons
        // (up > down && up > 0) keep nothing.
        const DoublePair moves{bar.high - previous.high, previous.low - bar.low};
        const DoublePair other = __builtin_shufflevector(moves, moves, 1, 0);
        const DoublePair floor =
            DoublePair(_mm_max_pd(__m128d(DoublePair{0.0, 0.0}), __m128d(other)));
        const DoublePair directional = DoublePair(LaneBits(moves) & (moves > floor));
        if (i <= n)
            dm = dm + directional;
        else
            dm = dm - dm * inverse2 + directional;
        // The lines are the smoothed moves divided by ATR * period / 100, both in one division
        // of two lanes. The divisor is 1 without an ATR and where it is 0: an ATR that a long
        // run of equal bars has worn down to almost nothing gives a divisor that stays a
        // number, where the reciprocal of ATR * period would long have passed the largest
        // double and made the lines infinite and the ADX not a number for good.
        const double divisor = hasATR ? atr * period / 100 : 1.0;
        const double h = divisor == 0.0 ? 1.0 : divisor;
        const DoublePair lines = dm / DoublePair{h, h};
        const double plusDI = lines[0];
        const double minusDI = lines[1];
        // No directional movement at all yet: no trend strength, rather than
        // a 0/0 that the smoothing would carry on for good. Lines that are not numbers
        // (from prices that are not) make a DX that is not either.
        const double sum = sumOf(plusDI, minusDI);
        const double dx = sum == 0.0 ? 0.0 : std::abs(plusDI - minusDI) / sum * 100;
        s.adx = i <= n ? dx : sumOf(keep * s.adx, dx) * inverse;
        blocks.put(0, i, plusDI);
        blocks.put(1, i, minusDI);
        blocks.put(2, i, s.adx);
    };
    std::size_t from = start;
    State before = state;
#if defined(__x86_64__) && defined(__GNUC__)
    // A long stretch that the pass steps, past the starts of both smoothings, in lanes: the bars
    // before it and the last bar (whose moves before it are kept for the next update) as above.
    if (pass && hasLanes()) {
        const std::size_t lanesFrom =
            std::max({start, pass->next(), pass->meanFrom() + 1, n + 1});
        Values &atr = pass->values();
        if (lanesFrom + kLanedFrom < size && atr.capacity() >= size) {
            before = mATR->alongside(ranges, start, pass, blocks, state, next, lanesFrom);
            from = lanesFrom;
            // The lanes append to every list at their first bar; lines kept past it while the
            // average true range started afresh are left to the loop.
            Values *laned[] = {&atr, &mDIPlus, &mDIMinus, &mADX};
            if (std::all_of(std::begin(laned), std::end(laned),
                            [&](const Values *list) { return list->size() == lanesFrom; })) {
                const std::size_t lanesTo = lanesFrom + (size - 1 - lanesFrom) / 4 * 4;
                Lines lines{before.dm, before.adx, pass->smoothing()};
                const Factors factors{period, keep, inverse, pass->period() - 1,
                                      pass->inversePeriod()};
                computeLaned(prices.data(), ranges.data(), lanesFrom, lanesTo, factors, lines,
                             atr.room(), mDIPlus.room(), mDIMinus.room(), mADX.room());
                for (Values *list : laned)
                    list->appended(lanesTo - lanesFrom);
                pass->steppedTo(lanesTo, lines.atr);
                before = State{lines.dm, lines.dm, lines.adx};
                from = lanesTo;
            }
        }
    }
#endif
    mDMBefore = mATR->alongside(ranges, from, pass, blocks, before, next).dmBefore;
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
