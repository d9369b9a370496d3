/*
 * Holds the average as a stored list that updateData fills and that drawing and getMinMax read, so
 * an update has to come before either shows anything.
 */
#pragma once
#include "analysis/indicators/indicator.h"

// The simple moving average of the closes, over the price area.
class MAIndicator : public Indicator
{
public:
    MAIndicator();

    Values mValues;

    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mValues}; }
    // Puts a new empty list in place of the old one, where resetData clears the list it has.
    void releaseData() override { mValues = Values(); }
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;
    bool setPeriod(int period) override { return changePeriod(period); }

private:
    void drawLine(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax);
};
