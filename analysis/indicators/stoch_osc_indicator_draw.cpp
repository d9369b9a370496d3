/*
 * Draws %K and %D on one scale shared by both lists, after the base class has drawn, gathering a
 * stroke for each line before painting.
 */
#include "analysis/indicators/stoch_osc_indicator.h"

#include <QPainter>

#include <algorithm>

void StochOscIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    drawLines(canvas, rect, count);
}

void StochOscIndicator::drawLines(QPainter &canvas, const QRectF &rect, int count)
{
    const qint64 first = firstVisible();
    // The length of %K serves for both lines, as StochOsc leaves the two lists equally long.
    const int visible = visibleCount(mK.size(), count);
    // Only what is drawn: both lines from the larger period on.
    const auto from = std::max(mKPeriod, mDPeriod);
    const PaneScale scale = visibleScale(rect, {&mK, &mD}, first, visible, from);
    std::vector<Stroke> strokes{{mColor, 1.0, {}}, {mSignalColor, 1.0, {}}};
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            // With periods 10 and 5 the loop starts at bar 10, though %K has its first value at
            // bar 13 and %D at 17.
            if (k < std::size_t(from))
                continue;
            addSegment(strokes[0], scale, i, mK, k);
            addSegment(strokes[1], scale, i, mD, k);
        }
    });
    paint(canvas, strokes);
    if (drawn)
        guarded("draw", [&] { drawPaneTags(canvas, rect, scale, {}); });
}
