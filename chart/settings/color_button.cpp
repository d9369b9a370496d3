#include "chart/settings/color_button.h"

#include <QPainter>

ColorButton::ColorButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize ColorButton::sizeHint() const
{
    return {48, 28};
}

void ColorButton::setColor(const QColor &colour)
{
    mColour = colour;
    update();
}

void ColorButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline keeps a white or very light colour visible on the white page.
    p.setPen(QPen(isDown() ? QColor(0xFF424242) : QColor(0xFF9E9E9E), 1));
    p.setBrush(mColour);
    p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
}
