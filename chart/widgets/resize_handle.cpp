/*
 * Turns mouse drags on a thin child widget into resize steps. A press stores the pointer's global
 * position, each move until the release passes the distance since the previous move to the
 * callback, and the frame itself is never resized here. Nothing follows the frame's size, so
 * place() has to be called again whenever it changes.
 */
#include "chart/widgets/resize_handle.h"

#include <QMouseEvent>

namespace {

constexpr int strip = 4;
constexpr int corner = 6;

Qt::CursorShape cursorOf(ResizeHandle::Edge edge)
{
    using E = ResizeHandle::Edge;
    switch (edge) {
    case E::Left:
    case E::Right:
        return Qt::SizeHorCursor;
    case E::Top:
    case E::Bottom:
        return Qt::SizeVerCursor;
    case E::TopLeft:
    case E::BottomRight:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
}

} // namespace

ResizeHandle::ResizeHandle(Edge edge, DragStep onDrag, QWidget *parent)
    : QWidget(parent), mEdge(edge), mOnDrag(std::move(onDrag))
{
    setCursor(cursorOf(edge));
    setAttribute(Qt::WA_NoSystemBackground);
}

void ResizeHandle::place(QSize frame)
{
    // In a 300 x 200 frame, Right starts at x = 296 and BottomRight at (294, 194). Corners overlap
    // the strip ends, so the handle stacked higher gets the press there.
    const int w = frame.width();
    const int h = frame.height();
    switch (mEdge) {
    case Edge::Top: setGeometry(0, 0, w, strip); break;
    case Edge::Bottom: setGeometry(0, h - strip, w, strip); break;
    case Edge::Left: setGeometry(0, 0, strip, h); break;
    case Edge::Right: setGeometry(w - strip, 0, strip, h); break;
    case Edge::TopLeft: setGeometry(0, 0, corner, corner); break;
    case Edge::TopRight: setGeometry(w - corner, 0, corner, corner); break;
    case Edge::BottomLeft: setGeometry(0, h - corner, corner, corner); break;
    case Edge::BottomRight: setGeometry(w - corner, h - corner, corner, corner); break;
    }
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    mLast = event->globalPosition();
    mDragging = true;
    event->accept();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!mDragging)
        return;
    // Global coordinates, because a step may move this widget under the pointer and local ones
    // would shift with it.
    const QPointF now = event->globalPosition();
    double dx = now.x() - mLast.x();
    double dy = now.y() - mLast.y();
    // Stored on every move, so steps are increments: x going 100, 103, 107 reports 3, then 4.
    mLast = now;
    if (mEdge == Edge::Left || mEdge == Edge::Right)
        dy = 0;
    if (mEdge == Edge::Top || mEdge == Edge::Bottom)
        dx = 0;
    if (mOnDrag && (dx != 0 || dy != 0))
        mOnDrag(dx, dy);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    mDragging = false;
}
