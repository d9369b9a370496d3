#pragma once
// The pages over the home page, tested without the home page: the English texts, a documents
// folder and settings of the test's own, and two chart windows without views (the master
// window on AAA behind the front window on HPG), so a pick changes codes but loads nothing.
#include "core/all_translations.h"
#include "chart/window/mdi_controller.h"
#include "screens/list_page.h"
#include "screens/list_row.h"
#include "common/chart_fixture.h"
#include "common/test_paths.h"
#include "common/user_input.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace page_fixture {

struct PageFixture
{
    QTemporaryDir docs;
    QTemporaryDir settings;

    void initTestCase()
    {
        chart_fixture::useFixedTextStyle();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QCoro::waitFor(allTranslations().init("en"));
        appData().mDir = docs.path();
        appData().mServerHost = "127.0.0.1:9";
    }
    static void twoWindows()
    {
        using chart_fixture::windowFrame;
        appData().mMdiController = std::make_unique<MdiController>();
        appData().mMdiController->addWindow(windowFrame("AAA", "D1", {0, 0, 400, 300}, true));
        appData().mMdiController->addWindow(windowFrame("HPG", "D1", {40, 40, 400, 300}));
    }
    static void cleanup()
    {
        appData().mMdiController.reset();
        QCoreApplication::processEvents();
    }
};

// The list rows of a page top to bottom, with the one inside a wrapper such as a group header.
inline QList<ListRow *> shownRows(const ListPage &page)
{
    QList<ListRow *> rows;
    for (QWidget *w : page.rows()) {
        if (auto *row = qobject_cast<ListRow *>(w))
            rows << row;
        else if (auto *inner = w->findChild<ListRow *>())
            rows << inner;
    }
    return rows;
}

inline QStringList rowNames(const ListPage &page)
{
    QStringList names;
    for (const ListRow *row : shownRows(page))
        names << row->objectName();
    return names;
}

inline ListRow *shownRow(const ListPage &page, const QString &name)
{
    for (ListRow *row : shownRows(page))
        if (row->objectName() == name)
            return row;
    return nullptr;
}

// A tap like a finger's: press and release through the window on the row.
inline void tap(ListRow *row)
{
    // A page not shown yet is shown at a phone's size first, as the navigator shows it.
    QWidget *page = row->window();
    if (!page->isVisible()) {
        page->resize(420, 760);
        page->show();
        if (!QTest::qWaitForWindowExposed(page))
            qWarning("the page was not exposed");
    }
    user_input::tap(row);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool saveScreenshot(QWidget &page, const QString &name)
{
    const QString dir = test_paths::screenshotDir();
    QDir().mkpath(dir);
    return page.grab().save(dir + "/" + name);
}

} // namespace page_fixture
