#include "analysis/cci_indicator.h"

#include <algorithm>
#include <cmath>

namespace {

double typicalPrice(const Bar &bar)
{
    return (bar.mHigh + bar.mLow + bar.mClose) / 3;
}

} // namespace

void maTypicalPrice(const std::vector<Bar> &bars, Values &out, int n)
{
    rollingMean(bars.size(), out, n, [&](std::size_t i) { return typicalPrice(bars[i]); });
}

CCIIndicator::CCIIndicator()
{
    mName = QStringLiteral("Commodity Channel Index");
    mColor = IndicatorColor{0xFFFF6E40};
}

QString CCIIndicator::getFullName() const
{
    return QStringLiteral("CCI(%1)").arg(mPeriod);
}

void CCIIndicator::resetData()
{
    resize(0);
}

void CCIIndicator::resize(std::size_t size)
{
    for (Values *list : {&mTypicalMA, &mMeanDev, &mCCI, &mValues})
        list->resize(size);
}

bool CCIIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    const auto n = std::size_t(mPeriod);
    if (size < n) {
        resize(size);
        return false;
    }
    // Earlier calls with too few bars stored only none: start afresh, as a resumed line
    // would keep holes where a fresh one has values.
    if (mCCI.size() > size || !hasLastValue(mMeanDev))
        resize(0);
    const std::size_t start = std::max(n - 1, mCCI.empty() ? 0 : mCCI.size() - 1);
    mCCI.resize(size);
    mMeanDev.resize(size);
    guarded("update", [&] { computeFrom(bars, start); });
    return true;
}

void CCIIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t size = bars.size();
    const auto n = std::size_t(mPeriod);
    maTypicalPrice(bars, mTypicalMA, mPeriod);
    // The typical prices of every window computed here, each worked out once.
    const std::size_t from = start + 1 - n;
    std::vector<double> typical(size - from);
    for (std::size_t i = from; i < size; ++i)
        typical[i - from] = typicalPrice(bars[i]);
    for (std::size_t i = start; i < size; ++i) {
        const double average = mTypicalMA.at(i).value();
        const double *window = typical.data() + (i + 1 - n - from);
        const double first = window[0];
        bool allEqual = true;
        double deviation = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            allEqual = allEqual && window[j] == first;
            deviation += std::abs(average - window[j]);
        }
        // Equal typical prices have no deviation; the rolling average may miss
        // their value by a rounding step and must not fake one.
        mMeanDev[i] = allEqual ? 0.0 : 0.015 / mPeriod * deviation;
    }
    for (std::size_t i = start; i < size; ++i) {
        const double meanDev = mMeanDev[i].value();
        if (meanDev == 0.0)
            mCCI[i] = i == 0 ? kNone : mCCI[i - 1];
        else
            mCCI[i] = (typical[i - from] - mTypicalMA.at(i).value()) / meanDev;
    }
    MA(mCCI, mValues, 3);
}
