/*
 * Draws a 270 degree arc that a timer turns while the indicator runs. setRunning() changes
 * visibility and timer together, so nothing ticks while it is hidden, and an event filter on the
 * parent centres it again after each resize.
 */
#include "screens/busy_indicator.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kStepDegrees = 30;
constexpr auto kStepInterval = std::chrono::milliseconds(80);
constexpr int kPenWidth = 4;
} // namespace

BusyIndicator::BusyIndicator(int radius, QWidget *parent) : QWidget(parent), mRadius(radius)
{
    setObjectName(QStringLiteral("busyIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Half the stroke falls outside the circle on every side, so one pen width is added: radius 20
    // gives 44 by 44 pixels.
    setFixedSize(2 * radius + kPenWidth, 2 * radius + kPenWidth);
    mTurn.setInterval(kStepInterval);
    connect(&mTurn, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a turn in 960 ms; 330 wraps to 0.
        mAngle = (mAngle + kStepDegrees) % 360;
        update();
    });
    // The parent must not be null.
    parent->installEventFilter(this);
    hide();
}

void BusyIndicator::setRunning(bool running)
{
    setVisible(running);
    if (running) {
        centre();
        raise();
        mTurn.start();
    } else {
        mTurn.stop();
    }
}

void BusyIndicator::centre()
{
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
}

bool BusyIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QWidget::eventFilter(watched, event);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x21, 0x96, 0xf3), kPenWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle(kPenWidth / 2.0, kPenWidth / 2.0, 2.0 * mRadius, 2.0 * mRadius);
    // Qt counts arcs in sixteenths of a degree.
    painter.drawArc(circle, -mAngle * 16, 270 * 16);
}
