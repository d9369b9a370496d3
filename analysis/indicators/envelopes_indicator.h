#pragma once
#include "analysis/indicators/ma_indicator.h"

#include <memory>

// A moving average with two envelopes a fixed percentage above and below it.
class EnvelopesIndicator : public Indicator
{
public:
    EnvelopesIndicator();

    // Distance of each envelope from the average, in percent of the average.
    double mWidth = 0.5;
    // Its own moving average; its period is parameter 1 of the envelopes.
    std::unique_ptr<MAIndicator> mMA;

    // The average whose list the envelopes read: the instrument's own one when it computes the
    // same (see twinOf), else mMA, brought up to the bars first if it had let its list go for
    // the other's.
    [[nodiscard]] const MAIndicator &average() const;

    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return mMA->valueLists(); }
    void setSymbol(IndicatorHost *symbol) override;
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    [[nodiscard]] std::optional<ParamRange> paramRange(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] int getParamCount() const override { return 3; }
    [[nodiscard]] MinMax getMinMax(qint64 first, int count) const override;
    bool setPeriod(int period) override;

private:
    void drawLines(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax);
};
