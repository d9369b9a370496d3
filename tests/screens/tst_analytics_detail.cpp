// The analytics detail page: the day it shows, the range and labels of its chart, the names of
// its codes, and what a pick does to the chart window and the pages.
#include "screens/analytics.h"
#include "screens/analytics_detail.h"
#include "screens/pages.h"
#include "screens/tap_row.h"
#include "common/screen_fixture.h"
#include "common/user_input.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace screen_fixture;

namespace {

// n lines of consecutive days from 2023-01-01 on, with a sentiment that runs up and down.
// The row of a code on a detail page.
TapRow *codeRowOf(QWidget &page, const QString &code)
{
    // The page gives its code rows and their labels fixed object names, so a row is found by the
    // text of its "code" label and not by its position.
    for (TapRow *row : page.findChildren<TapRow *>("codeRow"))
        if (const auto *label = row->findChild<QLabel *>("code"); label && label->text() == code)
            return row;
    // A code without a row gives null, so callers check the pointer before they tap it.
    return nullptr;
}

// The rows of a list page, top to bottom.
QList<TapRow *> listRows(QWidget &page)
{
    QList<TapRow *> rows = page.findChildren<TapRow *>("analyticsRow");
    // findChildren() returns rows in the order of the object tree. Sorting by global y gives
    // screen order, which is only meaningful once the page has been laid out.
    std::sort(rows.begin(), rows.end(), [](const TapRow *a, const TapRow *b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    return rows;
}

// Line i is the day 2023-01-01 plus i, oldest first. The sentiment is 300 + (i * 53) % 500, so it
// stays within 300 to 799: i = 10 gives 530 % 500 = 30 and so 330.
QStringList days(int n)
{
    QStringList lines;
    const QDate first(2023, 1, 1);
    for (int i = 0; i < n; ++i)
        lines << first.addDays(i).toString("yyyyMMdd") +
                     QString("|b;FPT;HPG|s;VNM|ts;%1").arg(300 + (i * 53) % 500);
    return lines;
}

// Shares its start date with days(), so the position of a line and its date can be checked against
// each other: i = 26 is 2023-01-27.
QString dateOf(int i)
{
    return QDate(2023, 1, 1).addDays(i).toString("yyyy-MM-dd");
}

// Deferred deletes are sent explicitly because processEvents() called outside an event loop can
// leave objects passed to deleteLater() alive. Several rounds let work posted by one round run in
// the next.
void pumpEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

class TstAnalyticsDetail : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

    // Replaces the whole names file. It reports success only when all bytes were accepted, and the
    // file is closed on return, so a page built afterwards can read it.
    bool writeNames(const QByteArray &content) const
    {
        QFile names(mDir.filePath("syminfo"));
        return names.open(QIODevice::WriteOnly) && names.write(content) == content.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        useEnglishTexts();
        appData().mDir = mDir.path();
    }
    // The app data outlives a single test, so lines, chart windows and names of the previous test
    // are dropped here. A test that needs names must write them before it builds its page.
    void init()
    {
        appData().mAnalytics.clear();
        appData().mMdiController.reset();
        QFile::remove(mDir.filePath("syminfo"));
    }

    // The chart ends at the shown day and reaches back at most 500 points. With 700 lines and
    // index 100 the last x is 700 - 100 - 1 = 599 and the first is 100; the labels sit at the
    // first, middle (100 + 250 = 350) and last point. A single point gets a single label.
    void chartRangeAndLabels_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("firstX");
        QTest::addColumn<int>("points");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("300 lines, newest") << 300 << 0 << 0 << 300 << QList<int>{0, 150, 299};
        QTest::newRow("700 lines, newest") << 700 << 0 << 200 << 500 << QList<int>{200, 450, 699};
        QTest::newRow("700 lines, oldest") << 700 << 699 << 0 << 1 << QList<int>{0};
        QTest::newRow("700 lines, 100 back")
            << 700 << 100 << 100 << 500 << QList<int>{100, 350, 599};
    }
    void chartRangeAndLabels()
    {
        QFETCH(int, lines);
        QFETCH(int, index);
        QFETCH(int, firstX);
        QFETCH(int, points);
        QFETCH(QList<int>, labelled);
        appData().mAnalytics = days(lines);
        AnalyticsDetailState page(AnalyticsDetail(index, false));
        QCOMPARE(page.points.size(), points);
        QCOMPARE(page.points.first().x(), double(firstX));
        // The index counts back from the newest line while x counts forward from the oldest, hence
        // lines - index - 1.
        QCOMPARE(page.points.last().x(), double(lines - index - 1));
        QCOMPARE(page.tooltipLabels.size(), points);
        QList<int> xs;
        for (const double x : page.axisLabels.keys())
            xs << int(x);
        QCOMPARE(xs, labelled);
        for (const int x : labelled)
            QCOMPARE(page.axisLabels.value(x), dateOf(x));
        QCOMPARE(page.dateText, dateOf(lines - index - 1).replace('-', '/'));
    }

    void linesWithoutNumberOrSentimentGiveNoPoint()
    {
        // Only the first and last lines are complete: the second has a letter O in its date, the
        // third has no ts field and the fourth has no number in it.
        appData().mAnalytics = {"20240101|ts;100", "2024O102|ts;200", "20240103|b;AAA",
                                "20240104|ts;x", "20240105|ts;523"};
        AnalyticsDetailState page(AnalyticsDetail(0, false));
        // x is the position of the line, so skipped lines leave a gap from 0 to 4 instead of
        // moving later points together. The value is divided by 1000: 523 becomes 0.523.
        QCOMPARE(page.points, (QList<QPointF>{{0, 0.1}, {4, 0.523}}));
        // The middle line (2) gives no point: its date label is missing.
        QCOMPARE(page.axisLabels.keys(), (QList<double>{0, 4}));
        QCOMPARE(page.buyList, QStringList{});
    }

    void anIndexBeyondTheLinesLeavesThePageEmpty()
    {
        appData().mAnalytics = days(5);
        // Index 9 of 5 lines would be position 5 - 9 - 1 = -5. The page must still build its chart
        // view, only without points or a date.
        AnalyticsDetailState page(AnalyticsDetail(9, true));
        QVERIFY(page.points.isEmpty());
        QVERIFY(page.dateText.isEmpty());
        QVERIFY(page.findChild<QChartView *>("sentimentChart"));
    }

    void explanationFollowsTheFlags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("shown");
        // When both flags are present, ds wins and the mk text is left out.
        QTest::newRow("ds and mk") << "|ds|mk"
                                   << "dsDetail";
        QTest::newRow("mw alone") << "|mw"
                                  << "mkDetail";
        QTest::newRow("none") << ""
                              << "sentimentHeading";
    }
    void explanationFollowsTheFlags()
    {
        QFETCH(QString, flags);
        QFETCH(QString, shown);
        appData().mAnalytics = {"20240105|ts;400" + flags};
        AnalyticsDetailState page(AnalyticsDetail(0, false));
        QStringList found;
        // Collecting all the labels that exist, and not just looking for the expected one, also
        // proves that the other two are absent.
        for (const char *name : {"dsDetail", "mkDetail", "sentimentHeading"})
            if (page.findChild<QLabel *>(name))
                found << name;
        QCOMPARE(found, QStringList{shown});
        // A day without lists shows no list headings and reads no names file.
        QVERIFY(!page.findChild<QWidget *>("buyHeading"));
        QVERIFY(!page.findChild<QWidget *>("sellHeading"));
    }

    void namesComeFromTheNamesFile()
    {
        // Covers the parsing rules: spaces around a name are trimmed, the HPG line with only three
        // fields gives no name, 1VNM must not pass for VNM, and ACB is left out because the day
        // does not list it.
        QVERIFY(writeNames("FPT, FPT Corporation ,HOSE,x\nHPG,Hoa Phat,HOSE\n1VNM,World VNM,x,y\n"
                           "VNM,Vinamilk,HOSE,x\nACB,Asia Bank,HOSE,x\n"));
        appData().mAnalytics = {"20240105|b;HPG;FPT|s;VNM|ts;400"};
        AnalyticsDetailState page(AnalyticsDetail(0, false));
        // The names arrive after the page is built, so the test waits for them.
        QTRY_COMPARE(page.fullNames.size(), 2);
        QCOMPARE(page.fullNames.value("FPT"), QString("FPT Corporation"));
        QCOMPARE(page.fullNames.value("VNM"), QString("Vinamilk"));
        // The line has HPG before FPT; the page sorts the codes.
        QCOMPARE(page.buyList, (QStringList{"FPT", "HPG"}));
        QStringList shown;
        for (QLabel *label : page.findChildren<QLabel *>("fullName"))
            shown << label->text();
        // Buy codes come before sell codes, and a code without a name keeps its label with an
        // empty text.
        QCOMPARE(shown, (QStringList{"FPT Corporation", "", "Vinamilk"}));
    }

    void aNamesFileThatIsNoUtf8GivesNoNames()
    {
        // The bad bytes are in the VNM line only, yet FPT must get no name either: the file is
        // rejected as a whole.
        QVERIFY(writeNames("FPT,FPT Corporation,HOSE,x\nVNM,Vinamilk \xff\xfe,HOSE,x\n"));
        appData().mAnalytics = {"20240105|b;FPT|s;VNM|ts;400"};
        AnalyticsDetailState page(AnalyticsDetail(0, false));
        // Gives the load a chance to run; without it an empty map could just mean that nothing had
        // been read yet.
        pumpEvents();
        QVERIFY(page.fullNames.isEmpty());
    }

    void touchingTheChartShowsTheDayAndValue()
    {
        appData().mAnalytics = {"20240104|ts;250", "20240105|ts;523"};
        AnalyticsDetailState page(AnalyticsDetail(0, false));
        page.resize(420, 760);
        auto *series = qobject_cast<QLineSeries *>(page.chartView()->chart()->series().first());
        QVERIFY(series);
        // The touched point lies between the data points. x = 0.9 is nearest to 1, the line of
        // 2024-01-05, and the tip shows that line's 0.523 and not the touched 0.4.
        Q_EMIT series->hovered(QPointF(0.9, 0.4), true);
        auto *tip = page.findChild<QLabel *>("chartTooltip");
        // The page itself is not shown, so isVisible() would be false here; isVisibleTo() asks
        // whether the tip would show with its page.
        QVERIFY(tip && tip->isVisibleTo(&page));
        QVERIFY(tip->text().contains("2024-01-05"));
        QVERIFY(tip->text().contains("0.523"));
        Q_EMIT series->hovered(QPointF(0.9, 0.4), false);
        QVERIFY(!tip->isVisibleTo(&page));
    }

    void aPickShowsTheCodeInDailyBars_data()
    {
        QTest::addColumn<bool>("fromFeed");
        QTest::newRow("from the list") << false;
        QTest::newRow("from the feed") << true;
    }
    void aPickShowsTheCodeInDailyBars()
    {
        QFETCH(bool, fromFeed);
        // Starts on another symbol and timeframe, so that the pick has to change both.
        ChartWindow *window = frontWindow("VN30F1M", "m30");
        appData().mAnalytics = {"20240105|b;FPT|s;VNM|ts;400"};
        AnalyticsDetailState page(AnalyticsDetail(0, fromFeed));
        QSignalSpy closed(&page, &AnalyticsDetailState::closeRequested);
        QSignalSpy listToo(&page, &AnalyticsDetailState::pickedFromList);
        auto rows = page.findChildren<TapRow *>("codeRow");
        QCOMPARE(rows.size(), 2);
        user_input::tap(rows.first());
        QCOMPARE(window->setting.sym, QString("FPT"));
        QCOMPARE(window->symbol->mName, QString("FPT"));
        QCOMPARE(window->setting.tf, QString("D1"));
        QCOMPARE(closed.size(), 1);
        // Both ways close the detail page, but only a page opened from the list also tells the
        // list about the pick.
        QCOMPARE(listToo.size(), fromFeed ? 0 : 1);
    }

    void aPickFromTheListClosesBothPages()
    {
        frontWindow("VN30F1M");
        appData().mAnalytics = days(30);
        // The navigator has to exist before a page is opened, because the pages are stacked in it.
        StackNavigator navigator;
        auto *list = qobject_cast<AnalyticsListState *>(openAnalyticsList());
        QVERIFY(list);
        navigator.resize(420, 760);
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        const QList<TapRow *> rows = listRows(*list);
        QVERIFY(rows.size() > 3);
        user_input::tap(rows[3]);
        auto *detail = qobject_cast<AnalyticsDetailState *>(navigator.top());
        QVERIFY(detail);
        QCOMPARE(detail->page().index, 3);
        QVERIFY(!detail->page().fromFeed);
        // Index 3 of 30 lines is position 30 - 3 - 1 = 26, so 26 days after January 1.
        QCOMPARE(detail->dateText, QDate(2023, 1, 27).toString("yyyy/MM/dd"));
        TapRow *hpg = codeRowOf(*detail, "HPG");
        QVERIFY(hpg);
        user_input::tap(hpg);
        pumpEvents();
        QVERIFY(navigator.isHomeTop());
        // Opened by the feed, only the detail page closes.
        openAnalyticsList();
        auto *fed = qobject_cast<AnalyticsDetailState *>(openAnalyticsDetail(0, true));
        QVERIFY(fed);
        TapRow *fpt = codeRowOf(*fed, "FPT");
        QVERIFY(fpt);
        user_input::tap(fpt);
        pumpEvents();
        // The list lies under the detail page here too, but a pick on a page marked as opened by
        // the feed must leave it open.
        QVERIFY(qobject_cast<AnalyticsListState *>(navigator.top()));
    }

    void screenshot()
    {
        QVERIFY(writeNames("FPT,FPT Corporation,HOSE,x\nHPG,Hoa Phat Group,HOSE,x\n"
                           "VNM,Vinamilk,HOSE,x\n"));
        QStringList lines = days(320);
        // 2023-11-16 is day 320 of the year, so the replaced line keeps the dates consecutive.
        lines.last() = "20231116|b;FPT;HPG|s;VNM|ts;640|mk";
        appData().mAnalytics = lines;
        AnalyticsDetailState page(AnalyticsDetail(0, true));
        // A picture taken earlier would show the rows without their names.
        QTRY_COMPARE(page.fullNames.size(), 3);
        QVERIFY(saveScreenshot(page, "analytics_detail", {420, 900}));
    }
};

QTEST_MAIN(TstAnalyticsDetail)
#include "tst_analytics_detail.moc"
