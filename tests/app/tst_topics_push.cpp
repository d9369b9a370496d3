/*
 * Drives PushMessages with a FakePushMessaging service on one side and a real home page and chart
 * window on the other. Payloads go straight into messageHandler() or arrive through the fake's
 * messageOpened signal; the effect is read from the front window's symbol and timeframe, the
 * labels of the home page and the fake's list of subscribed topics. The handler may finish after
 * its call has returned, so the cases poll or wait before they look. They share one window, which
 * init() brings back to VNM and H1 before each case.
 */
#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "app/home_page.h"
#include "app/push_messages.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Push messages: a tapped message opens its chart in the front window, a foreground one shows a
// banner, and the device's first token subscribes the general topic.
class TstTopicsPush : public QObject
{
    Q_OBJECT
    QTemporaryDir mSettings;
    QTemporaryDir mDocs;
    std::unique_ptr<MyHomePageState> mHome;
    // Read through the lambda given to PushMessages, so a case can hold messages back and release
    // them later.
    bool mTimerRuns = true;
    PushMessages *mPush = nullptr;
    FakePushMessaging *mService = nullptr;

    // The last entry of the list counts as the front window; the list must not be empty.
    ChartWindow *front() const { return appData().mMdiController->windows.back().get(); }
    bool bannerShows(const QString &text) const
    {
        // Looks through labels at any depth below the home page and accepts the text as a part of
        // a longer one.
        for (const QLabel *label : mHome->findChildren<QLabel *>())
            if (label->text().contains(text))
                return true;
        return false;
    }
    static QVariantMap titled(const QString &title, const QString &body = "body text")
    {
        return {{"title", title}, {"body", body}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the first QSettings object is made, so that the token written by the last
        // case lands in the temporary directory.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        QCoreApplication::setOrganizationName("tarnwell-push-tests");
        setMobileForTests(true);
        auto service = std::make_unique<FakePushMessaging>();
        // A plain pointer for the cases to use; the next line hands the ownership over.
        mService = service.get();
        PushMessaging::setInstance(std::move(service));
        mHome = std::make_unique<MyHomePageState>();
        mPush = new PushMessages(mHome.get(), [this] { return mTimerRuns; });
        // The third code is listed on purpose: it has to be turned down for its form, whereas ZZZ
        // in the rows below is turned down for not being listed.
        appData().mSymsName = {"FPT", "VNM", "../evil"};
        appData().mDir = mDocs.path();
        // The instruments find no bar files and ask for them: a closed loopback port answers
        // at once with a socket error, so the loads take the whole download path offline.
        appData().mServerHost = QStringLiteral("127.0.0.1:9");
        appData().mRelayList = {appData().mServerHost};
        appData().mMdiController = std::make_unique<MdiController>();
        appData().mMdiController->addWindow(ChartWindowSetting());
    }
    void cleanupTestCase()
    {
        // Destroys the chart windows while the application still exists; left in appData() they
        // would outlast this test object.
        appData().mMdiController.reset();
        setMobileForTests(false);
    }
    void init()
    {
        mTimerRuns = true;
        ChartWindow *window = front();
        // A window already at VNM is left alone, which saves a load.
        if (!window->symbol || window->symbol->mName != "VNM") {
            auto load = window->setSymbol("VNM");
            Q_UNUSED(load)
        }
        QTRY_VERIFY(window->symbol && window->symbol->mName == "VNM");
        // Differs from the D1 in the titles, so both a switch and its absence can be seen.
        window->setting.tf = "H1";
        QTest::qWait(400); // loads started by the previous case settle
    }

    void tapped_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("sym");
        QTest::addColumn<QString>("tf");
        // The title is read word by word: in "VNM D1 breakout" VNM is the code, D1 the timeframe,
        // and the third word has no effect. Rows expecting VNM and H1 are those where the window
        // must stay as init() left it.
        QTest::newRow("the window's own code switches its timeframe")
            << titled("VNM D1 breakout") << "VNM" << "D1";
        QTest::newRow("another code loads in the message's timeframe")
            << titled("FPT D1 breakout") << "FPT" << "D1";
        QTest::newRow("a title under notification, unknown code")
            << QVariantMap{{"notification", titled("ZZZ m30")}} << "VNM" << "H1";
        QTest::newRow("no timeframe in the second word") << titled("VNM daily") << "VNM" << "H1";
        QTest::newRow("one word") << titled("VNM") << "VNM" << "H1";
        QTest::newRow("an unknown code does nothing") << titled("ZZZ D1") << "VNM" << "H1";
        QTest::newRow("a listed code that is no safe file name does nothing")
            << titled("../evil D1") << "VNM" << "H1";
    }
    void tapped()
    {
        QFETCH(QVariantMap, payload);
        auto handled = mPush->messageHandler(payload);
        Q_UNUSED(handled)
        QTest::qWait(50);
        QTEST(front()->symbol->mName, "sym");
        QTEST(front()->setting.tf, "tf");
    }

    // Switch after switch while the previous loads are still on their way: every switch of a
    // code makes a new download request with a fresh anonymous token.
    void repeatedSwitches()
    {
        // Starting from VNM, "FPT m15" and "VNM m30" change only the timeframe; the other titles
        // change the code too.
        const QStringList titles{"FPT H4", "VNM m5", "FPT D1", "FPT m15", "VNM H1",
                                 "FPT W1", "VNM D1", "VNM m30", "FPT H2", "VNM m1"};
        for (const QString &title : titles) {
            auto handled = mPush->messageHandler(titled(title));
            Q_UNUSED(handled)
            const QStringList words = title.split(' ');
            // Waits for the switch only, not for its load, so that the next title comes in while
            // requests are open.
            QTRY_COMPARE(front()->symbol->mName, words[0]);
            QTRY_COMPARE(front()->setting.tf, words[1]);
        }
        QTest::qWait(400); // the last loads settle
        QCOMPARE(front()->symbol->mName, QStringLiteral("VNM"));
        // The symbol itself must have followed the last title, not just the window's setting: m1
        // gives 1.
        QCOMPARE(front()->symbol->mTF, 1);
    }

    void foregroundShowsTheBody_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::newRow("at the top") << titled("VNM D1", "VNM broke out");
        QTest::newRow("under notification")
            << QVariantMap{{"notification", titled("VNM D1", "VNM broke out")}};
        QTest::newRow("under data") << QVariantMap{{"data", titled("VNM D1", "VNM broke out")}};
    }
    void foregroundShowsTheBody()
    {
        QFETCH(QVariantMap, payload);
        // The true marks a message received in the foreground: its body is shown, and the window
        // keeps H1 although the title names D1.
        auto handled = mPush->messageHandler(payload, true);
        Q_UNUSED(handled)
        QTRY_VERIFY(bannerShows("VNM broke out"));
        QCOMPARE(front()->setting.tf, QStringLiteral("H1"));
    }

    void waitsUntilTheHomePageIsReady()
    {
        mTimerRuns = false;
        auto handled = mPush->messageHandler(titled("VNM D1"));
        Q_UNUSED(handled)
        QTest::qWait(450);
        // The 450 ms are ample: in tapped() the same kind of message takes effect within 50 ms.
        QCOMPARE(front()->setting.tf, QStringLiteral("H1"));
        // The message was held, not dropped: the single call above now takes effect.
        mTimerRuns = true;
        QTRY_COMPARE(front()->setting.tf, QStringLiteral("D1"));
        QTest::qWait(400);
    }

    void firstTokenSubscribesNews()
    {
        // Makes tok-1 the device's first token; the second half then relies on it being stored.
        QSettings().remove("firebase_token");
        mService->fakeToken = "tok-1";
        mPush->firebaseCloudMessaging_Listeners();
        QTRY_COMPARE(appData().mFirebaseToken, std::optional<QString>("tok-1"));
        QTRY_COMPARE(mService->subscribed, QStringList{"news"});
        QTRY_COMPARE(QSettings().value("firebase_token").toString(), QStringLiteral("tok-1"));

        // A later start with another token stores it and subscribes nothing again.
        mService->subscribed.clear();
        mService->fakeToken = "tok-2";
        mPush->firebaseCloudMessaging_Listeners();
        QTRY_COMPARE(QSettings().value("firebase_token").toString(), QStringLiteral("tok-2"));
        // A missing subscription cannot be polled for, so a late one gets a moment to show up.
        QTest::qWait(20);
        QVERIFY(mService->subscribed.isEmpty());

        // A tapped notification reaches the handler through the listener.
        emit mService->messageOpened({"FPT D1", "", {}});
        // The window has been at VNM since init(), so FPT can only come from the emitted signal.
        QTRY_COMPARE(front()->symbol->mName, QStringLiteral("FPT"));
    }
};

QTEST_MAIN(TstTopicsPush)
#include "tst_topics_push.moc"
