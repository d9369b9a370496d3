/*
 * Draws the signal line and the histogram in a pane whose scale comes from the visible values, not
 * from the range the caller passes. The base class draws first, then the segments are collected
 * under guard and painted, and the tags come last on the same scale.
 */
#include "analysis/indicators/macd_indicator.h"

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
    // Only what is drawn: signal segments from the slow period on, and the histogram bar of
    // the bar after each segment's start.
    double min = kMaxDouble;
    // Minimum above maximum is the empty range, so the first value taken in sets both.
    double max = -kMaxDouble;
    takeInFrom(mSignal, mSlowPeriod, first, visible, min, max);
    // With slow period 26 and first visible bar 10, the first segment starts at bar 26 and the
    // first histogram bar is 27.
    takeInFrom(mMACD, std::max<qint64>(mSlowPeriod, first) + 1, first, visible, min, max);
    const PaneScale scale = paneScale(rect, min, max);
    // The histogram's zero, held inside the pane.
    const double y0 = std::max(rect.top(), rect.bottom() + std::min(scale.min, 0.0) * scale.s);
    std::vector<Stroke> strokes{{mSignalColor, 1.0, {}}, {mMACDColor, 1.0, {}}};
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto j = std::size_t(first + i);
            if (j < std::size_t(mSlowPeriod))
                continue;
            addSegment(strokes[0], scale, i, mSignal, j);
            // A position without a value gets no histogram bar.
            if (const Value macd = mMACD.at(j + 1); macd.hasValue()) {
                const double x = barX(i + 1);
                strokes[1].lines.emplace_back(x, scale.y(macd.raw()), x, y0);
            }
        }
    });
    paint(canvas, strokes);
    // The tags are left out when collecting failed; whatever was collected by then is painted all
    // the same.
    if (drawn)
        guarded("draw", [&] { drawPaneTags(canvas, rect, scale, {}, false, 0.0); });
}
