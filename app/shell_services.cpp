/*
 * Hands the shell's functions to the layers below, which cannot call the shell directly. One call
 * registers the side menu's page and link openers, the widget feedback and the update prompt, so
 * it has to run before any of these is asked for.
 */
#include "app/shell_services.h"

#include "core/async.h"
#include "service/app_config.h"
#include "chart/menu/menu_pages.h"
#include "screens/launchers.h"
#include "screens/pages.h"
#include "screens/syminfo.h"
#include "screens/watchlist.h"
#include "app/feedback.h"
#include "app/update_prompt.h"

namespace {

// The screens and links the side menu opens, where they exist; an entry without one opens
// nothing.
void registerMenuPages()
{
    setMenuPageOpener(MenuPage::Account, [] { return openAccount(); });
    setMenuPageOpener(MenuPage::DesktopApp, [] { return openDesktopApp(); });
    setMenuPageOpener(MenuPage::SymInfo, [] { return openSymInfo(); });
    setMenuPageOpener(MenuPage::WatchList, [] { return openWatchList(); });
    setMenuPageOpener(MenuPage::Notifications, [] { return openNotifications(); });
    setMenuPageOpener(MenuPage::TradesList, [] { return openTradesList(); });
    setMenuPageOpener(MenuPage::AnalyticsList, [] { return openAnalyticsList(); });
    setMenuPageOpener(MenuPage::About, [] { return openAbout(); });
    // Link openers receive the widget they were called from; the privacy policy needs no such
    // context and ignores it.
    setMenuLinkOpener(MenuLink::PrivacyPolicy, [](QWidget *) { launchPrivacyPolicy(); });
    // The opener is a plain callback that cannot wait, so detach lets the mail task run on by
    // itself.
    setMenuLinkOpener(MenuLink::Feedback, [](QWidget *context) { detach(launchEmail(context)); });
    setMenuLinkOpener(MenuLink::Share, [](QWidget *context) { sharer(context); });
}

} // namespace

void installShellServices()
{
    registerMenuPages();
    installWidgetFeedback();
    setUpdatePrompt(showUpdatePrompt);
}
