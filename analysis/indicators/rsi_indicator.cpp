#include "analysis/indicators/rsi_indicator.h"

#include "analysis/values/averages.h"
#include "analysis/values/lanes.h"
#include "analysis/values/window_sum.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

RSIIndicator::RSIIndicator()
{
    mName = QStringLiteral("Relative Strength Index");
    mEnabled = true;
}

QString RSIIndicator::getFullName() const
{
    return QStringLiteral("RSI(%1)").arg(mPeriod);
}

void RSIIndicator::resetData()
{
    mValues.clear();
}

bool RSIIndicator::updateData()
{
    if (!mEnabled)
        return false;
    // The bodies alone, eight bytes a bar, held by the instrument in line with its bars.
    const auto &bodies = getBodies();
    const std::size_t size = bodies.size();
    if (size == 0)
        return false;
    const auto p = std::size_t(mPeriod);
    if (size < p) {
        mValues.resize(size);
        return false;
    }
    const std::size_t stored = std::min(mValues.size(), size);
    const std::size_t start = std::max(p - 1, stored == 0 ? 0 : stored - 1);
    // The entries from start on are appended in one pass, not filled with none first.
    mValues.resize(start);
    guarded("update", [&] { computeFrom(bodies, start); });
    if (mValues.size() < size)
        guarded("update", [&] { mValues.resize(size); });
    return true;
}

namespace {

// A body's part in the up and the down sum, b > 0 ? b : 0 and b > 0 ? 0 : -b to the bit (maxsd
// gives its first operand when it is the greater, else its second). The sign of a body is a coin
// toss on a long series: a branch on it, which the compiler makes of the plain conditional, is
// mispredicted every other bar.
[[gnu::always_inline]] inline double upPart(double b)
{
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(b), _mm_setzero_pd()));
}
[[gnu::always_inline]] inline double downPart(double b)
{
    return _mm_cvtsd_f64(_mm_max_sd(_mm_setzero_pd(), _mm_set_sd(-b)));
}

// The general form: it also takes bodies that are not finite, which poison a sliding sum, so
// each sum starts afresh on its own while one is in its window.
void slidingRsi(const std::vector<double> &bodies, std::size_t start, int period, Values &values)
{
    const auto p = std::size_t(period);
    const auto upBody = [&](std::size_t j) {
        const double b = bodies[j];
        return b > 0 ? b : 0.0;
    };
    const auto downBody = [&](std::size_t j) {
        const double b = bodies[j];
        return b > 0 ? 0.0 : -b;
    };
    WindowSum up;
    WindowSum down;
    bool started = start >= p;
    double upPrev = 0.0;
    double downPrev = 0.0;
    if (started) {
        up.restart(start - 1, p, upBody);
        down.restart(start - 1, p, downBody);
        upPrev = up.value();
        downPrev = down.value();
    }
    const double weight = period - 1;
    for (std::size_t i = start; i < bodies.size(); ++i) {
        if (started) {
            slideWindow(up, i, p, upBody);
            slideWindow(down, i, p, downBody);
        } else {
            up.restart(i, p, upBody);
            down.restart(i, p, downBody);
            started = true;
        }
        const double upNow = up.value();
        const double downNow = down.value();
        if (downNow == 0 && downPrev == 0)
            values[i] = values.at(i - 1);
        else
            values[i] = 100 - 100 / (1 + (weight * upPrev + upNow) / (weight * downPrev + downNow));
        upPrev = upNow;
        downPrev = downNow;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)

// A long series is computed four stretches at a time, side by side in the four lanes of one
// vector register: a stretch runs from one fresh sum to the bar before the next, and the sums
// over it depend on its bars alone. Each lane takes every step of the plain loop, in the same
// order, so that its values are the plain ones to the bit. Only the first bar of a stretch
// looks back past it (at the sums of the bar before, the end of the stretch before, and at its
// entry when it copies it): the lanes leave it as none, and it is filled in after them.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kStretch = WindowSum::kRestartEvery;
constexpr std::size_t kRound = kLanes * kStretch;
// Below this many bars from a fresh sum on, the plain loop is about as fast: the lanes cost as
// much for a stretch of the first lane alone as for four.
constexpr std::size_t kLanedFrom = 2 * kStretch;
// The lanes keep the parts of the bodies of their windows, a period of bars before each stretch
// and the stretch itself; beyond this period they would no longer stay in the caches.
constexpr std::size_t kLanedPeriods = 2048;

// The up and down parts of one bar of each lane.
struct alignas(32) LaneParts
{
    double up[kLanes];
    double down[kLanes];
};

// Each lane's sums at the first and at the last bar of its stretch.
struct LaneSums
{
    double firstUp[kLanes];
    double firstDown[kLanes];
    double lastUp[kLanes];
    double lastDown[kLanes];
    bool finite;
};

// compensatedAdd in each lane.
[[gnu::always_inline, gnu::target("avx")]] inline void compensatedAdd(__m256d &sum,
                                                                     __m256d &error, __m256d x)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d t = _mm256_add_pd(sum, x);
    const __m256d larger =
        _mm256_cmp_pd(_mm256_andnot_pd(sign, sum), _mm256_andnot_pd(sign, x), _CMP_GE_OQ);
    const __m256d small = _mm256_add_pd(_mm256_sub_pd(sum, t), x);
    const __m256d big = _mm256_add_pd(_mm256_sub_pd(x, t), sum);
    error = _mm256_add_pd(error, pick(big, small, larger));
    sum = t;
}

// The bars of lane k's stretch in a round of `count` bars: the last round of a series may end
// inside a stretch, and leave lanes without one.
std::size_t laneBars(std::size_t count, std::size_t k)
{
    return count > k * kStretch ? std::min(count - k * kStretch, kStretch) : 0;
}

// The `count` bars from `from` on (kLanedFrom .. kRound) into out, lane k taking the stretch from
// + k * kStretch on, its first bar none. `parts` has room for kStretch - 1 + period bars.
[[gnu::target("avx")]] void rsiLanes(const double *bodies, std::size_t from, std::size_t count,
                                     std::size_t period, double weight, LaneParts *parts,
                                     Value *out, LaneSums &sums)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d weights = _mm256_set1_pd(weight);
    const __m256d none = _mm256_castsi256_pd(_mm256_set1_epi64x(std::int64_t(Value::kNoneBits)));
    // A lane past the series' end takes the first lane's bars again, into values of its own
    // that are dropped.
    alignas(32) double dropped[kStretch];
    const double *lane0 = bodies + from;
    // Where each lane's bodies lie from the first lane's.
    const auto laneAt = [&](std::size_t k) {
        return laneBars(count, k) == 0 ? std::ptrdiff_t(0) : std::ptrdiff_t(k * kStretch);
    };
    std::ptrdiff_t at1 = laneAt(1), at2 = laneAt(2), at3 = laneAt(3);
    const auto laneOut = [&](std::size_t k) {
        return laneBars(count, k) == 0 ? dropped : reinterpret_cast<double *>(out + k * kStretch);
    };
    double *out0 = laneOut(0), *out1 = laneOut(1), *out2 = laneOut(2), *out3 = laneOut(3);
    // The bodies of the lanes' bars t.
    const auto bodiesAt = [&](std::ptrdiff_t t) __attribute__((always_inline, target("avx")))
    {
        const double *row = lane0 + t;
        const __m128d low = _mm_loadh_pd(_mm_load_sd(row), row + at1);
        const __m128d high = _mm_loadh_pd(_mm_load_sd(row + at2), row + at3);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
    };
    const auto window = std::ptrdiff_t(period);
    const __m256d length = _mm256_set1_pd(double(period));
    __m256d upSum = zero, upError = zero, downSum = zero, downError = zero;
    // The bars for which the last body that went into each sum as other than 0 stays in the
    // window (none when not above 0).
    __m256d upLeft = zero, downLeft = zero;
    for (std::ptrdiff_t t = 1 - window; t <= 0; ++t) {
        const __m256d b = bodiesAt(t);
        const __m256d up = _mm256_max_pd(b, zero);
        const __m256d down = _mm256_max_pd(zero, _mm256_xor_pd(b, sign));
        LaneParts &stored = parts[t + window - 1];
        _mm256_store_pd(stored.up, up);
        _mm256_store_pd(stored.down, down);
        compensatedAdd(upSum, upError, up);
        upLeft = pick(_mm256_sub_pd(upLeft, one), length, _mm256_cmp_pd(up, zero, _CMP_NEQ_UQ));
        compensatedAdd(downSum, downError, down);
        downLeft =
            pick(_mm256_sub_pd(downLeft, one), length, _mm256_cmp_pd(down, zero, _CMP_NEQ_UQ));
    }
    const auto inWindow = [&](__m256d left, __m256d sum, __m256d error)
                              __attribute__((always_inline, target("avx")))
    {
        return _mm256_and_pd(_mm256_cmp_pd(left, zero, _CMP_GT_OQ), _mm256_add_pd(sum, error));
    };
    __m256d upPrev = inWindow(upLeft, upSum, upError);
    __m256d downPrev = inWindow(downLeft, downSum, downError);
    _mm256_storeu_pd(sums.firstUp, upPrev);
    _mm256_storeu_pd(sums.firstDown, downPrev);
    __m256d previous = none;
    const auto store = [&](std::size_t t, __m256d values) __attribute__((always_inline, target("avx")))
    {
        const __m128d values01 = _mm256_castpd256_pd128(values);
        const __m128d values23 = _mm256_extractf128_pd(values, 1);
        _mm_storel_pd(out0 + t, values01);
        _mm_storeh_pd(out1 + t, values01);
        _mm_storel_pd(out2 + t, values23);
        _mm_storeh_pd(out3 + t, values23);
    };
    store(0, none);
    std::size_t t = 1;
    // The bars up to `last`.
    const auto rows = [&](std::size_t last) __attribute__((always_inline, target("avx"))) {
        for (; t < last; ++t) {
            const __m256d b = bodiesAt(std::ptrdiff_t(t));
            const __m256d up = _mm256_max_pd(b, zero);
            const __m256d down = _mm256_max_pd(zero, _mm256_xor_pd(b, sign));
            LaneParts &stored = parts[t + period - 1];
            _mm256_store_pd(stored.up, up);
            _mm256_store_pd(stored.down, down);
            const LaneParts &oldest = parts[t - 1];
            compensatedAdd(upSum, upError, _mm256_sub_pd(up, _mm256_load_pd(oldest.up)));
            compensatedAdd(downSum, downError, _mm256_sub_pd(down, _mm256_load_pd(oldest.down)));
            upLeft = pick(_mm256_sub_pd(upLeft, one), length, _mm256_cmp_pd(b, zero, _CMP_GT_OQ));
            downLeft =
                pick(_mm256_sub_pd(downLeft, one), length, _mm256_cmp_pd(b, zero, _CMP_LT_OQ));
            const __m256d upNow = inWindow(upLeft, upSum, upError);
            const __m256d downNow = inWindow(downLeft, downSum, downError);
            const __m256d numerator = _mm256_add_pd(_mm256_mul_pd(weights, upPrev), upNow);
            const __m256d denominator = _mm256_add_pd(_mm256_mul_pd(weights, downPrev), downNow);
            // Both 0 (of either sign) when no bit but the sign is set in either.
            const __m256d copies =
                _mm256_cmp_pd(_mm256_or_pd(downNow, downPrev), zero, _CMP_EQ_OQ);
            const __m256d q = _mm256_div_pd(numerator, denominator);
            const __m256d value =
                _mm256_sub_pd(hundred, _mm256_div_pd(hundred, _mm256_add_pd(one, q)));
            previous = pick(value, previous, copies);
            store(t, previous);
            upPrev = upNow;
            downPrev = downNow;
        }
    };
    // The lanes whose sums are finite, each lane's bit as its stretch ends (a sum that is not
    // finite stays so to there, and x - x is a number only for a finite x).
    int finite = 0;
    const auto ended = [&](int lane) __attribute__((always_inline, target("avx"))) {
        const __m256d numbers = _mm256_cmp_pd(_mm256_sub_pd(upSum, upSum),
                                              _mm256_sub_pd(downSum, downSum), _CMP_EQ_OQ);
        finite |= _mm256_movemask_pd(numbers) & (1 << lane);
    };
    // Each lane's stretch to its end, then the lane goes on with the first lane's bars.
    rows(laneBars(count, 3));
    ended(3);
    at3 = 0;
    out3 = dropped;
    rows(laneBars(count, 2));
    ended(2);
    at2 = 0;
    out2 = dropped;
    rows(laneBars(count, 1));
    ended(1);
    at1 = 0;
    out1 = dropped;
    rows(kStretch);
    ended(0);
    _mm256_storeu_pd(sums.lastUp, upPrev);
    _mm256_storeu_pd(sums.lastDown, downPrev);
    sums.finite = finite == (1 << kLanes) - 1;
}

// The first bar of each of the stretches of a round of `count` bars at out, from the sums of
// the bar before the round; and the bars after it that copy it. upPrev and downPrev move on to
// the round's last bar.
void joinLanes(const LaneSums &sums, std::size_t count, double weight, double &upPrev,
               double &downPrev, Value *out)
{
    for (std::size_t k = 0; k < kLanes && laneBars(count, k) != 0; ++k) {
        Value *stretch = out + k * kStretch;
        const double upNow = sums.firstUp[k];
        const double downNow = sums.firstDown[k];
        const Value first =
            downNow == 0 && downPrev == 0
                ? stretch[-1]
                : Value(100 - 100 / (1 + (weight * upPrev + upNow) / (weight * downPrev + downNow)));
        stretch[0] = first;
        // No computed value is none: the entries still none copy the first.
        for (std::size_t t = 1; t < laneBars(count, k) && !stretch[t].hasValue(); ++t)
            stretch[t] = first;
        upPrev = sums.lastUp[k];
        downPrev = sums.lastDown[k];
    }
}

#endif

} // namespace

// The sums of the up and down bodies of the p bars ending at each bar slide along with it,
// so that a bar costs the same whatever the period. This is slidingRsi for bodies that are all
// finite: then both sums start afresh together every WindowSum::kRestartEvery bars and nothing
// else needs checking. Each body is taken once; a slide adds the difference of the newest and
// the oldest term, one compensated step on each sum's chain instead of two (the difference's
// own rounding, over at most a few hundred steps, stays far below 1e-12 of the window's
// sum); and two bars' divisions are done together (each lane is the plain quotient). On a long
// series, four stretches between fresh sums at a time are computed side by side (rsiLanes).
void RSIIndicator::computeFrom(const std::vector<double> &bodies, std::size_t start)
{
    const auto p = std::size_t(mPeriod);
    const std::size_t size = bodies.size();
    const double *body = bodies.data();
    reserveRoom(mValues, size);
    const double weight = mPeriod - 1;
    double upSum = 0.0, upError = 0.0, downSum = 0.0, downError = 0.0;
    // The last bars whose body went into each sum as other than 0: a window with none of them
    // sums to exactly 0, as the plain sum does, for the rule that tests for it.
    const auto window = std::ptrdiff_t(p);
    const std::ptrdiff_t none = -window - 1;
    std::ptrdiff_t lastUp = none, lastDown = none;
    bool finite = true;
    // A body that is not finite leaves its sum not finite until the sums start afresh (inf
    // stays inf, or meets -inf as it leaves and turns NaN): the sums are checked then, not every
    // body on the way.
    const auto sumsFinite = [&] { return std::isfinite(upSum) && std::isfinite(downSum); };
    // The plain sums of the window ending at last.
    const auto restart = [&](std::size_t last) __attribute__((always_inline)) {
        finite &= sumsFinite();
        upSum = upError = downSum = downError = 0.0;
        lastUp = lastDown = none;
        for (std::size_t j = last + 1 - p; j <= last; ++j) {
            const double b = body[j];
            finite &= std::isfinite(b);
            const double u = upPart(b);
            const double d = downPart(b);
            compensatedAdd(upSum, upError, u);
            lastUp = u != 0.0 ? std::ptrdiff_t(j) : lastUp;
            compensatedAdd(downSum, downError, d);
            lastDown = d != 0.0 ? std::ptrdiff_t(j) : lastDown;
        }
    };
    const auto upValue = [&](std::size_t at) {
        return lastUp + window > std::ptrdiff_t(at) ? upSum + upError : 0.0;
    };
    const auto downValue = [&](std::size_t at) {
        return lastDown + window > std::ptrdiff_t(at) ? downSum + downError : 0.0;
    };

    double upPrev = 0.0;
    double downPrev = 0.0;
    std::size_t steps = 0; // slides since the last fresh sum
    std::size_t i = start;
    if (start >= p) {
        restart(start - 1);
        upPrev = upValue(start - 1);
        downPrev = downValue(start - 1);
    } else {
        steps = WindowSum::kRestartEvery - 1;
    }
    // Entries are written in order into the list's room (reserved above for every bar), so the
    // one before is the entry just behind; they are counted in once, after the loop. Pushed one
    // by one, the list's size would go to memory and back on every bar.
    Value *end = mValues.room();
    const auto write = [&](double value, bool copies) __attribute__((always_inline)) {
        *end = copies ? end[-1] : Value(value);
        ++end;
    };
    // The quotient's numerator and denominator of the bar at i, and whether it copies the one
    // before.
    struct Fraction
    {
        double numerator, denominator;
        bool copies;
    };
    const auto fraction = [&](std::size_t at) __attribute__((always_inline)) {
        if (++steps >= WindowSum::kRestartEvery) {
            restart(at);
            steps = 0;
        } else {
            const double bNew = body[at];
            const double bOld = body[at - p];
            compensatedAdd(upSum, upError, upPart(bNew) - upPart(bOld));
            compensatedAdd(downSum, downError, downPart(bNew) - downPart(bOld));
            // A finite body goes into the up sum as other than 0 when above 0, into the down
            // sum when below.
            lastUp = bNew > 0 ? std::ptrdiff_t(at) : lastUp;
            lastDown = bNew < 0 ? std::ptrdiff_t(at) : lastDown;
        }
        const double upNow = upValue(at);
        const double downNow = downValue(at);
        const Fraction f{weight * upPrev + upNow, weight * downPrev + downNow,
                         downNow == 0 && downPrev == 0};
        upPrev = upNow;
        downPrev = downNow;
        return f;
    };
    // The bars from i up to `to`.
    const auto plain = [&](std::size_t to) __attribute__((always_inline)) {
        for (; i + 1 < to; i += 2) {
            const Fraction first = fraction(i);
            const Fraction second = fraction(i + 1);
            const DoublePair q = DoublePair{first.numerator, second.numerator}
                                 / DoublePair{first.denominator, second.denominator};
            const DoublePair r = 100 - 100 / (1 + q);
            write(r[0], first.copies);
            write(r[1], second.copies);
        }
        if (i < to) {
            const Fraction last = fraction(i);
            write(100 - 100 / (1 + last.numerator / last.denominator), last.copies);
            ++i;
        }
    };
#if defined(__x86_64__) && defined(__GNUC__)
    // The rounds of stretches side by side start at a fresh sum; the bars before it go the
    // plain way, and so do the few after the last round.
    const std::size_t laned = start >= p ? start + kStretch - 1 : start;
    if (p <= kLanedPeriods && size > laned && size - laned >= kLanedFrom && hasLanes()) {
        plain(laned);
        const std::unique_ptr<LaneParts[]> parts(new LaneParts[kStretch - 1 + p]);
        LaneSums sums;
        // The last round may end inside a stretch, short of the others.
        while (size - i >= kLanedFrom) {
            const std::size_t count = std::min(size - i, kRound);
            rsiLanes(body, i, count, p, weight, parts.get(), end, sums);
            joinLanes(sums, count, weight, upPrev, downPrev, end);
            finite &= sums.finite;
            i += count;
            end += count;
        }
        // The rounds end where a fresh sum is due, as the bars before them did: the plain loop
        // starts afresh at the bar after the last round.
    }
#endif
    plain(size);
    mValues.appended(std::size_t(end - mValues.room()));
    // A body that is not finite poisons the sums above for good: the general form handles it.
    finite &= sumsFinite();
    if (!finite)
        slidingRsi(bodies, start, mPeriod, mValues);
}
