#pragma once
#include "core/page_navigator.h"

#include <QStackedWidget>

#include <functional>

// The one page navigator of the program: pages stacked over the home page, the top one shown.
// The newest one made is the program's navigator (navigatorKey).
class Navigator : public QStackedWidget, public PageNavigator
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    QWidget *push(const std::function<QWidget *()> &build) override;
    void pop() override;
    [[nodiscard]] QWidget *top() const override;
    [[nodiscard]] bool isHomeTop() const override;
    [[nodiscard]] QObject *asObject() override { return this; }
    // Closes every page over the home page at once, the top one first, so that what a page
    // does when it closes (the notifications screen's save) starts while the program still runs.
    void closePages();
};
