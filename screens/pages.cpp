#include "screens/pages.h"

#include "core/all_translations.h"
#include "core/page_navigator.h"
#include "screens/account.h"
#include "screens/desktop_app.h"
#include "screens/notifications.h"

namespace {

// Pushes a page whose closeRequested() pops it again.
template<typename Page>
QWidget *openPage()
{
    PageNavigator *navigator = navigatorKey();
    if (!navigator)
        return nullptr;
    QWidget *page = navigator->push([] { return new Page; });
    if (auto *typed = qobject_cast<Page *>(page)) {
        QObject::connect(typed, &Page::closeRequested, navigator->asObject(), [navigator, typed] {
            if (navigator->top() == typed)
                navigator->pop();
        });
    }
    return page;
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

QWidget *openNotifications()
{
    return openPage<NotificationsState>();
}
