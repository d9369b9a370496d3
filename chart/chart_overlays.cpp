/*
 * Decides which layers lie over the chart area, and where, from the current state of the window.
 * rebuild() is the entry point: it notes the screen orientation, hides everything if there is no
 * chart to cover, and otherwise lets each place function show or hide its own layer. The place
 * functions use the window and its symbol without checking them, so they rely on the checks made
 * there. Input on the layers goes back to ChartWindowState.
 */
#include "chart/chart_overlays.h"

#include "chart/analytics_card.h"
#include "chart/chart_overlays_wait.h"
#include "chart/chart_window.h"
#include "chart/chart_window_state.h"
#include "chart/depth_table.h"
#include "chart/symbol_entry_list.h"
#include "chart/zoom_buttons.h"
#include "core/all_translations.h"
#include "service/appdata.h"
#include "market/symbol.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int dropDownWidth = 160;
constexpr double dropDownMargin = 10.0;
constexpr int zoomLeftOfLabels = 45;
constexpr qint64 zoomShownTicks = 4;

QString msg(const char *key)
{
    return allTranslations().text(QStringLiteral("msg"), QString::fromLatin1(key));
}

} // namespace

ChartOverlays::ChartOverlays(ChartWindowState *state, QWidget *area)
    : QObject(state), mState(state), mArea(area), mDropDown(new SymbolEntryList(area)),
      mNoConnection(new QLabel(area)), mWait(new WaitIndicator(area)), mDepth(new DepthTable(area)),
      mZoom(new ZoomButtons(area)), mCard(new AnalyticsCard(area))
{
    // When shown, the label covers the whole area, so it lets mouse events through to what lies
    // beneath.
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
    // The orientation is tracked before the early return, so a rotation is noted even while the
    // layers are hidden.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        followOrientation(screen->orientation());
    ChartWindow *w = mState->window;
    if (!isLive(w) || !w->symbol || mState->sideMenuOpen) {
        hideAll();
        return;
    }
    // This runs before the place functions because the drop-down and the depth table both choose
    // their visibility from symbolList.
    mState->buildList();
    // Layers are children of the area below the header, so its height is taken off; the clamp
    // keeps a window shorter than the header from giving a negative size.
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
    // Only a change to portrait resets the draw index, and only for a live symbol; a repeated call
    // with the same orientation has already returned and leaves the index alone.
    if (portrait && mState->symbol() && mState->symbol()->mLive)
        mState->symbol()->mDrawBarIdx = Symbol::kUnsetDrawIdx;
    mState->lastOrientation = now;
}

int ChartOverlays::dropDownHeight(double windowHeight, double screenHeight, double y)
{
    // The list ends at the window's bottom or the screen's, whichever comes first. With a 50 px
    // header, a 600 px window at y 300 on an 800 px screen gives min(600, 500) - 50 - 10 = 440; at
    // y 760 the result is negative and becomes 0, which keeps the list hidden.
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
        // The order of these calls sets the stacking: the list rises above the other layers, then
        // the connection label and the wait indicator go above the list.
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
        mNoConnection->setText(msg("no_connection"));
        mNoConnection->setGeometry(0, 0, area.width(), area.height());
    }
    mNoConnection->setVisible(shown);
}

void ChartOverlays::placeWait(QSize area)
{
    const bool shown = mState->window->loading;
    if (shown) {
        mWait->setText(msg("wait"));
        mWait->setGeometry(0, 0, area.width(), area.height());
    }
    mWait->setVisible(shown);
}

void ChartOverlays::placeDepthTable()
{
    const ChartWindowSetting &s = mState->window->setting;
    const auto &depth = mState->window->symbol->mMarketDepth;
    // The table needs an empty symbolList, whereas the drop-down needs a filled one, so the two
    // are not shown together.
    const bool shown = mState->symbolList.isEmpty() && depth && !depth->isEmpty();
    if (shown) {
        mDepth->setRows(*depth);
        // The offsets are fractions of the window size, so the table keeps its relative place on
        // resize: 0.25 in a 400 px wide window gives x = 100.
        mDepth->move(qRound(s.tableOffsetX * s.currentWidth),
                     qRound(s.tableOffsetY * s.currentHeight));
    }
    mDepth->setVisible(shown);
}

void ChartOverlays::placeZoomButtons()
{
    const AppData &app = appData();
    ChartWindow *w = mState->window;
    // The buttons stay for a few ticks after the last user action: with userActionTick at 10 they
    // show through tick 14, and a rebuild at tick 15 hides them. The mWLabel test also guards the
    // dereference below.
    const bool shown =
        app.isFeedConnected() && app.mWLabel && app.mTick - w->userActionTick <= zoomShownTicks;
    if (shown) {
        mZoom->setStep(w->setting.barSizeIndex(), int(app.mBARDRAWSZ.size()));
        // The buttons keep left of the labels: a width of 400 and labels of 60 give x = 295.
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
    connect(mDepth, &DepthTable::dragPressed, state, &ChartWindowState::onTableDragDown);
    connect(mDepth, &DepthTable::dragMoved, state, &ChartWindowState::onTableDragUpdate);
}
