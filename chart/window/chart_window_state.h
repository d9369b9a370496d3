#pragma once
#include "chart/menu/menu_entry.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ChartArea;
class ChartFling;
class ChartOverlays;
class ChartHeader;
class ChartWindow;
class ResizeHandle;
class SideMenuView;
class Symbol;
struct InfoCard;

// The view of one chart window: a rounded frame with the 50 px header above the chart area
// and eight invisible resize handles on top. It keeps only view state; everything that must
// outlive it lives in its ChartWindow.
class ChartWindowState : public QWidget
{
    Q_OBJECT
public:
    static constexpr double headerHeight = 50.0;

    ChartWindowState(ChartWindow *window, QWidget *parent);
    ~ChartWindowState() override;

    QPointer<ChartWindow> window;

    bool symbolFieldFocused = false;
    QStringList symbolList;
    QString lastFieldText;
    bool loadingTopics = false;
    std::vector<MenuEntry> menuOffline; // the master window's menu while the feed is down
    std::vector<MenuEntry> menuOnline;  // and while it is connected
    bool sideMenuOpen = false;
    std::optional<Qt::ScreenOrientation> lastOrientation;
    std::optional<QPointF> tableDragStart;
    QPointF tapPoint;               // crosshair in chart-area coordinates; (0, 0) is none
    double scaleAverage = 0.0;
    double panStartX = 0.0;
    double splitDragStartY = 0.0;
    std::optional<QPointF> lastTapDown;
    std::function<void()> builderSetState; // rebuild of the frame alone, when one is set

    [[nodiscard]] Symbol *symbol() const;
    [[nodiscard]] QString symBox() const;
    [[nodiscard]] ChartHeader *header() const { return mHeader; }
    [[nodiscard]] ChartArea *chartArea() const { return mArea; }
    [[nodiscard]] ChartOverlays *overlays() const { return mOverlays; }
    // The open side menu in place of the chart area, above every window; null until the menu
    // first opens.
    [[nodiscard]] SideMenuView *sideMenu() const;

    // The one rebuild entry: re-reads the window's record and repaints; nothing for a view
    // that is not shown.
    void refresh();
    QCoro::Task<> loadData();

    // The side menu of the master window (chart/menu/side_menu.cpp). The lists are made once, with
    // the texts of the language current then.
    void didInitState();
    // Fills the two lists of the master window once; later calls change nothing.
    void makeMenus();
    void toggleSideMenu();
    void closeSideMenu();
    // The list the open menu shows: it follows the feed's state at every rebuild.
    [[nodiscard]] const std::vector<MenuEntry> &shownMenu() const;
    void runMenuEntry(MenuEntry::Kind kind);
    QCoro::Task<> accountAction();
    QCoro::Task<> notificationsAction();
    QCoro::Task<> tradesAction();
    QCoro::Task<> desktopPairingAction();
    // The settings button: the chart settings page of the window's instrument.
    void openSettings();

    // Window manager operations bound by the header and the frame.
    void onHeaderTap();
    // A press anywhere on the header of a covered window brings it to the front first.
    void bringToFront();
    void onHeaderDrag(double dx, double dy);
    void onCloseTap();
    void newWindow();
    void onHorizontalDragTop(double dx, double dy);
    void onHorizontalDragLeft(double dx, double dy);
    void onHorizontalDragRight(double dx, double dy);
    void onHorizontalDragBottom(double dx, double dy);
    void onHorizontalDragTopLeft(double dx, double dy);
    void onHorizontalDragTopRight(double dx, double dy);
    void onHorizontalDragBottomLeft(double dx, double dy);
    void onHorizontalDragBottomRight(double dx, double dy);

    // Symbol entry and its drop-down list (chart/input/symbol_entry.cpp).
    void buildList();
    void onSymbolTextChanged(const QString &text);
    void onSymbolFocusChanged(bool focused);
    void onSymbolEntered();
    void pickSymbol(const QString &code);
    // The analytics card of the chart area, none when no card is due (chart/overlays/analytics_card.cpp).
    [[nodiscard]] std::optional<InfoCard> infoBar() const;
    // The long-press menu that adds the code to the watch list or removes it.
    void showPopupMenu();
    // Chart input (chart/input/chart_input*.cpp). Positions are in chart-area coordinates.
    [[nodiscard]] double getPixPerBar() const;
    void setTappointTo(qint64 time);
    void onTapDown(QPointF p);
    void onTapUp(QPointF p);
    void onScalePanStart(QPointF focal);
    void onScalePanUpdate(double scale, QPointF focal);
    void onScalePanEnd(QPointF velocity);
    void onFlingTick(ChartFling &fling);
    void onVerticalDragStart(double y);
    void onVerticalDragUpdate(double y);
    // The depth table passes positions in one frame that does not move with the table.
    void onTableDragDown(QPointF p);
    void onTableDragUpdate(QPointF p);
    void zoomIn();
    void zoomOut();
    void onHover(QPointF p);
    void onPointerExit();
    void onPointerScroll(double deltaY);

    // The size of the home area the windows live on.
    [[nodiscard]] QSizeF screenSize() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyGeometry();
    void layoutChildren();
    // The chart area, or the side menu in its place while the menu is open.
    void showBody();
    void placeSideMenu();
    // Resizes from one edge; false when the step would go below the minimum size.
    bool resizeTop(double dy);
    bool resizeLeft(double dx);
    bool resizeRight(double dx);
    bool resizeBottom(double dy);
    void afterResize(bool movedTopLeft);
    void switchToTypedHit(const QString &hit);
    // Chart input helpers (chart/input/chart_input*.cpp).
    void panBy(qint64 bars);
    void loadOlderBars();
    void syncCrosshairs(qint64 barTime);
    void closeSymbolList();

    ChartHeader *mHeader = nullptr;
    ChartArea *mArea = nullptr;
    ChartOverlays *mOverlays = nullptr;
    QPointer<SideMenuView> mMenu; // on the home area once the menu first opens
    std::array<ResizeHandle *, 8> mHandles{};
};
