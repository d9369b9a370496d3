#pragma once
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// What code without a screen of its own asks of the home page: to tell the user something, to
// rebuild, to store the settings and to read the symbol lists again. The home page implements
// it and registers itself in the program's state once it is set up.
class HomeHost
{
public:
    virtual ~HomeHost() = default;

    // The height kept free above the chart windows until the page knows its safe area.
    static constexpr double kDefaultTopInset = 30.0;
    [[nodiscard]] virtual double homeTopInset() const = 0;

    // The home page as the context of a toast or an alert.
    [[nodiscard]] virtual QWidget *page() = 0;
    // The home page is the top route (no page and no alert over it).
    [[nodiscard]] virtual bool isCurrent() const = 0;
    virtual void showToast(const QString &text, int durationMs = 4000) = 0;
    virtual void showBanner(const QString &text) = 0;
    virtual void refresh() = 0;
    virtual QCoro::Task<> writeSettings() = 0;
    virtual QCoro::Task<> parseSymListData() = 0;
    virtual QCoro::Task<> getSymListInfo() = 0;
};
