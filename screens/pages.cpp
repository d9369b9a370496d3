/*
 * Hands the navigator a builder for each kind of page and ties the page's closeRequested() to a
 * pop, so a page can ask to close without knowing the navigator.
 */
#include "screens/pages.h"

#include "core/all_translations.h"
#include "core/page_navigator.h"
#include "screens/about.h"
#include "screens/account.h"
#include "screens/analytics.h"
#include "screens/analytics_detail.h"
#include "screens/desktop_app.h"
#include "screens/notifications.h"
#include "screens/trades.h"

#include <functional>

namespace {

// Pushes a page whose closeRequested() pops it again.
template<typename Page> QWidget *openPage(const std::function<QWidget *()> &build)
{
    PageNavigator *navigator = navigatorKey();
    if (!navigator)
        return nullptr;
    QWidget *page = navigator->push(build);
    // A null or differently typed result from push() makes the cast null; it is then returned as
    // it came, with no close connection.
    if (auto *typed = qobject_cast<Page *>(page)) {
        QObject::connect(typed, &Page::closeRequested, navigator->asObject(), [navigator, typed] {
            // pop() names no page, so a request from a page that is not on top must be ignored, or
            // it would close the page lying over it.
            if (navigator->top() == typed)
                navigator->pop();
        });
    }
    return page;
}

template<typename Page> QWidget *openPage()
{
    return openPage<Page>([] { return new Page; });
}

} // namespace

QWidget *openDesktopApp()
{
    return openPage<DesktopAppState>();
}

QWidget *openAccount()
{
    return openPage<AccountState>();
}

QWidget *openTradesList()
{
    return openPage<TradesListState>();
}

QWidget *openAnalyticsList()
{
    return openPage<AnalyticsListState>();
}

QWidget *openAnalyticsDetail(int index, bool fromFeed)
{
    return openPage<AnalyticsDetailState>(
        [index, fromFeed] { return new AnalyticsDetailState(AnalyticsDetail(index, fromFeed)); });
}

QWidget *openAbout()
{
    return openPage<AboutState>();
}

QWidget *openNotifications()
{
    return openPage<NotificationsState>();
}
