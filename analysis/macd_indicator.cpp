#include "analysis/macd_indicator.h"

#include <algorithm>
#include <optional>

namespace {

bool hasValueAt(const Values &values, int index)
{
    return index >= 0 && std::size_t(index) < values.size() && values[std::size_t(index)].hasValue();
}

} // namespace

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
    for (Values *list : {&mMACD, &mSignal, &mSlowEMA, &mFastEMA})
        list->clear();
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
    if (auto whole = paramWhole(value); period && whole && *whole >= 1)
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
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    if (size <= std::size_t(mSlowPeriod)) {
        mMACD.resize(size);
        mSignal.resize(size);
        return false;
    }
    // Earlier calls with too few bars stored only none: start afresh, as a
    // resumed line would keep holes where a fresh one has values. A fast period above the
    // slow one leaves the fast average without a value until it has more bars than its own
    // period; until then every update is a fresh one too.
    if (mSlowEMA.empty() || !hasValueAt(mFastEMA, mFastPeriod))
        resetData();
    guarded("update", [&] { compute(bars); });
    return true;
}

namespace {

// One exponential average of the closes, factor 2 / (n + 1), stepped bar by bar so that the
// two averages of the line run in one loop and their chains of multiplications overlap. The
// seed, the mean of the first n closes, stands at index n, entries before it are none; the
// last stored entry is computed again (its bar may have changed since).
struct Exponential
{
    Value *out = nullptr;
    // The first bar stepped; the bar count when the average has too few bars.
    std::size_t start = 0;
    double prev = 0.0;
    double k = 0.0;

    Exponential(const std::vector<Bar> &bars, Values &list, int n)
    {
        const std::size_t size = bars.size();
        const auto period = std::size_t(n);
        start = size;
        if (n < 1 || size <= period) {
            list.resize(size);
            out = list.data();
            return;
        }
        const std::size_t stored = std::min(list.size(), size);
        const bool fresh = stored <= period || !list[period].hasValue();
        list.resize(size);
        out = list.data();
        start = std::max(period + 1, stored == 0 ? 0 : stored - 1);
        if (fresh) {
            double sum = 0.0;
            for (std::size_t i = 0; i < period; ++i)
                sum += bars[i].mClose;
            out[period] = sum / n;
            start = period + 1;
        }
        k = 2.0 / (n + 1);
        prev = out[start - 1].value();
    }
    // The value at bar i, stepped when i is past the stored ones.
    double at(const std::vector<Bar> &bars, std::size_t i)
    {
        if (i < start)
            return out[i].value();
        prev = bars[i].mClose * k + prev * (1.0 - k);
        out[i] = prev;
        return prev;
    }
};

} // namespace

void MACDIndicator::compute(const std::vector<Bar> &bars)
{
    const std::size_t size = bars.size();
    // The line starts where both averages have their seeds: before that a difference would
    // be the fast average itself, at the price level.
    const auto firstLine = std::size_t(std::max(mFastPeriod, mSlowPeriod));
    const std::size_t a = std::max(firstLine, mMACD.empty() ? 0 : mMACD.size() - 1);
    mMACD.resize(size);
    Value *const macd = mMACD.data();
    Exponential slow(bars, mSlowEMA, mSlowPeriod);
    Exponential fast(bars, mFastEMA, mFastPeriod);
    // Every bar either average steps, and every bar of the line.
    for (std::size_t i = std::min({a, slow.start, fast.start}); i < size; ++i) {
        const bool line = i >= a;
        const double s = i >= slow.start || line ? slow.at(bars, i) : 0.0;
        const double f = i >= fast.start || line ? fast.at(bars, i) : 0.0;
        if (line)
            macd[i] = f - s;
    }
    EMA2(mMACD, mSignal, mPeriod);
}
