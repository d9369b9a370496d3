#include "analysis/indicators/std_indicator.h"

#include "analysis/values/window_sum.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) && defined(__GNUC__)
#include "analysis/values/lanes.h"
#endif

STDIndicator::STDIndicator() : mMA(std::make_unique<MAIndicator>())
{
    mName = QStringLiteral("Standard Deviation");
    mPeriod = 40;
    mMA->mPeriod = mPeriod;
    mMA->mEnabled = true;
}

QString STDIndicator::getFullName() const
{
    return QStringLiteral("Standard Deviation(%1)").arg(mPeriod);
}

void STDIndicator::resetData()
{
    mValues.clear();
    mMA->resetData();
}

void STDIndicator::releaseData()
{
    resetData();
    mValues = Values();
    mMA->releaseData();
}

void STDIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mMA->setSymbol(symbol);
}

bool STDIndicator::setPeriod(int period)
{
    if (period == mPeriod)
        return false;
    mPeriod = period;
    mMA->setPeriod(period);
    resetData();
    const bool averaged = mMA->updateData();
    const bool updated = updateData();
    return averaged ? updated : averaged;
}

namespace {

// Below a 64th of the terms' size, cancellation could cost more than 1e-13 of the result.
constexpr double kCancellation = 1.0 / 64;

// The squared deviations from the window's mean m, sum of (x - m)^2, come from two sliding sums
// of the closes taken from an anchor K near the mean: with d = m - K it is
// sum (x - K)^2 - 2 d sum (x - K) + p d^2. Far from the anchor the three terms cancel and
// their rounding would show, so once the result is small beside them the anchor moves to the
// mean, where the first sum alone is the plain one. This general form also takes terms that
// are not finite, which poison a sliding sum, so each sum starts afresh on its own while one
// is in its window.
void slidingDeviation(const std::vector<double> &closes, std::size_t first, int period,
                      const Values &means, Values &values)
{
    const auto p = std::size_t(period);
    double anchor = 0.0;
    const auto shifted = [&](std::size_t j) { return closes[j] - anchor; };
    const auto squared = [&](std::size_t j) {
        const double d = closes[j] - anchor;
        return d * d;
    };
    WindowSum deviations;
    WindowSum squares;
    bool anchored = false;
    for (std::size_t i = first; i < closes.size(); ++i) {
        const double m = means.value(i);
        double s = 0.0;
        if (anchored) {
            slideWindow(deviations, i, p, shifted);
            slideWindow(squares, i, p, squared);
            const double d = m - anchor;
            const double s1 = deviations.value();
            const double s2 = squares.value();
            s = s2 - 2 * d * s1 + period * d * d;
            anchored = s > (s2 + std::abs(2 * d * s1) + period * d * d) * kCancellation;
        }
        if (!anchored) {
            anchor = m;
            deviations.restart(i, p, shifted);
            squares.restart(i, p, squared);
            s = squares.value();
            anchored = true;
        }
        values[i] = 2 * std::sqrt(s / period);
    }
}

// The sums the fused loop below slides around an anchor K, each lane of a pair for one of them,
// and the sizes that bound their rounding (see computeFrom).
struct Slide
{
    DoublePair sum{0.0, 0.0};   // sum (x - K), sum (x - K)^2
    DoublePair error{0.0, 0.0}; // their compensation
    DoublePair size{0.0, 0.0};  // sum |x - K| and sum (x - K)^2 over every term added or taken
};

[[gnu::always_inline]] inline DoublePair magnitude(DoublePair x)
{
    using Bits = long long __attribute__((vector_size(16)));
    constexpr long long kNoSign = 0x7fffffffffffffffLL;
    return DoublePair(Bits(x) & Bits{kNoSign, kNoSign});
}

// Knuth's two-sum on both lanes: sum + error stays the exact total of what was added.
[[gnu::always_inline]] inline void twoSum(DoublePair &sum, DoublePair &error, DoublePair x)
{
    const DoublePair t = sum + x;
    const DoublePair z = t - sum;
    error += (sum - (t - z)) + (x - z);
    sum = t;
}

// Slides the window on by one close: the newest in, the oldest out.
[[gnu::always_inline]] inline void slideOn(Slide &slide, double newest, double oldest,
                                           double anchor)
{
    const DoublePair d = DoublePair{newest, oldest} - anchor;
    const DoublePair q = d * d;
    twoSum(slide.sum, slide.error,
           __builtin_shufflevector(d, q, 0, 2) - __builtin_shufflevector(d, q, 1, 3));
    const DoublePair ad = magnitude(d);
    slide.size += __builtin_shufflevector(ad, q, 0, 2) + __builtin_shufflevector(ad, q, 1, 3);
}

// Within 2^-40 of the result: 2^13 times its size in units of u.
constexpr double kSlack = 8192.0;

// The sums of squared deviations s of two windows (one a lane) from their sums around the anchor
// and their means m, with size the larger of their rounding sizes; bit k of the result is set
// when lane k's bound holds (not where the bound or s is not a number).
[[gnu::always_inline]] inline int deviations(DoublePair s1, DoublePair s2, DoublePair size,
                                            DoublePair m, double anchor, double period,
                                            DoublePair &s)
{
    const DoublePair dm = m - anchor;
    const DoublePair pd2 = period * dm * dm;
    s = s2 - 2 * dm * s1 + pd2;
    const DoublePair bound = 10 * size[1] + 20 * size[0] * magnitude(dm) + 5 * pd2;
    return _mm_movemask_pd(__m128d(kSlack * s - bound >= 0));
}

// Fresh sums of the window ending at last.
[[gnu::always_inline]] inline Slide freshSums(const double *close, std::size_t last, std::size_t p,
                                              double anchor)
{
    Slide slide;
    for (std::size_t j = last + 1 - p; j <= last; ++j) {
        const double d = close[j] - anchor;
        const DoublePair terms{d, d * d};
        twoSum(slide.sum, slide.error, terms);
        slide.size += magnitude(terms);
    }
    return slide;
}
[[gnu::noinline]] Slide freshSlide(const double *close, std::size_t last, std::size_t p,
                                   double anchor)
{
    return freshSums(close, last, p, anchor);
}
#if defined(__x86_64__) && defined(__GNUC__)
// The same in the instructions of AVX, which take three operands: no copies of the sums.
[[gnu::noinline, gnu::target("avx")]] Slide freshSlideWide(const double *close, std::size_t last,
                                                           std::size_t p, double anchor)
{
    return freshSums(close, last, p, anchor);
}
#endif

// A compensated sum's own error grows with its steps at the scale of u^2; this many keep it far
// below the bound of the fused loop (see computeFrom).
constexpr std::size_t kMaxSteps = std::size_t(1) << 16;

// The fused loop's state as it moves along the bars (see computeFrom): the average's rolling
// sum, the deviation's sums around the anchor, and the ends of both lists.
struct Fused
{
    const double *close;
    std::size_t p;
    double period;
    double scale;     // 4 / p
    std::size_t next; // the first position not done
    double sum;       // the average's window sum at the position before
    Value *meansEnd;
    Value *outEnd;
    double anchor;
    Slide slide;
    std::size_t steps;
    bool finite;
    bool wide; // AVX at hand

    [[gnu::always_inline]] static void append(Value *&end, double value) { *end++ = value; }

    // Fresh sums of the window ending at last around its mean m; the sum of squares.
    [[gnu::always_inline]] double restart(std::size_t last, double m)
    {
        anchor = m;
#if defined(__x86_64__) && defined(__GNUC__)
        slide = wide ? freshSlideWide(close, last, p, m) : freshSlide(close, last, p, m);
#else
        slide = freshSlide(close, last, p, m);
#endif
        steps = 0;
        const DoublePair sizes = slide.size;
        finite &= std::isfinite(sizes[0] + sizes[1]);
        return (slide.sum + slide.error)[1];
    }

    // The sum of squared deviations of the window ending at i, whose mean is m, the one ending
    // at i - 1 summed already.
    [[gnu::always_inline]] double single(std::size_t i, double m)
    {
        Slide z = slide;
        slideOn(z, close[i], close[i - p], anchor);
        const DoublePair sums = z.sum + z.error;
        DoublePair s;
        if ((deviations(DoublePair{sums[0], sums[0]}, DoublePair{sums[1], sums[1]}, z.size,
                        DoublePair{m, m}, anchor, period, s)
             & 1)
            && ++steps < kMaxSteps) {
            slide = z;
            return s[0];
        }
        return restart(i, m);
    }

    // The average and the deviation at i and i + 1, the position before done.
    [[gnu::always_inline]] void pair(std::size_t i)
    {
        const DoublePair periods{period, period};
        const double sumA = sum + (close[i] - close[i - p]);
        sum = sumA + (close[i + 1] - close[i + 1 - p]);
        const DoublePair m = DoublePair{sumA, sum} / periods;
        // Both windows slid at once: the two steps added together into the compensated sums,
        // the first window's sums taken from the first step alone (one rounding more each,
        // which the bound's factors hold); their bounds tested together, and where one fails
        // each window is done alone.
        const DoublePair dA = DoublePair{close[i], close[i - p]} - anchor;
        const DoublePair dB = DoublePair{close[i + 1], close[i + 1 - p]} - anchor;
        const DoublePair qA = dA * dA;
        const DoublePair qB = dB * dB;
        const DoublePair stepA =
            __builtin_shufflevector(dA, qA, 0, 2) - __builtin_shufflevector(dA, qA, 1, 3);
        const DoublePair stepB =
            __builtin_shufflevector(dB, qB, 0, 2) - __builtin_shufflevector(dB, qB, 1, 3);
        const DoublePair sumsA = (slide.sum + stepA) + slide.error;
        Slide b = slide;
        twoSum(b.sum, b.error, stepA + stepB);
        const DoublePair magnitudes = magnitude(dA) + magnitude(dB);
        const DoublePair squares = qA + qB;
        b.size += __builtin_shufflevector(magnitudes, squares, 0, 2)
                  + __builtin_shufflevector(magnitudes, squares, 1, 3);
        const DoublePair sumsB = b.sum + b.error;
        DoublePair s;
        steps += 2;
        if (deviations(__builtin_shufflevector(sumsA, sumsB, 0, 2),
                       __builtin_shufflevector(sumsA, sumsB, 1, 3), b.size, m, anchor, period, s)
                == 3
            && steps < kMaxSteps) {
            slide = b;
        } else {
            steps -= 2;
            const double sA = single(i, m[0]);
            s = DoublePair{sA, single(i + 1, m[1])};
        }
        const DoublePair r = DoublePair(_mm_sqrt_pd(__m128d(s * DoublePair{scale, scale})));
        append(meansEnd, m[0]);
        append(meansEnd, m[1]);
        append(outEnd, r[0]);
        append(outEnd, r[1]);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)

// Both pairs of four positions from i again as the pair loop does them, which stops at a close
// that is not finite (the general form takes over); the position after them. Out of the loop
// of four: its calls would take the loop's registers.
[[gnu::noinline, gnu::target("avx")]] std::size_t pairsAgain(Fused &f, std::size_t i)
{
    f.pair(i);
    if (!f.finite)
        return i + 2;
    f.pair(i + 2);
    return i + 4;
}

[[gnu::always_inline, gnu::target("avx")]] inline DoublePair low(__m256d x)
{
    return DoublePair(_mm256_castpd256_pd128(x));
}
[[gnu::always_inline, gnu::target("avx")]] inline DoublePair high(__m256d x)
{
    return DoublePair(_mm256_extractf128_pd(x, 1));
}
[[gnu::always_inline, gnu::target("avx")]] inline __m256d joined(DoublePair low, DoublePair high)
{
    return _mm256_set_m128d(__m128d(high), __m128d(low));
}

// Four positions a step from i on while four are left, two pairs of windows, each pair as
// Fused::pair slides it but every operation off the compensated sums' chain taken for all four
// windows at once, each lane the plain one: the same numbers. The two pairs' steps enter the
// compensated sums in order and the four bounds are tested together; where one fails, or fresh
// sums are due within the step, both pairs are done again by Fused::pair, so that every value is
// the one two positions a step give.
[[gnu::target("avx")]] Fused fourBarSteps(Fused f, std::size_t size)
{
    std::size_t i = f.next;
    const double *close = f.close;
    const std::size_t p = f.p;
    const __m256d periods = _mm256_set1_pd(f.period);
    const __m256d scales = _mm256_set1_pd(f.scale);
    const __m256d noSign = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    // The bound's factors of the sizes: 20 of sum |x - K|, 10 of sum (x - K)^2.
    const __m256d sizeFactors = _mm256_setr_pd(20.0, 10.0, 20.0, 10.0);
    while (i + 3 < size) {
        // The steps before fresh sums are due: each accepted step takes four.
        const std::size_t from = i;
        const std::size_t end = std::min(size - 3, i + (kMaxSteps - 1 - f.steps) / 4 * 4);
        // The loop's state in registers: stores into the lists could alias the counts.
        const __m256d anchors = _mm256_set1_pd(f.anchor);
        double sum = f.sum;
        Slide slide = f.slide;
        Value *meansEnd = f.meansEnd;
        Value *outEnd = f.outEnd;
        for (; i < end; i += 4) {
            // The average's rolling sum, one position after the other as the pair adds it.
            const __m256d newest = _mm256_loadu_pd(close + i);
            const __m256d oldest = _mm256_loadu_pd(close + i - p);
            const __m256d change = _mm256_sub_pd(newest, oldest);
            const DoublePair change01 = low(change);
            const DoublePair change23 = high(change);
            const double sum0 = sum + change01[0];
            const double sum1 = sum0 + change01[1];
            const double sum2 = sum1 + change23[0];
            const double sum3 = sum2 + change23[1];
            const __m256d m = _mm256_div_pd(_mm256_setr_pd(sum0, sum1, sum2, sum3), periods);

            // Windows 0 and 2 in one register, 1 and 3 in the other, each laid out as the pair
            // has its first and its second: the newest close beside the oldest.
            const __m256d d02 = _mm256_sub_pd(_mm256_unpacklo_pd(newest, oldest), anchors);
            const __m256d d13 = _mm256_sub_pd(_mm256_unpackhi_pd(newest, oldest), anchors);
            const __m256d q02 = _mm256_mul_pd(d02, d02);
            const __m256d q13 = _mm256_mul_pd(d13, d13);
            const __m256d steps02 = _mm256_hsub_pd(d02, q02);
            const __m256d pairSteps = _mm256_add_pd(steps02, _mm256_hsub_pd(d13, q13));
            const __m256d magnitudes =
                _mm256_add_pd(_mm256_and_pd(d02, noSign), _mm256_and_pd(d13, noSign));
            const __m256d sizeSteps = _mm256_hadd_pd(magnitudes, _mm256_add_pd(q02, q13));
            Slide first = slide;
            twoSum(first.sum, first.error, low(pairSteps));
            first.size += low(sizeSteps);
            Slide second = first;
            twoSum(second.sum, second.error, high(pairSteps));
            second.size += high(sizeSteps);
            // Windows 0 and 2 from the sums before their pair and their own step, 1 and 3 from
            // the sums after it; then the sums of x - K of all four in one register, of
            // (x - K)^2 in the other.
            const __m256d sums02 =
                _mm256_add_pd(_mm256_add_pd(joined(slide.sum, first.sum), steps02),
                              joined(slide.error, first.error));
            const __m256d sums13 =
                _mm256_add_pd(joined(first.sum, second.sum), joined(first.error, second.error));
            const __m256d s1 = _mm256_unpacklo_pd(sums02, sums13);
            const __m256d s2 = _mm256_unpackhi_pd(sums02, sums13);

            // The four bounds as deviations() tests them, each pair with its own sizes.
            const __m256d dm = _mm256_sub_pd(m, anchors);
            const __m256d pd2 = _mm256_mul_pd(_mm256_mul_pd(periods, dm), dm);
            const __m256d s = _mm256_add_pd(
                _mm256_sub_pd(s2, _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), dm), s1)), pd2);
            const __m256d sizes = _mm256_mul_pd(joined(first.size, second.size), sizeFactors);
            const __m256d bound = _mm256_add_pd(
                _mm256_add_pd(_mm256_permute_pd(sizes, 0xF),
                              _mm256_mul_pd(_mm256_movedup_pd(sizes), _mm256_and_pd(dm, noSign))),
                _mm256_mul_pd(_mm256_set1_pd(5.0), pd2));
            const __m256d holds =
                _mm256_cmp_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(kSlack), s), bound),
                              _mm256_setzero_pd(), _CMP_GE_OQ);
            if (_mm256_movemask_pd(holds) != 15)
                break;
            sum = sum3;
            slide = second;
            _mm256_storeu_pd(reinterpret_cast<double *>(meansEnd), m);
            _mm256_storeu_pd(reinterpret_cast<double *>(outEnd),
                             _mm256_sqrt_pd(_mm256_mul_pd(s, scales)));
            meansEnd += 4;
            outEnd += 4;
        }
        f.sum = sum;
        f.slide = slide;
        f.meansEnd = meansEnd;
        f.outEnd = outEnd;
        f.steps += i - from;
        if (i + 3 >= size)
            break;
        i = pairsAgain(f, i);
        if (!f.finite)
            break;
    }
    f.next = i;
    return f;
}

#endif

} // namespace

// Where the inner average has this indicator's period and bars, one loop computes both (see
// computeFrom); else the average updates itself and the general form follows it.
bool STDIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const std::vector<double> &closes = getCloses();
    const std::size_t size = closes.size();
    const auto p = std::size_t(mPeriod);
    const bool fused = mMA->mEnabled && mMA->mPeriod == mPeriod && &mMA->getBars() == &getBars();
    if (!fused || size == 0 || mPeriod < 2 || p >= size)
        mMA->updateData();
    if (size == 0)
        return false;
    if (mPeriod < 2 || p >= size) {
        mValues.resize(size);
        return false;
    }
    // Both lists resume at the last position either has stored, its bar may have changed.
    const auto lastStored = [size](const Values &v) {
        return v.empty() ? std::size_t(0) : std::min(v.size(), size) - 1;
    };
    const std::size_t a = std::max(p - 1, std::min(lastStored(mValues), lastStored(mMA->mValues)));
    if (fused) {
        // The fused loop appends from a on (see computeFrom), into lists with room for all bars.
        for (Values *list : {&mValues, &mMA->mValues}) {
            list->resize(a);
            reserveRoom(*list, size);
        }
    } else {
        mValues.resize(size);
    }
    guarded("update", [&] {
        if (fused)
            computeFrom(closes, a);
        else
            slidingDeviation(closes, a, mPeriod, mMA->mValues, mValues);
    });
    // After an error too, both lists have an entry for every bar.
    mValues.resize(size);
    if (fused)
        mMA->mValues.resize(size);
    return true;
}

// The average and the deviation in one loop, for closes that are all finite. The average keeps
// the same rolling sum as the average's own update (one window sum at the start, then the
// difference of the newest and the oldest close), so its values are the same. The deviation
// slides the sums around an anchor K, as the general form does, but without a fixed cadence of
// fresh sums: along with them it keeps a bound on their rounding, and sums afresh around the
// mean when that bound no longer holds the result within 2^-40 of itself (a flat window, a
// window much calmer than the ones before, an anchor left far behind). Two positions a step
// (four where the processor has AVX), their divisions and square roots taken together, each
// lane the plain one.
//
// The bound, in units u = 2^-53 of one operation's rounding, with d = m - K: both sums are
// compensated, so only their terms' rounding stays, at most 3u of each |x - K| (F sums them)
// and 5u of each (x - K)^2 (G) (two steps are added together before they enter the sums), and
// the sums' own last rounding, plus uF and uG for a window whose sums are the compensated ones
// plus one step. Then s = S2 - 2 d S1 + p d^2 errs by at most
// u (6 G + 4 S2 + 8 |d| F + 12 |d| |S1| + 5 p d^2), which is below u (10 G + 20 |d| F + 5 p d^2)
// since |S1| <= F and S2 <= G.
void STDIndicator::computeFrom(const std::vector<double> &closes, std::size_t first)
{
    const std::size_t size = closes.size();
    const auto p = std::size_t(mPeriod);
    const double period = mPeriod;
    const double *close = closes.data();
    // Both lists end at first and have room for every bar (updateData): each entry is written
    // once, into the room past the list's end, where a resize would first fill it with none;
    // they are counted in before anything reads them. Writes through two pointers that live in
    // registers: appended one by one, each list's size would go to memory and back every bar.
    Values &means = mMA->mValues;
    Values &out = mValues;
    // Twice the root of s / p as the root of s times 4 / p: one multiplication where the plain
    // form divides, the longest step of the loop's chain; it differs from it by a rounding.
    const double scale = 4 / period;
    Fused f{close, p, period, scale, first + 1, 0.0, means.room(), out.room(), 0.0, Slide{}, 0,
            true, false};

    // The average's window sum at first, added from first downwards as the average's own is.
    for (std::size_t j = first + 1; j-- > first + 1 - p;)
        f.sum += close[j];
    {
        const double m = f.sum / period;
        Fused::append(f.meansEnd, m);
        Fused::append(f.outEnd, std::sqrt(f.restart(first, m) * scale));
    }
#if defined(__x86_64__) && defined(__GNUC__)
    f.wide = mFourBarSteps && hasLanes();
    if (f.wide)
        f = fourBarSteps(f, size);
#endif
    std::size_t i = f.next;
    for (; i + 1 < size && f.finite; i += 2)
        f.pair(i);
    // The last position alone, or the averages still missing when a close was not finite.
    for (; i < size; ++i) {
        f.sum += close[i] - close[i - p];
        const double m = f.sum / period;
        Fused::append(f.meansEnd, m);
        if (f.finite)
            Fused::append(f.outEnd, std::sqrt(f.single(i, m) * scale));
    }
    means.appended(std::size_t(f.meansEnd - means.room()));
    out.appended(std::size_t(f.outEnd - out.room()));
    // A close that is not finite poisons the sums above for good: the general form handles it.
    if (!f.finite) {
        out.resize(size);
        slidingDeviation(closes, first, mPeriod, mMA->mValues, mValues);
    }
}
