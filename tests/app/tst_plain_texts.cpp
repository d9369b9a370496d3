#include "app/home_page.h"
#include "app/shell_services.h"
#include "common/screen_fixture.h"
#include "core/async.h"
#include "core/user_feedback.h"
#include "screens/analytics.h"
#include "screens/analytics_detail.h"
#include "screens/notifications.h"
#include "service/appdata.h"

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include <functional>
#include <memory>

using namespace screen_fixture;

namespace {

// Markup as a reply or a feed line might carry it: shown as rich text it would turn bold, load
// an image or become a link.
const QString kMarkup = QStringLiteral("<b>BOLD</b><img src=\"x.png\"><a href=\"x\">link</a>");

using PageMaker = std::function<std::unique_ptr<QWidget>()>;

std::unique_ptr<QWidget> withToast(const QString &text)
{
    auto page = std::make_unique<QWidget>();
    page->resize(420, 760);
    page->show();
    showToast(page.get(), text);
    return page;
}

std::unique_ptr<QWidget> withAlert(const QString &title, const QString &text)
{
    auto page = std::make_unique<QWidget>();
    page->resize(420, 760);
    page->show();
    detach(ackAlert(page.get(), title, text));
    return page;
}

} // namespace

Q_DECLARE_METATYPE(PageMaker)

// Texts from outside the program (server replies, feed lines, pushed messages, error texts)
// are shown as they are, never read as markup.
class TstPlainTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        useEnglishTexts();
        installShellServices();
    }
    void cleanup()
    {
        appData().mAnalytics.clear();
        appData().mRules.clear();
        appData().mTopics.reset();
    }

    void outsideTextsArePlain_data()
    {
        QTest::addColumn<PageMaker>("make");
        QTest::newRow("analytics list: the day's codes") << PageMaker([] {
            appData().mAnalytics = {"20240105|b;" + kMarkup + "|s;" + kMarkup + "|ts;500"};
            return std::unique_ptr<QWidget>(new AnalyticsListState);
        });
        QTest::newRow("analytics detail: the day's codes") << PageMaker([] {
            appData().mAnalytics = {"20240105|b;" + kMarkup + "|s;" + kMarkup + "|ts;500"};
            return std::unique_ptr<QWidget>(new AnalyticsDetailState(AnalyticsDetail(0, false)));
        });
        QTest::newRow("notifications: a rule of the configuration") << PageMaker([] {
            appData().mRules = {{"Trend" + kMarkup, {"Trend"}}};
            appData().mSymsName = {"VNM"};
            appData().mTopics = QStringList{".VNM_D1.Trend"};
            return std::unique_ptr<QWidget>(new NotificationsState);
        });
        QTest::newRow("snack bar: a server's error text")
            << PageMaker([] { return withToast("Server said " + kMarkup); });
        QTest::newRow("alert: an exception's text")
            << PageMaker([] { return withAlert("Exception", kMarkup); });
        QTest::newRow("alert: a title from outside")
            << PageMaker([] { return withAlert(kMarkup, "text"); });
        QTest::newRow("home page banner: a pushed message") << PageMaker([] {
            auto home = std::make_unique<MyHomePageState>();
            home->show();
            home->showBanner("Pushed " + kMarkup);
            return std::unique_ptr<QWidget>(std::move(home));
        });
    }
    void outsideTextsArePlain()
    {
        QFETCH(PageMaker, make);
        const std::unique_ptr<QWidget> page = make();
        page->resize(420, 760);
        page->show();
        QCoreApplication::processEvents();
        QList<QLabel *> labels = page->findChildren<QLabel *>();
        for (QMessageBox *box : page->findChildren<QMessageBox *>())
            labels += box->findChildren<QLabel *>();
        int shown = 0;
        for (const QLabel *label : labels) {
            if (!label->text().contains(QLatin1String("<b>BOLD</b>")))
                continue;
            ++shown;
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        }
        QVERIFY(shown > 0);
    }
};

QTEST_MAIN(TstPlainTexts)
#include "tst_plain_texts.moc"
