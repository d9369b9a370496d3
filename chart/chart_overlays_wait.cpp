/*
 * Draws a line of text over a turning three-quarter ring. A timer advances the angle and asks for
 * a repaint, the show and hide events start and stop that timer, and painting reads the text and
 * angle afresh each time.
 */
#include "chart/chart_overlays_wait.h"

#include <QPainter>

namespace {
constexpr int spinStepMs = 50;
constexpr int spinStepDegrees = 30;
constexpr double ringWidth = 4.0;
constexpr double gap = 8.0;
} // namespace

WaitIndicator::WaitIndicator(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    mSpin.setInterval(spinStepMs);
    connect(&mSpin, &QTimer::timeout, this, [this] {
        // Stays within 0 to 359: twelve steps of 30 degrees, 50 ms apart, make one turn in about
        // 0.6 s.
        mAngle = (mAngle + spinStepDegrees) % 360;
        update();
    });
}

void WaitIndicator::setText(const QString &text)
{
    if (text == mText)
        return;
    mText = text;
    update();
}

void WaitIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double total = metrics.height() + gap + 2 * radius;
    const double top = (height() - total) / 2;
    p.setPen(Qt::black);
    p.drawText(QRectF(0, top, width(), metrics.height()), Qt::AlignCenter, mText);
    const QPointF centre(width() / 2.0, top + metrics.height() + gap + radius);
    const QRectF ring(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPen pen(QColor(0xFF2196F3), ringWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the ring clockwise.
    p.drawArc(ring, -mAngle * 16, 270 * 16);
}

void WaitIndicator::showEvent(QShowEvent *)
{
    mSpin.start();
}

void WaitIndicator::hideEvent(QHideEvent *)
{
    mSpin.stop();
}
