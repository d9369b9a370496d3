#pragma once
#include "analysis/indicators/std_indicator.h"

#include <memory>

// The Bollinger band: the moving average with two standard deviations above
// and below it, over the price area.
class BBIndicator : public Indicator
{
public:
    BBIndicator();

    // Its own deviation (with that one's own moving average); the band stores
    // no values of its own.
    std::unique_ptr<STDIndicator> mSTD;

    // The deviation whose lists the band reads: the instrument's own one when it computes the
    // same (see twinOf), else mSTD, brought up to the bars first if it had let its lists go
    // for the other's.
    [[nodiscard]] const STDIndicator &deviation() const;

    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return mSTD->valueLists(); }
    void setSymbol(IndicatorHost *symbol) override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;
    bool setPeriod(int period) override;

private:
    void drawBand(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax);
};
