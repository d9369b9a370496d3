/*
 * Draws the ADX and its two directional lines in a pane of their own. Finds the range of the
 * visible values first, then gathers line segments into strokes on that scale, and paints them
 * together at the end. It reads the lists the update left behind and changes none of them.
 */
#include "analysis/adx_indicator.h"

#include "analysis/account_bound.h"

#include <QPainter>

void ADXIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    if (mDIMinus.size() < 30)
        return;
    guarded("draw", [&] { drawLines(canvas, rect, count); });
}

void ADXIndicator::drawLines(QPainter &canvas, const QRectF &rect, int count)
{
    const qint64 first = firstVisible();
    const int visible = visibleCount(mDIMinus.size(), count);
    double min = kMaxDouble;
    double max = -kMaxDouble;
    // All three lists share one scale, which also takes in warm-up bars whose segments are skipped
    // below.
    for (int i = 0; i < visible; ++i) {
        const auto k = std::size_t(first + i);
        for (const Values *list : {&mDIPlus, &mDIMinus, &mADX}) {
            const double v = list->at(k).value();
            min = std::min(min, v);
            max = std::max(max, v);
        }
    }
    const PaneScale scale = paneScale(rect, min, max);
    const bool marks = mSymbol && isAccountBound(mSymbol->userId());
    std::vector<Stroke> strokes{{mColor, 1.0, {}},
                                {mDIPlusColor, 1.0, {}},
                                {mDIMinusColor, 1.0, {}},
                                {IndicatorColor{0xFFBDBDBD}, 1.0, {}}};
    const bool drawn = guarded("draw", [&] {
        // Each segment joins bar i to i + 1, so the last visible bar starts none; i places it in
        // the pane, k indexes the lists.
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            // Up to index mPeriod the ADX is still the unsmoothed DX.
            if (k < std::size_t(mPeriod))
                continue;
            addSegment(strokes[0], scale, i, mADX.at(k).value(), mADX.at(k + 1).value());
            addSegment(strokes[1], scale, i, mDIPlus.at(k).value(), mDIPlus.at(k + 1).value());
            addSegment(strokes[2], scale, i, mDIMinus.at(k).value(), mDIMinus.at(k + 1).value());
            // A local low of the ADX.
            if (marks && k > 20 && mADX.at(k + 1).value() > mADX.at(k).value()
                && mADX.at(k - 1).value() > mADX.at(k).value()) {
                // Both comparisons are strict: 22, 20, 21 marks the 20, while a flat bottom such
                // as 21, 20, 20, 21 gets no line.
                const double x = barX(i);
                strokes[3].lines.emplace_back(x, rect.top(), x, rect.bottom());
            }
        }
    });
    paint(canvas, strokes);
    if (drawn)
        drawPaneTags(canvas, rect, scale, {lastVisible(mADX, first, visible)}, false, 20.0);
}
