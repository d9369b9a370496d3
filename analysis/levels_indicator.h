#pragma once
#include "analysis/indicator.h"

// "Support/ Resistance": price levels for the window's timeframe, drawn as
// tick marks at the right edge of the price area.
class LevelsIndicator : public Indicator
{
public:
    LevelsIndicator();

    std::vector<double> mLevels;

    void resetData() override;
    // Only the colour: its period is no parameter.
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 1; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;
};
