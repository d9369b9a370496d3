/*
 * Paints a checkable button as a sliding switch, with the checked state inherited from
 * QAbstractButton choosing the thumb's side and, together with the enabled state, the colours.
 */
#include "chart/widgets/toggle_switch.h"

#include <QPainter>
#include <QSignalBlocker>

namespace {
const QColor onTrack(0xFF80CBC4);
const QColor onThumb(0xFF009688);
const QColor offTrack(0xFFBDBDBD);
const QColor offThumb(0xFFFAFAFA);
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return {44, 28};
}

void ToggleSwitch::showValue(bool on)
{
    // Holds back toggled() while the state changes; signals resume when the function returns.
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF track(4, height() / 2.0 - 7, width() - 8, 14);
    QColor trackColour = on ? onTrack : offTrack;
    QColor thumbColour = on ? onThumb : offThumb;
    // Only the colours change here, so a disabled switch still shows its state by the thumb's
    // side.
    if (!isEnabled()) {
        trackColour = QColor(0xFFE0E0E0);
        thumbColour = on ? QColor(0xFFB2DFDB) : QColor(0xFFEEEEEE);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(track, 7, 7);
    const double radius = 10;
    // At 44 px wide the centre is x = 33 when on and 11 when off, leaving 1 px outside the thumb.
    const double cx = on ? width() - radius - 1 : radius + 1;
    // The shadow goes first and 1 px lower, so the thumb covers all but its bottom rim.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QPointF(cx, height() / 2.0 + 1), radius, radius);
    p.setBrush(thumbColour);
    p.drawEllipse(QPointF(cx, height() / 2.0), radius, radius);
}
