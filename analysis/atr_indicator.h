#pragma once
#include "analysis/indicator.h"

// The average true range: the true range smoothed by Wilder's method, then
// averaged over 3 bars. Also the volatility measure of the Trend, the ADX and
// the candlestick pattern rules.
class ATRIndicator : public Indicator
{
public:
    ATRIndicator();

    Values mTR;
    Values mValues;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    bool updateData() override;
    // Computes whatever the switch says; the pattern rules need the values of
    // an ATR that is off.
    bool forceUpdate();
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override { return changePeriod(period); }

protected:
    [[nodiscard]] int minPeriod() const override { return 2; }

private:
    void computeFrom(const std::vector<Bar> &bars, std::size_t start);
};
