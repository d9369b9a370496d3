#include "analysis/rsi_indicator.h"

#include "analysis/averages.h"
#include "analysis/window_sum.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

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
    const auto &bars = getBars();
    const std::size_t size = bars.size();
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
    guarded("update", [&] { computeFrom(bars, start); });
    if (mValues.size() < size)
        guarded("update", [&] { mValues.resize(size); });
    return true;
}

namespace {

double body(const Bar &bar)
{
    return bar.mClose - bar.mOpen;
}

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
void slidingRsi(const std::vector<Bar> &bars, std::size_t start, int period, Values &values)
{
    const auto p = std::size_t(period);
    const auto upBody = [&](std::size_t j) {
        const double b = body(bars[j]);
        return b > 0 ? b : 0.0;
    };
    const auto downBody = [&](std::size_t j) {
        const double b = body(bars[j]);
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
    for (std::size_t i = start; i < bars.size(); ++i) {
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

} // namespace

// The sums of the up and down bodies of the p bars ending at each bar slide along with it,
// so that a bar costs the same whatever the period. This is slidingRsi for bodies that are all
// finite: then both sums start afresh together every WindowSum::kRestartEvery bars and nothing
// else needs checking. Each body is taken once; a slide adds the difference of the newest and
// the oldest term, one compensated step on each sum's chain instead of two (the difference's
// own rounding, over at most a few hundred steps, stays far below 1e-12 of the window's
// sum); and two bars' divisions are done together (each lane is the plain quotient).
void RSIIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const auto p = std::size_t(mPeriod);
    const std::size_t size = bars.size();
    const Bar *bar = bars.data();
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
            const double b = body(bar[j]);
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
            const double bNew = body(bar[at]);
            const double bOld = body(bar[at - p]);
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
    for (; i + 1 < size; i += 2) {
        const Fraction first = fraction(i);
        const Fraction second = fraction(i + 1);
        const DoublePair q = DoublePair{first.numerator, second.numerator}
                             / DoublePair{first.denominator, second.denominator};
        const DoublePair r = 100 - 100 / (1 + q);
        write(r[0], first.copies);
        write(r[1], second.copies);
    }
    if (i < size) {
        const Fraction last = fraction(i);
        write(100 - 100 / (1 + last.numerator / last.denominator), last.copies);
    }
    mValues.appended(std::size_t(end - mValues.room()));
    // A body that is not finite poisons the sums above for good: the general form handles it.
    finite &= sumsFinite();
    if (!finite)
        slidingRsi(bars, start, mPeriod, mValues);
}
