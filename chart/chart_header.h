#pragma once
#include <QPointF>
#include <QRectF>
#include <QWidget>

class ChartWindowState;
class QComboBox;

// The 50 px header bar of a chart window: the close icon (the menu icon on the master
// window), the code, the timeframe chooser and the new-window button. A drag moves the
// window, a tap brings it to the front.
class ChartHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ChartHeader(ChartWindowState *state);

    // Re-reads the window's code and timeframe.
    void refresh();

    [[nodiscard]] QRectF iconRect() const;
    [[nodiscard]] QRectF newWindowRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void tapAt(QPointF pos);

    ChartWindowState *mState;
    QComboBox *mTimeframe;
    QPointF mPressGlobal;
    QPointF mLastGlobal;
    bool mPressed = false;
    bool mDragged = false;
};
