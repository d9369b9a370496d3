#pragma once
#include "core/home_host.h"
#include "chart/window/chart_window_setting.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class MyHomePageState;
class PushMessages;

// What the main timer starts in other parts of the program. The page holds them so that a test
// can drive ticks and see which action each tick takes, without a server.
struct HomeActions
{
    std::function<QCoro::Task<>()> logIn;
    std::function<QCoro::Task<>()> authenDesktop;
    std::function<QCoro::Task<>(QString provider)> authenV8;
    std::function<QCoro::Task<bool>()> loadAppConfFromFile;
    std::function<QCoro::Task<>()> loadAppConf;
    std::function<QWidget *()> openDesktopApp;
    std::function<QWidget *()> openAccount;
    std::function<QWidget *(int index, bool fromFeed)> openAnalyticsDetail;
};

// The largest size of a top-level window whose frame stays inside its screen's available area.
[[nodiscard]] QSize roomOnScreen(const QWidget *top);
// The wanted size of a window as far as it and a frame of the given size fit in the available
// size; never smaller than one pixel.
[[nodiscard]] QSize fitInRoom(QSize wanted, QSize available, QSize frame);
// Where a frame of the given size placed at `at` goes so that it lies in the room, as far as
// it fits: moved in from the right and the bottom, never past the left and the top.
[[nodiscard]] QPoint placeInRoom(QPoint at, QSize framed, const QRect &room);
// What the window manager's frame adds to a shown top-level window's size; nothing before the
// window is shown or framed.
[[nodiscard]] QSize windowFrame(const QWidget *top);

// The home page model; its view is MyHomePageState.
class MyHomePage
{
public:
    [[nodiscard]] static std::unique_ptr<MyHomePageState> createState(QWidget *parent = nullptr);
};

// The home page view: it hosts the chart windows, runs the start-up sequence and the one-second
// main timer, follows the lifecycle and the connectivity, and is the way to the user for code
// without a screen of its own.
class MyHomePageState : public QWidget, public HomeHost
{
    Q_OBJECT
public:
    explicit MyHomePageState(QWidget *parent = nullptr);
    ~MyHomePageState() override;

    // Start-up: settings, configuration, window manager, main timer. Returns at once.
    void initState();
    // Once, after the page is in place: registration, version, language, documents folder.
    QCoro::Task<> didInitState();
    // Phones only: going inactive stops the timer and saves; resuming reconnects.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // The end of the page: the settings are saved before it returns.
    void dispose();

    // Re-reads the model (splash, chart windows, wait overlay).
    void build();
    void refresh() override;
    void refreshChartWindows();
    // The home page is the top route: no page pushed over it and no modal alert open.
    [[nodiscard]] bool isCurrent() const override;
    void showToast(const QString &text, int durationMs = 4000) override;
    void showBanner(const QString &text) override;
    [[nodiscard]] QWidget *page() override { return this; }
    [[nodiscard]] double homeTopInset() const override { return topInset; }
    QCoro::Task<> updateConnectivityStatus();

    // Stored settings and symbol lists.
    QCoro::Task<std::vector<ChartWindowSetting>> readSettings();
    QCoro::Task<> writeSettings() override;
    // The same write, done before returning; used where the program may end right after.
    void writeSettingsNow();
    QCoro::Task<> parseSymListData() override;
    QCoro::Task<> getSymListInfo() override;

    // One tick of the main timer.
    QCoro::Task<> fxTimer();
    // Push messaging set-up (phones); the page's PushMessages does the work.
    void firebaseCloudMessaging_Listeners();
    // What a push message does: a banner in front, the chart it names when tapped.
    QCoro::Task<> messageHandler(QVariantMap data, bool foreground = false);

    // After the alert of a new analytics line: its detail page, when the home page is on top.
    void openNewAnalytics();

    // Starts the one-second main timer unless one runs.
    void startTimer();
    void stopTimer();
    [[nodiscard]] bool timerRunning() const { return timer != nullptr; }

    HomeActions actions;

    bool symInfoFetched = false;
    bool appConfLoaded = false;
    // The token a desktop without alert rules last asked the server's configuration with.
    QString appConfAskedWith;
    bool busy = false;
    double topInset = kDefaultTopInset;
    bool windowSizeRestored = false;
    std::optional<Qt::ScreenOrientation> lastOrientation;
    std::unique_ptr<QTimer> timer;
    QMetaObject::Connection connectivitySubscription;
    // The push messaging of phones (a child of the page); none on desktops.
    QPointer<PushMessages> messaging;

Q_SIGNALS:
    // After every build; lets a view or a test follow the page.
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The first show starts the page, unless a caller started it already.
    void showEvent(QShowEvent *event) override;

private:
    // The page's push messaging, made on first use on a phone; none on a desktop.
    PushMessages *pushMessaging();
    QCoro::Task<> startUp();
    void onWindowsChanged(bool userAction);
    void createWindowManager(const std::vector<ChartWindowSetting> &records);
    void restoreDesktopSize(const QSize &screen);
    void rememberDesktopSize(const QSize &screen);
    // Resizes the program's window to the stored size, or keeps its size, within the room the
    // screen has for it; true when it asked for a new size.
    bool fitTopWindow(bool toStoredSize);
    // Fits the program's window again once its frame is known (see fitToFrame).
    void watchTopWindowFrame(QWidget *top);
    // Once the window manager has framed the window: shrinks it and moves it as far as the
    // frame asks so that the whole frame lies in the screen's available area.
    void fitToFrame(QWidget *top);
    void followOrientation(const QSize &screen);
    void placeChartWindows(const QSize &screen);
    QCoro::Task<> connectOrSignIn(qint64 tick);
    QCoro::Task<> phoneScreens(qint64 tick);
    void windowSteps(qint64 tick);
    QCoro::Task<> showDesktopTip();

    QLabel *mSplash = nullptr;
    QLabel *mWaitOverlay = nullptr;
    QWidget *mBanner = nullptr;
    bool mDisposed = false;
    bool mStarted = false;
    bool mInitDone = false;
    bool mHomeIndicatorHidden = false;
    // The program's window, watched until the window manager's frame around it is known.
    QPointer<QWidget> mFramedTop;
    bool mFrameFitted = false;
};
