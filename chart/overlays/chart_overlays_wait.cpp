/*
 * Draws the wait text and a turning arc below it as one vertically centred block. The layout comes
 * from static functions that need only a size, so the chart painter can put its status line below
 * the ring without having the widget. A timer advances the angle, and the show and hide events
 * start and stop it.
 */
#include "chart/overlays/chart_overlays_wait.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace {
constexpr int spinStepMs = 50;
// Twelve steps of 50 ms make a full turn in 600 ms.
constexpr int spinStepDegrees = 30;
constexpr double ringWidth = 4.0;
constexpr double gap = 8.0;

// One font for the text and for the layout that places the ring under it.
QFont waitFont()
{
    return QGuiApplication::font();
}

double textHeight()
{
    return QFontMetricsF(waitFont()).height();
}

double textTop(QSizeF size)
{
    // With text 20 px high the block is 20 + 8 + 60 = 88, so in a height of 400 it starts at 156.
    const double total = textHeight() + gap + 2 * WaitIndicator::radius;
    return (size.height() - total) / 2;
}
} // namespace

QRectF WaitIndicator::ringBox(QSizeF size)
{
    const QPointF centre(size.width() / 2.0, textTop(size) + textHeight() + gap + radius);
    return {centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)};
}

double WaitIndicator::belowRing(QSizeF size)
{
    return ringBox(size).bottom() + ringWidth / 2 + gap;
}

WaitIndicator::WaitIndicator(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(waitFont());
    mSpin.setInterval(spinStepMs);
    connect(&mSpin, &QTimer::timeout, this, [this] {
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
    const QRectF ring = ringBox(size());
    p.setPen(Qt::black);
    p.drawText(QRectF(0, textTop(size()), width(), textHeight()), Qt::AlignCenter, mText);
    QPen pen(QColor(0xFF2196F3), ringWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start angle
    // turns the ring clockwise.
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
