/*
 * Drives the phone's account page against a server on this machine, with fakes for the social
 * sign-ins and the link opener. The tests set fields of the shared appData() first, because the
 * page takes its view and form from them when it is built, and then type, tap or start the page's
 * coroutines. Outcomes are read from appData(), the secure store of the profile, the requests the
 * server recorded and the alerts. An open alert holds the coroutine that showed it, so such a test
 * starts the work detached, closes the alert and then waits.
 */
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "platform/social_sign_in.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/settings.h"
#include "service/appdata.h"
#include "screens/account.h"
#include "app/shell_services.h"
#include "common/page_probe.h"
#include "common/server_profile.h"
#include "common/user_input.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The account screen of phones: its views, the e-mail form's rules, the sign-ins it starts and
// the deletion of the account, against the local server.
class TstAccount : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};
    // Made anew in init and dropped in cleanup, so the recorded requests and stored entries belong
    // to one test.
    std::unique_ptr<ServerProfile> mProfile;
    // Borrowed from SocialSignIn, which owns the fake; valid until the next init installs another.
    FakeSocialSignIn *mSocial = nullptr;
    QTemporaryDir mFiles;
    // Numbers the addresses of the deletion rows, so that no row meets an account an earlier one
    // left or deleted on the shared server.
    int mAccounts = 0;

    // A profile photo on the disk, so that no test reaches beyond this machine.
    QString photoFile() const
    {
        // Drawn on the first call and reused afterwards, for as long as the temporary directory
        // exists.
        const QString path = mFiles.filePath(QStringLiteral("photo.png"));
        if (!QFile::exists(path)) {
            QImage image(96, 96, QImage::Format_RGB32);
            image.fill(QColor(0x2e, 0x7d, 0x32));
            QPainter painter(&image);
            painter.setBrush(QColor(0xff, 0xe0, 0xb2));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPoint(48, 38), 20, 20);
            painter.drawEllipse(QPoint(48, 100), 36, 30);
            painter.end();
            image.save(path);
        }
        return path;
    }
    // Runs the sign-in, closing the alert it shows; its result.
    std::optional<int> signInResult(AccountState &page, const QString &provider, bool alert)
    {
        // Shared with the coroutine, which may still write its result after this function has
        // given up waiting and returned.
        auto result = std::make_shared<std::optional<int>>();
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine's frame, whereas captures would be gone with the lambda object at the
        // first suspension.
        detach([](AccountState *p, QString letter,
                  std::shared_ptr<std::optional<int>> out) -> QCoro::Task<> {
            *out = co_await p->handleSignIn(letter);
        }(&page, provider, result));
        // The alert must be closed before the wait below, since the sign-in does not finish while
        // it is open.
        if (alert && waitForAlert(page))
            PageProbe::closeAlerts(&page);
        (void)QTest::qWaitFor([&] { return result->has_value(); }, 10000);
        // Still empty if the sign-in has not ended within ten seconds.
        return *result;
    }

    static QString text(const char *section, const char *key)
    {
        return allTranslations().text(QLatin1String(section), QLatin1String(key));
    }
    static bool connected() { return appData().isFeedConnected(); }
    // The feed as the screen sees it, without a server behind it.
    static void pretendConnected()
    {
        // The socket was never opened: the screen is to see a channel and a subscription in place,
        // not traffic. Tests that need the server's commands sign in for real.
        appData().mChannel = FeedChannel(new QWebSocket);
        appData().mSubscription.emplace();
    }
    // Asks whether the widget would be visible once the page is, so it also works on a page that
    // was not shown. A name that is not found counts as not shown.
    static bool shows(AccountState &page, const char *name)
    {
        auto *widget = page.findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisibleTo(&page);
    }
    static QLineEdit *field(AccountState &page, const char *name)
    {
        return page.findChild<QLineEdit *>(QLatin1String(name));
    }
    static QPushButton *button(AccountState &page, const char *name)
    {
        return page.findChild<QPushButton *>(QLatin1String(name));
    }
    // A phone signed in with an account of its own through the e-mail form.
    void signInWithForm(AccountState &page, const QString &email, const QString &password)
    {
        // Both fields must be filled before the tap, because the button stays disabled without a
        // valid address and a long enough password.
        field(page, "emailField")->setText(email);
        field(page, "passwordField")->setText(password);
        QVERIFY(button(page, "emailLoginButton")->isEnabled());
        user_input::tap(button(page, "emailLoginButton"));
        // The end of busy marks the end of the attempt, successful or not. The feed may connect
        // later, so callers wait for it separately.
        QTRY_VERIFY(!page.busy);
    }
    // Runs the event loop until the alert with this name appears and gives null after ten seconds,
    // which callers check before using it.
    QMessageBox *waitForAlert(QWidget &page, const QString &name = QStringLiteral("ackAlert"))
    {
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor([&] { return (box = PageProbe::alert(&page, name)) != nullptr; },
                              10000);
        return box;
    }

private Q_SLOTS:
    void initTestCase()
    {
        installShellServices();
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // One server process serves all tests; what differs between them is kept in the profile
        // that init creates.
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        QVERIFY(finish(allTranslations().init(QStringLiteral("en"))));
    }
    void init()
    {
        mProfile = std::make_unique<ServerProfile>(mServer);
        // Puts the shared code into its phone behaviour, whatever machine the tests run on.
        setMobileForTests(true);
        appData().mRelayList = mProfile->relayHosts();
        // Legacy accounts are what brings up the e-mail form on a signed-out page, so they are on
        // unless a test turns them off.
        appData().mLegacyAccSupport = true;
        auto social = std::make_unique<FakeSocialSignIn>();
        mSocial = social.get();
        SocialSignIn::setInstance(std::move(social));
        UrlOpener::setInstance(std::make_unique<FakeUrlOpener>());
    }
    void cleanup()
    {
        // appData() outlives the test, so it is logged out while the profile with its store still
        // exists, and the profile goes last.
        appData().logOut();
        mProfile.reset();
    }

    // The feed decides first: with it the profile is shown, token or not. Without it a token leads
    // to the reconnect view, and with neither of them legacy accounts decide whether the e-mail
    // form joins the social buttons.
    void views_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("shown"); // the blocks shown, in order
        QTest::addColumn<QString>("invite");
        QTest::newRow("signed out, legacy accounts")
            << false << false << true << "socialBlock emailBlock" << "signin_social";
        QTest::newRow("signed out, no legacy accounts") << false << false << false << "socialBlock"
                                                        << "signup_social";
        // Legacy accounts make no difference here: the next row turns them off and expects the
        // same view.
        QTest::newRow("a token but no feed") << false << true << true << "reconnectView" << "";
        QTest::newRow("a token but no feed, no legacy accounts")
            << false << true << false << "reconnectView" << "";
        QTest::newRow("connected") << true << true << true << "profileBlock" << "";
        QTest::newRow("connected without a token") << true << false << true << "profileBlock" << "";
    }
    void views()
    {
        QFETCH(bool, feed);
        QFETCH(bool, token);
        QFETCH(bool, legacy);
        QFETCH(QString, shown);
        QFETCH(QString, invite);
        AppData &app = appData();
        app.mLegacyAccSupport = legacy;
        app.mToken = token ? QStringLiteral("held-token") : QString();
        app.mEmail = QStringLiteral("trader@example.com");
        app.mDisplayName = QStringLiteral("Minh Trader");
        app.mUserId = QStringLiteral("1042");
        app.mPhotoUrl = QUrl::fromLocalFile(photoFile()).toString();
        if (feed)
            pretendConnected();
        // Built after the fields above are set, as the page chooses its blocks from them.
        AccountState page;
        page.resize(400, 720);
        page.show();
        // Collects the visible blocks in a fixed order, so that one comparison checks both the
        // blocks expected and the absence of the others.
        QStringList blocks;
        for (const char *name : {"reconnectView", "socialBlock", "emailBlock", "profileBlock"})
            if (shows(page, name))
                blocks << QLatin1String(name);
        QCOMPARE(blocks.join(' '), shown);
        if (!invite.isEmpty())
            QCOMPARE(page.findChild<QLabel *>("socialInvite")->text(),
                     text("msg", qPrintable(invite)));
        // The page puts 12 before the id, so 1042 is shown as 121042. The photo is loaded in the
        // event loop and has to be waited for.
        if (feed) {
            QCOMPARE(page.findChild<QLabel *>("userIdText")->text(),
                     QStringLiteral("UserID:121042"));
            QTRY_VERIFY(!page.findChild<QLabel *>("photo")->pixmap().isNull());
        }
        // Only the connected view offers the links.
        QCOMPARE(shows(page, "termsLink"), feed);
        // Turns the row's name into a file name; a run of other characters becomes one underscore,
        // so "signed out, legacy accounts" gives signed_out_legacy_accounts.
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QRegularExpression("[^a-z]+"), "_");
        QVERIFY(PageProbe::save(&page, QStringLiteral("account_") + tag));
    }

    void profileLinks()
    {
        // The links belong to the connected view, so the feed has to be there before the page is
        // built.
        pretendConnected();
        AccountState page;
        QVERIFY(user_input::tapLink(page.findChild<QLabel *>("termsLink")));
        QVERIFY(user_input::tapLink(page.findChild<QLabel *>("privacyLink")));
        auto &opened = static_cast<FakeUrlOpener &>(UrlOpener::instance()).opened;
        // The count is checked first, since the list is then read by index. Only the paths are
        // compared, not the host.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].path(), QStringLiteral("/blog/tarnwell-terms-of-services"));
        QCOMPARE(opened[1].path(), QStringLiteral("/blog/tarnwell-privacy-policy"));
    }

    void sideBySideWhenWide()
    {
        AccountState page;
        page.resize(900, 600);
        page.show();
        // The layout is done in the event loop, hence the waiting. At a width of 900 the form
        // stands to the right of the social block.
        QTRY_VERIFY(page.findChild<QWidget *>("emailBlock")->geometry().left() >
                    page.findChild<QWidget *>("socialBlock")->geometry().right());
        QVERIFY(PageProbe::save(&page, QStringLiteral("account_wide")));
        // The same page is narrowed, so this also checks that an existing page rearranges itself
        // and puts the form below.
        page.resize(400, 900);
        QTRY_VERIFY(page.findChild<QWidget *>("emailBlock")->geometry().top() >
                    page.findChild<QWidget *>("socialBlock")->geometry().bottom());
    }

    void emailTexts_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("tooLong");
        const QString domain = QStringLiteral("@example.com");
        // Blanks around the address are dropped and capitals made small before it is kept.
        QTest::newRow("blanks and capitals") << "" << "  Trader@Example.COM "
                                             << "trader@example.com" << false;
        QTest::newRow("an invalid text keeps the last valid address") << "old@example.com"
                                                                      << "trader@"
                                                                      << "old@example.com" << false;
        // The domain has 12 characters, so 87 letters before it make 99, the longest address
        // taken; 88 make 100 and bring the alert.
        QTest::newRow("99 characters are taken") << "" << QString(99 - domain.size(), 'a') + domain
            << QString(99 - domain.size(), 'a') + domain << false;
        QTest::newRow("100 characters are too long")
            << "old@example.com" << QString(100 - domain.size(), 'a') + domain << "old@example.com"
            << true;
    }
    void emailTexts()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        // Set before the page exists, so that it is the address the page starts with and falls
        // back on when the typed text is refused.
        appData().mEmail = before;
        AccountState page;
        page.show();
        field(page, "emailField")->setText(typed);
        QTEST(appData().mEmail, "after");
        QFETCH(bool, tooLong);
        QMessageBox *box = PageProbe::alert(&page);
        // Looked for without waiting: the alert has to be up as soon as the text was set.
        QCOMPARE(box != nullptr, tooLong);
        if (box) {
            QCOMPARE(box->text(), QStringLiteral("⚠ ") + text("caption", "error"));
            QCOMPARE(box->informativeText(), text("msg", "too_long"));
            // More typing while it is open asks nothing more.
            field(page, "emailField")->setText(typed + "b");
            // The text is still too long, yet a second alert must not be stacked on the first.
            QCOMPARE(page.findChildren<QMessageBox *>("ackAlert").size(), 1);
            PageProbe::closeAlerts(&page);
        }
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("5 characters are too few") << "abcde" << "abcde" << false;
        QTest::newRow("6 characters are enough") << "abcdef" << "abcdef" << true;
        // The blanks are removed before counting, so nine typed characters leave five, one short
        // of the minimum.
        QTest::newRow("blanks around do not count") << "  abcde  " << "abcde" << false;
        // Trimming comes first and the cut to 16 after it: the 20 letters a to t keep a to p.
        QTest::newRow("20 characters keep their first 16") << " abcdefghijklmnopqrst "
                                                           << "abcdefghijklmnop" << true;
    }
    void passwords()
    {
        QFETCH(QString, typed);
        AccountState page;
        // With a valid address in place the state of the button depends on the password alone.
        field(page, "emailField")->setText("trader@example.com");
        field(page, "passwordField")->setText(typed);
        QTEST(appData().mPsw, "kept");
        QTEST(button(page, "emailLoginButton")->isEnabled(), "enabled");
        QCOMPARE(field(page, "passwordField")->echoMode(), QLineEdit::Password);
    }

    void formStartsFromTheAccount_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("shownEmail");
        QTest::addColumn<QString>("shownPassword");
        QTest::newRow("an e-mail account") << "E" << "a@example.com" << "a@example.com"
                                           << "secret12";
        QTest::newRow("no provider yet") << "" << "a@example.com" << "a@example.com" << "secret12";
        // A password kept beside another provider is not the user's own, so neither field is
        // filled.
        QTest::newRow("after a Google sign-in") << "G" << "a@example.com" << "" << "";
        // The address is left out because it is not valid; the password does not depend on it.
        QTest::newRow("an address that is not valid") << "E" << "guest" << "" << "secret12";
    }
    void formStartsFromTheAccount()
    {
        QFETCH(QString, provider);
        // An empty text in the row means that no provider was ever set, which is different from a
        // provider with an empty name.
        appData().mProvider = provider.isEmpty() ? std::nullopt : std::optional<QString>(provider);
        QFETCH(QString, email);
        appData().mEmail = email;
        appData().mPsw = QStringLiteral("secret12");
        AccountState page;
        QTEST(field(page, "emailField")->text(), "shownEmail");
        QTEST(field(page, "passwordField")->text(), "shownPassword");
    }

    // A notice begins with the status code of the answer, so the rows tell a rejected password,
    // 401, from a request that the server itself refused, 500.
    void emailSignIn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("notice"); // the snack bar's start, "" for a success
        QTest::newRow("the right password") << "" << "demo1234" << "";
        QTest::newRow("a wrong password") << "" << "wrong-pass" << "401 ";
        QTest::newRow("a refused request") << "refuse-http /login 500" << "demo1234" << "500 ";
    }
    void emailSignIn()
    {
        QFETCH(QString, fault);
        QFETCH(QString, password);
        // The fault is set before the form is sent and has to be acknowledged, or the row would
        // run against a healthy server.
        if (!fault.isEmpty())
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        AccountState page;
        page.show();
        signInWithForm(page, QStringLiteral("demo@tarnwell.test"), password);
        QFETCH(QString, notice);
        if (notice.isEmpty()) {
            QVERIFY(!appData().mToken.isEmpty());
            QCOMPARE(appData().mProvider, QStringLiteral("E"));
            QCOMPARE(appData().mUserId, mServer.demoUserId());
            // The token comes with the answer to the login, the feed some time after it.
            QTRY_VERIFY(connected());
            return;
        }
        QVERIFY(appData().mToken.isEmpty());
        QVERIFY(PageProbe::snackTexts(&page).value(0).startsWith(notice));
        QVERIFY(!connected());
        // After a failure the page keeps the form, so the user can try again.
        QVERIFY(shows(page, "emailBlock"));
        // The password never reached the secure store nor the preference file.
        QVERIFY(!mProfile->secureStore().entries.contains("psw"));
        // The sync writes pending values out before the file is read as raw bytes, which finds the
        // password under any key. If no file exists there is nothing to search.
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains(password.toUtf8()));
    }

    void failedRequest()
    {
        // Nothing listens at the host: each attempt fails without an answer.
        QSettings().setValue(QStringLiteral("server/defaultHost"), QStringLiteral("127.0.0.1:1"));
        // The unreachable address also replaces the host in use, and the relay list is emptied, so
        // that no further attempt can find the running server.
        appData().mServerHost = QStringLiteral("127.0.0.1:1");
        appData().mRelayList.clear();
        AccountState page;
        page.show();
        signInWithForm(page, QStringLiteral("demo@tarnwell.test"), QStringLiteral("demo1234"));
        QVERIFY(appData().mToken.isEmpty());
        QVERIFY(!PageProbe::snackTexts(&page).value(0).isEmpty());
        // The login is tried three times before the failure is shown.
        QCOMPARE(int(appData().mAuthenLoginCounter), 3);
        // The flag must be down again after the last attempt, or it would stand for a login that
        // is no longer running.
        QVERIFY(!appData().mBusyAuthenLogin);
    }

    void googleSignIn()
    {
        // The first field says that the sign-in succeeded. The address has capitals, as a provider
        // may send it.
        mSocial->google = {true, "Trader@Gmail.com", "", "", "Minh Trader", "", "", ""};
        AccountState page;
        page.show();
        QCOMPARE(signInResult(page, "G", false), AccountState::kSignedIn);
        AppData &app = appData();
        QCOMPARE(app.mProvider, QStringLiteral("G"));
        // There is no password with Google; the provider's letter takes its place, here and in the
        // store under the account's address.
        QCOMPARE(app.mPsw, QStringLiteral("G"));
        QCOMPARE(app.mDisplayName, QStringLiteral("Minh Trader"));
        QVERIFY(!app.mToken.isEmpty());
        QCOMPARE(mProfile->secureStore().entries.value(app.mEmail), QStringLiteral("G"));
        QTRY_VERIFY(connected());
        // Signed out again, the e-mail form starts empty: the account is Google's.
        app.logOut();
        // The log-out is followed by clearing the token, because a token without a feed would give
        // the reconnect view and not the signed-out page.
        app.mToken.clear();
        AccountState again;
        QCOMPARE(field(again, "emailField")->text(), QString());
        QCOMPARE(field(again, "passwordField")->text(), QString());
    }

    void appleSignIn()
    {
        // Apple gives no address here, so the user identifier serves as the account's e-mail. The
        // two parts of the name are joined without a blank.
        mSocial->apple = {true, "", "Minh", "Tran", "", "", "apple-user-0042", ""};
        AccountState page;
        QCOMPARE(signInResult(page, "A", false), AccountState::kSignedIn);
        QCOMPARE(appData().mEmail, QStringLiteral("apple-user-0042"));
        QCOMPARE(appData().mDisplayName, QStringLiteral("MinhTran"));
        QCOMPARE(appData().mPhotoUrl, QString());
        QCOMPARE(appData().mProvider, QStringLiteral("A"));
        // One sign-in sends one login request, with no retry after a success.
        QCOMPARE(mProfile->asked("/login").size(), 1);
    }

    // The result is 2 when the user cancelled and 1 for a failure. An alert belongs just to the
    // rows with an error code; an Apple answer without one counts as a failure, yet a silent one.
    void providerOutcomes_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("code"); // "" with ok false: the user cancelled
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("title"); // "" for no alert
        QTest::addColumn<QString>("body");
        const QString warning = QStringLiteral("⚠ Error");
        QTest::newRow("Google cancelled") << "G" << "" << 2 << "" << "";
        QTest::newRow("Apple without a credential") << "A" << "" << 1 << "" << "";
        // The address is already in use with another sign-in method. This alert has the plain
        // title and names the provider in its body, while the other platform error names it in the
        // title.
        QTest::newRow("the address of another sign-in method") << "G"
            << "ERROR_ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL" << 1 << warning
            << "Google" + text("msg", "login_err_same_email") +
                   "\nERROR_ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL";
        QTest::newRow("another platform error") << "A" << "ERROR_NETWORK" << 1 << "Apple " + warning
                                                << text("msg", "login_error") + ":\nERROR_NETWORK";
        // A letter that stands for no provider ends at once as a failure.
        QTest::newRow("an unknown provider") << "X" << "" << 1 << "" << "";
    }
    void providerOutcomes()
    {
        QFETCH(QString, provider);
        QFETCH(QString, code);
        QFETCH(QString, title);
        // Apart from its error code the account is left at its defaults, which stand for a sign-in
        // that did not succeed.
        SocialAccount refused;
        refused.errorCode = code;
        mSocial->google = refused;
        mSocial->apple = refused;
        AccountState page;
        page.show();
        // This is the way a button takes, with the indicator around it. It hands back no result,
        // so the sign-in is run once more below to read the number.
        page.initiateSignIn(provider);
        // An alert holds the sign-in, and with it the indicator; the rest end at once here.
        QCOMPARE(page.busy, !title.isEmpty());
        if (!title.isEmpty()) {
            QMessageBox *box = waitForAlert(page);
            QVERIFY(box);
            QCOMPARE(box->text(), title);
            QTEST(box->informativeText(), "body");
            // The indicator stays until the alert is closed.
            QVERIFY(page.busy);
            QVERIFY(PageProbe::save(&page, "account_sign_in_error"));
            PageProbe::closeAlerts(&page);
        }
        QTRY_VERIFY(!page.busy);
        // The -1 stands for a sign-in that did not end in time and matches no expected result.
        QTEST(signInResult(page, provider, !title.isEmpty()).value_or(-1), "result");
        // Neither of the two runs may reach the server, as the provider gave no account to log in
        // with.
        QVERIFY(mProfile->asked("/login").isEmpty());
    }

    void closedWhileSigningIn()
    {
        // Holds back the server's answer, so that the page can be destroyed in the middle of the
        // request.
        QCOMPARE(mServer.control("delay 400"), QStringLiteral("ok"));
        auto page = std::make_unique<AccountState>();
        page->show();
        field(*page, "emailField")->setText("demo@tarnwell.test");
        field(*page, "passwordField")->setText("demo1234");
        user_input::tap(button(*page, "emailLoginButton"));
        page.reset(); // the user went back while the server had not answered
        // The login belongs to the app and not to the page: it goes on to the token and the feed,
        // and whatever follows the answer must not touch the destroyed page.
        QTRY_VERIFY_WITH_TIMEOUT(!appData().mToken.isEmpty(), 10000);
        QTRY_VERIFY(connected());
    }

    void reconnectWithToken()
    {
        appData().mToken = mServer.demoToken();
        // Set beforehand, so that the test can see a successful reconnection clear it, in memory
        // and in the store.
        appData().mManualLogin = true;
        AccountState page;
        QSignalSpy closed(&page, &AccountState::closeRequested);
        QVERIFY(shows(page, "reconnectView"));
        QVERIFY(finish(page.reconnect()));
        QVERIFY(connected());
        // The page asks to be closed once, after the feed is there.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!appData().mManualLogin);
        QCOMPARE(mProfile->secureStore().entries.value("manualLogin"), QStringLiteral("0"));
    }

    void reconnectThatFails()
    {
        // Without a token the reconnection has to log in again with the stored address, password
        // and provider, and that request is the one refused below.
        appData().mToken.clear();
        appData().mEmail = QStringLiteral("demo@tarnwell.test");
        appData().mPsw = QStringLiteral("demo1234");
        appData().mProvider = QStringLiteral("E");
        QCOMPARE(mServer.control("refuse-http /login 500"), QStringLiteral("ok"));
        AccountState page;
        page.show();
        QSignalSpy closed(&page, &AccountState::closeRequested);
        // Detached, since the coroutine waits for its alert; waiting for it here would leave
        // nobody to close the alert.
        detach(page.reconnect());
        QMessageBox *box = waitForAlert(page);
        QVERIFY(box);
        QCOMPARE(box->informativeText(), text("msg", "login_error"));
        PageProbe::closeAlerts(&page);
        // A failed reconnection leaves the page open, so the user can choose another way.
        QCOMPARE(closed.size(), 0);
    }

    void deletion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title"); // of the alert after the request, "" for none
        QTest::newRow("confirmed") << true << "" << "";
        QTest::newRow("cancelled") << false << "" << "";
        QTest::newRow("refused by the server") << true << "refuse-http /delacc 500"
                                               << "Server error 500";
    }
    void deletion()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, fault);
        QFETCH(QString, title);
        AccountState page;
        page.resize(400, 720);
        page.show();
        // The server accepts an unknown address and makes an account for it, so each row has one
        // of its own to delete.
        const QString email = QStringLiteral("leaving%1@example.com").arg(++mAccounts);
        signInWithForm(page, email, QStringLiteral("secret-12"));
        QTRY_VERIFY(connected());
        // The delete button belongs to the connected view, so the test waits for that view before
        // it taps.
        QTRY_VERIFY(shows(page, "profileBlock"));
        // Taken before the deletion, for the command and the stored entry that are compared
        // afterwards.
        const QString userId = appData().mUserId;
        QVERIFY(!userId.isEmpty());
        // The sign-in keeps the provider under the address itself.
        QVERIFY(mProfile->secureStore().entries.contains(email));
        // Set after the sign-in, which has to succeed in every row.
        if (!fault.isEmpty())
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        // Forgets the requests of the sign-in, so that the counts below concern the deletion
        // alone.
        mProfile->clearRecord();

        user_input::tap(button(page, "deleteButton"));
        QMessageBox *ask = waitForAlert(page, QStringLiteral("confirmDeletion"));
        QVERIFY(ask);
        QCOMPARE(ask->informativeText(), email); // the account it is about
        QVERIFY(PageProbe::save(ask, "account_delete_dialog"));
        ask->findChild<QPushButton *>(confirm ? "confirmDeleteButton" : "cancelDeleteButton")
            ->click();

        if (!confirm) {
            // A request that must not come cannot be waited for, so the loop gets some time in
            // which a wrong one would appear.
            QTest::qWait(200);
            QVERIFY(mProfile->asked("/delacc").isEmpty());
            QVERIFY(connected());
            QCOMPARE(appData().mEmail, email);
            return;
        }
        QTRY_COMPARE(mProfile->asked("/delacc").size(), 1);
        // The body is compared as text, so the field name and the lack of blanks are part of what
        // is checked.
        QCOMPARE(mProfile->bodies("/delacc").value(0), "{\"email\":\"" + email + "\"}");
        // A refusal changes nothing on the device: feed, address and token stay, since the account
        // still exists.
        if (!title.isEmpty()) {
            QMessageBox *box = waitForAlert(page);
            QVERIFY(box);
            QCOMPARE(box->text(), title);
            QCOMPARE(box->informativeText(), QStringLiteral("Please try again later"));
            PageProbe::closeAlerts(&page);
            QVERIFY(connected());
            QCOMPARE(appData().mEmail, email);
            QVERIFY(!appData().mToken.isEmpty());
            return;
        }
        // After the server's consent the feed closes too, but not before a command with the
        // address and the id has gone over it.
        QTRY_VERIFY(!connected());
        const QString command =
            "{\"cmd\":\"delacc\",\"email\":\"" + email + "\",\"id\":\"" + userId + "\"}";
        QTRY_VERIFY2(mProfile->feedCommands().contains(command),
                     qPrintable(mProfile->feedCommands().join('\n')));
        const auto &stored = mProfile->secureStore().entries;
        // Reading with value() gives an empty text for an emptied entry and for a missing one, so
        // either way of forgetting is accepted.
        for (const char *key : {"email", "psw", "displayName", "photoUrl", "api_token"})
            QCOMPARE(stored.value(key), QString());
        QCOMPARE(stored.value("manualLogin"), QStringLiteral("1"));
        // Legacy accounts are switched off by the deletion, which is why the page below has no
        // form and invites to sign up, as in the second row of views_data.
        QCOMPARE(stored.value("legacyAccSupport"), QStringLiteral("0"));
        QVERIFY2(!stored.contains(email), "the entry under the address outlived the account");
        QCOMPARE(stored.value("userId"), userId); // kept
        AppData &app = appData();
        QCOMPARE(app.mUserId, userId);
        QVERIFY(app.mEmail.isEmpty() && app.mPsw.isEmpty() && app.mToken.isEmpty());
        QVERIFY(app.mManualLogin);
        QVERIFY(!app.mLegacyAccSupport);
        // The page stays and shows the signed-out state, without the form.
        QVERIFY(shows(page, "socialBlock"));
        QVERIFY(!shows(page, "emailBlock"));
        QCOMPARE(page.findChild<QLabel *>("socialInvite")->text(), text("msg", "signup_social"));
    }

    void deletionWithoutAnswer()
    {
        // The feed only appears connected, because the host set below answers nothing and a real
        // sign-in would have needed the server.
        pretendConnected();
        appData().mToken = mServer.demoToken();
        appData().mServerHost = QStringLiteral("127.0.0.1:1");
        appData().mEmail = QStringLiteral("demo@tarnwell.test");
        AccountState page;
        page.show();
        detach(page.deleteAccount());
        QMessageBox *ask = waitForAlert(page, QStringLiteral("confirmDeletion"));
        QVERIFY(ask);
        user_input::tap(ask->findChild<QPushButton *>("confirmDeleteButton"));
        QMessageBox *box = waitForAlert(page);
        QVERIFY(box);
        // No answer has a title of its own, different from the "Server error" with a status code
        // that a refusal brings.
        QCOMPARE(box->text(), QStringLiteral("Exception"));
        QVERIFY(!box->informativeText().isEmpty());
        PageProbe::closeAlerts(&page);
        // Without an answer the account may still exist, so the device must not forget it.
        QCOMPARE(appData().mToken, mServer.demoToken());
        QCOMPARE(appData().mEmail, QStringLiteral("demo@tarnwell.test"));
    }

    void closedWhileDeleting()
    {
        auto page = std::make_unique<AccountState>();
        page->show();
        signInWithForm(*page, QStringLiteral("gone@example.com"), QStringLiteral("secret-12"));
        QTRY_VERIFY(connected());
        // Set after the sign-in, so that just the deletion is held back.
        QCOMPARE(mServer.control("delay 400"), QStringLiteral("ok"));
        detach(page->deleteAccount());
        QMessageBox *ask = waitForAlert(*page, QStringLiteral("confirmDeletion"));
        QVERIFY(ask);
        user_input::tap(ask->findChild<QPushButton *>("confirmDeleteButton"));
        // The page is destroyed once the request has arrived, so the deletion is under way on the
        // server while the answer is still outstanding.
        QTRY_COMPARE(mProfile->asked("/delacc").size(), 1);
        page.reset();
        // The server deleted the account: the device forgets it all the same.
        QTRY_VERIFY_WITH_TIMEOUT(appData().mManualLogin, 10000);
        // The flag awaited above signals the end of the clean-up; token, feed and store are then
        // checked without waiting, so they have to be done by then.
        QVERIFY(appData().mToken.isEmpty());
        QVERIFY(!connected());
        QCOMPARE(mProfile->secureStore().entries.value("api_token"), QString());
    }
};

QTEST_MAIN(TstAccount)
#include "tst_account.moc"
