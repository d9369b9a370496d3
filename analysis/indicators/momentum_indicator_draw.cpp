/*
 * Computes the momentum of the visible bars on each draw and paints it as a line scaled to those
 * values alone.
 */
#include "analysis/indicators/momentum_indicator.h"

#include <QPainter>

#include <algorithm>

void MomentumIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    // momentumValues throws when the window reaches past the last close, so the computation is
    // guarded too.
    guarded("draw", [&] { drawLine(canvas, rect, count); });
}

void MomentumIndicator::drawLine(QPainter &canvas, const QRectF &rect, int count)
{
    const std::vector<double> &closes = getCloses();
    const qint64 first = firstVisible();
    // Entry 0 belongs to bar first, so the code below indexes by i alone.
    const Values m = momentumValues(closes, first, count, mPeriod);
    const PaneScale scale = visibleScale(rect, {&m}, 0, count);
    std::vector<Stroke> strokes{{mColor, 1.0, {}}};
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < count - 1; ++i) {
            // With period 14 and first 0, entries 0 to 13 are none and the line starts at entry
            // 14.
            if (m.hasValue(std::size_t(i)))
                addSegment(strokes[0], scale, i, m.value(std::size_t(i)), m.value(std::size_t(i) + 1));
        }
    });
    paint(canvas, strokes);
    if (drawn && !closes.empty() && mPeriod < count)
        drawPaneTags(canvas, rect, scale, {lastVisible(m, 0, count)}, false, 100.0);
}
