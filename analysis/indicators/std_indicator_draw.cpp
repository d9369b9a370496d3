/*
 * Draws the deviation line on a scale taken from its own visible values, after the base class has
 * drawn. Segments are sorted into a thin and a thick stroke by comparing the deviation with the
 * Trend ATR, then painted together.
 */
#include "analysis/indicators/account_bound.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/std_indicator.h"

#include <QPainter>

void STDIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double, double)
{
    Indicator::draw(canvas, rect, count);
    if (mValues.empty())
        return;
    drawLine(canvas, rect, count);
}

// Null leaves the whole line thin. The pointer leads into the Trend indicator's own list, so it is
// fetched again for each draw.
const Values *STDIndicator::accountBoundAtr() const
{
    if (!mSymbol || !isAccountBound(mSymbol->userId()))
        return nullptr;
    auto *trend = dynamic_cast<STIndicator *>(mSymbol->getIndicator(QStringLiteral("Trend")));
    return trend && trend->mEnabled ? &trend->mATR->mValues : nullptr;
}

void STDIndicator::drawLine(QPainter &canvas, const QRectF &rect, int count)
{
    const qint64 first = firstVisible();
    const int visible = visibleCount(mValues.size(), count);
    const PaneScale scale = visibleScale(rect, {&mValues}, first, visible, mPeriod);
    const Values *atr = accountBoundAtr();
    std::vector<Stroke> strokes{{mColor, 0.0, {}}, {mColor, 2.0, {}}};
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            if (k < std::size_t(mPeriod))
                continue;
            const Value v = mValues.at(k);
            // A deviation of 5 over an ATR of 2 gives 2.5 and stays thin; 4 over 2 gives 2 and
            // turns thick.
            const bool wide = v.hasValue() && atr && v.raw() / atr->at(k).value() < 2.5;
            addSegment(strokes[wide ? 1 : 0], scale, i, mValues, k);
        }
    });
    // Outside the guard, so segments gathered before a failure are still painted.
    paint(canvas, strokes);
    if (drawn) {
        guarded("draw", [&] {
            drawPaneTags(canvas, rect, scale, {lastVisible(mValues, first, visible)});
        });
    }
}
