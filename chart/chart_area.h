#pragma once
#include <QPointF>
#include <QWidget>

class ChartWindowState;

// The chart area under a window's header: the painted chart and the input on it. The
// overlays (drop-down, depth table, zoom buttons, wait indicator) stack on top of it.
class ChartArea : public QWidget
{
    Q_OBJECT
public:
    explicit ChartArea(ChartWindowState *state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChartWindowState *mState;
};
