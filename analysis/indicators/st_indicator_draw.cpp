/*
 * Sorts the line's segments into two strokes by which side of the close they lie on, then paints
 * both.
 */
#include "analysis/indicators/st_indicator.h"

#include <QPainter>

void STIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax)
{
    drawLine(canvas, rect, count, fMin, fMax);
}

void STIndicator::drawLine(QPainter &canvas, const QRectF &rect, int count, double fMin,
                           double fMax)
{
    const PaneScale scale = priceScale(rect, fMin, fMax);
    const auto &bars = getBars();
    const qint64 first = firstVisible();
    const int visible = visibleCount(mValues.size(), count);
    std::vector<Stroke> strokes{{mColor, 2.0, {}}, {mDownColor, 2.0, {}}};
    // No segment joins the two sides: every flip leaves a gap of one bar.
    guarded("draw", [&] {
        // The last visible bar only ends a segment, so a single visible bar adds none.
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            if (!mValues[k].hasValue())
                continue;
            const double v1 = mValues[k].value();
            const double v2 = mValues.at(k + 1).value();
            const bool up = v1 <= bars.at(k).mClose;
            if (up == (v2 <= bars.at(k + 1).mClose))
                addSegment(strokes[up ? 0 : 1], scale, i, v1, v2);
        }
    });
    paint(canvas, strokes);
}
