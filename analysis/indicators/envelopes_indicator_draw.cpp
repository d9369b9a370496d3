/*
 * Draws the average and its two envelopes over the price area. One pass over the visible bars
 * turns each pair of neighbouring averages into three segments, which are painted together at the
 * end.
 */
#include "analysis/indicators/envelopes_indicator.h"

#include <QPainter>

void EnvelopesIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double fMin,
                              double fMax)
{
    drawLines(canvas, rect, count, fMin, fMax);
}

void EnvelopesIndicator::drawLines(QPainter &canvas, const QRectF &rect, int count, double fMin,
                                   double fMax)
{
    const PaneScale scale = priceScale(rect, fMin, fMax);
    const Values &values = average().mValues;
    const qint64 first = firstVisible();
    const int visible = visibleCount(values.size(), count);
    const double w = mWidth / 100;
    // Both envelopes share the second stroke and its colour; the average keeps the inner
    // indicator's own.
    std::vector<Stroke> strokes{{mMA->mColor, 1.0, {}}, {mColor, 1.0, {}}};
    guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto j = std::size_t(first + i);
            // Matches the start used by getMinMax, so the price range covers just what is drawn.
            if (j < std::size_t(mMA->mPeriod))
                continue;
            const double v1 = values.at(j).value();
            const double v2 = values.at(j + 1).value();
            addSegment(strokes[0], scale, i, v1, v2);
            addSegment(strokes[1], scale, i, v1 * (1 + w), v2 * (1 + w));
            addSegment(strokes[1], scale, i, v1 * (1 - w), v2 * (1 - w));
        }
    });
    paint(canvas, strokes);
}
