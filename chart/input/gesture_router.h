#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <deque>

class ChartWindowState;
class QEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QTouchEvent;
class QWheelEvent;

// Turns the raw pointer events of a chart area (mouse, wheel, touch and the platform's pinch)
// into the chart's gestures and hands them to the window's handlers: tap down and up, one
// scale gesture for pans and pinches with its release velocity, the vertical split drag, the
// long press, hover, exit and scroll.
class GestureRouter : public QObject
{
    Q_OBJECT
public:
    // Movement before a press becomes a drag: a mouse is precise, a finger is not.
    static constexpr double mouseSlop = 2.0;
    static constexpr double touchSlop = 18.0;
    static constexpr int longPressMs = 500;
    // One notch of a mouse wheel, in the handler's units (bars).
    static constexpr double wheelNotchBars = 20.0;
    static constexpr double maxFlingSpeed = 8000.0;

    GestureRouter(ChartWindowState *target, QObject *parent);

    // Takes one event of the chart area; false for events it does not use.
    bool route(QEvent *event);

signals:
    void longPressed(QPointF local, QPointF global);

private:
    enum class Mode { Idle, Pressed, Pan, VerticalDrag, LongPressed, Pinch };
    struct Sample
    {
        quint64 time;
        QPointF pos;
    };

    bool mouseEvent(QMouseEvent *event);
    bool touchEvent(QTouchEvent *event);
    bool nativeGesture(QNativeGestureEvent *event);
    bool wheelEvent(QWheelEvent *event);

    void press(QPointF local, QPointF global, quint64 time, double slop);
    void move(QPointF pos, quint64 time);
    void release(QPointF pos, quint64 time);
    void startPinch(QPointF focal, double span);
    void endScale(QPointF velocity);
    void reset();
    [[nodiscard]] QPointF velocityAt(quint64 releaseTime) const;

    QPointer<ChartWindowState> mTarget;
    Mode mMode = Mode::Idle;
    QPointF mPressPos;
    QPointF mPressGlobal;
    double mSlop = mouseSlop;
    double mPinchSpan = 0.0;
    double mNativeScale = 1.0;
    int mTouchCount = 0;
    std::deque<Sample> mSamples;
    QTimer mLongPress;
};
