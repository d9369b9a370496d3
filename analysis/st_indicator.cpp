/*
 * Keeps a line that trails price at 1.8 times the ATR from a bar's midpoint and changes side when
 * a close crosses it. The ATR comes from an owned child indicator, which updateData brings up to
 * date first. computeFrom then fills the entries in ascending order, each built on the one before.
 */
#include "analysis/st_indicator.h"

STIndicator::STIndicator() : mATR(std::make_unique<ATRIndicator>())
{
    mName = QStringLiteral("Trend");
    mEnabled = true;
    mColor = IndicatorColor{0xFF3F51B5};
    mATR->mEnabled = true;
}

void STIndicator::resetData()
{
    mValues.clear();
    mATR->resetData();
}

void STIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mATR->setSymbol(symbol);
}

void STIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0)
        Indicator::setParam(0, value);
    else if (index == 1)
        mDownColor = paramColor(value).value_or(mDownColor);
}

ParamValue STIndicator::getParam(int index) const
{
    if (index == 0)
        return mColor;
    if (index == 1)
        return mDownColor;
    return {};
}

MinMax STIndicator::getMinMax(qint64 first, int count) const
{
    return valuesMinMax(mValues, first, count);
}

bool STIndicator::updateData()
{
    if (!mEnabled)
        return false;
    mATR->updateData();
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    if (mATR->mValues.size() > size) {
        mATR->resetData();
        return false;
    }
    // Nothing stored yet (too few bars before): start as a fresh computation
    // does, so that the line begins at the same bar whatever came before.
    if (mValues.size() > size || !hasLastValue(mValues))
        mValues.clear();
    // The last stored entry is computed again, so a change in its bar is taken in: with 50 entries
    // stored, work restarts at 49.
    const std::size_t start = mValues.empty() ? std::size_t(mATR->mPeriod) : mValues.size() - 1;
    mValues.resize(size);
    guarded("update", [&] { computeFrom(bars, start); });
    return true;
}

void STIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    for (std::size_t i = start; i < bars.size(); ++i) {
        const auto atr = mATR->mValues.at(i);
        if (!atr)
            continue;
        const Bar &bar = bars[i];
        const double mid = (bar.mHigh + bar.mLow) / 2;
        const double band = 1.8 * *atr;
        const double lower = mid - band;
        const double upper = mid + band;
        // The first entry has none behind it and takes 0, so the line begins on the lower band
        // when prices and that band are above 0.
        const double prev = mValues.at(i - 1).value_or(0.0);
        const double close = bar.mClose;
        const double prevClose = bars.at(i - 1).mClose;
        // With a midpoint of 100 and an ATR of 5 the bands are 91 and 109. Without a cross, a line
        // at 88 rises to 91, one at 112 drops to 109, and one at 95 stays.
        if (close > prev && prevClose <= prev)
            mValues[i] = lower;
        else if (close < prev && prevClose >= prev)
            mValues[i] = upper;
        else if (prev < lower)
            mValues[i] = lower;
        else if (prev > upper)
            mValues[i] = upper;
        else
            mValues[i] = prev;
    }
}
