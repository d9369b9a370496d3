#pragma once
// Pages of the secondary screens shown on their own, with the shipped English texts and one
// chart window in front to take their picks.
#include "core/all_translations.h"
#include "core/page_navigator.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QStackedWidget>
#include <QWidget>
#include <QtTest>
#include "common/test_paths.h"

namespace screen_fixture {

// The navigator the shell would give the pages: a stack whose bottom page stands for home.
// Without one, the first page pushed is the bottom page, which back does not leave.
class StackNavigator : public QStackedWidget, public PageNavigator
{
public:
    explicit StackNavigator(bool withHome = true)
    {
        if (withHome)
            addWidget(new QWidget);
        setNavigatorKey(this, this);
    }
    QWidget *push(const std::function<QWidget *()> &build) override
    {
        QWidget *page = build();
        addWidget(page);
        setCurrentWidget(page);
        return page;
    }
    void pop() override
    {
        if (count() <= 1)
            return;
        QWidget *page = widget(count() - 1);
        removeWidget(page);
        page->deleteLater();
        setCurrentIndex(count() - 1);
    }
    [[nodiscard]] QWidget *top() const override { return count() ? widget(count() - 1) : nullptr; }
    [[nodiscard]] bool isHomeTop() const override { return count() == 1; }
    [[nodiscard]] QObject *asObject() override { return this; }
};

inline void useEnglishTexts()
{
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (allTranslations().currentLanguage() != QLatin1String("en"))
        QCoro::waitFor(allTranslations().init(QStringLiteral("en")));
}

// The window manager with one window on code in timeframe tf (no view: nothing loads).
inline ChartWindow *frontWindow(const QString &code, const QString &tf = QStringLiteral("D1"))
{
    appData().mMdiController = std::make_unique<MdiController>();
    ChartWindowSetting s;
    s.sym = code;
    s.tf = tf;
    s.currentWidth = 600;
    s.currentHeight = 400;
    return appData().mMdiController->addWindow(s);
}

// Shows the page at a phone's size and saves its picture as build/screenshots/<name>.png.
inline bool saveScreenshot(QWidget &page, const QString &name, QSize size = {420, 760})
{
    page.resize(size);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return false;
    QCoreApplication::processEvents();
    const QString dir = test_paths::screenshotDir();
    QDir().mkpath(dir);
    return page.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace screen_fixture
