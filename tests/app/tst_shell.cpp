/*
 * Tests of the application shell that MyApp().createState() builds: its first page, the page
 * behind each menu entry, the fallback from an unsupported language and the lifetime of its locale
 * callback. The cases work through process-wide objects such as appData(), allTranslations() and
 * the crash reporter, so what one case leaves there is seen by the next. main() runs them on a
 * GuardedApplication, since the last case lets an exception escape from an event handler, which a
 * plain Qt application does not support.
 */
#include "platform/crash_reporter.h"
#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "service/appdata.h"
#include "chart/menu/menu_pages.h"
#include "app/error_guard.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "app/navigator.h"

#include <QCoro/QCoroTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// An object whose event handler fails, as a feed handler might.
class Failing : public QObject
{
public:
    // Only QEvent::User throws; other events take the normal QObject path, so nothing but the
    // posted event can fail.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

// Fails after the coroutine has been suspended once: the timer resumes it from the event loop,
// when the code that started it has long moved on and cannot catch the exception.
QCoro::Task<> failLater()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    throw std::runtime_error("late failure");
}

} // namespace

class TstShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shellShowsTheHomePage()
    {
        const auto shell = MyApp().createState();
        shell->show();
        QVERIFY(shell->navigator());
        QVERIFY(shell->navigator()->isHomeTop());
        auto *home = qobject_cast<MyHomePageState *>(shell->navigator()->top());
        QVERIFY(home);
        // The page must be registered in appData() as the very object the navigator has on top.
        QCOMPARE(appData().mHomeState.object(), home);
        QVERIFY(home->isCurrent());
        QCOMPARE(shell->windowTitle(), QString());
    }

    // Every entry of the side menu opens its own page through the opener the shell registers,
    // pushed over the home page.
    void everyMenuEntryOpensItsPage_data()
    {
        // Pages are compared by class name, as className() gives it, so their headers are not
        // needed here; renaming a page class means changing its row.
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("pageClass");
        QTest::newRow("account") << int(MenuPage::Account) << QByteArray("AccountState");
        QTest::newRow("symbol directory") << int(MenuPage::SymInfo) << QByteArray("SymInfoState");
        QTest::newRow("watch list") << int(MenuPage::WatchList) << QByteArray("WatchListState");
        QTest::newRow("notifications")
            << int(MenuPage::Notifications) << QByteArray("NotificationsState");
        QTest::newRow("signal trades") << int(MenuPage::TradesList) << QByteArray("TradesListState");
        QTest::newRow("analytics")
            << int(MenuPage::AnalyticsList) << QByteArray("AnalyticsListState");
        QTest::newRow("desktop sign-in") << int(MenuPage::DesktopApp) << QByteArray("DesktopAppState");
        QTest::newRow("about") << int(MenuPage::About) << QByteArray("AboutState");
    }
    void everyMenuEntryOpensItsPage()
    {
        QFETCH(int, page);
        QFETCH(QByteArray, pageClass);
        const auto shell = MyApp().createState();
        shell->show();
        // Checked first, to tell a missing opener from an opener that returns no page.
        QVERIFY(hasMenuPageOpener(MenuPage(page)));
        QWidget *opened = openMenuPage(MenuPage(page));
        QVERIFY(opened);
        QCOMPARE(QByteArray(opened->metaObject()->className()), pageClass);
        QCOMPARE(shell->navigator()->top(), opened);
        QVERIFY(!shell->navigator()->isHomeTop());
    }

    void unsupportedLanguageFallsBackToEnglish_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("after");
        QTest::newRow("unsupported") << "fr" << "en";
        QTest::newRow("vietnamese stays") << "vi" << "vi";
        QTest::newRow("english stays") << "en" << "en";
    }

    void unsupportedLanguageFallsBackToEnglish()
    {
        QFETCH(QString, loaded);
        QFETCH(QString, after);
        MyAppState shell;
        // The lambda is a named local because a coroutine lambda reads its captures through the
        // closure object, which has to outlive the coroutine.
        auto load = [&]() -> QCoro::Task<> {
            try {
                co_await allTranslations().setNewLanguage(loaded);
            } catch (const std::exception &) {
                // no file for it: the store keeps the locale and the old texts
            }
        };
        QCoro::waitFor(load());
        // Called directly so that the case can wait for the fallback to finish: "fr" ends as "en",
        // while "vi" and "en" stay as they were.
        QCoro::waitFor(shell.onLocaleChanged());
        QCOMPARE(allTranslations().currentLanguage(), after);
        QVERIFY(!allTranslations().text("caption", "error").startsWith("**"));
    }

    // The shell's language fallback leaves the store with the shell; a newer shell keeps its own.
    void shellTakesItsCallbackAlong()
    {
        {
            const auto shell = MyApp().createState();
            QVERIFY(allTranslations().hasOnLocaleChangedCallback());
        }
        QVERIFY(!allTranslations().hasOnLocaleChangedCallback());
        // The older shell dies while the newer one lives, the order in which clearing the callback
        // without checking whose it is would take away the newer shell's.
        auto older = MyApp().createState();
        const auto newer = MyApp().createState();
        older.reset();
        QVERIFY(allTranslations().hasOnLocaleChangedCallback());
    }

    void phoneGuardReportsAndGoesOn()
    {
        setMobileForTests(true);
        auto reporter = std::make_unique<FakeCrashReporter>();
        // Stays valid after the move below, as the reporter lives on as the CrashReporter
        // instance.
        auto *reports = &reporter->reports;
        CrashReporter::setInstance(std::move(reporter));
        installTopLevelErrorGuard();

        Failing failing;
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        // Delivers the posted event before the detached task starts, which fixes the order of the
        // two reports.
        QCoreApplication::processEvents();
        detach(failLater());
        QTRY_COMPARE(reports->size(), 2);
        QCOMPARE(reports->at(0).error, QString("handler failed"));
        QCOMPARE(reports->at(1).error, QString("late failure"));
        QVERIFY(!reports->at(0).fatal);
        QCOMPARE(reports->at(0).reason, QString());

        setDetachedFailureHandler({});
        setMobileForTests(false);
    }
};

int main(int argc, char **argv)
{
    // Written out because QTEST_MAIN would create a plain QApplication instead of this class.
    GuardedApplication app(argc, argv);
    TstShell test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shell.moc"
