#pragma once
#include <functional>

class QObject;
class QWidget;

// The one page navigator of the program: pages stacked over the home page, the top one shown.
// The shell implements it; code below the shell opens and closes pages through it.
class PageNavigator
{
public:
    virtual ~PageNavigator() = default;

    // The page builder runs at once; a page that fails to build is replaced by its error view.
    virtual QWidget *push(const std::function<QWidget *()> &build) = 0;
    // Removes the top page; the home page at the bottom stays.
    virtual void pop() = 0;
    [[nodiscard]] virtual QWidget *top() const = 0;
    [[nodiscard]] virtual bool isHomeTop() const = 0;
    // The navigator as a QObject: the context of connections that must end with it.
    [[nodiscard]] virtual QObject *asObject() = 0;
};

// The navigator of the running shell, reachable from code without a screen; null before the
// shell exists and after it is gone.
[[nodiscard]] PageNavigator *navigatorKey();
// The shell registers its navigator; it reads as null again once guard is destroyed.
void setNavigatorKey(PageNavigator *navigator, QObject *guard);
