/*
 * Builds the About page for each test, reads the texts of its labels in order and taps its links.
 * The links end in a FakeUrlOpener, which init installs anew before each test, so nothing leaves
 * the program and each test sees just its own openings. The fake's canOpen decides whether an app
 * for the link seems to be installed, and its list opened tells what the page asked for.
 * Translations and settings are prepared once, before the first page exists.
 */
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/settings.h"
#include "service/appdata.h"
#include "screens/about.h"
#include "app/shell_services.h"
#include "common/page_probe.h"
#include "common/user_input.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The About page: its texts in order and where its three links lead.
class TstAbout : public QObject
{
    Q_OBJECT
    QTemporaryDir mSettings;
    // Borrowed: UrlOpener owns the fake. The next init replaces it, so the pointer holds for the
    // current test alone.
    FakeUrlOpener *mOpener = nullptr;

    // Gives the labels in the order of the object tree, not by their position on the screen. The
    // title is left out, so that index 0 is the first item below it.
    static QStringList texts(AboutState &page)
    {
        QStringList out;
        for (const QLabel *label : page.findChildren<QLabel *>()) {
            if (label->objectName() != QLatin1String("pageTitle"))
                out << label->text();
        }
        return out;
    }
    // A failed QVERIFY2 leaves just this helper; the calling test runs on and then fails at its
    // count of opened links.
    static void tap(AboutState &page, const char *link)
    {
        QVERIFY2(user_input::tapLink(page.findChild<QLabel *>(QLatin1String(link))), link);
    }

private Q_SLOTS:
    void initTestCase()
    {
        installShellServices();
        // A fixed font and locale keep the page from depending on the settings of the machine.
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
        // Qt applies the path to QSettings objects made afterwards, so it is set before the tests
        // build a page. The settings then go into a directory that disappears with the test
        // object.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        // Runs the event loop until the texts are loaded; the comparisons below look them up by
        // key.
        QCoro::waitFor(allTranslations().init(QStringLiteral("en")));
    }
    void init()
    {
        auto opener = std::make_unique<FakeUrlOpener>();
        mOpener = opener.get();
        UrlOpener::setInstance(std::move(opener));
        // The part after the plus sign belongs to what the page shows, so the expected first line
        // carries it as well.
        appData().mPackageVersion = QStringLiteral("2.4.0+17");
    }

    void itemsInOrder()
    {
        AboutState page;
        page.resize(400, 720);
        page.show();
        QCOMPARE(page.findChild<QLabel *>("pageTitle")->text(),
                 allTranslations().text("menu", "about"));
        // Reading with value(i) gives an empty text past the end, so a missing label fails as a
        // comparison and does not stop the run with an index error.
        const QStringList shown = texts(page);
        QCOMPARE(shown.value(0), QStringLiteral("Tarnwell v2.4.0+17")); // no blank after the v
        QCOMPARE(shown.value(1),
                 QStringLiteral("Tarnwell provides realtime data for all Vietnam stocks, major "
                                "World stocks, forex and indices with big-data analytics"));
        QCOMPARE(shown.value(2),
                 QStringLiteral("Chúng tôi cung cấp dữ liệu giao dịch thời gian thực và phân tích "
                                "thị trường bằng dữ liệu lớn cùng với trí tuệ nhân tạo"));
        QCOMPARE(shown.value(3), QStringLiteral("OS: iOS, Android, MacOS, Windows"));
        QCOMPARE(shown.value(4), QStringLiteral("Multiple chart windows in all devices/ hỗ trợ "
                                                "nhiều cửa sổ chart trên mọi thiết bị"));
        QCOMPARE(shown.value(5), QStringLiteral("Technical support/ Hỗ trợ kỹ thuật:"));
        // The label holds markup, in which a character such as & is written &amp;, so the address
        // is escaped the same way before the search.
        QVERIFY(shown.value(6).contains(Settings::productWebSite().toHtmlEscaped()));
        QVERIFY(shown.value(7).contains("email: " + Settings::supportEmail()));
        QVERIFY(shown.value(8).contains("Skype: " + Settings::supportSkype()));
        QVERIFY(page.findChild<QLabel *>("versionLine")->font().bold());
        QVERIFY(PageProbe::save(&page, QStringLiteral("about")));
    }

    // The web site row shows that this link does not depend on canOpen. For the e-mail link a
    // false canOpen adds an alert, while the messenger link stays silent.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<QString>("opened"); // the link's start
        QTest::addColumn<bool>("alert");
        QTest::newRow("web site") << "siteLink" << false << Settings::productWebSite() << false;
        QTest::newRow("e-mail") << "emailLink" << true << "mailto:" + Settings::supportEmail()
                                << false;
        QTest::newRow("e-mail without a mail app") << "emailLink" << false << "mailto:" << true;
        QTest::newRow("messenger")
            << "skypeLink" << true << "skype:" + Settings::supportSkype() << false;
        QTest::newRow("messenger not installed") << "skypeLink" << false << "skype:" << false;
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, canOpen);
        QFETCH(bool, alert);
        mOpener->canOpen = canOpen;
        AboutState page;
        page.show();
        tap(page, qPrintable(link));
        // One tap makes one request to the opener, even in the rows where canOpen is false.
        QCOMPARE(mOpener->opened.size(), 1);
        QFETCH(QString, opened);
        QVERIFY2(mOpener->opened[0].toString().startsWith(opened),
                 qPrintable(mOpener->opened[0].toString()));
        // Lets the event loop run before looking for the alert, so that one arriving late is also
        // noticed in the rows that expect none.
        QTest::qWait(20);
        QMessageBox *box = PageProbe::alert(&page);
        QCOMPARE(box != nullptr, alert);
        if (box)
            QCOMPARE(box->informativeText(), allTranslations().text("msg", "no_email_app"));
        PageProbe::closeAlerts(&page);
        QVERIFY(page.isVisible()); // following a link leaves the page open
        QVERIFY(PageProbe::snackTexts(&page).isEmpty());
    }
};

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
