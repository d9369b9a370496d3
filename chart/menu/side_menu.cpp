// The side menu of the master window: its two entry lists and what each entry does.
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/settings.h"
#include "core/user_feedback.h"
#include "service/appdata.h"
#include "service/push_topics.h"
#include "chart/log.h"
#include "chart/menu/menu_pages.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <QUrl>

#include <exception>

namespace {

// The title of the alerts that name a missing precondition.
QString warningTitle()
{
    return QStringLiteral("⚠ ") + translated("caption", "error");
}

// Chosen at build time: a build for any platform but Android gets the iOS link.
QString storePage()
{
#ifdef Q_OS_ANDROID
    return Settings::storeLinkAndroid();
#else
    return Settings::storeLinkIos();
#endif
}

// getTopics logs its own failures; anything that still escapes must not leave the entry
// believing a fetch runs.
QCoro::Task<> fetchTopics()
{
    try {
        co_await getTopics();
    } catch (const std::exception &e) {
        qCWarning(lcChart) << "loading the push topics failed:" << e.what();
    } catch (...) {
        qCWarning(lcChart) << "loading the push topics failed";
    }
}

} // namespace

void ChartWindowState::didInitState()
{
    if (window)
        window->state = this;
    // A window built before the first language has loaded takes its titles at the first open
    // of the menu instead: made now, the menu would keep the bare keys for the whole run.
    if (!allTranslations().currentLanguage().isEmpty())
        makeMenus();
}

// Builds both lists once, and only for a master window. A filled menuOffline marks them as made,
// so later calls return early and the titles keep the language of the first successful call.
void ChartWindowState::makeMenus()
{
    if (!window || !window->setting.isMaster || !menuOffline.empty())
        return;
    const bool phone = isMobile();
    menuOffline = menuEntries(phone, false);
    menuOnline = menuEntries(phone, true);
}

// The connection is read at each call, so a caller has to ask again after the feed connects or
// drops. The result refers to a member and lives no longer than this object.
const std::vector<MenuEntry> &ChartWindowState::shownMenu() const
{
    return appData().isFeedConnected() ? menuOnline : menuOffline;
}

void ChartWindowState::toggleSideMenu()
{
    sideMenuOpen = !sideMenuOpen;
    refresh();
}

void ChartWindowState::closeSideMenu()
{
    sideMenuOpen = false;
    refresh();
}

// Four kinds have preconditions or waits: they run as detached coroutines and decide for
// themselves when the menu closes. The others close it and act at once through simple. The switch
// has no default, so a compiler can warn about a kind that is not handled.
void ChartWindowState::runMenuEntry(MenuEntry::Kind kind)
{
    using K = MenuEntry::Kind;
    const auto simple = [this](auto &&action) {
        closeSideMenu();
        action();
    };
    switch (kind) {
    case K::Account:
        detach(accountAction());
        return;
    case K::Notifications:
        detach(notificationsAction());
        return;
    case K::Trades:
        detach(tradesAction());
        return;
    case K::DesktopPairing:
        detach(desktopPairingAction());
        return;
    case K::SymInfo:
        simple([] { openMenuPage(MenuPage::SymInfo); });
        return;
    case K::WatchList:
        simple([] { openMenuPage(MenuPage::WatchList); });
        return;
    case K::Analytics:
        simple([] { openMenuPage(MenuPage::AnalyticsList); });
        return;
    case K::Privacy:
        simple([this] { openMenuLink(MenuLink::PrivacyPolicy, this); });
        return;
    case K::Suggestion:
        simple([this] { openMenuLink(MenuLink::Feedback, this); });
        return;
    case K::Share:
        simple([this] { openMenuLink(MenuLink::Share, this); });
        return;
    case K::About:
        simple([] { openMenuPage(MenuPage::About); });
        return;
    }
}

QCoro::Task<> ChartWindowState::accountAction()
{
    // This object can be deleted while the coroutine waits. The pointer then turns null, and
    // testing it after a wait keeps the resumed code away from dead members.
    QPointer<ChartWindowState> self(this);
    AppData &app = appData();
    // A required upgrade ends the action: the store page opens once the alert is acknowledged, and
    // the Account page does not. Nothing after that wait touches a member, so self is not tested.
    if (app.mMustUpgrade) {
        co_await ackAlert(this, translated("msg", "upgrade"), translated("msg", "must_upgrade"));
        UrlOpener::instance().open(QUrl(storePage()));
        co_return;
    }
    closeSideMenu();
    // A stored token is tried first when the feed is down and mManualLogin is not set. The page
    // then opens without a look at whether the login connected the feed.
    if (!app.mManualLogin && !app.isFeedConnected() && !app.mToken.isEmpty()) {
        co_await app.logIn(FeedbackContext(this));
        if (!self)
            co_return;
    }
    openMenuPage(MenuPage::Account);
}

QCoro::Task<> ChartWindowState::notificationsAction()
{
    QPointer<ChartWindowState> self(this);
    AppData &app = appData();
    // The entry is listed only while connected, but the feed can drop between showing the menu and
    // the tap, so the state is tested again.
    if (!app.isFeedConnected()) {
        co_await ackAlert(this, warningTitle(), translated("msg", "notification_login_error"));
        if (!self)
            co_return;
        closeSideMenu();
        openMenuPage(MenuPage::Account);
        co_return;
    }
    if (!app.mNetworking) {
        co_await ackAlert(this, warningTitle(), translated("msg", "no_connection"));
        co_return;
    }
    // A tap while an earlier fetch is still waiting ends here without an alert.
    if (loadingTopics)
        co_return;
    if (!app.mTopics) {
        loadingTopics = true;
        co_await fetchTopics();
        if (!self)
            co_return;
        // Cleared whether or not the topics arrived, so a tap after a failure fetches again.
        loadingTopics = false;
    }
    // fetchTopics returns no result; a filled mTopics is the only sign that it worked.
    if (!app.mTopics) {
        co_await ackAlert(this, warningTitle(), translated("msg", "get_topics_failed"));
        co_return;
    }
    closeSideMenu();
    openMenuPage(MenuPage::Notifications);
}

QCoro::Task<> ChartWindowState::tradesAction()
{
    QPointer<ChartWindowState> self(this);
    AppData &app = appData();
    if (!app.isFeedConnected()) {
        co_await ackAlert(this, warningTitle(), translated("msg", "trades_login_error"));
        if (!self)
            co_return;
        closeSideMenu();
        // A phone goes to the Account page. A desktop goes to the pairing page only if it has a
        // device ID and no token yet; otherwise the menu just closes.
        if (isMobile())
            openMenuPage(MenuPage::Account);
        else if (!app.mDeviceID.isEmpty() && app.mToken.isEmpty())
            openMenuPage(MenuPage::DesktopApp);
        co_return;
    }
    // Applies to phones only, and leaves the menu open behind the alert.
    if (isMobile() && app.mEmail.isEmpty()) {
        co_await ackAlert(this, warningTitle(), translated("msg", "no_email_apple"));
        co_return;
    }
    closeSideMenu();
    openMenuPage(MenuPage::TradesList);
}

// Closes the menu before the device ID is tested, so it is closed in the error case too. The alert
// is the last step and no member is used after it, so no guard pointer is kept.
QCoro::Task<> ChartWindowState::desktopPairingAction()
{
    closeSideMenu();
    if (!appData().mDeviceID.isEmpty()) {
        openMenuPage(MenuPage::DesktopApp);
        co_return;
    }
    co_await ackAlert(this, translated("caption", "error"),
                      QStringLiteral("Failed to identify the PC"));
}
