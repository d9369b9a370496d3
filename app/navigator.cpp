/*
 * The home page lies at index 0 and the newest page at the last, so the stack's own order serves
 * as the page history.
 */
#include "app/navigator.h"

#include "app/custom_error.h"
#include "app/shell_services.h"

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    setNavigatorKey(this, this);
    installShellServices();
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
    // Deletion waits for the event loop, so a page can call pop() from one of its own slots.
    page->deleteLater();
    setCurrentIndex(count() - 1);
}

void Navigator::closePages()
{
    while (count() > 1) {
        QWidget *page = widget(count() - 1);
        removeWidget(page);
        delete page;
    }
    setCurrentIndex(0);
}

QWidget *Navigator::top() const
{
    return count() ? widget(count() - 1) : nullptr;
}

bool Navigator::isHomeTop() const
{
    return count() == 1;
}
