/*
 * Draws the pane of the ADX and its two directional lines. After the base drawing, and given
 * enough entries, the visible segments of the three lines are gathered into strokes on one shared
 * scale. The strokes are then painted together, and a tag for the last visible ADX value comes
 * last.
 */
#include "analysis/indicators/account_bound.h"
#include "analysis/indicators/adx_indicator.h"

#include <QPainter>

void ADXIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    // Under 30 entries only the base drawing is done, whatever the period.
    if (mDIMinus.size() < 30)
        return;
    guarded("draw", [&] { drawLines(canvas, rect, count); });
}

void ADXIndicator::drawLines(QPainter &canvas, const QRectF &rect, int count)
{
    const qint64 first = firstVisible();
    const int visible = visibleCount(mDIMinus.size(), count);
    // Only what is drawn, from the period on: the bars before it would squeeze the pane.
    const PaneScale scale = visibleScale(rect, {&mDIPlus, &mDIMinus, &mADX}, first, visible, mPeriod);
    const bool marks = mSymbol && isAccountBound(mSymbol->userId());
    std::vector<Stroke> strokes{{mColor, 1.0, {}},
                                {mDIPlusColor, 1.0, {}},
                                {mDIMinusColor, 1.0, {}},
                                {IndicatorColor{0xFFBDBDBD}, 1.0, {}}};
    // Guarded on its own, so that after an error the segments gathered so far are still painted
    // and only the tag is left out.
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            if (k < std::size_t(mPeriod))
                continue;
            addSegment(strokes[0], scale, i, mADX, k);
            addSegment(strokes[1], scale, i, mDIPlus, k);
            addSegment(strokes[2], scale, i, mDIMinus, k);
            // A local low of the ADX.
            const Value low = mADX.at(k);
            // Both neighbours must be strictly higher: 25, 22, 24 marks the middle bar, 25, 22, 22
            // does not. A neighbour without a value counts as the lowest number and so rules the
            // mark out.
            if (marks && k > 20 && low.hasValue()
                && mADX.at(k + 1).valueOr(-kMaxDouble) > low.raw()
                && mADX.at(k - 1).valueOr(-kMaxDouble) > low.raw()) {
                const double x = barX(i);
                strokes[3].lines.emplace_back(x, rect.top(), x, rect.bottom());
            }
        }
    });
    paint(canvas, strokes);
    if (drawn)
        drawPaneTags(canvas, rect, scale, {lastVisible(mADX, first, visible)}, false, 20.0);
}
