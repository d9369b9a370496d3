#pragma once
#include "analysis/indicators/indicator.h"

// The parabolic stop-and-reverse, as dots over the price area.
class ParabolicSARIndicator : public Indicator
{
public:
    ParabolicSARIndicator();

    double mStep = 0.02;
    double mMaximum = 0.2;
    // The run state after the last stored bar: its extreme point and
    // acceleration factor.
    double mEP = 0.0;
    double mAF = 0.0;
    Values mValues;

    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mValues}; }
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    [[nodiscard]] std::optional<ParamRange> paramRange(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 3; }

private:
    void seed(const Bar &first);
    void computeFrom(const std::vector<Bar> &bars, const std::vector<HighLow> &prices,
                     std::size_t start);
    void drawDots(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax);

    // The run state before the last stored bar, from which that bar is
    // computed again when it changes.
    double mEPBeforeLast = 0.0;
    double mAFBeforeLast = 0.0;
};
