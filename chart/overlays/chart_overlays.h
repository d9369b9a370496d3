#pragma once
#include <QObject>
#include <QPointF>
#include <QSize>

#include <optional>

class AnalyticsCard;
class ChartWindowState;
class DepthTable;
class QLabel;
class QWidget;
class SymbolEntryList;
class WaitIndicator;
class ZoomButtons;

// The layers stacked on a window's painted chart, from the bottom up: the symbol drop-down,
// the no-connection text, the wait indicator, the market-depth table, the zoom buttons and the
// analytics card. It keeps nothing of its own: every rebuild shows, hides and places each layer
// from the window, its instrument and the global state.
class ChartOverlays : public QObject
{
    Q_OBJECT
public:
    ChartOverlays(ChartWindowState *state, QWidget *area);

    void rebuild();
    // Portrait after a turn shows the latest bars when the chart follows them.
    void followOrientation(Qt::ScreenOrientation now);

    [[nodiscard]] SymbolEntryList *dropDown() const { return mDropDown; }
    [[nodiscard]] QLabel *noConnection() const { return mNoConnection; }
    [[nodiscard]] WaitIndicator *waitIndicator() const { return mWait; }
    [[nodiscard]] DepthTable *depthTable() const { return mDepth; }
    [[nodiscard]] ZoomButtons *zoomButtons() const { return mZoom; }
    [[nodiscard]] AnalyticsCard *analyticsCard() const { return mCard; }

    // Height of the drop-down for a window: it ends 10 px above the bottom of the window or
    // of the screen, whichever comes first, and is never negative.
    [[nodiscard]] static int dropDownHeight(double windowHeight, double screenHeight, double y);
    // Where the depth table stands in the chart area: at its record's fractions of the window,
    // kept inside the price pane so that it covers neither the indicator panes nor the time
    // axis. A table never placed sits on the bottom of the price pane, right of the texts at
    // the top of the pane where it would cover them; none while they leave it no room there.
    [[nodiscard]] std::optional<QPointF> depthTableSpot() const;

private:
    void hideAll();
    void placeDropDown(QSize area);
    void placeNoConnection(QSize area);
    void placeWait(QSize area);
    void placeDepthTable();
    void placeZoomButtons();
    void placeCard(QSize area);
    void bindInput();

    ChartWindowState *mState;
    QWidget *mArea;
    SymbolEntryList *mDropDown;
    QLabel *mNoConnection;
    WaitIndicator *mWait;
    DepthTable *mDepth;
    ZoomButtons *mZoom;
    AnalyticsCard *mCard;
};
