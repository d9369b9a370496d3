/*
 * Turns mouse, touch, trackpad and wheel events into calls on the chart state. A press stays
 * pending until movement beyond the slop makes it a pan or a vertical drag, the timer makes it a
 * long press, or a release makes it a tap. A second finger ends what was going on and starts a
 * pinch. The handlers share the mode, the movement samples and the touch count, so each gesture
 * has to pass through reset before the next press can begin.
 */
#include "chart/input/gesture_router.h"

#include "chart/window/chart_window_state.h"

#include <QEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// The velocity of a release comes from the movement of its last 100 ms; a pointer that
// rested longer than 40 ms before it was lifted has stopped.
constexpr quint64 velocityWindowMs = 100;
constexpr quint64 restedMs = 40;
constexpr size_t maxSamples = 20;

QPointF centroid(const QList<QEventPoint> &points)
{
    QPointF sum;
    for (const QEventPoint &p : points)
        sum += p.position();
    return points.isEmpty() ? sum : sum / double(points.size());
}

// Mean distance of the points from their centre: the pinch compares its changes.
double spanOf(const QList<QEventPoint> &points, QPointF centre)
{
    double sum = 0.0;
    for (const QEventPoint &p : points)
        sum += std::hypot(p.position().x() - centre.x(), p.position().y() - centre.y());
    return points.isEmpty() ? 0.0 : sum / double(points.size());
}

// Qt still lists a finger in the event that reports its lifting; those are left out here, so the
// count and the centre cover only fingers still down.
QList<QEventPoint> activePoints(const QTouchEvent *event)
{
    QList<QEventPoint> down;
    for (const QEventPoint &p : event->points())
        if (p.state() != QEventPoint::Released)
            down.append(p);
    return down;
}

} // namespace

GestureRouter::GestureRouter(ChartWindowState *target, QObject *parent)
    : QObject(parent), mTarget(target)
{
    mLongPress.setSingleShot(true);
    mLongPress.setInterval(longPressMs);
    connect(&mLongPress, &QTimer::timeout, this, [this] {
        // Only a press that has not become a drag turns into a long press. After that, moves and
        // the release call nothing on the target, so no tap follows.
        if (mMode != Mode::Pressed)
            return;
        mMode = Mode::LongPressed;
        emit longPressed(mPressPos, mPressGlobal);
    });
}

bool GestureRouter::route(QEvent *event)
{
    if (!mTarget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return mouseEvent(static_cast<QMouseEvent *>(event));
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touchEvent(static_cast<QTouchEvent *>(event));
    case QEvent::NativeGesture:
        return nativeGesture(static_cast<QNativeGestureEvent *>(event));
    case QEvent::Wheel:
        return wheelEvent(static_cast<QWheelEvent *>(event));
    case QEvent::Leave:
        mTarget->onPointerExit();
        // Reported as not handled, although the target has been told.
        return false;
    default:
        return false;
    }
}

bool GestureRouter::mouseEvent(QMouseEvent *event)
{
    // Touches come as touch events; the mouse events made from them are not a second pointer.
    if (event->pointingDevice() &&
        event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
        return true;
    const QPointF pos = event->position();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press counts only from Idle, so the mouse cannot break into a gesture already running.
        if (event->button() == Qt::LeftButton && mMode == Mode::Idle)
            press(pos, event->globalPosition(), event->timestamp(), mouseSlop);
        break;
    case QEvent::MouseMove:
        if (mMode == Mode::Idle && event->buttons() == Qt::NoButton)
            mTarget->onHover(pos);
        else if (event->buttons() & Qt::LeftButton)
            move(pos, event->timestamp());
        break;
    default:
        if (event->button() == Qt::LeftButton)
            release(pos, event->timestamp());
        break;
    }
    event->accept();
    return true;
}

void GestureRouter::press(QPointF local, QPointF global, quint64 time, double slop)
{
    mMode = Mode::Pressed;
    mPressPos = local;
    mPressGlobal = global;
    mSlop = slop;
    mSamples.clear();
    // The press is itself a sample, so a release after a single move already has two points to
    // take a speed from.
    mSamples.push_back({time, local});
    mLongPress.start();
    mTarget->onTapDown(local);
}

void GestureRouter::move(QPointF pos, quint64 time)
{
    if (mMode == Mode::Pressed) {
        const QPointF d = pos - mPressPos;
        if (std::hypot(d.x(), d.y()) <= mSlop)
            return;
        // From here on it is a drag; a timer left running would have nothing to report.
        mLongPress.stop();
        // The drag is measured from the press, so the slop costs no distance.
        if (std::abs(d.y()) > std::abs(d.x())) {
            mMode = Mode::VerticalDrag;
            mTarget->onVerticalDragStart(mPressPos.y());
        } else {
            // Equal movement on both axes counts as a pan.
            mMode = Mode::Pan;
            mTarget->onScalePanStart(mPressPos);
        }
    }
    mSamples.push_back({time, pos});
    // The oldest samples go first, which bounds the list during a long drag.
    if (mSamples.size() > maxSamples)
        mSamples.pop_front();
    if (!mTarget)
        return;
    if (mMode == Mode::Pan)
        mTarget->onScalePanUpdate(1.0, pos);
    else if (mMode == Mode::VerticalDrag)
        mTarget->onVerticalDragUpdate(pos.y());
}

void GestureRouter::release(QPointF pos, quint64 time)
{
    mLongPress.stop();
    // Mode and velocity are taken before reset clears the mode and the samples they come from.
    const Mode mode = mMode;
    const QPointF velocity = velocityAt(time);
    reset();
    if (!mTarget)
        return;
    // A vertical drag and a long press end without a call: the drag has applied its changes along
    // the way.
    if (mode == Mode::Pressed)
        mTarget->onTapUp(pos);
    else if (mode == Mode::Pan)
        mTarget->onScalePanEnd(velocity);
}

void GestureRouter::reset()
{
    mMode = Mode::Idle;
    mSamples.clear();
    mLongPress.stop();
}

QPointF GestureRouter::velocityAt(quint64 releaseTime) const
{
    if (mSamples.size() < 2)
        return {};
    const Sample &last = mSamples.back();
    // Added to the left-hand time instead of subtracted from the right: the times are unsigned,
    // and a release stamped before the last sample would wrap round to a huge rest.
    if (releaseTime > last.time + restedMs)
        return {};
    auto first = mSamples.begin();
    // Skips samples older than the window and stops at the last one at the latest. With the last
    // at 1000 ms, one at 890 is skipped and one at 900 is kept.
    while (first->time + velocityWindowMs < last.time)
        ++first;
    // Samples with the same time give no speed and would divide by zero.
    if (last.time <= first->time)
        return {};
    // Pixels per second: 30 pixels in 60 ms give 500.
    QPointF v = (last.pos - first->pos) * (1000.0 / double(last.time - first->time));
    const double speed = std::hypot(v.x(), v.y());
    // Both components shrink by the same factor, so the direction is kept.
    if (speed > maxFlingSpeed)
        v *= maxFlingSpeed / speed;
    return v;
}

bool GestureRouter::touchEvent(QTouchEvent *event)
{
    event->accept();
    const QList<QEventPoint> down = activePoints(event);
    const int count = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel
                          ? 0
                          : int(down.size());
    const QPointF focal = centroid(down);
    const quint64 time = event->timestamp();
    // An event that changes the number of fingers only switches the gesture; its movement is not
    // reported, since the centre jumps when a finger comes or goes.
    if (count != mTouchCount) {
        const int before = mTouchCount;
        mTouchCount = count;
        if (before == 1 && count == 0) {
            const QPointF last =
                event->points().isEmpty() ? mPressPos : event->points().first().position();
            release(last, time);
        } else if (count >= 2) {
            // A change of fingers ends the scale gesture so far and starts a new one.
            endScale({});
            startPinch(focal, spanOf(down, focal));
        } else if (count == 1 && before == 0) {
            press(focal, event->points().first().globalPosition(), time, touchSlop);
        } else {
            endScale({});
            // When a pinch loses all but one finger, that finger goes on as a pan at once, with no
            // slop to cross. With none left the gesture is simply over.
            if (count == 1) {
                mMode = Mode::Pan;
                mTarget->onScalePanStart(focal);
            }
        }
        return true;
    }
    // One finger goes the same way as the mouse. For more, the scale is the present span over the
    // starting one, 60 over 50 giving 1.2; a starting span of 0 is skipped as it cannot be divided
    // by.
    if (count == 1)
        move(focal, time);
    else if (count >= 2 && mMode == Mode::Pinch && mPinchSpan > 0)
        mTarget->onScalePanUpdate(spanOf(down, focal) / mPinchSpan, focal);
    return true;
}

void GestureRouter::startPinch(QPointF focal, double span)
{
    mLongPress.stop();
    mMode = Mode::Pinch;
    // The trackpad passes 0 here, as its scale is kept in mNativeScale instead.
    mPinchSpan = span;
    mSamples.clear();
    mTarget->onScalePanStart(focal);
}

void GestureRouter::endScale(QPointF velocity)
{
    // Only a pan or a pinch has told the target of a start, so only they report an end; a pending
    // press is dropped without a tap. The mode is read before reset clears it.
    const bool scaling = mMode == Mode::Pan || mMode == Mode::Pinch;
    reset();
    if (scaling && mTarget)
        mTarget->onScalePanEnd(velocity);
}

// The trackpad pinch of the platform: each step gives the change of scale since the last.
bool GestureRouter::nativeGesture(QNativeGestureEvent *event)
{
    const QPointF pos = event->position();
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        endScale({});
        mNativeScale = 1.0;
        startPinch(pos, 0.0);
        break;
    case Qt::ZoomNativeGesture:
        // A zoom step that arrives without a begin, or after another gesture took over, starts its
        // own pinch from scale 1.
        if (mMode != Mode::Pinch) {
            mNativeScale = 1.0;
            startPinch(pos, 0.0);
        }
        // The steps multiply up to the scale since the start: 0.1 twice gives 1.21.
        mNativeScale *= 1.0 + event->value();
        mTarget->onScalePanUpdate(mNativeScale, pos);
        break;
    case Qt::EndNativeGesture:
        endScale({});
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

// Scrolling down (the wheel turned towards the user) is positive: towards newer bars.
bool GestureRouter::wheelEvent(QWheelEvent *event)
{
    // Exact pixels are used when the device gives them. Otherwise a wheel notch is 120 units, so
    // one notch towards the user, -120, becomes +wheelNotchBars.
    const double delta = !event->pixelDelta().isNull()
                             ? -double(event->pixelDelta().y())
                             : -double(event->angleDelta().y()) / 120.0 * wheelNotchBars;
    mTarget->onPointerScroll(delta);
    event->accept();
    return true;
}
