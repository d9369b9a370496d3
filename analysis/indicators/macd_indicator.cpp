#include "analysis/indicators/macd_indicator.h"

#include "analysis/values/averages.h"

#include <algorithm>

MACDIndicator::MACDIndicator()
{
    mName = QStringLiteral("MACD");
    mEnabled = true;
    mPeriod = 9;
}

QString MACDIndicator::getFullName() const
{
    return QStringLiteral("MACD(%1,%2,%3)").arg(mPeriod).arg(mFastPeriod).arg(mSlowPeriod);
}

void MACDIndicator::resetData()
{
    mMACD.clear();
    mSignal.clear();
    mAveragesAt = kNoAverages;
}

void MACDIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0 || index == 1) {
        IndicatorColor &color = index == 0 ? mMACDColor : mSignalColor;
        color = paramColor(value).value_or(color);
        return;
    }
    int *period = index == 2   ? &mPeriod
                  : index == 3 ? &mFastPeriod
                  : index == 4 ? &mSlowPeriod
                               : nullptr;
    if (auto whole = wholeParam(index, value); period && whole)
        changeAndRecompute(*period, int(*whole));
}

ParamValue MACDIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mMACDColor;
    case 1:
        return mSignalColor;
    case 2:
        return qint64(mPeriod);
    case 3:
        return qint64(mFastPeriod);
    case 4:
        return qint64(mSlowPeriod);
    default:
        return {};
    }
}

bool MACDIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const std::vector<double> &closes = getCloses();
    const std::size_t size = closes.size();
    if (size == 0)
        return false;
    if (size <= std::size_t(mSlowPeriod)) {
        mMACD.resize(size);
        mSignal.resize(size);
        return false;
    }
    guarded("update", [&] { compute(closes); });
    return true;
}

namespace {

// The exponential average of the closes with factor 2 / (n + 1) at position `at`: the seed, the
// mean of the first n closes, stands at position n, each later position steps from the one
// before.
double averageAt(const std::vector<double> &closes, int n, std::size_t at)
{
    const auto period = std::size_t(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < period; ++i)
        sum += closes[i];
    double value = sum / n;
    const double k = 2.0 / (n + 1);
    for (std::size_t i = period + 1; i <= at; ++i)
        value = closes[i] * k + value * (1.0 - k);
    return value;
}

} // namespace

// The line starts where both averages have their seeds: before that a difference would be the
// fast average itself, at the price level. It resumes at its last stored position, whose bar
// may have changed since, from the two averages as they stood one position before; when that
// position is no later than the line's first, or the bars are fewer than the line, it starts
// afresh, as a resumed line would keep holes or values where a fresh one has other ones.
void MACDIndicator::compute(const std::vector<double> &closes)
{
    const std::size_t size = closes.size();
    const auto firstLine = std::size_t(std::max(mFastPeriod, mSlowPeriod));
    const std::size_t stored = mMACD.size();
    const bool resume = mAveragesAt != kNoAverages && mAveragesAt + 2 == stored
                        && stored - 1 > firstLine && stored <= size;
    const double kSlow = 2.0 / (mSlowPeriod + 1);
    const double kFast = 2.0 / (mFastPeriod + 1);
    std::size_t a = firstLine;
    double slow = 0.0;
    double fast = 0.0;
    if (resume) {
        a = stored - 1;
        slow = closes[a] * kSlow + mSlowBefore * (1.0 - kSlow);
        fast = closes[a] * kFast + mFastBefore * (1.0 - kFast);
    } else {
        mMACD.clear();
        mSignal.clear();
        mAveragesAt = kNoAverages;
        if (size <= firstLine) {
            // A fast period above the slow one: no line before the fast average's seed.
            mMACD.resize(size);
            mSignal.resize(size);
            return;
        }
        slow = averageAt(closes, mSlowPeriod, a);
        fast = averageAt(closes, mFastPeriod, a);
    }
    mMACD.resize(size);
    Value *const macd = mMACD.data();
    macd[a] = fast - slow;
    // The signal, the exponential average of the line (EMA2's), in the same pass from the
    // position it starts at: its seed, the mean of the line's first mPeriod values, stands one
    // position after them, and it resumes at its last stored position.
    const auto period = std::size_t(std::max(mPeriod, 0));
    const std::size_t seedAt = firstLine + period;
    const bool signal = mPeriod >= 1 && size > seedAt;
    const std::size_t signalStored = std::min(mSignal.size(), size);
    const bool seeds = signal && (signalStored <= seedAt || !mSignal[seedAt].hasValue());
    const std::size_t signalFrom = !signal ? size
                                   : seeds ? seedAt + 1
                                           : std::max(seedAt + 1, signalStored - 1);
    mSignal.resize(size);
    const double k = 2.0 / (mPeriod + 1);
    const double keep = 1.0 - k;
    double average = 0.0; // of the position before
    const auto startSignal = [&] {
        if (seeds) {
            double sum = 0.0;
            for (std::size_t i = firstLine; i < seedAt; ++i)
                sum += macd[i].value();
            mSignal[seedAt] = sum / mPeriod;
        }
        average = mSignal[signalFrom - 1].value();
    };
    // A resumed signal may start at or before the line's first new position.
    std::size_t i = signalFrom;
    if (signalFrom <= a) {
        startSignal();
        for (; i <= a; ++i) {
            average = sumOf(productOf(average, keep), macd[i].value() * k);
            mSignal[i] = average;
        }
    }
    // The averages before the last position: the next update starts there again.
    double slowBefore = mSlowBefore;
    double fastBefore = mFastBefore;
    const auto step = [&](std::size_t at) __attribute__((always_inline)) {
        slowBefore = slow;
        fastBefore = fast;
        slow = closes[at] * kSlow + slow * (1.0 - kSlow);
        fast = closes[at] * kFast + fast * (1.0 - kFast);
        const double line = fast - slow;
        macd[at] = line;
        return line;
    };
    std::size_t at = a + 1;
    for (; at < std::min(size, std::max(signalFrom, a + 1)); ++at)
        (void)step(at);
    if (signal && signalFrom > a)
        startSignal(); // also the seed alone, where it stands at the last position
    Value *const out = mSignal.data();
    for (; at < size; ++at) {
        average = sumOf(productOf(average, keep), step(at) * k);
        out[at] = average;
    }
    if (a + 1 < size || resume) {
        mAveragesAt = size - 2;
        mSlowBefore = slowBefore;
        mFastBefore = fastBefore;
    }
}
