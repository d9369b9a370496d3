#pragma once
#include "analysis/indicators/indicator.h"

// A relative strength index of the candle bodies, in a pane of its own with
// levels at 20 and 80.
class RSIIndicator : public Indicator
{
public:
    RSIIndicator();

    Values mValues;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mValues}; }
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override { return changePeriod(period); }

private:
    void computeFrom(const std::vector<double> &bodies, std::size_t start);
    void drawLine(QPainter &canvas, const QRectF &rect, int count);
};
