/*
 * Turns the stored averages of the visible bars into line segments on the scale of the price area,
 * then paints them in one stroke.
 */
#include "analysis/indicators/ma_indicator.h"

#include <QPainter>

void MAIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax)
{
    drawLine(canvas, rect, count, fMin, fMax);
}

void MAIndicator::drawLine(QPainter &canvas, const QRectF &rect, int count, double fMin,
                           double fMax)
{
    const PaneScale scale = priceScale(rect, fMin, fMax);
    const qint64 first = firstVisible();
    const int visible = visibleCount(mValues.size(), count);
    std::vector<Stroke> strokes{{mColor, 1.0, {}}};
    guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto j = std::size_t(first + i);
            // With period 40 the first segment runs from bar 40 to bar 41, the same start
            // getMinMax uses.
            if (j >= std::size_t(mPeriod))
                addSegment(strokes[0], scale, i, mValues.at(j).value(), mValues.at(j + 1).value());
        }
    });
    paint(canvas, strokes);
}
