// The one-second main timer: every time-based action of the program happens at a tick.
#include "platform/home_indicator.h"
#include "platform/os_name.h"
#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/readers/sig_info.h"
#include "core/settings.h"
#include "market/symbol.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "service/push_topics.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/mdi_controller.h"
#include "app/feedback.h"
#include "app/home_page.h"
#include "app/log.h"
#include "app/navigator.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {

// The reconnect back-off: the more failures since the last success, the longer the wait.
qint64 connectInterval(qint64 failures)
{
    // Both bounds are inclusive: the fifth failure still gives 4, the sixth 10 and the eleventh
    // 20. connectOrSignIn() tests the tick number for multiples of the result; it is not a delay
    // counted from the last failure.
    if (failures <= 5)
        return 4;
    if (failures <= 10)
        return 10;
    return 20;
}

} // namespace

// One tick runs in order: save, connectivity, configuration, connection, phone screens, windows.
// An unmet condition ends the tick early, so nothing connects before the network is up and the
// configuration is loaded. The page may be destroyed during an await, hence the checks of self
// before members are used again.
QCoro::Task<> MyHomePageState::fxTimer()
{
    QPointer<MyHomePageState> self(this);
    AppData &app = appData();
    if (app.mMustUpgrade) {
        stopTimer();
        co_return;
    }
    const qint64 t = ++app.mTick;
    if (!isMobile() && t % 60 == 0) {
        try {
            co_await writeSettings();
        } catch (const std::exception &e) {
            qCWarning(lcApp) << "periodic save failed:" << e.what();
            co_return;
        }
        if (!self)
            co_return;
    }
    try {
        if (isMobile() && operatingSystemName() == QLatin1String("ios")) {
            const qint64 last = app.getLastUserActionTick();
            // With the last action at tick 100 the indicator hides at tick 131, as 100 < 101. At
            // 130 neither comparison holds and nothing changes.
            if (!mHomeIndicatorHidden && last < t - 30) {
                mHomeIndicatorHidden = true;
                HomeIndicator::instance().setAutoHidden(true);
            } else if (mHomeIndicatorHidden && last > t - 30) {
                mHomeIndicatorHidden = false;
                HomeIndicator::instance().setAutoHidden(false);
            }
        }
        if (!app.mNetworking) {
            if (isMobile())
                detach(updateConnectivityStatus());
            co_return;
        }
        if (!isMobile()) {
            if (app.mToken.isEmpty() && app.mDesktopLoginTick > 0 && !app.mBusyAuthenLogin) {
                // c counts the ticks since mDesktopLoginTick: attempts fall at 9, 19 and 29, then,
                // with d at 30, at 59, 89 and so on.
                const qint64 c = t - app.mDesktopLoginTick;
                const qint64 d = c <= 30 ? 10 : 30;
                if (c % d == d - 1)
                    detach(actions.authenDesktop());
            }
        } else if (!app.mFirebaseToken && t % 4 == 1) {
            firebaseCloudMessaging_Listeners();
        }
        if (!appConfLoaded) {
            // The first tries come at ticks 31 and 91. A success takes effect from the next tick,
            // as this one ends here either way.
            if (t % 60 == 31) {
                // Retried at this tick of every minute until a parse succeeds.
                const bool parsed = co_await actions.loadAppConfFromFile();
                if (self && parsed)
                    appConfLoaded = true;
            }
            co_return;
        }
        co_await connectOrSignIn(t);
        if (!self)
            co_return;
        co_await phoneScreens(t);
        if (!self)
            co_return;
        windowSteps(t);
        if (t == 59 && isMobile() && app.isFeedConnected()) {
            if (app.mSignalsNotiOption)
                useTopic(QStringLiteral("signals"));
            if (app.mVNSignalsNotiOption)
                useTopic(QStringLiteral("vnsignals"));
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "tick" << t << "failed:" << e.what();
    }
}

QCoro::Task<> MyHomePageState::connectOrSignIn(qint64 t)
{
    QPointer<MyHomePageState> self(this);
    AppData &app = appData();
    if (app.mRules.isEmpty()) {
        if (app.mToken.isEmpty())
            co_return;
        // Without alert rules no tick connects. A phone's sign-in asks the server for a
        // configuration, a desktop's does not: a desktop whose stored one holds no rules asks
        // once for each token it gets, or it would never reconnect after the first drop.
        if (!isMobile() && appConfAskedWith != app.mToken) {
            // Noted before the request, so a failed one is not repeated at each tick; later ticks
            // with the same token read the stored file instead.
            appConfAskedWith = app.mToken;
            co_await actions.loadAppConf();
            co_return;
        }
        co_await actions.loadAppConfFromFile();
        co_return;
    }
    if (app.mManualLogin || !isCurrent() || app.isFeedConnected())
        co_return;
    const qint64 h = connectInterval(app.mAuthenLoginCounter);
    // Tick 2 gives an early first try. After that, with h at 4, tries fall on 4, 8 and 12, and
    // from the sixth failure on multiples of 10.
    if (!(t == 2 || t % h == 0) || app.mBusyAuthenLogin)
        co_return;
    if (!app.mToken.isEmpty()) {
        co_await actions.logIn();
        appData().mBusyAuthenLogin = false;
        co_return;
    }
    if (isMobile()) {
        const bool credentials = !app.mEmail.isEmpty() && !app.mPsw.isEmpty();
        QString provider;
        if (credentials) {
            // An unset or empty provider is an e-mail account.
            provider = app.mProvider && !app.mProvider->isEmpty() ? app.mProvider->left(1)
                                                                  : QStringLiteral("E");
            if (provider != QLatin1String("E"))
                app.mPsw = provider;
        }
        // Without stored credentials the call below goes out with an empty provider, until
        // mAnonymousRejected is set.
        if (!credentials && app.mAnonymousRejected)
            co_return;
        if (!busy) {
            busy = true;
            refresh();
        }
        co_await actions.authenV8(provider);
        // This flag lives in AppData and can be cleared even when the page has gone; busy is a
        // member, hence the test of self.
        appData().mBusyAuthenLogin = false;
        if (self && busy) {
            busy = false;
            refresh();
        }
        co_return;
    }
    if (!app.mDeviceID.isEmpty()) {
        // The wait lasts until the page is destroyed and holds up the caller too: fxTimer() goes
        // on to its later steps only then, with the t of the tick that opened the page.
        QWidget *page = actions.openDesktopApp();
        if (page)
            co_await qCoro(page, &QObject::destroyed);
    }
}

QCoro::Task<> MyHomePageState::phoneScreens(qint64 t)
{
    AppData &app = appData();
    if (!isMobile() || !isCurrent())
        co_return;
    if (t % 30 == 10 && app.mToken.isEmpty()) {
        QWidget *page = actions.openAccount();
        if (page)
            co_await qCoro(page, &QObject::destroyed);
        co_return;
    }
    // At one tick a second the tip comes three minutes after the start (tick 180), then every two
    // hours (tick 7380 next). It is detached, so the open dialog does not hold up windowSteps().
    if (app.isFeedConnected() && app.mShowDekstopTip > 0 && t % 7200 == 180)
        detach(showDesktopTip());
}

void MyHomePageState::windowSteps(qint64 t)
{
    AppData &app = appData();
    if (!app.mMdiController)
        return;
    // A copy: a timeframe switch may change the window list's users meanwhile.
    std::vector<QPointer<ChartWindow>> windows;
    // A QPointer turns null when its window is destroyed during the loop, which the first test
    // below catches.
    for (auto &window : app.mMdiController->windows)
        windows.emplace_back(window.get());
    for (const QPointer<ChartWindow> &window : windows) {
        if (!window || !window->symbol)
            continue;
        window->retryLoadWhenDue(t);
        Symbol &symbol = *window->symbol;
        // Strictly more than 45 ticks: after an action at tick 100 the symbol goes live again at
        // 146 at the earliest.
        if (!symbol.mLive && t - window->userActionTick > 45 && symbol.mToSave) {
            symbol.mLive = true;
            symbol.mDrawBarIdx = std::numeric_limits<qint64>::max();
            if (window->state)
                window->state->tapPoint = QPointF(0, 0);
            refresh();
        }
        // While the window is loading, the switch to the signal's timeframe is left to a later
        // tick. A signal without a timeframe, or with the one already set, changes nothing.
        if (!window->loading && symbol.mSigToShow && symbol.mSigToShow->mTF &&
            *symbol.mSigToShow->mTF != window->setting.tf) {
            window->setTF(*symbol.mSigToShow->mTF);
            refresh();
        }
    }
}

QCoro::Task<> MyHomePageState::showDesktopTip()
{
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(translated("caption", "desktop"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(translated("msg", "desktop"), dialog));
    const QString site = Settings::productWebSite();
    // arg() replaces both %1 marks, so the address serves as target and as text.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:blue\">%1</a>").arg(site),
                            dialog);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(link, &QLabel::linkActivated, dialog,
            [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(link);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton *never =
        buttons->addButton(translated("msg", "dont_show"), QDialogButtonBox::RejectRole);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
    connect(never, &QPushButton::clicked, dialog, [dialog] {
        // Zero fails the > 0 test in phoneScreens(), and the flag gets it written at the next
        // save, so the tip stays off after a restart.
        appData().mShowDekstopTip = 0;
        appData().mToSaveSetting = true;
        dialog->close();
    });
    layout->addWidget(buttons);
    // open() returns at once. Closing deletes the dialog through WA_DeleteOnClose, which ends the
    // wait below.
    dialog->open();
    co_await qCoro(dialog, &QObject::destroyed);
}
