/*
 * Drives the desktop sign-in page in both its roles against a local fixture server, and checks its
 * widgets, the requests the server received and the shared appData() state. A desktop is known by
 * a code derived from a device name that init() renews before each test. Once that code is linked
 * to the demo user, by link() or by the phone's scan, the buttons or a poll can sign the desktop
 * in. For the phone role a fake scanner is handed an image in place of the camera.
 * setMobileForTests() chooses the role and is called before the page is built, because the two
 * roles have different widgets.
 */
#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/readers/desktop_codec.h"
#include "service/appdata.h"
#include "screens/desktop_app.h"
#include "app/shell_services.h"
#include "common/page_probe.h"
#include "common/server_profile.h"
#include "common/user_input.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// The desktop sign-in page on both sides of a pairing: the desktop with its code and user id,
// the phone that scans the code and links the desktop, against the local server.
class TstDesktopApp : public QObject
{
    Q_OBJECT
    // Desktops are linked only by a phone here, never by the demo shortcut.
    DevServerFixture mServer{[] {
        DevServerFixture::Options options = relayServer();
        options.demo = false;
        return options;
    }()};
    std::unique_ptr<ServerProfile> mProfile;
    // Not owned: QrScanner holds the fake after setInstance(), and init() replaces object and
    // pointer together.
    FakeQrScanner *mScanner = nullptr;

    static QString text(const char *section, const char *key)
    {
        return allTranslations().text(QLatin1String(section), QLatin1String(key));
    }
    static QLineEdit *userIdField(DesktopAppState &page)
    {
        return page.findChild<QLineEdit *>(QStringLiteral("userIdField"));
    }
    // Each test is a desktop of its own: the server never forgets a link.
    QString mDevice;
    int mDevices = 0;
    // Worked out from the device name and not taken from the page, so it can serve as the expected
    // value. The digest has 32 characters and the system 3, which makes 35.
    QString desktopCode() const { return generateMd5(mDevice) + QStringLiteral("lin"); }
    // Links the current desktop straight on the server, standing in for the phone. The reply is
    // returned so that the caller can check for "ok".
    QString link()
    {
        return mServer.control("link " + generateMd5(mDevice) + ' ' + mServer.demoUserId());
    }
    // The first notice on the page; value(0) gives an empty string when there is none, so it can
    // be polled before one appears.
    QString shown(DesktopAppState &page) { return PageProbe::snackTexts(&page).value(0); }

private Q_SLOTS:
    void initTestCase()
    {
        installShellServices();
        // Font and locale are fixed here so that the saved pictures and number formats do not
        // depend on the machine's settings.
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        QVERIFY(finish(allTranslations().init(QStringLiteral("en"))));
        // desktopCode() ends in "lin", so on another system the code comparisons below would fail;
        // this stops the run with a plainer reason.
        QCOMPARE(operatingSystemName(), QStringLiteral("linux"));
    }
    void init()
    {
        // QtTest calls init() for each data row as well, so every row gets a new name, from desk-1
        // on. A link made for one row therefore cannot sign in the next.
        mDevice = QStringLiteral("desk-%1").arg(++mDevices);
        mProfile = std::make_unique<ServerProfile>(mServer, mDevice);
        appData().mRelayList = mProfile->relayHosts();
        auto scanner = std::make_unique<FakeQrScanner>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        mScanner = scanner.get();
        QrScanner::setInstance(std::move(scanner));
    }
    void cleanup()
    {
        // The sign-out comes while the profile still exists; the reset then ends it.
        appData().logOut();
        mProfile.reset();
    }

    void desktopPage()
    {
        // An unusual value, so that finding it in mDesktopLoginTick shows that the page copied the
        // current tick on opening.
        appData().mTick = 77;
        DesktopAppState page;
        page.resize(520, 720);
        page.show();
        // The poll starts over from this opening.
        QCOMPARE(appData().mDesktopLoginTick, 77);
        // The field puts 12 in front of the user id, so 12 alone stands for an empty id.
        QCOMPARE(userIdField(page)->text(), QStringLiteral("12"));
        // A widget holds the keyboard focus only in an active window, and a test window may not
        // get activated, so focus is demanded just when it is.
        QVERIFY(userIdField(page)->hasFocus() || !page.isActiveWindow());
        const auto *qr = page.findChild<QLabel *>(QStringLiteral("qrCode"));
        QTRY_VERIFY(!qr->pixmap().isNull());
        // The code a phone reads off the screen names this desktop: 32 digits and the system.
        const auto read = decodeQrCode(page.grab().toImage());
        // If the picture cannot be read, the empty string fails here and ends the test before the
        // next line dereferences an empty optional.
        QCOMPARE(read.value_or(QString()), desktopCode());
        QCOMPARE(read->size(), 35);
        QVERIFY(PageProbe::save(&page, QStringLiteral("desktop_sign_in")));
    }

    // The before column matters where the text is refused: 1042 has to come through unchanged,
    // neither cleared nor partly replaced.
    void userIdTexts_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("the digits after 12") << "" << "121042" << "1042";
        QTest::newRow("blanks around") << "" << " 121042 " << "1042";
        QTest::newRow("not beginning with 12 keeps the id") << "1042" << "131042" << "1042";
        // The prefix is there with nothing behind it, so the text is accepted and clears the id.
        // That differs from 131042, which is refused and keeps it.
        QTest::newRow("12 alone is an empty id") << "1042" << "12" << "";
        // The nines exceed 9223372036854775807 even with the leading 12 taken off, so the limit is
        // hit with or without the prefix.
        QTest::newRow("more than a 64-bit number keeps the id") << "1042"
                                                                << "1299999999999999999999"
                                                                << "1042";
    }
    void userIdTexts()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        appData().mUserId = before;
        DesktopAppState::takeUserIdText(typed);
        QTEST(appData().mUserId, "after");
    }

    void fieldTakesDigitsOnly()
    {
        DesktopAppState page;
        page.show();
        userIdField(page)->setFocus();
        // The keys land behind the 12: 4 and 2 are taken, a and the minus sign are dropped, which
        // leaves 1242. The id follows without the done button being pressed.
        QTest::keyClicks(userIdField(page), "4a2-");
        QCOMPARE(userIdField(page)->text(), QStringLiteral("1242"));
        QCOMPARE(appData().mUserId, QStringLiteral("42"));
    }

    void doneWithoutAUsableId_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << "" << "empty_userid";
        // The field would not let the x through, so the test puts this id straight into appData().
        QTest::newRow("not a whole number") << "10x2" << "invalid_userid";
    }
    void doneWithoutAUsableId()
    {
        QFETCH(QString, userId);
        QFETCH(QString, notice);
        appData().mUserId = userId;
        DesktopAppState page;
        page.show();
        QSignalSpy closed(&page, &DesktopAppState::closeRequested);
        user_input::tap(page.findChild<QPushButton *>(QStringLiteral("doneButton")));
        // The notice column holds a key of the translations, not the text itself.
        QTRY_COMPARE(shown(page), text("msg", qPrintable(notice)));
        // With the notice already up, the refusal is complete: the page neither asks to close nor
        // has sent a sign-in request.
        QCOMPARE(closed.size(), 0);
        QVERIFY(mProfile->asked("/desktoplogin").isEmpty());
    }

    void doneAndBack_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("done"); // the done button, else back
        QTest::newRow("done, linked") << true << true;
        QTest::newRow("back, linked") << true << false;
        QTest::newRow("done, not linked") << false << true;
        QTest::newRow("back, not linked") << false << false;
    }
    // Both buttons make the same single sign-in attempt on a desktop, and its outcome decides
    // whether the page closes. Back therefore does not leave the page after a refused sign-in.
    void doneAndBack()
    {
        QFETCH(bool, linked);
        QFETCH(bool, done);
        if (linked)
            QCOMPARE(link(), QStringLiteral("ok"));
        appData().mUserId = mServer.demoUserId();
        DesktopAppState page;
        page.show();
        QSignalSpy closed(&page, &DesktopAppState::closeRequested);
        if (done)
            user_input::tap(page.findChild<QPushButton *>(QStringLiteral("doneButton")));
        else
            user_input::tap(page.findChild<QToolButton *>(QStringLiteral("backButton")));
        QTRY_COMPARE(mProfile->asked("/desktoplogin").size(), 1);
        if (linked) {
            QTRY_COMPARE(closed.size(), 1);
            QVERIFY(!appData().mToken.isEmpty());
            QTRY_VERIFY(appData().isFeedConnected());
            // Every sign-in keeps the user id for the next start, back's too.
            QTRY_COMPARE(QSettings().value("userId").toString(), mServer.demoUserId());
        } else {
            QTRY_COMPARE(shown(page), QStringLiteral("login failed"));
            QCOMPARE(closed.size(), 0);
            // Checked after the notice has shown, when the refusal has been dealt with, so a user
            // id stored by mistake would be there by now.
            QVERIFY(!QSettings().contains("userId"));
        }
    }

    void closesWhenThePollSignsIn()
    {
        appData().mUserId = mServer.demoUserId();
        DesktopAppState page;
        page.show();
        QSignalSpy closed(&page, &DesktopAppState::closeRequested);
        // This passes although the desktop is not linked, so it proves that the poll ended and not
        // that it signed in; the token check further down does that.
        QVERIFY(finish(appData().authenDesktop())); // the main timer's poll: not linked yet
        QTest::qWait(400);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(link(), QStringLiteral("ok"));
        QVERIFY(finish(appData().authenDesktop()));
        QVERIFY(!appData().mToken.isEmpty());
        // No button was pressed: the page notices by itself that the poll brought a token.
        QTRY_COMPARE(closed.size(), 1);
    }

    // A token that is there when the page opens is not a fresh sign-in. The page has to react to
    // one arriving, or it would close as soon as it was shown.
    void heldTokenDoesNotCloseThePage()
    {
        appData().mToken = QStringLiteral("held");
        DesktopAppState page;
        page.show();
        QSignalSpy closed(&page, &DesktopAppState::closeRequested);
        QTest::qWait(400);
        QCOMPARE(closed.size(), 0);
    }

    void phonePage()
    {
        setMobileForTests(true);
        DesktopAppState page;
        page.resize(400, 720);
        page.show();
        // The phone page has the scan button and no user id field, as the phone signs in with the
        // token it already holds.
        QVERIFY(!page.findChild<QLineEdit *>());
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("scanButton")));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("camWarn"))->text(),
                 text("msg", "cam_warn"));
        QSignalSpy closed(&page, &DesktopAppState::closeRequested);
        page.back();
        QCOMPARE(closed.size(), 1); // a phone leaves at once
        QVERIFY(PageProbe::save(&page, QStringLiteral("desktop_sign_in_phone")));
    }

    // The whole pairing in one process: the desktop shows its code, the phone reads it and links
    // the desktop with its own token, and the desktop's next poll signs it in.
    void pairing()
    {
        appData().mUserId = mServer.demoUserId();
        auto desktop = std::make_unique<DesktopAppState>();
        desktop->show();
        QTRY_VERIFY(!desktop->findChild<QLabel *>(QStringLiteral("qrCode"))->pixmap().isNull());
        mScanner->shown = desktop->grab().toImage();
        // Both roles share one appData(), so the desktop page has to be gone before that state
        // becomes the phone's. The grabbed image is a copy and outlives the page.
        desktop.reset();
        const QString userId = appData().mUserId;

        setMobileForTests(true);
        appData().mToken = mServer.demoToken();
        // Set to 1 so that the 0 expected after the scan must come from the successful link.
        appData().mShowDekstopTip = 1;
        DesktopAppState phone;
        phone.show();
        QSignalSpy closed(&phone, &DesktopAppState::closeRequested);
        QVERIFY(finish(phone.scan()));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(appData().mShowDekstopTip, 0);
        // The 35 characters are split into 32 for the id and "lin" for the system. The body is
        // compared as text, so the order of the keys and the lack of blanks count too.
        QCOMPARE(mProfile->bodies("/setdesktopid").value(0),
                 "{\"desktop_id\":\"" + desktopCode().left(32) + "\",\"desktop_os\":\"lin\"}");

        setMobileForTests(false);
        // Without this the phone's token would satisfy the check below even if the desktop's poll
        // had failed.
        appData().mToken.clear();
        appData().mUserId = userId;
        QVERIFY(finish(appData().authenDesktop()));
        QVERIFY(!appData().mToken.isEmpty());
        QTRY_VERIFY(appData().isFeedConnected());
    }

    void scans_data()
    {
        QTest::addColumn<QString>("code"); // the text in the QR code
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice"); // "" for none
        QTest::addColumn<int>("requests");
        const QString md5 = generateMd5(QStringLiteral("some-desktop"));
        // 34 and 36 characters lie on either side of the valid 35, and both are refused before a
        // request is sent.
        QTest::newRow("34 characters") << md5 + "li" << true << "" << "invalid QR code" << 0;
        QTest::newRow("36 characters") << md5 + "linu" << true << "" << "invalid QR code" << 0;
        QTest::newRow("a scanner error") << "Scan ERROR: blurred" << true << ""
                                         << "Scan ERROR: blurred" << 0;
        QTest::newRow("no camera permission") << md5 + "lin" << false << ""
                                              << "Need camera permission!" << 0;
        QTest::newRow("refused by the server")
            << md5 + "lin" << true << "refuse-http /setdesktopid 500" << "refused by the test" << 1;
        // The length is right, so the page sends the request. The letter z is not a hexadecimal
        // digit, and the refusal comes with the server's answer, hence one request.
        QTest::newRow("not a desktop's name") << QString(32, 'z') + "lin" << true << ""
                                              << "This QR code does not name a desktop." << 1;
    }
    void scans()
    {
        QFETCH(QString, code);
        QFETCH(bool, permission);
        QFETCH(QString, fault);
        if (!fault.isEmpty())
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        setMobileForTests(true);
        appData().mToken = mServer.demoToken();
        mScanner->shown = qrCodeImage(code);
        mScanner->permission = permission;
        DesktopAppState phone;
        phone.show();
        QSignalSpy closed(&phone, &DesktopAppState::closeRequested);
        QVERIFY(finish(phone.scan()));
        QTEST(shown(phone), "notice");
        // QTEST needs the type of the column, which is int, while size() returns a wider type.
        QTEST(int(mProfile->asked("/setdesktopid").size()), "requests");
        QCOMPARE(closed.size(), 0);
        // No row of this test links a desktop, so the value that a successful scan sets to 0 has
        // to stay at 1.
        QCOMPARE(appData().mShowDekstopTip, 1);
    }

    void failedPairingRequest()
    {
        setMobileForTests(true);
        appData().mToken = mServer.demoToken();
        // Nothing is expected to listen on port 1, so the request fails at the socket. The wording
        // of such an error can vary between systems, so the test asks for some notice and not for
        // a certain text.
        appData().mServerHost = QStringLiteral("127.0.0.1:1");
        mScanner->shown = qrCodeImage(desktopCode());
        DesktopAppState phone;
        phone.show();
        QVERIFY(finish(phone.scan()));
        QVERIFY(!shown(phone).isEmpty());
    }

    void closedWhileScanning()
    {
        setMobileForTests(true);
        appData().mToken = mServer.demoToken();
        // Holds back the server's answer, so that the page is destroyed while scan() is still
        // waiting for it.
        QCOMPARE(mServer.control("delay 300"), QStringLiteral("ok"));
        mScanner->shown = qrCodeImage(desktopCode());
        auto phone = std::make_unique<DesktopAppState>();
        auto task = phone->scan();
        phone.reset(); // the user went back before the server answered
        // The coroutine has to run to its end without its page. The task is moved in because a
        // QCoro task cannot be copied.
        QVERIFY(finish(std::move(task)));
        // An answer that arrives after the page has gone leaves the tip as it was, unlike the
        // completed scan in pairing().
        QCOMPARE(appData().mShowDekstopTip, 1);
    }
};

QTEST_MAIN(TstDesktopApp)
#include "tst_desktop_app.moc"
