/*
 * Draws the index line first, since the scale that comes back from it places the grey level lines.
 */
#include "analysis/indicators/rsi_indicator.h"

#include <QPainter>

void RSIIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    if (mValues.empty())
        return;
    const PaneScale scale = drawPaneLine(canvas, rect, count, mValues, mPeriod + 1, 1.0, true);
    canvas.setPen(QPen(QColor::fromRgba(0xFFBDBDBD), 1.0));
    for (double level : {20.0, 80.0}) {
        // Strictly inside the scale: a pane spanning 20 to 75 gets neither line.
        if (scale.min < level && level < scale.max) {
            const double y = scale.y(level);
            canvas.drawLine(QPointF(0, y), QPointF(rect.right() - rect.left(), y));
        }
    }
}
