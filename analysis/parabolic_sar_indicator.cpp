#include "analysis/parabolic_sar_indicator.h"

#include <algorithm>

ParabolicSARIndicator::ParabolicSARIndicator()
{
    mName = QStringLiteral("Parabolic SAR");
    mColor = IndicatorColor{0xFF3F51B5};
}

void ParabolicSARIndicator::resetData()
{
    mValues.clear();
}

void ParabolicSARIndicator::setParam(int index, const ParamValue &value)
{
    if (index == 0) {
        Indicator::setParam(0, value);
    } else if (index == 1 || index == 2) {
        if (auto real = paramReal(value); real && *real > 0)
            changeAndRecompute(index == 1 ? mStep : mMaximum, *real);
    }
}

ParamValue ParabolicSARIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return mStep;
    case 2:
        return mMaximum;
    default:
        return {};
    }
}

bool ParabolicSARIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    if (mValues.size() > size)
        mValues.clear();
    // A lone seed is taken again: its bar may still be forming.
    if (mValues.size() <= 1) {
        mValues.assign(1, std::nullopt);
        seed(bars[0]);
    }
    const std::size_t start = std::max<std::size_t>(1, mValues.size() - 1);
    // Computing the last stored bar again starts from the run state it began
    // with, not from the state it left.
    if (start == mValues.size() - 1) {
        mEP = mEPBeforeLast;
        mAF = mAFBeforeLast;
    }
    mValues.resize(size);
    guarded("update", [&] {
        for (std::size_t i = start; i < size; ++i)
            step(bars[i - 1], bars[i], i);
    });
    return true;
}

void ParabolicSARIndicator::seed(const Bar &first)
{
    const bool up = first.mClose > first.mOpen;
    mValues[0] = up ? first.mLow : first.mHigh;
    mEP = up ? first.mHigh : first.mLow;
    mAF = mStep;
    mEPBeforeLast = mEP;
    mAFBeforeLast = mAF;
}

void ParabolicSARIndicator::step(const Bar &previous, const Bar &bar, std::size_t i)
{
    mEPBeforeLast = mEP;
    mAFBeforeLast = mAF;
    const double prev = mValues.at(i - 1).value();
    const double next = prev + mAF * (mEP - prev);
    if (prev <= previous.mLow) {
        if (next >= bar.mLow) {
            mValues[i] = std::max({mEP, previous.mHigh, bar.mHigh});
            mAF = mStep;
            mEP = bar.mLow;
        } else {
            mValues[i] = std::min(next, previous.mLow);
            if (bar.mHigh > mEP) {
                mEP = bar.mHigh;
                mAF = std::min(mAF + mStep, mMaximum);
            }
        }
    } else if (next <= bar.mHigh) {
        mValues[i] = std::min({mEP, previous.mLow, bar.mLow});
        mAF = mStep;
        mEP = bar.mHigh;
    } else {
        mValues[i] = std::max(next, previous.mHigh);
        if (bar.mLow < mEP) {
            mEP = bar.mLow;
            mAF = std::min(mAF + mStep, mMaximum);
        }
    }
}
