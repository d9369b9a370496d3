#include "analysis/rsi_indicator.h"

#include "analysis/averages.h"
#include "analysis/window_sum.h"

#include <algorithm>
#include <cmath>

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
    mValues.resize(size);
    guarded("update", [&] { computeFrom(bars, start); });
    return true;
}

namespace {

double body(const Bar &bar)
{
    return bar.mClose - bar.mOpen;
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
    std::optional<double> *out = mValues.data();
    const double weight = mPeriod - 1;
    double upSum = 0.0, upError = 0.0, downSum = 0.0, downError = 0.0;
    std::ptrdiff_t upCount = 0, downCount = 0;
    bool finite = true;
    // The plain sums of the window ending at last.
    const auto restart = [&](std::size_t last) {
        upSum = upError = downSum = downError = 0.0;
        upCount = downCount = 0;
        for (std::size_t j = last + 1 - p; j <= last; ++j) {
            const double b = body(bar[j]);
            finite &= std::isfinite(b);
            const double u = b > 0 ? b : 0.0;
            const double d = b > 0 ? 0.0 : -b;
            compensatedAdd(upSum, upError, u);
            upCount += u != 0.0;
            compensatedAdd(downSum, downError, d);
            downCount += d != 0.0;
        }
    };
    const auto upValue = [&] { return upCount == 0 ? 0.0 : upSum + upError; };
    const auto downValue = [&] { return downCount == 0 ? 0.0 : downSum + downError; };

    double upPrev = 0.0;
    double downPrev = 0.0;
    std::size_t steps = 0; // slides since the last fresh sum
    std::size_t i = start;
    if (start >= p) {
        restart(start - 1);
        upPrev = upValue();
        downPrev = downValue();
    } else {
        steps = WindowSum::kRestartEvery - 1;
    }
    // The quotients of a bar waiting for its pair.
    double heldUp = 0.0, heldDown = 0.0;
    bool heldCopies = false, held = false;
    const auto write = [&](std::size_t at, double value, bool copies) {
        if (copies)
            out[at] = mValues.at(at - 1);
        else
            out[at] = value;
    };
    for (; i < size; ++i) {
        if (++steps >= WindowSum::kRestartEvery) {
            restart(i);
            steps = 0;
        } else {
            const double bNew = body(bar[i]);
            const double bOld = body(bar[i - p]);
            finite &= std::isfinite(bNew);
            const double uNew = bNew > 0 ? bNew : 0.0;
            const double dNew = bNew > 0 ? 0.0 : -bNew;
            const double uOld = bOld > 0 ? bOld : 0.0;
            const double dOld = bOld > 0 ? 0.0 : -bOld;
            compensatedAdd(upSum, upError, uNew - uOld);
            compensatedAdd(downSum, downError, dNew - dOld);
            upCount += std::ptrdiff_t(uNew != 0.0) - std::ptrdiff_t(uOld != 0.0);
            downCount += std::ptrdiff_t(dNew != 0.0) - std::ptrdiff_t(dOld != 0.0);
        }
        const double upNow = upValue();
        const double downNow = downValue();
        const double numerator = weight * upPrev + upNow;
        const double denominator = weight * downPrev + downNow;
        const bool copies = downNow == 0 && downPrev == 0;
        upPrev = upNow;
        downPrev = downNow;
        if (!held) {
            heldUp = numerator;
            heldDown = denominator;
            heldCopies = copies;
            held = true;
            continue;
        }
        const DoublePair q = DoublePair{heldUp, numerator} / DoublePair{heldDown, denominator};
        const DoublePair r = 100 - 100 / (1 + q);
        write(i - 1, r[0], heldCopies);
        write(i, r[1], copies);
        held = false;
    }
    if (held)
        write(size - 1, 100 - 100 / (1 + heldUp / heldDown), heldCopies);
    // A body that is not finite poisons the sums above for good: the general form handles it.
    if (!finite)
        slidingRsi(bars, start, mPeriod, mValues);
}
