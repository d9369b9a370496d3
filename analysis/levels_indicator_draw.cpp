/*
 * Draws each level as a short tick, fMin at the bottom and fMax at the top; equal bounds would
 * divide by zero, so nothing is drawn.
 */
#include "analysis/levels_indicator.h"

#include <QPainter>

void LevelsIndicator::draw(QPainter &canvas, const QRectF &rect, int, double fMin, double fMax)
{
    if (mLevels.empty() || fMax == fMin)
        return;
    canvas.setPen(QPen(QColor::fromRgba(mColor.argb), 1.5));
    const double scale = (rect.bottom() - rect.top()) / (fMax - fMin);
    for (double level : mLevels) {
        const double y = rect.bottom() - scale * (level - fMin);
        canvas.drawLine(QPointF(rect.right() - 12, y), QPointF(rect.right(), y));
    }
}
