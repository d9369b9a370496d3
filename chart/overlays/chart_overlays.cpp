/*
 * Keeps the widgets stacked over a painted chart in step with the window's state. rebuild()
 * refreshes them together: it takes in the screen orientation, hides everything when there is no
 * live window with a symbol or the side menu is open, and otherwise lets the place methods decide
 * on visibility and geometry. Input runs the other way, from the layers' signals and the
 * drop-down's callback to ChartWindowState.
 */
#include "chart/overlays/chart_overlays.h"

#include "core/all_translations.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/overlays/analytics_card.h"
#include "chart/overlays/chart_overlays_wait.h"
#include "chart/overlays/depth_table.h"
#include "chart/overlays/symbol_entry_list.h"
#include "chart/overlays/zoom_buttons.h"
#include "chart/paint/chart_painter.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int dropDownWidth = 160;
constexpr double dropDownMargin = 10.0;
// Equals the 3 * 15 px width of ZoomButtons, so their right edge meets the price label column: a
// 500 px window with 60 px labels puts them from x = 395 to 440.
constexpr int zoomLeftOfLabels = 45;
// Counted from the window's last user action: after an action at tick 100 the buttons still show
// at tick 104 and are gone at 105.
constexpr qint64 zoomShownTicks = 4;
constexpr double tableTextGap = 4.0;

} // namespace

// The layers are children of area, and Qt stacks a later sibling above an earlier one. Members are
// initialised in the order the class declares them, so moving those fields would change the stack.
ChartOverlays::ChartOverlays(ChartWindowState *state, QWidget *area)
    : QObject(state), mState(state), mArea(area), mDropDown(new SymbolEntryList(area)),
      mNoConnection(new QLabel(area)), mWait(new WaitIndicator(area)), mDepth(new DepthTable(area)),
      mZoom(new ZoomButtons(area)), mCard(new AnalyticsCard(area))
{
    // When shown, this label covers the whole area and would otherwise take the presses meant for
    // the chart.
    mNoConnection->setAttribute(Qt::WA_TransparentForMouseEvents);
    mNoConnection->setAlignment(Qt::AlignCenter);
    QPalette red = mNoConnection->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    mNoConnection->setPalette(red);
    mDropDown->onPicked = [this](const QString &code) { mState->pickSymbol(code); };
    bindInput();
    hideAll();
}

void ChartOverlays::hideAll()
{
    for (QWidget *layer :
         std::initializer_list<QWidget *>{mDropDown, mNoConnection, mWait, mDepth, mZoom, mCard})
        layer->hide();
}

void ChartOverlays::rebuild()
{
    // Done ahead of the early return, so that a turn is recorded even while the side menu hides
    // the layers.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        followOrientation(screen->orientation());
    ChartWindow *w = mState->window;
    // The order of the tests matters: w is dereferenced only once isLive() has accepted it.
    if (!isLive(w) || !w->symbol || mState->sideMenuOpen) {
        hideAll();
        return;
    }
    mState->buildList();
    const QSize area(
        qRound(w->setting.currentWidth),
        std::max(0, qRound(w->setting.currentHeight - ChartWindowState::headerHeight)));
    placeDropDown(area);
    placeNoConnection(area);
    placeWait(area);
    placeDepthTable();
    placeZoomButtons();
    placeCard(area);
}

void ChartOverlays::followOrientation(Qt::ScreenOrientation now)
{
    if (mState->lastOrientation == now)
        return;
    const bool portrait = now == Qt::PortraitOrientation || now == Qt::InvertedPortraitOrientation;
    // With the index unset, settledFirstBar() starts at length minus capacity: 500 bars with room
    // for 80 start at bar 420. A chart scrolled back, with mLive false, keeps its place.
    if (portrait && mState->symbol() && mState->symbol()->mLive)
        mState->symbol()->mDrawBarIdx = Symbol::kUnsetDrawIdx;
    mState->lastOrientation = now;
}

int ChartOverlays::dropDownHeight(double windowHeight, double screenHeight, double y)
{
    // A 400 px window at y = 500 on an 800 px screen has only 300 px on screen, so the header and
    // the margin come off 300.
    const double h =
        std::min(windowHeight, screenHeight - y) - ChartWindowState::headerHeight - dropDownMargin;
    return std::max(0, int(h));
}

void ChartOverlays::placeDropDown(QSize area)
{
    const ChartWindowSetting &s = mState->window->setting;
    const int height = dropDownHeight(s.currentHeight, mState->screenSize().height(), s.y);
    const bool shown = mState->symbolFieldFocused && !mState->symbolList.isEmpty() && height > 0;
    if (shown) {
        mDropDown->setCodes(mState->symbolList);
        mDropDown->setGeometry(0, 0, std::min(area.width(), dropDownWidth), height);
        // raise() lifts the list above its siblings, so the two full-area layers are raised after
        // it to stay on top. Both let pointer events through, so the rows can still be clicked.
        mDropDown->raise();
        mNoConnection->raise();
        mWait->raise();
    }
    mDropDown->setVisible(shown);
}

void ChartOverlays::placeNoConnection(QSize area)
{
    const bool shown = !appData().mNetworking;
    if (shown) {
        mNoConnection->setText(msgText("no_connection"));
        mNoConnection->setGeometry(0, 0, area.width(), area.height());
    }
    mNoConnection->setVisible(shown);
}

void ChartOverlays::placeWait(QSize area)
{
    const bool shown = mState->window->loading;
    if (shown) {
        mWait->setText(msgText("wait"));
        mWait->setGeometry(0, 0, area.width(), area.height());
    }
    mWait->setVisible(shown);
}

std::optional<QPointF> ChartOverlays::depthTableSpot() const
{
    const ChartWindowSetting &s = mState->window->setting;
    const QSizeF area(s.currentWidth, std::max(0.0, s.currentHeight - ChartWindowState::headerHeight));
    const QRectF pane = pricePaneRect(*mState->window, area);
    // Both limits stop at 0 because std::clamp needs a lower bound no greater than the upper one;
    // a table larger than the pane then sits at the left or top edge.
    const double right = std::max(0.0, pane.width() - mDepth->width());
    const double bottom = std::max(0.0, pane.height() - mDepth->height());
    // Offsets are fractions of the window; outside 0 to 1 they count as unset, which gives the
    // left edge for x and the bottom of the pane for y.
    const bool placed = s.tableOffsetY >= 0 && s.tableOffsetY <= 1;
    const double x = s.tableOffsetX >= 0 && s.tableOffsetX <= 1 ? s.tableOffsetX * s.currentWidth : 0;
    const double y = placed ? s.tableOffsetY * s.currentHeight : bottom;
    QPointF spot(std::clamp(x, 0.0, right), std::clamp(y, 0.0, bottom));
    // Where the user put it, the table stays. On the bottom of the pane, where a table stands
    // that was never moved, it gives way to the texts at the top of the pane: it moves right
    // past them, and stays hidden while they leave it no room.
    if (y < bottom)
        return spot;
    const std::vector<QRectF> texts = paneHeaderBoxes(*mState->window, area);
    // Moving past one text can land the table on another already checked, so the pass repeats
    // until nothing overlaps. Each move goes right, so the loop ends: a text ending at 120.3 sends
    // the table to 125.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRectF &text : texts) {
            if (QRectF(spot, QSizeF(mDepth->size())).intersects(text)) {
                spot.setX(std::ceil(text.right()) + tableTextGap);
                moved = true;
            }
        }
        if (spot.x() > right)
            return std::nullopt;
    }
    return spot;
}

void ChartOverlays::placeDepthTable()
{
    const auto &depth = mState->window->symbol->mMarketDepth;
    bool shown = mState->symbolList.isEmpty() && depth && !depth->isEmpty();
    if (shown) {
        // Has to come before depthTableSpot(): setRows() resizes the table, and the spot depends
        // on that size.
        mDepth->setRows(*depth);
        // Whole pixels towards the top left, so that the last row never passes the pane's edge.
        const std::optional<QPointF> spot = depthTableSpot();
        if (spot)
            mDepth->move(int(std::floor(spot->x())), int(std::floor(spot->y())));
        shown = spot.has_value();
    }
    mDepth->setVisible(shown);
}

void ChartOverlays::placeZoomButtons()
{
    const AppData &app = appData();
    ChartWindow *w = mState->window;
    // They stand where the disconnected mark is drawn, so only while the prices are live: a
    // frozen feed's mark stays in reach of a tap.
    const bool shown =
        app.isFeedLive() && app.mWLabel && app.mTick - w->userActionTick <= zoomShownTicks;
    if (shown) {
        mZoom->setStep(w->setting.barSizeIndex(), int(app.mBARDRAWSZ.size()));
        mZoom->move(qRound(w->setting.currentWidth - *app.mWLabel - zoomLeftOfLabels), 0);
    }
    mZoom->setVisible(shown);
}

void ChartOverlays::placeCard(QSize area)
{
    const auto card = mState->infoBar();
    if (card) {
        mCard->showCard(*card);
        mCard->place(area);
    } else {
        mCard->hide();
    }
}

// The zoom buttons and the table drag hand their input to the window's chart input.
void ChartOverlays::bindInput()
{
    ChartWindowState *state = mState;
    connect(mZoom, &ZoomButtons::zoomInPressed, state, &ChartWindowState::zoomIn);
    connect(mZoom, &ZoomButtons::zoomOutPressed, state, &ChartWindowState::zoomOut);
    // Drag positions arrive in the coordinates of area, the table's parent.
    connect(mDepth, &DepthTable::dragPressed, state, &ChartWindowState::onTableDragDown);
    connect(mDepth, &DepthTable::dragMoved, state, &ChartWindowState::onTableDragUpdate);
}
