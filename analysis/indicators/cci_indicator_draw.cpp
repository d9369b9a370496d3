/*
 * Draws the smoothed index as a single line in its pane, over the base drawing.
 */
#include "analysis/indicators/cci_indicator.h"

#include <QPainter>

void CCIIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    if (mValues.empty())
        return;
    drawPaneLine(canvas, rect, count, mValues, mPeriod, 1.0);
}
