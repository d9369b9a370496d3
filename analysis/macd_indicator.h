#pragma once
#include "analysis/indicator.h"

// The fast minus the slow exponential average of the closes (histogram) and
// its own exponential average (signal line), in a pane of its own. The signal
// period is the main period.
class MACDIndicator : public Indicator
{
public:
    MACDIndicator();

    int mFastPeriod = 12;
    int mSlowPeriod = 26;
    IndicatorColor mMACDColor{0xFFC0C0C0};
    IndicatorColor mSignalColor{0xFFFF0000};
    Values mMACD;
    Values mSignal;
    Values mSlowEMA;
    Values mFastEMA;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    [[nodiscard]] int getParamCount() const override { return 5; }

private:
    void compute(const std::vector<Bar> &bars);
    void drawLines(QPainter &canvas, const QRectF &rect, int count);
};
