#include "chart/window/chart_window_state.h"

#include "core/async.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_liveness.h"
#include "chart/input/chart_input_fling.h"
#include "chart/menu/side_menu_view.h"
#include "chart/overlays/chart_overlays.h"
#include "chart/settings/indicator_setting.h"
#include "chart/widgets/resize_handle.h"
#include "chart/window/chart_area.h"
#include "chart/window/chart_header.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

constexpr double minWidth = 300.0;
constexpr double minHeight = 200.0;
constexpr double cornerRadius = 10.0;

void refreshHome()
{
    if (appData().mHomeState)
        appData().mHomeState->refresh();
}

} // namespace

ChartWindowState::ChartWindowState(ChartWindow *w, QWidget *parent) : QWidget(parent), window(w)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    mHeader = new ChartHeader(this);
    mArea = new ChartArea(this);
    mOverlays = new ChartOverlays(this, mArea);
    connect(mHeader, &ChartHeader::settingsRequested, this, &ChartWindowState::openSettings);
    // The disconnected mark comes and goes with a frozen feed, when no data moves the chart.
    connect(&feedLiveness(), &FeedLiveness::staleChanged, this, &ChartWindowState::refresh);
    using E = ResizeHandle::Edge;
    const auto bind = [this](void (ChartWindowState::*handler)(double, double)) {
        return [this, handler](double dx, double dy) { (this->*handler)(dx, dy); };
    };
    // Strips first, corners after them, so that the corners lie above the strips.
    mHandles = {new ResizeHandle(E::Top, bind(&ChartWindowState::onHorizontalDragTop), this),
                new ResizeHandle(E::Left, bind(&ChartWindowState::onHorizontalDragLeft), this),
                new ResizeHandle(E::Right, bind(&ChartWindowState::onHorizontalDragRight), this),
                new ResizeHandle(E::Bottom, bind(&ChartWindowState::onHorizontalDragBottom), this),
                new ResizeHandle(E::TopLeft, bind(&ChartWindowState::onHorizontalDragTopLeft), this),
                new ResizeHandle(E::TopRight, bind(&ChartWindowState::onHorizontalDragTopRight), this),
                new ResizeHandle(E::BottomLeft,
                                 bind(&ChartWindowState::onHorizontalDragBottomLeft), this),
                new ResizeHandle(E::BottomRight,
                                 bind(&ChartWindowState::onHorizontalDragBottomRight), this)};
    // A crosshair the instrument got before its window was shown is the view's from now on.
    if (window && window->symbol)
        tapPoint = window->symbol->tapPoint();
    didInitState();
    applyGeometry();
    showBody();
    mOverlays->rebuild();
    detach(loadData());
}

ChartWindowState::~ChartWindowState()
{
    // The menu lives on the home area, not among this view's children.
    delete mMenu.data();
}

SideMenuView *ChartWindowState::sideMenu() const
{
    return mMenu;
}

Symbol *ChartWindowState::symbol() const
{
    return window ? window->symbol.get() : nullptr;
}

QString ChartWindowState::symBox() const
{
    return window ? window->symBox : QString();
}

QCoro::Task<> ChartWindowState::loadData()
{
    if (window)
        co_await window->loadData();
}

void ChartWindowState::refresh()
{
    if (!isLive(window))
        return;
    if (builderSetState) {
        builderSetState();
        return;
    }
    applyGeometry();
    mHeader->refresh();
    showBody();
    mOverlays->rebuild();
    mArea->update();
}

// While the menu is open the chart area is hidden: it neither paints nor takes any input, and
// its overlays go with it. Closed, the area and every overlay come back.
void ChartWindowState::showBody()
{
    const bool menuShown = sideMenuOpen && window && window->setting.isMaster;
    if (menuShown) {
        if (!mMenu) {
            // On the home area beside the windows rather than inside this one: the master may
            // lie behind others, and opening its menu must not bring it to the front (a pick
            // from the menu's screens goes to the front window).
            mMenu = new SideMenuView(parentWidget() ? parentWidget() : this);
            mMenu->onTapped = [this](MenuEntry::Kind kind) { runMenuEntry(kind); };
        }
        makeMenus();
        // A fling of the chart does not scroll on behind the menu.
        for (ChartFling *fling : window->findChildren<ChartFling *>())
            fling->cancel();
        mMenu->setEntries(shownMenu());
        placeSideMenu();
        mMenu->show();
        mMenu->raise();
    } else if (mMenu) {
        mMenu->hide();
    }
    mArea->setVisible(!menuShown);
}

// Over the chart area's place, with the frame's rounded lower corners.
void ChartWindowState::placeSideMenu()
{
    if (!mMenu)
        return;
    const QRect area = mArea->geometry();
    const QPoint offset = mMenu->parentWidget() == this ? QPoint() : pos();
    mMenu->setGeometry(area.translated(offset));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).translated(-area.topLeft()), cornerRadius, cornerRadius);
    mMenu->setMask(QRegion(frame.toFillPolygon().toPolygon()) & QRegion(mMenu->rect()));
}

// The home area raises the windows in their order at every build: an open menu stays above all
// of them.
bool ChartWindowState::event(QEvent *event)
{
    if (event->type() == QEvent::ZOrderChange && parentWidget()) {
        for (SideMenuView *menu :
             parentWidget()->findChildren<SideMenuView *>(Qt::FindDirectChildrenOnly)) {
            if (!menu->isHidden())
                menu->raise();
        }
    }
    return QWidget::event(event);
}

void ChartWindowState::moveEvent(QMoveEvent *)
{
    placeSideMenu();
}

void ChartWindowState::applyGeometry()
{
    if (!window)
        return;
    const ChartWindowSetting &s = window->setting;
    setGeometry(qRound(s.x), qRound(s.y), qRound(s.currentWidth), qRound(s.currentHeight));
}

void ChartWindowState::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void ChartWindowState::layoutChildren()
{
    const int header = int(headerHeight);
    mHeader->setGeometry(0, 0, width(), header);
    mArea->setGeometry(0, header, width(), qMax(0, height() - header));
    placeSideMenu();
    for (ResizeHandle *handle : mHandles) {
        handle->place(size());
        handle->raise();
    }
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(frame.toFillPolygon().toPolygon()));
}

void ChartWindowState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
}

QSizeF ChartWindowState::screenSize() const
{
    if (appData().mScrSz)
        return *appData().mScrSz;
    return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size());
}

void ChartWindowState::openSettings()
{
    if (isLive(window) && window->symbol)
        IndicatorSetting::open(window->symbol);
}

void ChartWindowState::onHeaderTap()
{
    if (isLive(window) && window->onMove)
        window->onMove(0, 0);
}

// Nothing a covered window opens in its own area (the symbol list) may open half hidden under
// the windows in front of it. The front window stays as it is.
void ChartWindowState::bringToFront()
{
    const MdiController *mdi = appData().mMdiController.get();
    if (mdi && !mdi->windows.empty() && mdi->windows.back().get() != window)
        onHeaderTap();
    raise();
}

void ChartWindowState::onHeaderDrag(double dx, double dy)
{
    if (!isLive(window) || window->lockTopLeft() || !window->onMove)
        return;
    window->onMove(dx, dy);
    // The moved window is the front one now; show it so without waiting for the home page.
    applyGeometry();
    raise();
}

void ChartWindowState::onCloseTap()
{
    // The window manager drops the code from the feed when this was its last window.
    if (isLive(window) && window->onClose)
        window->onClose(screenSize());
}

void ChartWindowState::newWindow()
{
    MdiController *mdi = appData().mMdiController.get();
    if (!isLive(window) || !mdi)
        return;
    const double inset = homeTopInset();
    mdi->newWindow(window, screenSize(), inset);
}

bool ChartWindowState::resizeTop(double dy)
{
    ChartWindowSetting &s = window->setting;
    if (window->lockTopLeft() || s.currentHeight - dy < minHeight)
        return false;
    s.y += dy;
    s.currentHeight -= dy;
    return true;
}

bool ChartWindowState::resizeLeft(double dx)
{
    ChartWindowSetting &s = window->setting;
    if (window->lockTopLeft() || s.currentWidth - dx < minWidth)
        return false;
    s.x += dx;
    s.currentWidth -= dx;
    return true;
}

bool ChartWindowState::resizeRight(double dx)
{
    ChartWindowSetting &s = window->setting;
    if (s.currentWidth + dx < minWidth)
        return false;
    s.currentWidth += dx;
    return true;
}

bool ChartWindowState::resizeBottom(double dy)
{
    ChartWindowSetting &s = window->setting;
    if (s.currentHeight + dy < minHeight)
        return false;
    s.currentHeight += dy;
    return true;
}

// A resize changes the record in place and is saved with the next save another change starts.
void ChartWindowState::afterResize(bool movedTopLeft)
{
    refresh();
    if (movedTopLeft)
        refreshHome();
}

void ChartWindowState::onHorizontalDragTop(double, double dy)
{
    if (isLive(window) && resizeTop(dy))
        afterResize(true);
}

void ChartWindowState::onHorizontalDragLeft(double dx, double)
{
    if (isLive(window) && resizeLeft(dx))
        afterResize(true);
}

void ChartWindowState::onHorizontalDragRight(double dx, double)
{
    if (isLive(window) && resizeRight(dx))
        afterResize(false);
}

void ChartWindowState::onHorizontalDragBottom(double, double dy)
{
    if (isLive(window) && resizeBottom(dy))
        afterResize(false);
}

void ChartWindowState::onHorizontalDragTopLeft(double dx, double dy)
{
    onHorizontalDragLeft(dx, dy);
    onHorizontalDragTop(dx, dy);
}

void ChartWindowState::onHorizontalDragTopRight(double dx, double dy)
{
    onHorizontalDragRight(dx, dy);
    onHorizontalDragTop(dx, dy);
}

void ChartWindowState::onHorizontalDragBottomLeft(double dx, double dy)
{
    onHorizontalDragLeft(dx, dy);
    onHorizontalDragBottom(dx, dy);
}

void ChartWindowState::onHorizontalDragBottomRight(double dx, double dy)
{
    onHorizontalDragRight(dx, dy);
    onHorizontalDragBottom(dx, dy);
}
