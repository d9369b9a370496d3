#pragma once
#include <QPointF>
#include <QWidget>

#include <functional>

// An invisible strip along one edge of a window frame, or a square in one of its corners,
// that turns drags into resize steps. The side strips pass only horizontal movement, the top
// and bottom strips only vertical movement, the corners both.
class ResizeHandle : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { Top, Left, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
    using DragStep = std::function<void(double dx, double dy)>;

    ResizeHandle(Edge edge, DragStep onDrag, QWidget *parent);

    [[nodiscard]] Edge edge() const { return mEdge; }
    // Places the handle on a frame of that size: strips 4 px wide, corners 6 x 6 px.
    void place(QSize frame);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Edge mEdge;
    DragStep mOnDrag;
    QPointF mLast;
    bool mDragging = false;
};
