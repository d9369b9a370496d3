/*
 * Maps indicator values to pixels and paints the pane frame, the lines and the texts in the column
 * to the right. A PaneScale comes first, from visibleScale() for a pane or priceScale() over the
 * price area. Values then become segments gathered in Strokes, which paint() draws one pen at a
 * time. drawPaneLine() runs this path for a pane with a single line and ends in drawPaneTags(),
 * which adds the crosshair's value and passes the limits of the scale to drawLabel().
 */
#include "market/timeframe.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/pane_labels.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kLevelGrey = 0xFF9E9E9E;
constexpr QRgb kTagGrey = 0xFFE0E0E0;
// Room for any one-line text drawn from its top left corner.
constexpr double kTextRoom = 1000.0;

// Drawing into a rectangle makes y the top of the text; drawText() at a point would take y as the
// baseline.
void drawTextAt(QPainter &canvas, double x, double y, const QString &text)
{
    canvas.drawText(QRectF(x, y, kTextRoom, kTextRoom), Qt::AlignLeft | Qt::AlignTop, text);
}

QFont pixelFont(int size)
{
    QFont font = QFont();
    font.setPixelSize(size);
    return font;
}

} // namespace

void Indicator::draw(QPainter &canvas, const QRectF &rect, int, double, double)
{
    // An indicator drawn over the price area has no pane of its own, so it gets neither frame nor
    // name here.
    if (usePriceWindow())
        return;
    canvas.setPen(QPen(QColor::fromRgba(kBlack), 1.0));
    canvas.drawLine(QPointF(0, rect.bottom()), QPointF(rect.right(), rect.bottom()));
    canvas.setFont(pixelFont(12));
    drawTextAt(canvas, 3, rect.top() + 3, getFullName());
}

// For values 10 to 30 the margin is 1 and the scale runs from 9 to 31; in a pane 220 pixels high,
// s is then 10 pixels a unit.
Indicator::PaneScale Indicator::paneScale(const QRectF &rect, double min, double max)
{
    const double d = (max - min) / 20;
    PaneScale scale;
    scale.top = rect.top();
    scale.bottom = rect.bottom();
    scale.min = min - d;
    scale.max = max + d;
    scale.s = (rect.bottom() - rect.top()) / (scale.max - scale.min);
    return scale;
}

// No margin is added: the limits must stay those of the price pane, or the lines would not match
// the prices they are drawn over.
Indicator::PaneScale Indicator::priceScale(const QRectF &rect, double fMin, double fMax)
{
    PaneScale scale;
    scale.top = rect.top();
    scale.bottom = rect.bottom();
    scale.min = fMin;
    scale.max = fMax;
    scale.s = (rect.bottom() - rect.top()) / (fMax - fMin);
    return scale;
}

void Indicator::drawPaneTags(QPainter &canvas, const QRectF &rect, const PaneScale &scale,
                             std::vector<double> tags, bool bRSI,
                             std::optional<double> line) const
{
    if (mSymbol) {
        const double y = mSymbol->tapPoint().y();
        // The inverse of PaneScale::y(). With the pane's top at 100, a scale of 9 to 31 and s =
        // 10, a crosshair at y = 150 reads 31 - 50 / 10 = 26.
        if (y > rect.top() && y < rect.bottom())
            tags.push_back(scale.max - (y - rect.top()) / scale.s);
    }
    drawLabel(canvas, rect, scale.min, scale.max, tags, bRSI, line);
}

// The value tags first, then the scale texts at the top and the bottom of the pane (the RSI's
// at its 80 and 20 levels where those fit), each in its own box of the pane's band.
void Indicator::drawLabel(QPainter &canvas, const QRectF &rect, double min, double max,
                          const std::vector<double> &values, bool bRSI,
                          std::optional<double> line) const
{
    // When no visible bar holds a value, visibleScale() still has min at the largest double and
    // max at its negative. Their difference overflows to minus infinity, paneScale() turns min
    // into plus infinity, and the drawing of labels ends here.
    if (std::isinf(min) || std::isnan(min))
        return;
    const QSizeF label = mSymbol ? mSymbol->labelSize() : QSizeF();
    const double h = label.height();
    const double w = label.width();
    const double height = rect.bottom() - rect.top();
    const double range = max - min;
    auto yOf = [&](double v) { return rect.bottom() - (v - min) / range * height; };
    auto valueAt = [&](double y) { return max - (y - rect.top()) / height * range; };

    PaneLabels column(rect.top(), rect.bottom(), rect.right(), w, h);
    std::vector<double> middles;
    for (double v : values)
        middles.push_back(yOf(v));
    // The tags claim their places before the scale texts ask for theirs, though they are painted
    // last. Entry i belongs to values[i] and is empty when that tag got no place.
    const std::vector<std::optional<QRectF>> tags = column.placeTags(middles);

    const QFont font = pixelFont(9);
    const QFontMetricsF metrics(font);
    double widest = 0;
    const auto drawColumnText = [&](double top, const QString &text) {
        drawTextAt(canvas, rect.right(), top, text);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    };
    canvas.setFont(font);
    canvas.setPen(QColor::fromRgba(kBlack));
    // Tries the level first; without a level, or when its place is refused, it falls back to the
    // given middle and prints the value found at that height.
    const auto drawScaleText = [&](std::optional<double> level, double middle) {
        if (level && column.placeFixed(yOf(*level))) {
            drawColumnText(yOf(*level) - h / 3, formatLabel(*level));
            return;
        }
        if (column.placeFixed(middle))
            drawColumnText(middle - h / 3, formatLabel(valueAt(middle)));
    };
    // With a scale of 15 to 75, level 80 lies outside and the top text shows the value at its own
    // height, while level 20 can still be used at the bottom.
    const auto rsiLevel = [&](double level) {
        return bRSI && min < level && level < max ? std::optional<double>(level) : std::nullopt;
    };
    drawScaleText(rsiLevel(80), column.topMiddle());
    drawScaleText(rsiLevel(20), column.bottomMiddle());

    if (line && min < *line && *line < max) {
        // A pen of width 0 is cosmetic in Qt: one pixel wide under any transform.
        canvas.setPen(QPen(QColor::fromRgba(kLevelGrey), 0));
        const double y = yOf(*line);
        canvas.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!tags[i])
            continue;
        canvas.fillRect(*tags[i], QColor::fromRgba(kTagGrey));
        canvas.setPen(QColor::fromRgba(kBlack));
        drawColumnText(tags[i]->top() + h / 6, formatLabel(values[i]));
    }
    // Reported once all texts are measured. This draw keeps the label size it read at the start.
    if (mSymbol)
        mSymbol->fitLabelWidth(widest);
}

// All lists widen the same pair of limits, so that lines drawn together in one pane share a scale
// and can be compared.
Indicator::PaneScale Indicator::visibleScale(const QRectF &rect,
                                             std::initializer_list<const Values *> lists,
                                             qint64 first, int count, qint64 from) const
{
    double min = kMaxDouble;
    double max = -kMaxDouble;
    for (const Values *list : lists)
        takeInFrom(*list, from, first, count, min, max);
    return paneScale(rect, min, max);
}

// i counts from the first visible bar, not from the start of the value list.
void Indicator::addSegment(Stroke &stroke, const PaneScale &scale, int i, double v1,
                           double v2) const
{
    const double x = barX(i);
    stroke.lines.emplace_back(x, scale.y(v1), x + getPixPerBar(), scale.y(v2));
}

// Both k and k + 1 must be indexes of the list, so callers stop one bar before the last.
void Indicator::addSegment(Stroke &stroke, const PaneScale &scale, int i, const Values &values,
                           std::size_t k) const
{
    const Value v1 = values.at(k);
    const Value v2 = values.at(k + 1);
    if (v1.hasValue() && v2.hasValue())
        addSegment(stroke, scale, i, v1.raw(), v2.raw());
}

void Indicator::paint(QPainter &canvas, const std::vector<Stroke> &strokes)
{
    for (const Stroke &stroke : strokes) {
        if (stroke.lines.empty())
            continue;
        // fromRgba() keeps the alpha of the colour, which the QColor constructor taking a QRgb
        // would ignore.
        canvas.setPen(QPen(QColor::fromRgba(stroke.color.argb), stroke.width));
        canvas.drawLines(stroke.lines.data(), int(stroke.lines.size()));
    }
}

Indicator::PaneScale Indicator::drawPaneLine(QPainter &canvas, const QRectF &rect, int count,
                                             const Values &values, qint64 from, double width,
                                             bool bRSI, std::optional<double> line)
{
    const qint64 first = firstVisible();
    const int visible = visibleCount(values.size(), count);
    // The scale gets the same `from` as the loop below, so it fits just the bars that the line
    // shows.
    const PaneScale scale = visibleScale(rect, {&values}, first, visible, from);
    std::vector<Stroke> strokes{{mColor, width, {}}};
    const bool drawn = guarded("draw", [&] {
        // Five visible bars give four segments, i = 0 to 3; with one bar or none the loop does not
        // run.
        for (int i = 0; i < visible - 1; ++i) {
            const auto k = std::size_t(first + i);
            if (qint64(k) >= from)
                addSegment(strokes[0], scale, i, values, k);
        }
    });
    // The strokes live outside the guarded step, so the segments gathered before an error are
    // still painted; only the tags are then left out.
    paint(canvas, strokes);
    if (drawn) {
        guarded("draw", [&] {
            drawPaneTags(canvas, rect, scale, {lastVisible(values, first, visible)}, bRSI, line);
        });
    }
    return scale;
}
