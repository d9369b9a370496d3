#include "chart/window/chart_area.h"

#include "service/appdata.h"
#include "chart/input/gesture_router.h"
#include "chart/paint/chart_painter.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>

namespace {
// The light grey of the chart area.
const QColor areaColor(0xFFF5F5F5);
} // namespace

ChartArea::ChartArea(ChartWindowState *state) : QWidget(state), mState(state)
{
    mRouter = new GestureRouter(state, this);
    // The long press opens the watch-list menu at the last tap-down.
    connect(mRouter, &GestureRouter::longPressed, state, &ChartWindowState::showPopupMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
}

bool ChartArea::event(QEvent *event)
{
    // The router's own ChildAdded event comes before the pointer to it is set.
    if (mRouter && mRouter->route(event))
        return true;
    return QWidget::event(event);
}

void ChartArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), areaColor);
    ChartWindow *w = mState->window;
    if (!w)
        return;
    measureLabelBox();
    const double column = *appData().mWLabel;
    ChartPainter(w).paint(p, QSizeF(size()));
    // A label wider than the price column widened it: the area is laid out again at once, and
    // the overlays that stand left of the column (the zoom buttons) follow after this paint.
    if (*appData().mWLabel > column) {
        p.fillRect(rect(), areaColor);
        ChartPainter(w).paint(p, QSizeF(size()));
        QMetaObject::invokeMethod(
            mState, [state = QPointer<ChartWindowState>(mState)] {
                if (state)
                    state->refresh();
            },
            Qt::QueuedConnection);
    }
}
