/*
 * Keeps the pages as a stack in a QStackedWidget, the highest index on top, and makes the
 * navigator built last reachable from anywhere.
 */
#include "market/navigator.h"

#include "market/custom_error.h"

#include <QPointer>

namespace {
// A QPointer turns null by itself when the navigator is destroyed, so the destructor has nothing
// to clear.
QPointer<Navigator> current;
}

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    current = this;
}

Navigator::~Navigator() = default;

QWidget *Navigator::push(const std::function<QWidget *()> &build)
{
    QWidget *page = buildOrError(build);
    addWidget(page);
    setCurrentWidget(page);
    return page;
}

void Navigator::pop()
{
    if (count() <= 1)
        return;
    QWidget *page = widget(count() - 1);
    removeWidget(page);
    // Deletion waits for the event loop, so a page can pop itself from its own handler.
    page->deleteLater();
    setCurrentIndex(count() - 1);
}

QWidget *Navigator::top() const
{
    return count() ? widget(count() - 1) : nullptr;
}

bool Navigator::isHomeTop() const
{
    return count() == 1;
}

Navigator *navigatorKey()
{
    return current;
}
