#include "analysis/macd_indicator.h"

#include <algorithm>

namespace {

bool hasValueAt(const Values &values, int index)
{
    return index >= 0 && std::size_t(index) < values.size() && values[std::size_t(index)];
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
    int *period = index == 2 ? &mPeriod : index == 3 ? &mFastPeriod : index == 4 ? &mSlowPeriod : nullptr;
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

void MACDIndicator::compute(const std::vector<Bar> &bars)
{
    const std::size_t size = bars.size();
    const std::size_t a = std::max(std::size_t(mPeriod - 1), mMACD.empty() ? 0 : mMACD.size() - 1);
    mMACD.resize(size);
    EMA(bars, mSlowEMA, mSlowPeriod);
    EMA(bars, mFastEMA, mFastPeriod);
    for (std::size_t i = a; i < size; ++i)
        mMACD[i] = mFastEMA.at(i).value() - mSlowEMA.at(i).value();
    EMA2(mMACD, mSignal, mPeriod);
}
