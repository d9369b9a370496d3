#pragma once
// The value lists of an indicator, to compare an instrument's values with those a fresh
// computation over the same bars gives.
#include "analysis/indicators/adx_indicator.h"
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/cci_indicator.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/ichimoku_indicator.h"
#include "analysis/indicators/macd_indicator.h"
#include "analysis/indicators/parabolic_sar_indicator.h"
#include "analysis/indicators/rsi_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/std_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Every list an indicator keeps, with the run state of the parabolic SAR.
inline std::vector<Values> snapshot(Indicator &indicator)
{
    if (auto *x = dynamic_cast<ATRIndicator *>(&indicator))
        return {x->mValues};
    if (auto *x = dynamic_cast<ADXIndicator *>(&indicator))
        return {x->mDIPlus, x->mDIMinus, x->mADX, x->mATR->mValues};
    if (auto *x = dynamic_cast<STIndicator *>(&indicator))
        return {x->mValues, x->mATR->mValues};
    if (auto *x = dynamic_cast<MAIndicator *>(&indicator))
        return {x->mValues};
    if (auto *x = dynamic_cast<STDIndicator *>(&indicator))
        return {x->mValues, x->mMA->mValues};
    if (auto *x = dynamic_cast<BBIndicator *>(&indicator))
        return {x->deviation().mValues, x->deviation().mMA->mValues};
    if (auto *x = dynamic_cast<MACDIndicator *>(&indicator))
        return {x->mMACD, x->mSignal};
    if (auto *x = dynamic_cast<EnvelopesIndicator *>(&indicator))
        return {x->average().mValues};
    if (auto *x = dynamic_cast<IchimokuIndicator *>(&indicator))
        return {x->mTenkansen, x->mKijunsen, x->mSenkouSpanB};
    if (auto *x = dynamic_cast<ParabolicSARIndicator *>(&indicator))
        return {x->mValues, Values{x->mEP, x->mAF}};
    if (auto *x = dynamic_cast<CCIIndicator *>(&indicator))
        return {x->mValues};
    if (auto *x = dynamic_cast<RSIIndicator *>(&indicator))
        return {x->mValues};
    if (auto *x = dynamic_cast<StochOscIndicator *>(&indicator))
        return {x->mK, x->mD};
    return {};
}

// The same lists, within the rounding by which a value resumed at its last position (a rolling
// sum taken afresh there) may differ from one slid there from the first bar.
inline bool sameWithinRounding(const std::vector<Values> &a, const std::vector<Values> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t l = 0; l < a.size(); ++l) {
        if (a[l].size() != b[l].size())
            return false;
        for (std::size_t i = 0; i < a[l].size(); ++i) {
            const Value x = a[l][i];
            const Value y = b[l][i];
            if (x.hasValue() != y.hasValue())
                return false;
            if (x.hasValue()
                && std::abs(x.raw() - y.raw()) > 1e-9 * std::max(1.0, std::abs(y.raw())))
                return false;
        }
    }
    return true;
}
