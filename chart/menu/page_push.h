#pragma once
#include "core/page_navigator.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// Pushes a page of the chart windows over the current one; the page's closeRequested() pops it
// again. The page, or null without a navigator or when it failed to build (its error view
// stands in its place then).
template<typename Page, typename Build> Page *pushChartPage(Build build)
{
    PageNavigator *navigator = navigatorKey();
    if (!navigator)
        return nullptr;
    auto *page = qobject_cast<Page *>(navigator->push([&build]() -> QWidget * { return build(); }));
    if (page) {
        QObject::connect(page, &Page::closeRequested, navigator->asObject(), [page] {
            PageNavigator *current = navigatorKey();
            if (current && current->top() == page)
                current->pop();
        });
    }
    return page;
}
