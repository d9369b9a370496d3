/*
 * Draws the Bollinger band on the price scale, from its period on. The average and the lines above
 * and below it go into one stroke, so they share colour and width and are painted together.
 */
#include "analysis/indicators/bb_indicator.h"

#include <QPainter>

void BBIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double fMin, double fMax)
{
    drawBand(canvas, rect, count, fMin, fMax);
}

void BBIndicator::drawBand(QPainter &canvas, const QRectF &rect, int count, double fMin,
                           double fMax)
{
    const PaneScale scale = priceScale(rect, fMin, fMax);
    const STDIndicator &source = this->deviation();
    const Values &average = source.mMA->mValues;
    const Values &deviation = source.mValues;
    const qint64 first = firstVisible();
    const int visible = visibleCount(deviation.size(), count);
    std::vector<Stroke> strokes{{mColor, 1.0, {}}};
    guarded("draw", [&] {
        // Each segment joins a bar to the next one, so the last visible bar only ends a segment.
        for (int i = 0; i < visible - 1; ++i) {
            const auto j = std::size_t(first + i);
            if (j < std::size_t(mPeriod))
                continue;
            const double m1 = average.at(j).value();
            const double m2 = average.at(j + 1).value();
            const double d1 = deviation.at(j).value();
            const double d2 = deviation.at(j + 1).value();
            addSegment(strokes[0], scale, i, m1, m2);
            // The stored deviation is added as it is: averages 100 and 101 with deviations 3 and 4
            // give an upper segment from 103 to 105 and a lower one level at 97.
            addSegment(strokes[0], scale, i, m1 + d1, m2 + d2);
            addSegment(strokes[0], scale, i, m1 - d1, m2 - d2);
        }
    });
    paint(canvas, strokes);
}
