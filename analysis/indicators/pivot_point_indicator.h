#pragma once
#include "analysis/indicators/indicator.h"

// "Pivot Point": only its period, the swing window of the pivot labels that
// the price-pane painter draws; it computes and draws nothing itself.
class PivotPointIndicator : public Indicator
{
public:
    [[nodiscard]] QString getFullName() const override;
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 1; }
};
