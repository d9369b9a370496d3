#include "analysis/indicators/levels_indicator.h"

#include <QPainter>

#include <cmath>

void LevelsIndicator::draw(QPainter &canvas, const QRectF &rect, int, double fMin, double fMax)
{
    if (mLevels.empty())
        return;
    // A pane of one price (or none) has no scale to place a level on.
    const double range = fMax - fMin;
    const double scale = (rect.bottom() - rect.top()) / range;
    if (range == 0 || !std::isfinite(range) || !std::isfinite(scale))
        return;
    canvas.setPen(QPen(QColor::fromRgba(mColor.argb), 1.5));
    for (double level : mLevels) {
        const double y = rect.bottom() - scale * (level - fMin);
        if (std::isfinite(y))
            canvas.drawLine(QPointF(rect.right() - 12, y), QPointF(rect.right(), y));
    }
}
