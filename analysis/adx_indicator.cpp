#include "analysis/adx_indicator.h"

#include <algorithm>
#include <cmath>

ADXIndicator::ADXIndicator() : mATR(std::make_unique<ATRIndicator>())
{
    mName = QStringLiteral("Average Directional Index");
    mEnabled = true;
    mColor = IndicatorColor{0xFF6495ED};
    mATR->mEnabled = true;
}

QString ADXIndicator::getFullName() const
{
    return QStringLiteral("ADX(%1)").arg(mPeriod);
}

void ADXIndicator::resetData()
{
    for (Values *list : {&mDMPlus, &mDMMinus, &mDIPlus, &mDIMinus, &mADX})
        list->clear();
    mATR->resetData();
}

void ADXIndicator::setSymbol(IndicatorHost *symbol)
{
    Indicator::setSymbol(symbol);
    mATR->setSymbol(symbol);
}

void ADXIndicator::setParam(int index, const ParamValue &value)
{
    switch (index) {
    case 0:
        Indicator::setParam(0, value);
        break;
    case 1:
        mDIPlusColor = paramColor(value).value_or(mDIPlusColor);
        break;
    case 2:
        mDIMinusColor = paramColor(value).value_or(mDIMinusColor);
        break;
    case 3:
        if (auto period = paramWhole(value); period && *period >= 1)
            changeAndRecompute(mPeriod, int(*period));
        break;
    default:
        break;
    }
}

ParamValue ADXIndicator::getParam(int index) const
{
    switch (index) {
    case 0:
        return mColor;
    case 1:
        return mDIPlusColor;
    case 2:
        return mDIMinusColor;
    case 3:
        return qint64(mPeriod);
    default:
        return {};
    }
}

void ADXIndicator::resize(std::size_t size)
{
    for (Values *list : {&mDMPlus, &mDMMinus, &mDIPlus, &mDIMinus, &mADX})
        list->resize(size);
}

bool ADXIndicator::updateData()
{
    if (!mEnabled)
        return false;
    const bool atrHadValues = hasLastValue(mATR->mValues);
    mATR->updateData();
    const auto &bars = getBars();
    const std::size_t size = bars.size();
    if (size == 0)
        return false;
    if (mDMPlus.size() > size)
        resize(0);
    if (size < 2) {
        resize(size);
        return false;
    }
    // The directional lines divide by the ATR; when the ATR has just computed
    // its history for the first time, lines built without it are rebuilt.
    if (!atrHadValues && hasLastValue(mATR->mValues))
        resize(0);
    const std::size_t start = std::max<std::size_t>(1, mDMPlus.empty() ? 0 : mDMPlus.size() - 1);
    resize(size);
    if (!mDMPlus[0]) {
        for (Values *list : {&mDMPlus, &mDMMinus, &mDIPlus, &mDIMinus, &mADX})
            (*list)[0] = 0.0;
    }
    guarded("update", [&] { computeFrom(bars, start); });
    return true;
}

void ADXIndicator::computeFrom(const std::vector<Bar> &bars, std::size_t start)
{
    const std::size_t n = std::size_t(mPeriod);
    for (std::size_t i = start; i < bars.size(); ++i) {
        const double up = bars[i].mHigh - bars[i - 1].mHigh;
        const double down = bars[i - 1].mLow - bars[i].mLow;
        const double plusDM = up > down && up > 0 ? up : 0.0;
        const double minusDM = down > up && down > 0 ? down : 0.0;
        const double prevPlus = mDMPlus[i - 1].value();
        const double prevMinus = mDMMinus[i - 1].value();
        if (i <= n) {
            mDMPlus[i] = prevPlus + plusDM;
            mDMMinus[i] = prevMinus + minusDM;
        } else {
            mDMPlus[i] = prevPlus - prevPlus / mPeriod + plusDM;
            mDMMinus[i] = prevMinus - prevMinus / mPeriod + minusDM;
        }
        const auto atr = mATR->mValues.at(i);
        const double h = atr && *atr != 0.0 ? *atr * mPeriod / 100 : 1.0;
        const double plusDI = *mDMPlus[i] / h;
        const double minusDI = *mDMMinus[i] / h;
        mDIPlus[i] = plusDI;
        mDIMinus[i] = minusDI;
        // No directional movement at all yet: no trend strength, rather than
        // a 0/0 that the smoothing would carry on for good.
        const double sum = plusDI + minusDI;
        const double dx = sum == 0.0 ? 0.0 : std::abs(plusDI - minusDI) / sum * 100;
        mADX[i] = i <= n ? dx : ((mPeriod - 1) * mADX[i - 1].value() + dx) / mPeriod;
    }
}
