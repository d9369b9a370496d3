#pragma once
#include "analysis/indicators/indicator.h"

// The stochastic oscillator %K and its average %D, in a pane of its own.
class StochOscIndicator : public Indicator
{
public:
    StochOscIndicator();

    IndicatorColor mSignalColor{0xFF7C4DFF};
    int mKPeriod = 10;
    int mDPeriod = 5;
    Values mK;
    Values mD;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mK, &mD}; }
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    [[nodiscard]] int getParamCount() const override { return 4; }

private:
    void drawLines(QPainter &canvas, const QRectF &rect, int count);
};

// %K (the raw stochastic over n bars, averaged over smooth bars) into kOut and
// its average over smooth bars into dOut, from the bars' highs and lows and their closes
// (columns of 24 bytes a bar together, rather than the 48 of a bar).
void StochOsc(const std::vector<HighLow> &prices, const std::vector<double> &closes, Values &kOut,
              Values &dOut, int n, int smooth);
