/*
 * Draws the average true range as a single line after the base drawing, once there are entries.
 */
#include "analysis/indicators/atr_indicator.h"

#include <QPainter>

void ATRIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    if (mValues.empty())
        return;
    drawPaneLine(canvas, rect, count, mValues, mPeriod, 1.0);
}
