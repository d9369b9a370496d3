/*
 * Turns a left press and release inside the row into tapped(), unless the pointer moved too far in
 * between.
 */
#include "screens/tap_row.h"

#include <QMouseEvent>

namespace {
// Horizontal and vertical movement are added: 7 and 4 pixels make 11, still a tap, while 7 and 5
// make 12, a drag.
constexpr int kDragDistance = 12;
}

TapRow::TapRow(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TapRow::mousePressEvent(QMouseEvent *event)
{
    mPressed = event->button() == Qt::LeftButton;
    mPressAt = event->globalPosition().toPoint();
    event->accept();
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint moved = event->globalPosition().toPoint() - mPressAt;
    const bool tap = mPressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint()) &&
                     moved.manhattanLength() < kDragDistance;
    mPressed = false;
    event->accept();
    if (tap)
        Q_EMIT tapped();
}
