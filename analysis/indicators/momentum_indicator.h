#pragma once
#include "analysis/indicators/indicator.h"

// 100 times each close over the close a period earlier, computed while
// drawing in a pane of its own; nothing is stored.
class MomentumIndicator : public Indicator
{
public:
    [[nodiscard]] QString getFullName() const override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    bool setPeriod(int period) override;

private:
    void drawLine(QPainter &canvas, const QRectF &rect, int count);
};

// The momentum of the count bars from bar first on, of their closes: 100 times the close over
// the close `period` bars earlier; none where there is no earlier close.
[[nodiscard]] Values momentumValues(const std::vector<double> &closes, qint64 first, int count,
                                    int period);
