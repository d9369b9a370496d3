#pragma once
#include "analysis/indicators/indicator.h"

#include <array>
#include <cstddef>
#include <limits>

// The commodity channel index, smoothed over 3 bars, in a pane of its own.
class CCIIndicator : public Indicator
{
public:
    CCIIndicator();

    // The index averaged over 3 bars: the line drawn.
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
    static constexpr std::size_t kNoRaw = std::numeric_limits<std::size_t>::max();

    // The index before its average (the raw index) of the two bars before the last stored one,
    // the nearer first: the last one is computed again on the next update, as its bar may have
    // changed since. None before the first raw value.
    std::array<Value, 2> mRawBefore{};
    // The bar of the first raw value; kNoRaw while there is none.
    std::size_t mFirstRaw = kNoRaw;

    void computeFrom(const std::vector<Bar> &bars, std::size_t start);
};
