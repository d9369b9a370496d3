#pragma once
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// One text style of the chart: the application font at a pixel size, with texts placed by
// their top-left corner as the chart's layout rules give them.
class ChartText
{
public:
    explicit ChartText(int pixelSize, int weight = QFont::Normal);

    [[nodiscard]] const QFont &font() const { return mFont; }
    [[nodiscard]] double width(const QString &text) const; // rounded up
    [[nodiscard]] QSizeF size(const QString &text) const;  // unrounded
    // The box a text drawn at topLeft covers.
    [[nodiscard]] QRectF box(QPointF topLeft, const QString &text) const
    {
        return {topLeft, size(text)};
    }
    void draw(QPainter &canvas, QPointF topLeft, const QString &text, const QColor &color) const;

private:
    QFont mFont;
    QFontMetricsF mMetrics;
};
