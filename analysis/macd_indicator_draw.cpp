/*
 * Draws the histogram and signal line in their own pane, on a scale taken from the visible values
 * of both lists, not from the bounds passed in. Strokes are gathered first and painted together.
 */
#include "analysis/macd_indicator.h"

#include <QPainter>

#include <algorithm>

void MACDIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    drawLines(canvas, rect, count);
}

void MACDIndicator::drawLines(QPainter &canvas, const QRectF &rect, int count)
{
    const qint64 first = firstVisible();
    const int visible = visibleCount(mMACD.size(), count);
    const PaneScale scale = visibleScale(rect, {&mMACD, &mSignal}, first, visible);
    // The histogram's zero, held inside the pane.
    const double y0 = std::max(rect.top(), rect.bottom() + std::min(scale.min, 0.0) * scale.s);
    std::vector<Stroke> strokes{{mSignalColor, 1.0, {}}, {mMACDColor, 1.0, {}}};
    const bool drawn = guarded("draw", [&] {
        // A segment joins bar j to j + 1, so the last visible bar only ends one.
        for (int i = 0; i < visible - 1; ++i) {
            const auto j = std::size_t(first + i);
            if (j < std::size_t(mSlowPeriod))
                continue;
            addSegment(strokes[0], scale, i, mSignal.at(j).value(), mSignal.at(j + 1).value());
            const double x = barX(i + 1);
            strokes[1].lines.emplace_back(x, scale.y(mMACD.at(j + 1).value()), x, y0);
        }
    });
    paint(canvas, strokes);
    // Strokes gathered before an error are still painted, but the tags are left out.
    if (drawn)
        guarded("draw", [&] { drawPaneTags(canvas, rect, scale, {}, false, 0.0); });
}
