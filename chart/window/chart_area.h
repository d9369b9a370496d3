#pragma once
#include <QWidget>

class ChartWindowState;
class GestureRouter;

// The chart area under a window's header: the painted chart and the input on it. The
// overlays (drop-down, depth table, zoom buttons, wait indicator) stack on top of it as its
// children, so the pointer stays inside the area while it is over them.
class ChartArea : public QWidget
{
    Q_OBJECT
public:
    explicit ChartArea(ChartWindowState *state);

    [[nodiscard]] GestureRouter *gestures() const { return mRouter; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ChartWindowState *mState;
    GestureRouter *mRouter = nullptr;
};
