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
    guarded("update", [&] { computeFrom(bars, start); });
    // An error inside the computation leaves the rest of the list none.
    if (mValues.size() < size)
        guarded("update", [&] { mValues.resize(size); });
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

void ParabolicSARIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t size = bars.size();
    // The run state lives in locals through the loop and is stored once at its end.
    double prev = mValues.at(start - 1).value();
    double ep = mEP;
    double af = mAF;
    double epBefore = mEPBeforeLast;
    double afBefore = mAFBeforeLast;
    const double afStep = mStep;
    const double afMaximum = mMaximum;
    mValues.resize(start);
    mValues.reserve(size);
    double previousHigh = bars[start - 1].mHigh;
    double previousLow = bars[start - 1].mLow;
    for (std::size_t i = start; i < size; ++i) {
        const double high = bars[i].mHigh;
        const double low = bars[i].mLow;
        epBefore = ep;
        afBefore = af;
        const double next = prev + af * (ep - prev);
        double value;
        if (prev <= previousLow) {
            if (next >= low) {
                value = std::max(std::max(ep, previousHigh), high);
                af = afStep;
                ep = low;
            } else {
                value = std::min(next, previousLow);
                if (high > ep) {
                    ep = high;
                    af = std::min(af + afStep, afMaximum);
                }
            }
        } else if (next <= high) {
            value = std::min(std::min(ep, previousLow), low);
            af = afStep;
            ep = high;
        } else {
            value = std::max(next, previousHigh);
            if (low < ep) {
                ep = low;
                af = std::min(af + afStep, afMaximum);
            }
        }
        mValues.emplace_back(value);
        prev = value;
        previousHigh = high;
        previousLow = low;
    }
    mEP = ep;
    mAF = af;
    mEPBeforeLast = epBefore;
    mAFBeforeLast = afBefore;
}
