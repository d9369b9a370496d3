#pragma once
#include "analysis/indicators/indicator.h"

#include <QPointF>

// The Ichimoku lines and cloud over the price area. Three mid-price lines are
// stored per bar; the lagging line and the two leading spans of the cloud are
// derived from them while drawing.
class IchimokuIndicator : public Indicator
{
public:
    IchimokuIndicator();

    IndicatorColor mTenkansenColor{0xFFFF8C00};
    IndicatorColor mKijunsenColor{0xFF0000FF};
    IndicatorColor mChikouSpanColor{0xFF00FF00};
    IndicatorColor mUpKumoColor{0xFFF4A460};
    IndicatorColor mDownKumoColor{0xFFD8BFD8};
    int mTenkansenPeriod = 9;
    int mKijunsenPeriod = 26;
    int mSenkouSpanBPeriod = 52;
    Values mTenkansen;
    Values mKijunsen;
    // Span B at the bar it is computed from, before its forward shift.
    Values mSenkouSpanB;

    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mTenkansen, &mKijunsen, &mSenkouSpanB}; }
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 8; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;

private:
    void computeFrom(const std::vector<HighLow> &prices, std::size_t start);
    void drawAll(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax);
};

// Where the segment (x1, p1)-(x2, p2) crosses the segment (x1, q1)-(x2, q2);
// (-1, 0) when they do not cross between x1 and x2.
[[nodiscard]] QPointF GetCrossPt(double x1, double x2, double p1, double p2, double q1, double q2);
