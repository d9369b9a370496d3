/*
 * Draws %K and %D as two lines on one shared vertical scale. The scale is fitted to the values in
 * view before any segment is built, so the limits passed to draw are not used.
 */
#include "analysis/stoch_osc_indicator.h"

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
    const int visible = visibleCount(mK.size(), count);
    double min = kMaxDouble;
    double max = -kMaxDouble;
    for (int i = 0; i < visible; ++i) {
        const auto k = std::size_t(first + i);
        if (!mK.hasValue(k))
            continue;
        min = std::min(min, mK.value(k));
        max = std::max(max, mK.value(k));
        if (mD.hasValue(k)) {
            min = std::min(min, mD.value(k));
            max = std::max(max, mD.value(k));
        }
    }
    const PaneScale scale = paneScale(rect, min, max);
    std::vector<Stroke> strokes{{mColor, 1.0, {}}, {mSignalColor, 1.0, {}}};
    const std::size_t from = std::size_t(std::max(mKPeriod, mDPeriod));
    // Index i is the place in the pane and k the place in the lists. Each segment needs entry k +
    // 1, hence the bound of visible - 1. With periods 14 and 3 the first segment runs from entry
    // 14 to 15. An entry with none makes value() throw, and the tags are drawn only if the whole
    // pass succeeded.
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            if (k < from)
                continue;
            addSegment(strokes[0], scale, i, mK.at(k).value(), mK.at(k + 1).value());
            addSegment(strokes[1], scale, i, mD.at(k).value(), mD.at(k + 1).value());
        }
    });
    paint(canvas, strokes);
    if (drawn)
        guarded("draw", [&] { drawPaneTags(canvas, rect, scale, {}); });
}
