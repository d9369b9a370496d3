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
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 1; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;
};
