#include "core/async.h"
#include "core/user_feedback.h"
#include "service/appdata.h"
#include "service/signal_store.h"
#include "chart/overlays/analytics_card.h"
#include "screens/analytics.h"
#include "screens/analytics_detail.h"
#include "screens/notifications.h"
#include "screens/syminfo.h"
#include "screens/trades.h"
#include "screens/watchlist.h"
#include "app/home_page.h"
#include "app/shell_services.h"
#include "common/page_fixture.h"
#include "common/screen_fixture.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <functional>
#include <memory>

using namespace screen_fixture;

namespace {

// Markup as a reply or a feed line might carry it: shown as rich text it would turn bold, load
// an image or become a link.
const QString kMarkup = QStringLiteral("<b>BOLD</b><img src=\"x.png\"><a href=\"x\">link</a>");
// With an entity, where the source does not split its texts on the semicolon: shown as rich
// text it would turn into "&".
const QString kEntityMarkup = kMarkup + QStringLiteral("&amp;");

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

// What the label puts on the screen: its text as it stands, or what is left of it once read as
// markup.
QString shownText(const QLabel *label)
{
    const Qt::TextFormat format = label->textFormat();
    const QString text = label->text();
    QTextDocument document;
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
        document.setHtml(text);
    else if (format == Qt::MarkdownText)
        document.setMarkdown(text);
    else
        return text;
    return document.toPlainText();
}

QTemporaryDir &documents()
{
    static QTemporaryDir dir;
    return dir;
}

// The symbol directory with one stock, whose name and details come from the "syminfo" file,
// opened at its letter.
std::unique_ptr<QWidget> directoryWithName(const QString &name)
{
    appData().mDir = documents().path();
    appData().mSymsName = {"HSG"};
    appData().mFxSymsName.clear();
    appData().mSymInfoView = SymInfoView();
    QFile file(documents().filePath("syminfo"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QString("HSG," + name + ",HSG,HOSE " + name + ",\n").toUtf8());
    file.close();
    auto page = std::make_unique<SymInfoState>();
    page->resize(420, 760);
    page->show();
    if (!QTest::qWaitFor([&] { return page->loaded(); }))
        qWarning("the directory did not load");
    for (const char *row : {"group:vn_stock", "letter:H"})
        if (ListRow *shown = page_fixture::shownRow(*page, row))
            page_fixture::tap(shown);
    return page;
}

// The trades page with one local series whose code and result come from a feed line, opened.
std::unique_ptr<QWidget> tradesWith(const QString &code, const QString &result)
{
    appData().mFxSymsName.clear();
    SignalLines lines;
    fileSignal(lines, appData().mTrades, {}, code + "|D1|BUY|20260105-090000|" + result);
    auto page = std::make_unique<TradesListState>();
    page->toggleKey(false, code + "|D1|BUY");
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
        appData().mTrades.clear();
        appData().mWatchList.clear();
        appData().mDir.reset();
    }

    void outsideTextsArePlain_data()
    {
        QTest::addColumn<PageMaker>("make");
        QTest::addColumn<QString>("verbatim"); // what one of its labels must show as it stands
        QTest::newRow("analytics list: the day's codes") << PageMaker([] {
            appData().mAnalytics = {"20240105|b;" + kMarkup + "|s;" + kMarkup + "|ts;500"};
            return std::unique_ptr<QWidget>(new AnalyticsListState);
        }) << kMarkup;
        QTest::newRow("analytics detail: the day's codes") << PageMaker([] {
            appData().mAnalytics = {"20240105|b;" + kMarkup + "|s;" + kMarkup + "|ts;500"};
            return std::unique_ptr<QWidget>(new AnalyticsDetailState(AnalyticsDetail(0, false)));
        }) << kMarkup;
        QTest::newRow("notifications: a rule of the configuration") << PageMaker([] {
            appData().mRules = {{"Trend" + kMarkup, {"Trend"}}};
            appData().mSymsName = {"VNM"};
            appData().mTopics = QStringList{".VNM_D1.Trend"};
            return std::unique_ptr<QWidget>(new NotificationsState);
        }) << kMarkup;
        QTest::newRow("snack bar: a server's error text")
            << PageMaker([] { return withToast("Server said " + kEntityMarkup); }) << kEntityMarkup;
        QTest::newRow("alert: an exception's text")
            << PageMaker([] { return withAlert("Exception", kEntityMarkup); }) << kEntityMarkup;
        QTest::newRow("alert: a title from outside")
            << PageMaker([] { return withAlert(kEntityMarkup, "text"); }) << kEntityMarkup;
        QTest::newRow("home page banner: a pushed message") << PageMaker([] {
            auto home = std::make_unique<MyHomePageState>();
            home->show();
            home->showBanner("Pushed " + kEntityMarkup);
            return std::unique_ptr<QWidget>(std::move(home));
        }) << kEntityMarkup;
        QTest::newRow("symbol directory: a stock's name and details from the file")
            << PageMaker([] { return directoryWithName(kEntityMarkup); }) << kEntityMarkup;
        QTest::newRow("trades: a series code and a result from the feed")
            << PageMaker([] { return tradesWith(kMarkup, kEntityMarkup); }) << kEntityMarkup;
        QTest::newRow("watch list: a code") << PageMaker([] {
            appData().mWatchList = {kEntityMarkup};
            return std::unique_ptr<QWidget>(new WatchListState);
        }) << kEntityMarkup;
        QTest::newRow("chart: the analytics card's codes") << PageMaker([] {
            auto chart = std::make_unique<QWidget>();
            auto *card = new AnalyticsCard(chart.get());
            card->showCard({"Buy: " + kEntityMarkup, Qt::white, Qt::black});
            return chart;
        }) << kEntityMarkup;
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
        for (const QLabel *label : labels) {
            if (label->text().contains(QLatin1String("<b>BOLD</b>")))
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        }
        // On the screen the markup stands as it came (a plain label, or one that escapes it),
        // wherever a label shows any of it, and one label shows the whole text.
        QFETCH(QString, verbatim);
        bool whole = false;
        for (const QLabel *label : labels) {
            const QString text = shownText(label);
            if (!label->text().contains(QLatin1String("BOLD")) && !text.contains("BOLD"))
                continue;
            QVERIFY2(text.contains(kMarkup), qPrintable(label->objectName() + ": " + text));
            whole |= text.contains(verbatim);
        }
        QVERIFY2(whole, qPrintable(verbatim));
    }
};

QTEST_MAIN(TstPlainTexts)
#include "tst_plain_texts.moc"
