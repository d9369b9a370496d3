/*
 * Keeps the registered navigator and hands it out only while the guard object registered with it
 * lives.
 */
#include "core/page_navigator.h"

#include <QObject>
#include <QPointer>

namespace {
QPointer<QObject> guardOfCurrent;
PageNavigator *current = nullptr;
} // namespace

PageNavigator *navigatorKey()
{
    return guardOfCurrent ? current : nullptr;
}

void setNavigatorKey(PageNavigator *navigator, QObject *guard)
{
    current = navigator;
    guardOfCurrent = guard;
}
