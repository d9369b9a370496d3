#include "chart/chart_area.h"

#include "chart/chart_painter.h"
#include "chart/chart_window.h"
#include "chart/chart_window_state.h"
#include "core/appdata.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// The light grey of the chart area.
const QColor areaColor(0xFFF5F5F5);
} // namespace

ChartArea::ChartArea(ChartWindowState *state) : QWidget(state), mState(state)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ChartArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), areaColor);
    if (ChartWindow *w = mState->window)
        ChartPainter(w).paint(p, QSizeF(size()));
}

void ChartArea::mousePressEvent(QMouseEvent *event)
{
    mState->lastTapDown = event->position();
}

void ChartArea::mouseReleaseEvent(QMouseEvent *)
{
    // A tap on the chart brings its window to the front, as a tap on the header does.
    ChartWindow *w = mState->window;
    if (!isLive(w))
        return;
    w->userActionTick = appData().mTick;
    mState->onHeaderTap();
    mState->raise();
}
