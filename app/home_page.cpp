/*
 * Hosts the chart windows and brings the program up. The first show runs initState, whose startUp
 * reads the settings and then loads the local and the server's configuration side by side; the
 * server branch ends in createWindowManager, which starts the timer and calls build. Resizes,
 * window list changes and refresh also lead to build, which lines the widgets up with the state
 * shared through appData(). Tasks that wait hold a QPointer to the page and test it before they
 * touch the page again.
 */
#include "app/home_page.h"

#include "platform/connectivity.h"
#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "market/download.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "service/feed_dispatch.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/mdi_controller.h"
#include "screens/pages.h"
#include "app/feedback.h"
#include "app/log.h"
#include "app/navigator.h"
#include "app/push_messages.h"
#include "app/shell_services.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <cmath>

// A wanted 1200x900 in an available 1000x800 with a frame of 10x40 gives 990x760. The 1x1 floor
// matters when the frame is larger than the available area, where the difference would be
// negative.
QSize fitInRoom(QSize wanted, QSize available, QSize frame)
{
    return wanted.boundedTo((available - frame).expandedTo(QSize(1, 1)));
}

QPoint placeInRoom(QPoint at, QSize framed, const QRect &room)
{
    // QRect::right() is left + width - 1, hence the + 1: a frame 300 wide in a room from 0 to 999
    // may start at 700 at most. The max keeps the upper bound from falling below the lower one,
    // which std::clamp requires; a frame wider than the room starts at its left edge.
    const int right = std::max(room.left(), room.right() + 1 - framed.width());
    const int bottom = std::max(room.top(), room.bottom() + 1 - framed.height());
    return {std::clamp(at.x(), room.left(), right), std::clamp(at.y(), room.top(), bottom)};
}

QSize windowFrame(const QWidget *top)
{
    const QWindow *handle = top->windowHandle();
    // fitToFrame takes the zero size as "not framed yet" and waits for a later event.
    if (!handle || !top->isVisible())
        return {0, 0};
    const QMargins m = handle->frameMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

QSize roomOnScreen(const QWidget *top)
{
    const QScreen *screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    // Without a screen there is no limit: bounding a size by this leaves it as it is.
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The frame a window manager puts around a shown window takes its share of the area.
    return fitInRoom(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), screen->availableSize(),
                     windowFrame(top));
}

std::unique_ptr<MyHomePageState> MyHomePage::createState(QWidget *parent)
{
    return std::make_unique<MyHomePageState>(parent);
}

MyHomePageState::MyHomePageState(QWidget *parent) : QWidget(parent)
{
    installShellServices();
    setObjectName(QStringLiteral("homePage"));
    // The splash: a busy sign in the middle until the first chart window exists.
    mSplash = new QLabel(QStringLiteral("…"), this);
    mSplash->setTextFormat(Qt::PlainText);
    mSplash->setAlignment(Qt::AlignCenter);
    mWaitOverlay = new QLabel(this);
    mWaitOverlay->setTextFormat(Qt::PlainText);
    mWaitOverlay->setAlignment(Qt::AlignCenter);
    mWaitOverlay->hide();
    // The actions capture this pointer instead of `this`: once the page is gone they pass on null,
    // not a dangling address.
    QPointer<MyHomePageState> self(this);
    actions.logIn = [] { return appData().logIn(); };
    // The background poll has no screen of its own: the sign-in page shows its own failures,
    // and a toast every 30 seconds until the desktop is linked would only be noise.
    actions.authenDesktop = [] { return appData().authenDesktop(); };
    actions.authenV8 = [self](QString provider) {
        return appData().authenV8(self.data(), std::move(provider));
    };
    actions.loadAppConfFromFile = [self] { return loadAppConfFromFile(self.data()); };
    actions.loadAppConf = [self] { return loadAppConf(self.data()); };
    actions.openDesktopApp = [] { return ::openDesktopApp(); };
    actions.openAccount = [] { return ::openAccount(); };
    actions.openAnalyticsDetail = [](int index, bool fromFeed) {
        return ::openAnalyticsDetail(index, fromFeed);
    };
    // Called for its effect: on a phone the PushMessages object exists from here on.
    pushMessaging();
}

// Gives null on a desktop, so callers test the result. The callback lets PushMessages ask whether
// the main timer runs, which on a phone stops while the program is inactive.
PushMessages *MyHomePageState::pushMessaging()
{
    if (!messaging && isMobile())
        messaging = new PushMessages(this, [self = QPointer<MyHomePageState>(this)] {
            return self && self->timerRunning();
        });
    return messaging;
}

void MyHomePageState::firebaseCloudMessaging_Listeners()
{
    if (PushMessages *push = pushMessaging())
        push->firebaseCloudMessaging_Listeners();
}

QCoro::Task<> MyHomePageState::messageHandler(QVariantMap data, bool foreground)
{
    if (PushMessages *push = pushMessaging())
        co_await push->messageHandler(std::move(data), foreground);
}

MyHomePageState::~MyHomePageState()
{
    dispose();
}

void MyHomePageState::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Two flags, because a caller may have run initState before the first show: didInitState must
    // still run then, and exactly once.
    if (!mStarted)
        initState();
    if (!mInitDone) {
        mInitDone = true;
        detach(didInitState());
    }
}

namespace {

// The device language when the program has texts for it, else English.
QString deviceLanguage()
{
    // "vi_VN" gives "vi"; "fr_FR" gives "fr", which has no texts and falls back to "en".
    const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    if (language != QLatin1String("vi") && language != QLatin1String("en"))
        return QStringLiteral("en");
    return language;
}

} // namespace

void MyHomePageState::initState()
{
    // A second run would double the connections below and start the start-up sequence again.
    if (mStarted)
        return;
    mStarted = true;
    // The start-up below may build chart windows at once, and a window that starts its load
    // shows its status text: the texts must be there before anything can show one.
    detach(allTranslations().init(deviceLanguage()));
    // Whatever ends the program, the last changes are saved first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { writeSettingsNow(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { writeSettingsNow(); });
    // The lifecycle of phones is followed through QGuiApplication; on a desktop a window that
    // loses focus must not stop the timer, so only phones listen.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (isMobile())
                    didChangeAppLifecycleState(state);
            });
    connectivitySubscription = connect(&Connectivity::instance(), &Connectivity::changed, this,
                                       [this](bool online) {
                                           // Set before the refresh, so that a window that reads
                                           // the flag while refreshing sees the new state.
                                           appData().mNetworking = online;
                                           refreshChartWindows();
                                       });
    detach(startUp());
}

QCoro::Task<> MyHomePageState::startUp()
{
    QPointer<MyHomePageState> self(this);
    const std::vector<ChartWindowSetting> records = co_await readSettings();
    if (!self)
        co_return;
    // Both steps run detached and outlive this function, so the lambdas capture nothing and take
    // the page and the records as parameters: a coroutine keeps its parameters in its own frame,
    // while captures would die with the lambda object.
    auto afterFileParse = [](QPointer<MyHomePageState> page) -> QCoro::Task<> {
        co_await loadAppConfFromFile(page.data());
        if (!page)
            co_return;
        // Detached, so that appConfLoaded does not wait for the desktop's sign-in.
        if (!isMobile() && !appData().mUserId.isEmpty())
            detach(appData().authenDesktop(page.data()));
        page->appConfLoaded = true;
    };
    auto afterServerLoad = [](QPointer<MyHomePageState> page,
                              std::vector<ChartWindowSetting> stored) -> QCoro::Task<> {
        // A failed request is only logged: the chart windows are made with or without the server's
        // configuration.
        try {
            co_await loadAppConf(page.data());
        } catch (const std::exception &e) {
            qCWarning(lcApp) << "configuration request failed:" << e.what();
        }
        if (page)
            page->createWindowManager(stored);
    };
    // Neither task waits for the other, so the chart windows may exist before appConfLoaded turns
    // true.
    detach(afterFileParse(self));
    detach(afterServerLoad(self, records));
}

void MyHomePageState::createWindowManager(const std::vector<ChartWindowSetting> &records)
{
    // The records are added only to a controller made here; one that is already there keeps its
    // windows. It is stored before the loop because build, which a change callback leads to, looks
    // it up in appData().
    if (!appData().mMdiController) {
        appData().mMdiController = std::make_unique<MdiController>(
            [this](bool userAction) { onWindowsChanged(userAction); });
        for (const ChartWindowSetting &record : records)
            appData().mMdiController->addWindow(record);
    }
    startTimer();
    build();
}

void MyHomePageState::onWindowsChanged(bool userAction)
{
    // Only the user's changes mark the settings for saving; the program's own changes just lay the
    // page out again.
    if (userAction)
        appData().mToSaveSetting = true;
    refresh();
}

QCoro::Task<> MyHomePageState::didInitState()
{
    QPointer<MyHomePageState> self(this);
    appData().mHomeState = this;
    setAnaAlertFollowUp([self] {
        if (self)
            self->openNewAnalytics();
    });
    if (isMobile()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            topInset = screen->availableGeometry().top() - screen->geometry().top();
    }
    appData().mPackageVersion = QCoreApplication::applicationVersion().isEmpty()
                                    ? QStringLiteral(TARNWELL_VERSION)
                                    : QCoreApplication::applicationVersion();
    co_await allTranslations().init(deviceLanguage());
    if (!self)
        co_return;
    if (!appData().mDir)
        ensureDocDir();
}

void MyHomePageState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended ||
        state == Qt::ApplicationHidden) {
        stopTimer();
        writeSettingsNow();
        return;
    }
    if (state != Qt::ApplicationActive)
        return;
    // Picks up a change of the network that came while the program was inactive.
    detach(updateConnectivityStatus());
    startTimer();
    appData().mAuthenLoginCounter = 0;
    // Signs in again only after the start-up got far enough: at least one chart window exists and
    // the local configuration is loaded.
    if (appData().mMdiController && !appData().mMdiController->windows.empty() && appConfLoaded)
        detach(appData().logIn(this));
}

void MyHomePageState::dispose()
{
    // The destructor calls this too, so an earlier explicit call must make the second one do
    // nothing.
    if (mDisposed)
        return;
    mDisposed = true;
    // This also cuts the save on quit; the save below takes its place. The connectivity signal has
    // another sender and needs its own disconnect.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(connectivitySubscription);
    stopTimer();
    // The program may end right after this page: the save is complete when we return.
    writeSettingsNow();
    // Another page may have registered itself since; its entry must stay.
    if (appData().mHomeState == this)
        appData().mHomeState = nullptr;
}

void MyHomePageState::startTimer()
{
    // Both the start-up and each resume come here; a running timer keeps its rhythm.
    if (timer)
        return;
    timer = std::make_unique<QTimer>();
    timer->setInterval(1000);
    // The tick is detached: one that still waits for something does not hold back the next, so two
    // ticks can overlap.
    connect(timer.get(), &QTimer::timeout, this, [this] { detach(fxTimer()); });
    timer->start();
}

void MyHomePageState::stopTimer()
{
    // Destroyed rather than stopped, because timerRunning only tests the pointer.
    timer.reset();
}

void MyHomePageState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    build();
}

// Safe to call at any stage of the start-up, since a missing controller counts as no windows.
// Every path out emits rebuilt, so a follower also hears of builds that show just the splash.
void MyHomePageState::build()
{
    MdiController *mdi = appData().mMdiController.get();
    const bool noWindows = !mdi || mdi->windows.empty();
    mSplash->setGeometry(rect());
    mSplash->setVisible(noWindows);
    if (noWindows) {
        Q_EMIT rebuilt();
        return;
    }
    const QSize screen = size();
    appData().mScrSz = QSizeF(screen);
    if (!isMobile()) {
        restoreDesktopSize(screen);
        // A visible splash here means that restoreDesktopSize asked for a new window size: the
        // charts are not placed by the old size held in `screen`.
        if (mSplash->isVisible()) {
            Q_EMIT rebuilt();
            return;
        }
    }
    // Goes before the placing, because a turn of the screen rewrites the positions and sizes that
    // placeChartWindows reads.
    followOrientation(screen);
    placeChartWindows(screen);
    mWaitOverlay->setText(msgText("wait"));
    mWaitOverlay->setGeometry(rect());
    mWaitOverlay->setVisible(busy);
    // placeChartWindows has raised the chart views, so the overlay must be lifted above them
    // again.
    mWaitOverlay->raise();
    if (mBanner)
        mBanner->raise();
    Q_EMIT rebuilt();
}

void MyHomePageState::rememberDesktopSize(const QSize &screen)
{
    // The stored height is the home area below the inset, the height that the restore adds the
    // inset back to: storing the whole height would grow the window by the inset at every start.
    appData().mWindowWidth = screen.width();
    appData().mWindowHeight = screen.height() - topInset;
    appData().mToSaveSetting = true;
}

void MyHomePageState::restoreDesktopSize(const QSize &screen)
{
    AppData &app = appData();
    // With nothing stored, the present size becomes the stored one: the values read below exist,
    // and `differs` comes out false.
    if (!app.mWindowWidth || !app.mWindowHeight)
        rememberDesktopSize(screen);
    // Up to two pixels count as the same size: with 1000 stored, a width of 1002 is no change and
    // 1003 is one.
    const bool differs = std::abs(screen.width() - *app.mWindowWidth) > 2 ||
                         std::abs(screen.height() - topInset - *app.mWindowHeight) > 2;
    if (!windowSizeRestored) {
        // Only the first build asks for the stored size; from then on a change of the size is
        // the user's, and it is stored.
        windowSizeRestored = true;
        if (fitTopWindow(differs)) {
            mSplash->setVisible(true);
            return;
        }
    }
    // The first build gets here too when no resize was needed, for example when the stored size
    // exceeds the screen and the window already fills its room: the size it really has is then
    // stored.
    if (differs)
        rememberDesktopSize(screen);
}

bool MyHomePageState::fitTopWindow(bool toStoredSize)
{
    QWidget *top = window();
    // A page that is itself the top-level window is left at its size.
    if (!top || top == this)
        return false;
    const QSize wanted = toStoredSize ? QSize(int(*appData().mWindowWidth),
                                              int(*appData().mWindowHeight + topInset))
                                      : top->size();
    // The first window opens inside the screen's available area, also when the stored size
    // comes from a larger screen. The frame of a window manager is known only once it has
    // framed the shown window: the window is fitted again then.
    watchTopWindowFrame(top);
    const QSize fitted = wanted.boundedTo(roomOnScreen(top));
    // The watch above is set before this return, so a window that already has the right size is
    // still fitted once its frame is known.
    if (fitted == top->size())
        return false;
    top->resize(fitted);
    return true;
}

void MyHomePageState::watchTopWindowFrame(QWidget *top)
{
    if (mFramedTop == top)
        return;
    mFramedTop = top;
    mFrameFitted = false;
    top->installEventFilter(this);
    // A window manager that frames the window without moving it sends no event for it.
    for (int ms : {250, 1000, 3000}) {
        // With the page as context, a pending shot is dropped when the page is destroyed. Shots
        // that come after the fitting return at once in fitToFrame.
        QTimer::singleShot(ms, this, [this] {
            if (mFramedTop)
                fitToFrame(mFramedTop);
        });
    }
}

bool MyHomePageState::eventFilter(QObject *watched, QEvent *event)
{
    // Only listens: the event goes on to the base class in each case.
    if (watched == mFramedTop && !mFrameFitted) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            fitToFrame(mFramedTop);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MyHomePageState::fitToFrame(QWidget *top)
{
    if (mFrameFitted || windowFrame(top).isNull())
        return;
    // The flag and the filter are settled first, because the resize and the move below send events
    // that would lead back here.
    mFrameFitted = true;
    top->removeEventFilter(this);
    if (top->isMaximized() || top->isFullScreen())
        return; // the window manager sizes those itself
    // On an available 1920x1040 with a frame of 2x31, a 1920x1040 window shrinks to 1918x1009;
    // with its frame it then fills the area exactly, and placeInRoom puts it at the top left
    // corner.
    const QSize fitted = top->size().boundedTo(roomOnScreen(top));
    if (fitted != top->size())
        top->resize(fitted);
    // The frame's top left corner is the window's place: the whole frame inside the area.
    const QScreen *screen = top->screen();
    if (!screen)
        return;
    const QPoint at = placeInRoom(top->pos(), fitted + windowFrame(top), screen->availableGeometry());
    if (at != top->pos())
        top->move(at);
}

void MyHomePageState::followOrientation(const QSize &screen)
{
    // A square page counts as landscape.
    const Qt::ScreenOrientation orientation =
        screen.width() >= screen.height() ? Qt::LandscapeOrientation : Qt::PortraitOrientation;
    if (lastOrientation == orientation)
        return;
    // The first call has no earlier orientation to compare with and only records the present one.
    if (lastOrientation) {
        MdiController &mdi = *appData().mMdiController;
        if (isMobile()) {
            // Position and size trade their axes: a 400x200 window at (0, 300) becomes 200x400 at
            // (300, 0). A lone window needs no swap, since placeChartWindows makes it fill the
            // page.
            if (mdi.windows.size() > 1) {
                for (auto &window : mdi.windows) {
                    ChartWindowSetting &s = window->setting;
                    std::swap(s.x, s.y);
                    std::swap(s.currentWidth, s.currentHeight);
                }
            }
            mdi.removeInvisible(QSizeF(screen));
            // With at most three windows, one that nearly spans the page is stretched to span it:
            // the height in landscape, the width in portrait. For a page 400 high with an inset of
            // 24 the target is 376: a height of 330 is 46 off and becomes 376, while 320 is 56 off
            // and stays.
            if (mdi.windows.size() < 4) {
                for (auto &window : mdi.windows) {
                    ChartWindowSetting &s = window->setting;
                    if (screen.width() >= screen.height()) {
                        const double h = screen.height() - topInset;
                        if (std::abs(s.currentHeight - h) < 51)
                            s.currentHeight = h;
                    } else if (std::abs(s.currentWidth - screen.width()) < 51) {
                        s.currentWidth = screen.width();
                    }
                }
            }
            mdi.refresh();
        } else {
            rememberDesktopSize(screen);
        }
        appData().mToSaveSetting = true;
    }
    lastOrientation = orientation;
}

void MyHomePageState::placeChartWindows(const QSize &screen)
{
    MdiController &mdi = *appData().mMdiController;
    // A lone window on a phone fills the area below the inset, whatever its stored place and size;
    // the values are written to its setting, not just to the view.
    if (isMobile() && mdi.windows.size() == 1) {
        ChartWindowSetting &s = mdi.windows.front()->setting;
        s.x = 0;
        s.y = 0;
        s.currentWidth = screen.width();
        s.currentHeight = screen.height() - topInset;
    }
    // The views of the windows stack in list order: the last one is in front.
    for (auto &window : mdi.windows) {
        // A window that has no view yet gets one here, so adding a window to the list and building
        // is enough to show it.
        QWidget *view = window->state ? static_cast<QWidget *>(window->state.data())
                                      : static_cast<QWidget *>(window->createState(this));
        if (!view)
            continue;
        const ChartWindowSetting &s = window->setting;
        view->setGeometry(int(s.x), int(s.y), int(s.currentWidth), int(s.currentHeight));
        view->show();
        view->raise();
    }
}

void MyHomePageState::refresh()
{
    // A window change can still call in after dispose; the page is not laid out any more then.
    if (!mDisposed)
        build();
}

void MyHomePageState::refreshChartWindows()
{
    if (!appData().mMdiController)
        return;
    for (auto &window : appData().mMdiController->windows)
        window->refreshState();
}

void MyHomePageState::openNewAnalytics()
{
    // The second test matters because calling an empty std::function throws.
    if (isCurrent() && actions.openAnalyticsDetail)
        actions.openAnalyticsDetail(0, true);
}

bool MyHomePageState::isCurrent() const
{
    if (isAlertOpen())
        return false;
    // An alert is asked about first, as it is no page of the navigator. Without a navigator
    // nothing can be pushed over the page, so it counts as the top one.
    if (const PageNavigator *navigator = navigatorKey())
        return navigator->isHomeTop();
    return true;
}

// The leading :: picks the free function; without it the call would find this method and recurse.
void MyHomePageState::showToast(const QString &text, int durationMs)
{
    ::showToast(this, text, durationMs);
}

void MyHomePageState::showBanner(const QString &text)
{
    delete mBanner;
    mBanner = new QWidget(this);
    mBanner->setObjectName(QStringLiteral("banner"));
    // The palette's Window colour is painted only with this flag on.
    mBanner->setAutoFillBackground(true);
    QPalette palette = mBanner->palette();
    palette.setColor(QPalette::Window, QColor(0x4C, 0xAF, 0x50));
    mBanner->setPalette(palette);
    auto *layout = new QHBoxLayout(mBanner);
    layout->addWidget(new QLabel(QStringLiteral("ⓘ"), mBanner));
    auto *label = new QLabel(text, mBanner);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), mBanner);
    close->setObjectName(QStringLiteral("bannerClose"));
    layout->addWidget(close);
    QPointer<QWidget> shown = mBanner;
    connect(close, &QPushButton::clicked, this, [shown] {
        if (shown)
            shown->deleteLater();
    });
    mBanner->setGeometry(0, 0, width(), mBanner->sizeHint().height());
    mBanner->show();
    mBanner->raise();
}

QCoro::Task<> MyHomePageState::updateConnectivityStatus()
{
    const bool online = Connectivity::instance().isOnline();
    // An unchanged state skips the refresh of the chart windows.
    if (online != appData().mNetworking) {
        appData().mNetworking = online;
        refreshChartWindows();
    }
    co_return;
}
