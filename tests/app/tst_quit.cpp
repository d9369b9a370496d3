#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "core/all_translations.h"
#include "core/page_navigator.h"
#include "service/appdata.h"
#include "screens/notifications.h"
#include "screens/pages.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "app/navigator.h"
#include "common/server_profile.h"
#include "common/user_input.h"

#include <QCheckBox>
#include <QTimer>
#include <QtTest>

// The program quits while a page is open on a phone: what the page's close starts must run
// before the event loop ends, since nothing runs after it.
class TstQuit : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        QVERIFY(finish(allTranslations().init(QStringLiteral("en"))));
    }

    // The shell's event loop is run and ended as the program's own is: the save of the open
    // notifications screen has reached the push service and the server by the time it returns.
    void quitWithTheNotificationsScreenOpen()
    {
        ServerProfile profile(mServer, QStringLiteral("phone-quit"));
        setMobileForTests(true);
        const auto shell = MyApp().createState();
        shell->resize(430, 760);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        // The home page has read what it keeps and runs its timer; the test gives the state.
        auto *home = qobject_cast<MyHomePageState *>(shell->navigator()->top());
        QVERIFY(home);
        QTRY_VERIFY_WITH_TIMEOUT(home->timerRunning(), 20000);
        home->stopTimer();
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mFirebaseToken = QStringLiteral("push-1");
        app.mRules = {{"Trend(20,3)", {"Trend"}}};
        app.mSymsName = {"FPT", "VNM"};
        app.mTopics = QStringList{"signals", ".VNM_D1.Trend"};
        app.mSignalsNotiOption = true;
        app.mVNSignalsNotiOption = false;
        auto *screen = qobject_cast<NotificationsState *>(openNotifications());
        QVERIFY(screen);
        user_input::tap(screen->findChild<QCheckBox *>(QStringLiteral("signalsOption")));
        profile.clearRecord();

        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCOMPARE(QCoreApplication::exec(), 0);

        QCOMPARE(profile.push().calls, QStringList{QStringLiteral("unsubscribe signals")});
        QCOMPARE(profile.asked(QStringLiteral("/settopics")).size(), 1);
        QVERIFY(shell->navigator()->isHomeTop());
        setMobileForTests(false);
    }
};

QTEST_MAIN(TstQuit)
#include "tst_quit.moc"
