#pragma once
#include "analysis/indicators/indicator.h"

#include <vector>

// "Support/ Resistance": price levels for the window's timeframe, found by the levels engine of
// the window's code and drawn as tick marks at the right edge of the price area.
class LevelsIndicator : public Indicator
{
public:
    LevelsIndicator();

    std::vector<double> mLevels; // the levels of the window's timeframe, as last computed

    void resetData() override;
    // Only the colour: its period is no parameter.
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    // Asks the code's engine (made on first need) for the levels; a failure keeps the levels
    // already shown.
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 1; }
    // The range of the levels; without levels the last one-minute close, and without that
    // nothing at all.
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;
};
