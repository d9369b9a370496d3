#pragma once
#include <QWidget>

#include <functional>

// The screens that the master window's side menu opens. They are built above the chart
// windows, so the menu cannot make them itself: the program's shell registers how each one
// is opened, and an entry whose screen has no opener opens nothing.
enum class MenuPage {
    Account,
    SymInfo,
    WatchList,
    Notifications,
    TradesList,
    AnalyticsList,
    DesktopApp,
    About,
};

// Builds the page, pushes it as a full page over the current one and returns it; null when
// nothing was opened. The menu does not look at the page again.
using MenuPageOpener = std::function<QWidget *()>;

// An empty opener takes the page's opener away again.
void setMenuPageOpener(MenuPage page, MenuPageOpener opener);
[[nodiscard]] bool hasMenuPageOpener(MenuPage page);
// The page opened, or null when the page has no opener.
QWidget *openMenuPage(MenuPage page);

// The menu's ways out of the program: the privacy policy in the browser, the feedback mail
// and the share sheet. The shell registers them as it does the pages; the context is the
// window whose menu was tapped (the feedback mail reports its own failures there).
enum class MenuLink {
    PrivacyPolicy,
    Feedback,
    Share,
};
using MenuLinkOpener = std::function<void(QWidget *context)>;

void setMenuLinkOpener(MenuLink link, MenuLinkOpener opener);
// False when the link has no opener.
bool openMenuLink(MenuLink link, QWidget *context);
