#pragma once
#include "analysis/indicator.h"

// The commodity channel index, smoothed over 3 bars, in a pane of its own.
class CCIIndicator : public Indicator
{
public:
    CCIIndicator();

    Values mTypicalMA;
    // 0.015 times the mean absolute deviation of the typical price.
    Values mMeanDev;
    Values mCCI;
    Values mValues;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override { return changePeriod(period); }

protected:
    [[nodiscard]] int minPeriod() const override { return 2; }

private:
    void resize(std::size_t size);
    void computeFrom(const std::vector<Bar> &bars, std::size_t start);
};

// The simple moving average of the typical price (high + low + close) / 3.
void maTypicalPrice(const std::vector<Bar> &bars, Values &out, int n);
