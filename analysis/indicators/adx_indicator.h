#pragma once
#include "analysis/indicators/atr_indicator.h"

#include <memory>

// The average directional index with its directional lines +DI and -DI.
class ADXIndicator : public Indicator
{
public:
    ADXIndicator();

    Values mDIPlus;
    Values mDIMinus;
    Values mADX;
    IndicatorColor mDIPlusColor{0xFFFF8C00};
    IndicatorColor mDIMinusColor{0xFFFF0000};
    // Its own volatility measure, period 20 whatever the ADX period is.
    std::unique_ptr<ATRIndicator> mATR;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return withListsOf({&mDIPlus, &mDIMinus, &mADX}, *mATR); }
    void setSymbol(IndicatorHost *symbol) override;
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    [[nodiscard]] int getParamCount() const override { return 4; }

private:
    // The smoothed +DM and -DM of the bar before the last stored one: the last one is computed
    // again on the next update, as its bar may have changed since.
    DoublePair mDMBefore{0.0, 0.0};

    void resize(std::size_t size);
    // The lines from bar `start` on, with the owned average true range stepped along by
    // `pass` when there is one.
    void computeFrom(std::size_t start, ATRIndicator::Pass *pass);
    // Makes the lines none from bar `start` on up to the average true range's first value.
    void hideWithoutATR(std::size_t start);
    void drawLines(QPainter &canvas, const QRectF &rect, int count);
};
