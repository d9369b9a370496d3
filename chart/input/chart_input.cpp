// Taps, pans, pinches, flings, the split and table drags, the zoom buttons and the wheel of a
// chart window's chart area. Every handler that changes what is shown rebuilds its window.
#include "platform/platform.h"
#include "core/async.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/input/chart_input_fling.h"
#include "chart/menu/menu_pages.h"
#include "chart/overlays/chart_overlays.h"
#include "chart/overlays/depth_table.h"
#include "chart/paint/chart_painter.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <algorithm>
#include <cmath>

namespace {

// A pan or fling never leaves fewer bars than this from the first visible bar to the last.
constexpr qint64 minBarsToRight = 15;
// The wheel does not move towards newer bars once the first visible bar is this close to the end.
constexpr qint64 wheelEndMargin = 30;
constexpr double pinchBand = 0.01;
constexpr double flingSpeedPerMove = 200.0;
constexpr double splitReach = 0.1;
constexpr double dragThreshold = 2.0;

qint64 drawBarCount(const Symbol &s)
{
    return qint64(s.getDrawBars().size());
}

// Whole bars, halves away from zero.
qint64 wholeBars(double bars)
{
    return qint64(std::round(bars));
}

} // namespace

double ChartWindowState::getPixPerBar() const
{
    if (!window)
        return appData().mBARDRAWSZ.front().iPIXPERBAR;
    return appData().mBARDRAWSZ[size_t(window->setting.barSizeIndex())].iPIXPERBAR;
}

void ChartWindowState::onTapDown(QPointF p)
{
    lastTapDown = p;
}

void ChartWindowState::onTapUp(QPointF p)
{
    if (!isLive(window))
        return;
    AppData &app = appData();
    window->userActionTick = app.mTick;
    if (!app.isFeedLive() && app.mNetworking && app.mWLabel) {
        // The disconnected mark at the top right of the price pane is the way to sign in.
        const double w = *app.mWLabel;
        const double width = window->setting.currentWidth;
        if (width - 2 * w < p.x() && p.x() < width - w && p.y() < w) {
            if (!app.mToken.isEmpty()) {
                // A connection that has brought nothing since the feed froze is given up for
                // a new one, as the user asks.
                if (app.isFeedConnected())
                    app.logOut();
                detach(app.logIn(this));
                app.mManualLogin = false;
            } else {
                openMenuPage(isMobile() ? MenuPage::Account : MenuPage::DesktopApp);
            }
            return;
        }
    }
    if (!symbolList.isEmpty()) {
        closeSymbolList();
    } else {
        tapPoint = p;
        refresh();
    }
    if (isLive(window) && window->onMove) {
        window->onMove(0, 0);
        raise(); // in front at once, without waiting for the home page
    }
}

// The entry ends without a pick: what it held opened nothing, so the field names the window's
// code again rather than another instrument over this one's chart.
void ChartWindowState::closeSymbolList()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    symbolFieldFocused = false;
    symbolList.clear();
    if (isLive(window) && window->symbol)
        window->symBox = window->symbol->mName;
    refresh();
}

void ChartWindowState::onScalePanStart(QPointF focal)
{
    panStartX = focal.x();
    scaleAverage = 0.0;
}

void ChartWindowState::onScalePanUpdate(double scale, QPointF focal)
{
    if (!isLive(window))
        return;
    window->userActionTick = appData().mTick;
    const bool hadCrosshair = !tapPoint.isNull();
    tapPoint = QPointF(0, 0);
    const qint64 a = wholeBars((focal.x() - panStartX) / getPixPerBar());
    Symbol *s = symbol();
    const bool pinch = scale <= 1.0 - pinchBand || scale >= 1.0 + pinchBand;
    if (pinch)
        scaleAverage = scaleAverage == 0.0 ? scale : (scaleAverage + scale) / 2;
    if (pinch || !s || s->mT1Bars.empty() || a == 0) {
        // A pinch moves nothing until it ends; slow pans add up from the same start.
        if (hadCrosshair)
            refresh();
        return;
    }
    panStartX = focal.x();
    panBy(a);
}

// a > 0: the finger moved right, towards older bars.
void ChartWindowState::panBy(qint64 a)
{
    Symbol &s = *symbol();
    const qint64 first = firstVisibleBar(*window);
    if (a > 0) {
        s.mLive = false;
        if (first < a) {
            loadOlderBars();
            return;
        }
    } else if (drawBarCount(s) - first < minBarsToRight - a) {
        return;
    }
    s.mDrawBarIdx = first - a;
    refresh();
}

// The older history is not awaited: input goes on meanwhile, and the rebuild at its end
// happens only while the window is still open.
void ChartWindowState::loadOlderBars()
{
    detach([](QPointer<ChartWindow> w, std::shared_ptr<Symbol> s) -> QCoro::Task<> {
        co_await s->loadMoreData();
        if (isLive(w))
            w->refreshState();
    }(window, window->symbol));
}

void ChartWindowState::onScalePanEnd(QPointF velocity)
{
    if (!isLive(window))
        return;
    if (scaleAverage != 0.0) {
        qint64 &idx = window->setting.barDrawSzIdx;
        const int current = window->setting.barSizeIndex();
        const int last = int(appData().mBARDRAWSZ.size()) - 1;
        const int next =
            scaleAverage >= 1.0 ? std::min(current + 1, last) : std::max(current - 1, 0);
        if (next != idx) {
            idx = next;
            refresh();
        }
        return;
    }
    const double speed = std::abs(velocity.x());
    if (speed <= flingSpeedPerMove)
        return;
    const int moves = int(std::round(speed / flingSpeedPerMove));
    new ChartFling(window, moves,
                   velocity.x() > 0 ? ChartFling::barsPerStep : -ChartFling::barsPerStep);
}

void ChartWindowState::onFlingTick(ChartFling &fling)
{
    if (fling.moves < fling.done)
        fling.cancel(); // this step is still made
    Symbol &s = *symbol();
    const qint64 first = firstVisibleBar(*window) - fling.step;
    s.mDrawBarIdx = first;
    if (first < 0) {
        s.mDrawBarIdx = 0;
        fling.cancel();
    } else if (fling.step < 0 && drawBarCount(s) - first < minBarsToRight) {
        fling.cancel();
        return;
    }
    refresh();
    ++fling.done;
}

void ChartWindowState::onVerticalDragStart(double y)
{
    splitDragStartY = y;
}

void ChartWindowState::onVerticalDragUpdate(double y)
{
    if (!isLive(window))
        return;
    window->userActionTick = appData().mTick;
    if (std::abs(splitDragStartY - y) <= dragThreshold)
        return;
    ChartWindowSetting &setting = window->setting;
    const double areaH = setting.currentHeight - headerHeight;
    if (areaH <= 0)
        return;
    // Only a drag that starts near the split moves it; the ratio is not bounded here. Near the
    // split is near the kept ratio, or near where the split is drawn when the painter draws it
    // higher (a ratio dragged below the room the panes need).
    const double from = splitDragStartY / areaH;
    const double drawn =
        pricePaneRect(*window, QSizeF(setting.currentWidth, areaH)).height() / areaH;
    if (std::abs(from - setting.hBarsRatio) >= splitReach && std::abs(from - drawn) >= splitReach)
        return;
    splitDragStartY = y;
    setting.hBarsRatio = y / areaH;
    refresh();
}

void ChartWindowState::onTableDragDown(QPointF p)
{
    tableDragStart = p;
}

void ChartWindowState::onTableDragUpdate(QPointF q)
{
    if (!isLive(window))
        return;
    if (!tableDragStart) {
        tableDragStart = q;
        return;
    }
    const double dx = q.x() - tableDragStart->x();
    const double dy = q.y() - tableDragStart->y();
    if (std::abs(dx) + std::abs(dy) <= dragThreshold)
        return; // small movements are collected until they pass the threshold
    ChartWindowSetting &setting = window->setting;
    const double W = setting.currentWidth;
    const double H = setting.currentHeight;
    // The table moves from where it is drawn: its record may lie beyond the price pane it is
    // kept in (a table never placed lies below it), and the drag would first have to make up
    // the difference before the table followed.
    const QPointF recorded(setting.tableOffsetX * W, setting.tableOffsetY * H);
    const bool shown = !mOverlays->depthTable()->isHidden();
    const QPointF from = shown ? mOverlays->depthTableSpot().value_or(recorded) : recorded;
    setting.tableOffsetX = (from.x() + dx) / W;
    setting.tableOffsetY = (from.y() + dy) / H;
    if (shown) {
        // Kept where it is drawn: a drag past the pane's edge leaves the record at the edge
        // (above the top it would read as a table never placed).
        setting.tableOffsetX = std::clamp(setting.tableOffsetX, 0.0, 1.0);
        setting.tableOffsetY = std::clamp(setting.tableOffsetY, 0.0, 1.0);
        const QPointF kept = mOverlays->depthTableSpot().value_or(from);
        setting.tableOffsetX = kept.x() / W;
        setting.tableOffsetY = kept.y() / H;
    }
    tableDragStart = q;
    refresh();
}

void ChartWindowState::zoomIn()
{
    if (!isLive(window))
        return;
    qint64 &idx = window->setting.barDrawSzIdx;
    if (idx + 1 >= qint64(appData().mBARDRAWSZ.size()))
        return;
    idx = window->setting.barSizeIndex() + 1;
    refresh();
}

void ChartWindowState::zoomOut()
{
    if (!isLive(window))
        return;
    qint64 &idx = window->setting.barDrawSzIdx;
    if (idx <= 0)
        return;
    idx = window->setting.barSizeIndex() - 1;
    refresh();
}

void ChartWindowState::onPointerScroll(double deltaY)
{
    if (!isLive(window) || !symbolList.isEmpty())
        return;
    window->userActionTick = appData().mTick;
    Symbol *s = symbol();
    if (!s)
        return;
    const auto n = qint64(std::trunc(deltaY)); // bars; positive is towards newer bars
    const qint64 first = firstVisibleBar(*window);
    if (first + n < 0) {
        loadOlderBars();
        return;
    }
    if (n > 0 && first > drawBarCount(*s) - wheelEndMargin)
        return;
    s->mDrawBarIdx = first + n;
    s->mLive = false;
    refresh();
}
