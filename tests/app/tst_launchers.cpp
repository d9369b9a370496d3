/*
 * Checks what the feedback, web page, Skype and share actions hand to the platform, without
 * opening a real application. Fakes installed as the UrlOpener and ShareSheet instances record
 * each request, and the tests compare those records with texts built from Settings and the
 * translations. The user id and email live in the shared appData(), so init() clears them and
 * installs a fresh opener before each test.
 */
#include "platform/platform.h"
#include "platform/share_sheet.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/settings.h"
#include "service/appdata.h"
#include "screens/launchers.h"
#include "app/feedback.h"
#include "common/page_probe.h"

#include <QMessageBox>
#include <QUrlQuery>
#include <QtTest>

class TstLaunchers : public QObject
{
    Q_OBJECT
    FakeUrlOpener *mOpener = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        installWidgetFeedback();
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale::English);
        // Blocks until the language change has finished, since later tests compare against English
        // texts.
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
    }

    void init()
    {
        auto opener = std::make_unique<FakeUrlOpener>();
        // The raw pointer is taken before ownership moves into UrlOpener; it is good only until
        // the next init() installs another opener.
        mOpener = opener.get();
        UrlOpener::setInstance(std::move(opener));
        appData().mUserId.clear();
        appData().mEmail.clear();
    }

    void mailBody_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("tail");
        QTest::newRow("signed out") << "" << "" << "\nOS:linux\n";
        // The id line is "12" followed by the user id, so "345" gives "12345" and "7" below gives
        // "127". With an empty email the ACC line is left out, but the newline after the id stays.
        QTest::newRow("signed in") << "345" << "a@b.vn" << "\nOS:linux\n12345\nACC:a@b.vn";
        QTest::newRow("desktop with only a user id") << "7" << "" << "\nOS:linux\n127\n";
    }

    void mailBody()
    {
        QFETCH(QString, userId);
        QFETCH(QString, email);
        QFETCH(QString, tail);
        appData().mUserId = userId;
        appData().mEmail = email;
        QCOMPARE(feedbackMailBody(), allTranslations().text("msg", "bug") + tail);
    }

    // The body carries line breaks and '&': percent-encoding keeps them inside the body.
    void mailLinkKeepsTheBodyWhole()
    {
        appData().mEmail = "a&b@c.vn";
        const QUrl link = feedbackMailLink();
        QCOMPARE(link.scheme(), QString("mailto"));
        QCOMPARE(link.path(), Settings::supportEmail());
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), QString("Feedback"));
        QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded), feedbackMailBody());
    }

    void noMailAppShowsAnAlert()
    {
        mOpener->canOpen = false;
        QWidget page;
        page.show();
        bool done = false;
        // The lambda holds its captures by reference and the coroutine reads them through it, so
        // run, page and done must all outlive the task.
        auto run = [&]() -> QCoro::Task<> {
            co_await launchEmail(&page);
            done = true;
        };
        // A QCoro task starts running at once and returns here when it first suspends, so the
        // alert can be looked up without spinning the event loop. Accepting it lets the coroutine
        // resume and set done.
        auto task = run();
        QMessageBox *box = page.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), QString("⚠ Error"));
        QCOMPARE(box->informativeText(), allTranslations().text("msg", "no_email_app"));
        box->accept();
        QTRY_VERIFY(done);
    }

    void pagesOpenOnTheProductSite()
    {
        launchPrivacyPolicy();
        launchTermsOfService();
        // A failed QCOMPARE returns from the test, so this size check also guards the indexing
        // below.
        QCOMPARE(mOpener->opened.size(), 2);
        QCOMPARE(mOpener->opened[0].toString(),
                 Settings::productWebSite() + "/blog/tarnwell-privacy-policy");
        QCOMPARE(mOpener->opened[1].toString(),
                 Settings::productWebSite() + "/blog/tarnwell-terms-of-services");
    }

    void skypeLinkNamesTheSupportContact()
    {
        mOpener->canOpen = false;
        launchSkype();
        // The link is recorded even though canOpen is false. Using value(0) yields an empty URL if
        // nothing was opened, giving a failed comparison instead of an out-of-range access.
        QCOMPARE(mOpener->opened.value(0).toString(), "skype:" + Settings::supportSkype() + "?chat");
    }

    // A desktop's share goes to the clipboard, which a snack bar says; a phone's share sheet
    // speaks for itself.
    void shareTextNamesBothStores_data()
    {
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<QStringList>("snacks");
        QTest::newRow("desktop") << false << QStringList{"Copied to the clipboard"};
        QTest::newRow("phone") << true << QStringList{};
    }
    void shareTextNamesBothStores()
    {
        QFETCH(bool, mobile);
        setMobileForTests(mobile);
        auto sheet = std::make_unique<FakeShareSheet>();
        // Points into the heap object, which stays put when the unique_ptr is moved into
        // ShareSheet.
        auto *shared = &sheet->shared;
        ShareSheet::setInstance(std::move(sheet));
        QWidget page;
        page.resize(420, 300);
        page.show();
        sharer(&page);
        // Reset before the comparisons, because a failing one returns early and would leave phone
        // mode on for later tests.
        setMobileForTests(false);
        QCOMPARE(*shared, QStringList{"Tarnwell - Stock and Forex\n" + Settings::storeLinkAndroid() +
                                      "\n" + Settings::storeLinkIos()});
        QTEST(PageProbe::snackTexts(&page), "snacks");
        if (!mobile)
            QVERIFY(PageProbe::save(&page, "share_copied"));
    }
};

QTEST_MAIN(TstLaunchers)
#include "tst_launchers.moc"
