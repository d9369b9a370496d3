#include "platform/device_id.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/readers/desktop_codec.h"
#include "service/appdata.h"
#include "app/home_page.h"
#include "app/shell_services.h"
#include "common/server_profile.h"
#include "common/silent_host.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QtTest>

// Sign-in of phones ("/login") and of paired desktops ("/desktoplogin") against the local server.
class TstSignIn : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};

    bool connected() const { return appData().isFeedConnected(); }
    static QStringList snackTexts(QWidget &page)
    {
        QStringList texts;
        for (const QLabel *label : page.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // The client's own limit of silence, short for the hung-server cases (the profile's settings
    // are the test's own).
    static void shortNoAnswerLimit()
    {
        QSettings().setValue(QStringLiteral("server/noAnswerTimeoutMs"), 400);
    }

private Q_SLOTS:
    void initTestCase()
    {
        installShellServices(); // the malformed-reply notice is a real snack bar
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    }

    void anonymousPhone()
    {
        ServerProfile profile(mServer);
        setMobileForTests(true);
        AppData &app = appData();
        app.mRelayList = profile.relayHosts();
        QVERIFY(finish(app.authenV8(nullptr, QString())));

        QVERIFY(!app.mToken.isEmpty());
        QVERIFY(!app.mEmail.isEmpty());
        QVERIFY(!app.mUserId.isEmpty());
        QCOMPARE(app.mProvider, app.mPsw.size() == 1 ? app.mPsw : QStringLiteral("E"));
        // The request carried no credentials: the sign-in text is the device between separators.
        // The members in their order, as the server reads the raw text.
        QCOMPARE(profile.bodies("/login").value(0),
                 R"({"email":"","mobile_device_id":"dev-0001","desktop_id":")" +
                     posEncode("|dev-0001|") + R"("})");

        const auto &stored = profile.secureStore().entries;
        QCOMPARE(stored.value("email"), app.mEmail);
        QCOMPARE(stored.value("psw"), app.mPsw);
        QCOMPARE(stored.value("userId"), app.mUserId);
        QCOMPARE(stored.value(app.mEmail), *app.mProvider);
        QCOMPARE(stored.value("manualLogin"), QStringLiteral("0"));
        QCOMPARE(stored.value("api_token"), app.mToken);

        // Topics, configuration and both pulls came before the connect.
        QCOMPARE(profile.asked("/login").size(), 1);
        QCOMPARE(profile.asked("/gettopics").size(), 1);
        QCOMPARE(profile.asked("/getana").size(), 1);
        QCOMPARE(profile.asked("/getsiggen").size(), 1);
        QVERIFY(app.mTopics.has_value());
        QTRY_VERIFY(connected());
    }

    void pullFailureKeepsTheFeedClosed()
    {
        ServerProfile profile(mServer);
        setMobileForTests(true);
        QCOMPARE(mServer.control("refuse-http /getsiggen 500"), QStringLiteral("ok"));
        AppData &app = appData();
        app.mRelayList = profile.relayHosts();
        QVERIFY(finish(app.authenV8(nullptr, QString())));
        // Each sign-in succeeded but its pull did not: the driver tried three times.
        QCOMPARE(profile.asked("/login").size(), 3);
        QVERIFY(!app.mToken.isEmpty());
        QTest::qWait(100);
        QVERIFY(!connected());
        QVERIFY(!app.mBusyAuthenLogin);
    }

    void accountIds_data()
    {
        QTest::addColumn<QString>("id");       // the JSON text of the reply's "id"
        QTest::addColumn<QString>("expected"); // the user id kept, "" when the reply is refused
        QTest::newRow("a whole number") << "1001" << "1001";
        QTest::newRow("the largest 64-bit number") << "9223372036854775807"
                                                  << "9223372036854775807";
        QTest::newRow("a number past what a double holds exactly")
            << "9007199254740993" << "9007199254740993";
        QTest::newRow("digits as text") << "\"4711\"" << "4711";
        QTest::newRow("past 64 bits") << "9223372036854775808" << "";
        QTest::newRow("a huge value") << "1e300" << "";
        QTest::newRow("an exponent form of a whole number") << "1.001e3" << "";
        QTest::newRow("a fraction") << "1001.5" << "";
        QTest::newRow("a whole number written with a fraction") << "1001.0" << "";
        QTest::newRow("negative") << "-5" << "";
        QTest::newRow("text that is no number") << "\"12ab\"" << "";
        QTest::newRow("none") << "null" << "";
    }
    void accountIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        ServerProfile profile(mServer);
        setMobileForTests(true);
        QCOMPARE(mServer.control("login-id " + id), QStringLiteral("ok"));
        AppData &app = appData();
        app.mRelayList = profile.relayHosts().mid(0, 1);
        QWidget page;
        QVERIFY(finish(app.authenV8(&page, QString())));
        QCOMPARE(app.mUserId, expected);
        if (expected.isEmpty()) {
            // Refused as a whole: no token, nothing stored, each attempt counted as a failure,
            // and the user is told why.
            QVERIFY(app.mToken.isEmpty());
            QVERIFY(profile.secureStore().entries.isEmpty());
            QCOMPARE(profile.asked("/login").size(), 3);
            QCOMPARE(int(app.mAuthenLoginCounter), 3);
            QVERIFY(profile.asked("/gettopics").isEmpty());
            const QStringList shown = snackTexts(page);
            QVERIFY2(shown.join('|').contains("malformed sign-in reply"), qPrintable(shown.join('|')));
            QTest::qWait(50);
            QVERIFY(!connected());
        } else {
            QVERIFY(!app.mToken.isEmpty());
            QCOMPARE(profile.secureStore().entries.value("userId"), expected);
            QTRY_VERIFY(connected());
        }
    }

    void attempts_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("relays");      // relay hosts in the configuration
        QTest::addColumn<QString>("pattern"); // hosts asked for /login, "x" any relay host
        QTest::addColumn<int>("counter");
        QTest::addColumn<bool>("rejected");

        QTest::newRow("a refused anonymous sign-in is settled at once")
            << QStringList{"refuse-anonymous on"} << "" << 4 << "127.0.0.1" << 0 << true;
        QTest::newRow("two failures at the default host move the third attempt to a relay")
            << QStringList{"refuse-http /login 500 127.0.0.1"} << "" << 4
            << "127.0.0.1 127.0.0.1 x" << 0 << false;
        QTest::newRow("without another relay the third attempt stays at the default host")
            << QStringList{"refuse-http /login 500"} << "" << 1 << "127.0.0.1 127.0.0.1 127.0.0.1"
            << 3 << false;
        QTest::newRow("a 401 to a sign-in with an e-mail is a failure like any other")
            << QStringList{"refuse-http /login 401"} << "someone@example.com" << 4
            << "127.0.0.1 127.0.0.1 x" << 3 << false;
    }
    void attempts()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, email);
        QFETCH(int, relays);
        ServerProfile profile(mServer);
        setMobileForTests(true);
        for (const QString &fault : faults)
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        AppData &app = appData();
        app.mRelayList = profile.relayHosts().mid(0, relays);
        app.mEmail = email;
        app.mPsw = email.isEmpty() ? QString() : QStringLiteral("secret-1");
        QVERIFY(finish(app.authenV8(nullptr, email.isEmpty() ? "" : "E")));

        QStringList asked = profile.asked("/login");
        QFETCH(QString, pattern);
        const QStringList expected = pattern.split(' ');
        QCOMPARE(asked.size(), expected.size());
        for (int i = 0; i < asked.size(); ++i) {
            if (expected[i] == "x")
                QVERIFY2(asked[i] != "127.0.0.1", qPrintable(asked.join(' ')));
            else
                QCOMPARE(asked[i], expected[i]);
        }
        QTEST(int(app.mAuthenLoginCounter), "counter");
        QTEST(app.mAnonymousRejected, "rejected");
        QVERIFY(!app.mBusyAuthenLogin);
    }

    void upgradeRefusesSignIn()
    {
        ServerProfile profile(mServer);
        setMobileForTests(true);
        appData().mMustUpgrade = true;
        QVERIFY(finish(appData().authenV8(nullptr, QString())));
        appData().mUserId = mServer.demoUserId();
        QVERIFY(finish(appData().authenDesktop(nullptr)));
        QVERIFY(profile.asked("/login").isEmpty());
        QVERIFY(profile.asked("/desktoplogin").isEmpty());
        QVERIFY(appData().mToken.isEmpty());
    }

    void linkedDesktop()
    {
        ServerProfile profile(mServer);
        AppData &app = appData();
        app.mRelayList = profile.relayHosts();
        app.mUserId = mServer.demoUserId();
        app.mTick = 500;
        MyHomePageState home;
        app.mHomeState = &home;
        QVERIFY(finish(app.authenDesktop(nullptr)));

        QVERIFY(!app.mToken.isEmpty());
        QCOMPARE(app.mDesktopTokenTick, 500);
        const QString md5 = generateMd5("dev-0001");
        QCOMPARE(profile.bodies("/desktoplogin").value(0),
                 R"({"desktop_id":")" + md5 + R"(","mac":")" + posEncode(md5.left(12)) +
                     R"(","id":)" + QString::number(mServer.demoUserId().toLongLong()) + "}");
        QCOMPARE(app.mServerHost, mServer.host(1));
        QCOMPARE(app.mDeviceID, QStringLiteral("dev-0001")); // fetched once, kept for the run
        QVERIFY(profile.secureStore().entries.isEmpty()); // a desktop stores no account
        QTRY_VERIFY(connected());
        // With its token the desktop brings its symbol list up to date.
        QTRY_VERIFY(profile.bodies("/download").join(' ').contains("\"symlist.gz\""));
        app.mHomeState = nullptr;
    }

    void failedDesktop_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("switched");
        QTest::newRow("a refused desktop sign-in switches the relay host")
            << "refuse-http /desktoplogin 500" << "" << "dev-0001" << 1 << true;
        QTest::newRow("a failed pull after the token switches the relay host")
            << "refuse-http /getana 503" << "" << "dev-0001" << 1 << true;
        QTest::newRow("a user id that is no number fails before any request")
            << "" << "12ab" << "dev-0001" << 0 << true;
        QTest::newRow("without a device identifier nothing is sent")
            << "" << "" << "" << 0 << false;
    }
    void failedDesktop()
    {
        QFETCH(QString, fault);
        QFETCH(QString, userId);
        QFETCH(QString, deviceId);
        ServerProfile profile(mServer, deviceId);
        if (!fault.isEmpty())
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        AppData &app = appData();
        app.mRelayList = profile.relayHosts();
        app.mUserId = userId.isEmpty() ? mServer.demoUserId() : userId;
        QVERIFY(finish(app.authenDesktop(nullptr)));
        QTEST(int(profile.asked("/desktoplogin").size()), "requests");
        QTEST(app.mServerHost != mServer.host(1), "switched");
        QVERIFY(!app.mBusyAuthenLogin);
        QVERIFY(!connected());
    }

    // A host that never answers ends every sign-in within the client's limit of silence: the
    // busy flag is set while the exchange waits and cleared when it gives up, and the failure
    // takes its usual path (another relay host for the desktop's next poll).
    void hungDesktopSignIn_data()
    {
        QTest::addColumn<QString>("fault");  // a devserver fault; "" for a host that never answers at all
        QTest::addColumn<int>("requests");   // "/desktoplogin" requests the server saw
        QTest::newRow("the host accepts and never answers") << "" << 0;
        QTest::newRow("the analytics pull hangs") << "delay /getana 5000" << 1;
        QTest::newRow("the signal pull hangs") << "delay /getsiggen 5000" << 1;
    }
    void hungDesktopSignIn()
    {
        QFETCH(QString, fault);
        ServerProfile profile(mServer);
        shortNoAnswerLimit();
        SilentHost silent;
        AppData &app = appData();
        app.mRelayList = profile.relayHosts();
        app.mUserId = mServer.demoUserId();
        if (fault.isEmpty())
            app.mServerHost = silent.host();
        else
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        const QString hungHost = app.mServerHost;
        QElapsedTimer clock;
        clock.start();
        auto signIn = app.authenDesktop(nullptr);
        QTRY_VERIFY(app.mBusyAuthenLogin);
        QVERIFY(finish(std::move(signIn), 5000));
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!app.mBusyAuthenLogin);
        QVERIFY(app.mServerHost != hungHost);
        QTEST(int(profile.asked("/desktoplogin").size()), "requests");
        QVERIFY(!connected());
    }

    // A phone's "/login" that never answers fails like a refused one: the driver makes its three
    // attempts, the third at a relay host, and leaves the busy flag cleared.
    void hungPhoneSignIn()
    {
        ServerProfile profile(mServer);
        shortNoAnswerLimit();
        SilentHost silent;
        setMobileForTests(true);
        QSettings().setValue(QStringLiteral("server/defaultHost"), silent.host());
        AppData &app = appData();
        app.mServerHost = silent.host();
        app.mRelayList = profile.relayHosts();
        auto signIn = app.authenV8(nullptr, QString());
        QTRY_VERIFY(app.mBusyAuthenLogin);
        QVERIFY(finish(std::move(signIn), 5000));
        QVERIFY(!app.mBusyAuthenLogin);
        QVERIFY(silent.accepted() >= 1);
        // The third attempt went to a relay host, which answered.
        QCOMPARE(profile.asked("/login").size(), 1);
        QVERIFY(!app.mToken.isEmpty());
        QTRY_VERIFY(connected());
    }

    // Topics that never come do not hold the sign-in: it asks once more, then goes on.
    void hungTopicsDoNotHoldTheSignIn()
    {
        ServerProfile profile(mServer);
        shortNoAnswerLimit();
        setMobileForTests(true);
        QCOMPARE(mServer.control("delay /gettopics 5000"), QStringLiteral("ok"));
        AppData &app = appData();
        app.mRelayList = profile.relayHosts();
        QVERIFY(finish(app.authenV8(nullptr, QString()), 5000));
        QCOMPARE(profile.asked("/gettopics").size(), 2);
        QVERIFY(!app.mTopics);
        QVERIFY(!app.mBusyAuthenLogin);
        QTRY_VERIFY(connected());
    }
};

QTEST_MAIN(TstSignIn)
#include "tst_signin.moc"
