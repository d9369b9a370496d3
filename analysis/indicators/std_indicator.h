#pragma once
#include "analysis/indicators/ma_indicator.h"

#include <memory>

// Twice the population standard deviation of the closes around their moving
// average, in a pane of its own.
class STDIndicator : public Indicator
{
public:
    STDIndicator();

    Values mValues;
    // Its own moving average of the same period.
    std::unique_ptr<MAIndicator> mMA;
    // Off, the fused loop takes two bars a step wherever four would go, as on a machine without
    // AVX: the same values, which the tests compare.
    bool mFourBarSteps = true;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return withListsOf({&mValues}, *mMA); }
    void releaseData() override;
    void setSymbol(IndicatorHost *symbol) override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override;

private:
    void computeFrom(const std::vector<double> &closes, std::size_t first);
    void drawLine(QPainter &canvas, const QRectF &rect, int count);
    // The values of the instrument's Trend ATR when the account-bound mode
    // is on, else none.
    [[nodiscard]] const Values *accountBoundAtr() const;
};
