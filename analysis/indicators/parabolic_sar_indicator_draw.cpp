/*
 * Paints the stored values as borderless dots two units wide on the price scale; draw only passes
 * its arguments to drawDots inside guarded.
 */
#include "analysis/indicators/parabolic_sar_indicator.h"

#include <QPainter>

void ParabolicSARIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double fMin,
                                 double fMax)
{
    guarded("draw", [&] { drawDots(canvas, rect, count, fMin, fMax); });
}

void ParabolicSARIndicator::drawDots(QPainter &canvas, const QRectF &rect, int count,
                                     double fMin, double fMax)
{
    const PaneScale scale = priceScale(rect, fMin, fMax);
    const qint64 first = firstVisible();
    const int visible = visibleCount(mValues.size(), count);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(mColor.argb));
    // The seed at bar 0 and the last visible bar get no dot.
    for (int i = 0; i < visible - 1; ++i) {
        // Slot i sets the x position, k the entry read: with first = 40, slot 3 shows entry 43.
        const qint64 k = first + i;
        // This also stops a negative k from turning into a huge index in the cast below.
        if (k <= 0)
            continue;
        const double x = barX(i);
        const double y = scale.y(mValues.at(std::size_t(k)).value());
        canvas.drawEllipse(QRectF(QPointF(x - 1, y - 1), QPointF(x + 1, y + 1)));
    }
    canvas.setBrush(Qt::NoBrush);
}
