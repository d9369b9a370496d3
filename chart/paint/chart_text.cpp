/*
 * Pairs a font with metrics made from it, so the sizes measured here match what draw paints.
 */
#include "chart/paint/chart_text.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace {
QFont fontOf(int pixelSize, int weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}
} // namespace

// mMetrics is built from mFont, so mFont must stay declared first.
ChartText::ChartText(int pixelSize, int weight)
    : mFont(fontOf(pixelSize, weight)), mMetrics(mFont)
{
}

double ChartText::width(const QString &text) const
{
    return std::ceil(mMetrics.horizontalAdvance(text));
}

QSizeF ChartText::size(const QString &text) const
{
    return {mMetrics.horizontalAdvance(text), mMetrics.height()};
}

void ChartText::draw(QPainter &canvas, QPointF topLeft, const QString &text,
                     const QColor &color) const
{
    canvas.setFont(mFont);
    canvas.setPen(color);
    // drawText takes the baseline, so the ascent is added to bring the text's top to topLeft.
    canvas.drawText(QPointF(topLeft.x(), topLeft.y() + mMetrics.ascent()), text);
}
