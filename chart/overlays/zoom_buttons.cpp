/*
 * Paints two zoom glyphs and turns presses on them into signals. The step given to setStep()
 * decides both the colour of a button and whether a press on it counts, and painting and hit
 * testing use the same two rectangles, so look and behaviour stay together.
 */
#include "chart/overlays/zoom_buttons.h"

#include "chart/widgets/icon_font.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int rowHeight = ZoomButtons::glyphSize + 4;

QColor stateColour(bool enabled)
{
    return enabled ? QColor(Qt::black) : QColor(0xFF9E9E9E);
}
} // namespace

ZoomButtons::ZoomButtons(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(3 * glyphSize, rowHeight);
}

void ZoomButtons::setStep(int index, int count)
{
    if (index == mIndex && count == mCount)
        return;
    // With 5 steps, index 4 disables zooming in and index 0 zooming out.
    mIndex = index;
    mCount = count;
    update();
}

QRect ZoomButtons::zoomInRect() const
{
    return {0, 0, glyphSize, rowHeight};
}

QRect ZoomButtons::zoomOutRect() const
{
    return {2 * glyphSize, 0, glyphSize, rowHeight};
}

void ZoomButtons::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto glyphBox = [](const QRect &cell) {
        return QRectF(cell.x(), cell.center().y() - glyphSize / 2.0, glyphSize, glyphSize);
    };
    drawIcon(p, glyphBox(zoomInRect()), icon_glyph::zoomIn, stateColour(zoomInEnabled()));
    drawIcon(p, glyphBox(zoomOutRect()), icon_glyph::zoomOut, stateColour(zoomOutEnabled()));
}

void ZoomButtons::mousePressEvent(QMouseEvent *event)
{
    // A press in the gap or on a grey button emits nothing, yet the event stays accepted and does
    // not pass to the chart.
    const QPoint at = event->position().toPoint();
    if (zoomInRect().contains(at) && zoomInEnabled())
        emit zoomInPressed();
    else if (zoomOutRect().contains(at) && zoomOutEnabled())
        emit zoomOutPressed();
}
