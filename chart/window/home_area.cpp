/*
 * Keeps one child view per open window and paints the background and shadows behind them. A
 * rebuild walks the manager's list, reusing, creating and stacking views, then discards the
 * children it did not meet. Painting reads the same records the views take their geometry from,
 * and a resize publishes the area's size for the views to use.
 */
#include "chart/window/home_area.h"

#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/mdi_controller.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr double shadowOffset = 3.0;
constexpr double shadowRadius = 10.0;
} // namespace

HomeArea::HomeArea(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void HomeArea::rebuild()
{
    MdiController *mdi = appData().mMdiController.get();
    std::vector<ChartWindowState *> shown;
    if (mdi) {
        for (const auto &window : mdi->windows) {
            ChartWindowState *view = window->state;
            if (!view || view->parentWidget() != this)
                view = window->createState(this);
            view->refresh();
            view->show();
            view->raise(); // in list order: the last one ends up in front
            shown.push_back(view);
        }
    }
    // With no window manager the list is empty, so every view goes. Deletion is deferred so that a
    // handler of the view still running can finish.
    for (ChartWindowState *view : findChildren<ChartWindowState *>(Qt::FindDirectChildrenOnly)) {
        if (std::find(shown.begin(), shown.end(), view) == shown.end())
            view->deleteLater();
    }
    // The shadows belong to this widget, so a moved window needs it repainted too.
    update();
}

void HomeArea::resizeEvent(QResizeEvent *)
{
    appData().mScrSz = QSizeF(size());
}

// Each window casts a soft shadow on the area behind it; drawn here so that the windows
// themselves paint without an effect pass.
void HomeArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFECEFF1));
    MdiController *mdi = appData().mMdiController.get();
    if (!mdi)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const auto &window : mdi->windows) {
        const ChartWindowSetting &s = window->setting;
        const QRectF frame(s.x, s.y, s.currentWidth, s.currentHeight);
        // Overlapping layers darken towards the window. For a right edge at 400 they end at 406,
        // 405 and 404.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawRoundedRect(frame.translated(shadowOffset, shadowOffset).adjusted(-i, -i, i, i),
                              shadowRadius + i, shadowRadius + i);
        }
    }
}
