#include "analysis/std_indicator.h"

#include "analysis/window_sum.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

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

bool STDIndicator::updateData()
{
    if (!mEnabled)
        return false;
    mMA->updateData();
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    const auto p = std::size_t(mPeriod);
    if (mPeriod < 2 || p >= size) {
        mValues.resize(size);
        return false;
    }
    const std::size_t a = std::max(p - 1, mValues.empty() ? 0 : std::min(mValues.size(), size) - 1);
    mValues.resize(size);
    guarded("update", [&] { computeFrom(bars, a); });
    return true;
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
void slidingDeviation(const std::vector<Bar> &bars, std::size_t first, int period,
                      const Values &means, Values &values)
{
    const auto p = std::size_t(period);
    double anchor = 0.0;
    const auto shifted = [&](std::size_t j) { return bars[j].mClose - anchor; };
    const auto squared = [&](std::size_t j) {
        const double d = bars[j].mClose - anchor;
        return d * d;
    };
    WindowSum deviations;
    WindowSum squares;
    bool anchored = false;
    for (std::size_t i = first; i < bars.size(); ++i) {
        const double m = means.at(i).value();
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

} // namespace

// slidingDeviation for terms that are all finite: then both sums start afresh together, every
// WindowSum::kRestartEvery bars or when the anchor moves, and nothing else needs checking. A
// slide adds the difference of the newest and the oldest term, one compensated step on each
// sum's chain instead of two; two bars' square roots are taken together (each lane is the
// plain one).
void STDIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t first)
{
    const Values &means = mMA->mValues;
    const std::size_t size = bars.size();
    if (means.size() < size) {
        slidingDeviation(bars, first, mPeriod, means, mValues);
        return;
    }
    const auto p = std::size_t(mPeriod);
    const double period = mPeriod;
    const Bar *bar = bars.data();
    const std::optional<double> *mean = means.data();
    std::optional<double> *out = mValues.data();
    double anchor = 0.0;
    double devSum = 0.0, devError = 0.0, sqSum = 0.0, sqError = 0.0;
    std::ptrdiff_t devCount = 0, sqCount = 0;
    bool finite = true;
    // The plain sums of the window ending at last.
    const auto restart = [&](std::size_t last) {
        devSum = devError = sqSum = sqError = 0.0;
        devCount = sqCount = 0;
        for (std::size_t j = last + 1 - p; j <= last; ++j) {
            const double d = bar[j].mClose - anchor;
            const double q = d * d;
            finite &= std::isfinite(q);
            compensatedAdd(devSum, devError, d);
            devCount += d != 0.0;
            compensatedAdd(sqSum, sqError, q);
            sqCount += q != 0.0;
        }
    };
    std::size_t steps = 0; // slides since the last fresh sums
    bool anchored = false;
    double held = 0.0; // the sum of squares of a bar waiting for its pair
    bool holding = false;
    for (std::size_t i = first; i < size; ++i) {
        const double m = mean[i].value();
        double s = 0.0;
        if (anchored) {
            if (++steps >= WindowSum::kRestartEvery) {
                restart(i);
                steps = 0;
            } else {
                const double dNew = bar[i].mClose - anchor;
                const double dOld = bar[i - p].mClose - anchor;
                const double qNew = dNew * dNew;
                const double qOld = dOld * dOld;
                finite &= std::isfinite(qNew);
                compensatedAdd(devSum, devError, dNew - dOld);
                compensatedAdd(sqSum, sqError, qNew - qOld);
                devCount += std::ptrdiff_t(dNew != 0.0) - std::ptrdiff_t(dOld != 0.0);
                sqCount += std::ptrdiff_t(qNew != 0.0) - std::ptrdiff_t(qOld != 0.0);
            }
            const double d = m - anchor;
            const double s1 = devCount == 0 ? 0.0 : devSum + devError;
            const double s2 = sqCount == 0 ? 0.0 : sqSum + sqError;
            s = s2 - 2 * d * s1 + period * d * d;
            anchored = s > (s2 + std::abs(2 * d * s1) + period * d * d) * kCancellation;
        }
        if (!anchored) {
            anchor = m;
            restart(i);
            steps = 0;
            s = sqCount == 0 ? 0.0 : sqSum + sqError;
            anchored = true;
        }
        if (!holding) {
            held = s;
            holding = true;
            continue;
        }
        const DoublePair v = DoublePair{held, s} / DoublePair{period, period};
        const DoublePair r = 2 * DoublePair(_mm_sqrt_pd(__m128d(v)));
        out[i - 1] = r[0];
        out[i] = r[1];
        holding = false;
    }
    if (holding)
        out[size - 1] = 2 * std::sqrt(held / period);
    // A term that is not finite poisons the sums above for good: the general form handles it.
    if (!finite)
        slidingDeviation(bars, first, mPeriod, means, mValues);
}
