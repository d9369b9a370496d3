#pragma once
#include "analysis/indicators/atr_indicator.h"

#include <memory>

// "Trend": a trailing stop line at most 1.8 average true ranges from the mid
// price, which jumps to the other side when the close crosses it. A value
// below the bar's close means an uptrend, above it a downtrend.
class STIndicator : public Indicator
{
public:
    STIndicator();

    Values mValues;
    IndicatorColor mDownColor{0xFFF44336};
    std::unique_ptr<ATRIndicator> mATR;

    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return withListsOf({&mValues}, *mATR); }
    void setSymbol(IndicatorHost *symbol) override;
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;

private:
    // The line from bar `start` on, with the owned average true range stepped along by
    // `pass` when there is one.
    void computeFrom(std::size_t start, ATRIndicator::Pass *pass);
    void drawLine(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax);
};
