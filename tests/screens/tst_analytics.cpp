// The analytics list: the market stages worked out from the sentiment, the rows of the lines,
// and how many rows the list holds as it scrolls.
#include "service/signal_store.h"
#include "screens/analytics.h"
#include "screens/analytics_detail.h"
#include "screens/analytics_rows.h"
#include "screens/tap_row.h"
#include "common/screen_fixture.h"
#include "common/user_input.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace screen_fixture;

namespace {

// One line per value, dated 20200000 + its index, with the sentiment × 1000.
QStringList linesOf(const QList<double> &values)
{
    QStringList lines;
    for (qsizetype i = 0; i < values.size(); ++i)
        lines << QString("%1|b;AAA|s;BBB|ts;%2").arg(20200000 + i).arg(qRound(values[i] * 1000));
    return lines;
}

QString msg(const char *key)
{
    return allTranslations().text("msg", key);
}

} // namespace

class TstAnalytics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useEnglishTexts(); }
    void init()
    {
        appData().mAnalytics.clear();
        appData().mAnaStages.clear();
    }

    void stages_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("expected"); // "index=key" of every label set, newest first

        QList<double> forty(40, 0.5);
        forty[39] = 0.85;
        QTest::newRow("40 values: no label") << forty << "";
        QList<double> fortyOne(41, 0.5);
        fortyOne[30] = 0.85;
        fortyOne[31] = 0.85;
        QTest::newRow("41 values: from index 31 on") << fortyOne << "31=sell_stage";
        QList<double> newest(60, 0.5);
        newest[59] = 0.1;
        newest[58] = 0.7;
        newest[57] = 0.85;
        QTest::newRow("bottoming, none, sell") << newest << "59=bottoming_stage 57=sell_stage";
        QList<double> buy(60, 0.5);
        buy[57] = 0.1;
        buy[58] = 0.15;
        buy[59] = 0.3;
        QTest::newRow("a rise from a low is a buy")
            << buy << "59=buy_stage 58=bottoming_stage 57=bottoming_stage";
        QList<double> trap(60, 0.5);
        trap[57] = 0.9;
        trap[58] = 0.6;
        trap[59] = 0.5;
        QTest::newRow("a fall after a peak is a bull trap")
            << trap << "59=bulltrap_stage 57=sell_stage";
    }
    void stages()
    {
        QFETCH(QList<double>, values);
        QMap<qint64, QString> labels;
        computeAnaStages(linesOf(values), labels);
        QStringList got;
        const QStringList keys = {"sell_stage", "bottoming_stage", "bulltrap_stage", "buy_stage"};
        for (auto it = labels.cend(); it != labels.cbegin();) {
            --it;
            for (const QString &key : keys)
                if (it.value() == allTranslations().text("msg", key))
                    got << QString::number(it.key() - 20200000) + "=" + key;
        }
        QTEST(got.join(' '), "expected");
    }

    void onlyTheLast500LinesEnterTheStages()
    {
        QList<double> values(800, 0.5);
        for (int i = 0; i < 300; ++i)
            values[i] = 0.85; // outside the window: never labelled
        values[330] = 0.85;   // index 30 of the window: the first 31 get no label
        values[331] = 0.85;   // index 31
        QMap<qint64, QString> labels;
        computeAnaStages(linesOf(values), labels);
        QCOMPARE(labels.keys(), QList<qint64>{20200331});
    }

    void rows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("storedStage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("buyLine");
        QTest::addColumn<QString>("sellLine");
        QTest::addColumn<QString>("icon"); // warning, or the information icon's colour
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("stageKept");

        QTest::newRow("lists sorted, grey") << "20240105|b;CCC;AAA|s;BBB|ts;523"
                                            << ""
                                            << "2024/01/05 SI 0.523"
                                            << "AAA, CCC"
                                            << "BBB"
                                            << "#9e9e9e" << false << true;
        QTest::newRow("whole sentiment, stored stage shown")
            << "20240105|ts;1000|b;A;B;C;D|s;E"
            << "sell_stage"
            << "2024/01/05 SI 1.0 | " + msg("sell_stage") << "A, B, C, D"
            << "E"
            << "#2196f3" << false << true;
        QTest::newRow("distribution day hides the stage") << "20240105|ds|mk|ts;500"
                                                          << "sell_stage"
                                                          << "2024/01/05 SI 0.5" + msg("ds") << ""
                                                          << ""
                                                          << "warning" << true << true;
        QTest::newRow("market weakening") << "20240105|mw"
                                          << ""
                                          << "2024/01/05" + msg("mw") << ""
                                          << ""
                                          << "#9e9e9e" << false << true;
        QTest::newRow("a selling day drops a stored buy stage")
            << "20240105|b;A;B|s;C;D;E;F;G;H|ts;300"
            << "buy_stage"
            << "2024/01/05 SI 0.3"
            << "A, B"
            << "C, D, E, F, G, H"
            << "#ff5252" << false << false;
        QTest::newRow("a date that is no number looks up no stage") << "2024O105|b;A"
                                                                    << ""
                                                                    << "2024/O1/05"
                                                                    << "A"
                                                                    << ""
                                                                    << "#9e9e9e" << false << true;
    }
    void rows()
    {
        QFETCH(QString, line);
        QFETCH(QString, storedStage);
        QMap<qint64, QString> stages;
        if (!storedStage.isEmpty())
            stages[20240105] = msg(storedStage.toLatin1().constData());
        const AnalyticsRow row = analyticsRow(line, stages);
        QTEST(row.title, "title");
        QTEST(row.buyLine, "buyLine");
        QTEST(row.sellLine, "sellLine");
        QTEST(row.icon == AnalyticsRow::Icon::Warning ? QString("warning") : row.colour.name(),
              "icon");
        QTEST(row.alarm, "alarm");
        QTEST(storedStage.isEmpty() || stages.contains(20240105), "stageKept");
    }

    void rowCountGrowsByTwentyUpToTheLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("10 lines") << 10 << QList<int>{10, 10};
        QTest::newRow("100 lines") << 100 << QList<int>{22, 42, 62, 82, 100, 100};
        QTest::newRow("none") << 0 << QList<int>{0, 0};
    }
    void rowCountGrowsByTwentyUpToTheLines()
    {
        QFETCH(int, lines);
        QFETCH(QList<int>, counts);
        appData().mAnalytics = linesOf(QList<double>(lines, 0.5));
        AnalyticsListState page;
        for (qsizetype i = 0; i < counts.size(); ++i) {
            if (i > 0)
                page.loadMore();
            QCOMPARE(page.shownCount(), counts[i]);
            QCOMPARE(page.findChildren<TapRow *>("analyticsRow").size(), counts[i]);
        }
    }

    void rowsOfLinesTrimmedWhileOpenAreEmpty()
    {
        appData().mAnalytics = linesOf(QList<double>(800, 0.5));
        AnalyticsListState page;
        // A new day cuts the store to its newest 600 lines while the page is open.
        mergeAnalytics(appData().mAnalytics, {"20990101|b;ZZZ|ts;400"});
        QCOMPARE(appData().mAnalytics.size(), 600);
        for (int i = 0; i < 40; ++i)
            page.loadMore();
        QCOMPARE(page.shownCount(), 800);
        const auto rows = page.findChildren<TapRow *>("analyticsRow");
        QCOMPARE(rows.size(), 800);
        // Row r reads the line at 799 - r of what is left: the first rows were read at
        // opening, the rows of lines that are gone stay empty, the oldest rows read what now
        // stands at their index.
        QVERIFY(rows[0]->findChild<QLabel *>("rowTitle"));
        QVERIFY(!rows[100]->findChild<QLabel *>("rowTitle"));
        QVERIFY(rows[799]->findChild<QLabel *>("rowTitle"));
    }

    // A page taller than its first rows has no scroll range to reach the end with: it loads
    // until it is filled, and scrolling then brings the rest.
    void aTallPageBringsEveryRowInReach()
    {
        appData().mAnalytics = linesOf(QList<double>(100, 0.5));
        AnalyticsListState page;
        page.resize(420, 1700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScrollBar *bar = page.scroll()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(page.shownCount() > 22);
        for (int scrolls = 0; scrolls < 10 && page.shownCount() < 100; ++scrolls) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(page.shownCount(), 100);
        QCOMPARE(page.findChildren<TapRow *>("analyticsRow").size(), 100);
    }

    // The list as the trader uses it, on a real page and its wheel: opened taller than its
    // first rows, it loads until the rows overflow the page and no further; a turn that stops
    // short of the end brings nothing, each turn that reaches the very end twenty rows more, up
    // to the last line; a page made taller fills again.
    void theRealPageLoadsAsItIsScrolled()
    {
        appData().mAnalytics = linesOf(QList<double>(150, 0.5));
        AnalyticsListState page;
        page.resize(420, 1700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *viewport = page.scroll()->viewport();
        QScrollBar *bar = page.scroll()->verticalScrollBar();
        const auto rows = [&] { return page.findChildren<TapRow *>("analyticsRow"); };
        // Filled when the rows run past the page's bottom, and not before.
        const auto filled = [](AnalyticsListState &list) {
            QCoreApplication::processEvents();
            const int count = list.shownCount();
            const auto shown = list.findChildren<TapRow *>("analyticsRow");
            const int height = list.scroll()->viewport()->height();
            return count > 22 && (count - 22) % 20 == 0 && shown.size() == count &&
                   shown.last()->geometry().bottom() >= height &&
                   shown.at(count - 21)->geometry().bottom() < height;
        };
        QTRY_VERIFY(filled(page));
        const auto turn = [&](int notches) {
            const QPoint at = viewport->rect().center();
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            QCoreApplication::processEvents();
        };
        int count = page.shownCount();
        turn(1);
        QVERIFY(bar->value() > 0 && bar->value() < bar->maximum());
        QCOMPARE(page.shownCount(), count);
        // Each turn short of the end leaves the rows as they are; the one that reaches the very
        // end loads, and the view stays where that turn left it.
        for (int turns = 0; count < 150; ++turns) {
            QVERIFY(turns < 1000);
            const int end = bar->maximum();
            turn(1);
            if (page.shownCount() == count) {
                QVERIFY2(bar->value() < end, "at the end, and nothing loaded");
                continue;
            }
            QCOMPARE(bar->value(), end);
            count = std::min(count + 20, 150);
            QCOMPARE(page.shownCount(), count);
            QCOMPARE(rows().size(), count);
            QTRY_VERIFY(bar->maximum() > end); // the new rows are laid out below
        }
        turn(50);
        QCOMPARE(page.shownCount(), 150);

        // A taller page over fewer rows than fill it.
        appData().mAnalytics = linesOf(QList<double>(400, 0.5));
        AnalyticsListState tall;
        tall.resize(420, 700);
        tall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tall));
        QCOMPARE(tall.shownCount(), 22);
        tall.resize(420, 6000);
        QTRY_VERIFY(filled(tall));
        QVERIFY(tall.shownCount() > 62);
    }

    // New lines move the days under the rows: a tap opens the day its row shows.
    void aTapOpensTheDayOfItsRow_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("arriving");
        QTest::addColumn<int>("row");
        QTest::newRow("a new day") << 30 << "20990101|b;ZZZ|ts;400" << 3;
        QTest::newRow("the newest day again") << 30 << "20200029|b;ZZZ|ts;400" << 1;
        QTest::newRow("a new day trims the store") << 800 << "20990101|b;ZZZ|ts;400" << 5;
    }
    void aTapOpensTheDayOfItsRow()
    {
        QFETCH(int, lines);
        QFETCH(QString, arriving);
        QFETCH(int, row);
        appData().mAnalytics = linesOf(QList<double>(lines, 0.5));
        StackNavigator navigator;
        auto *page = new AnalyticsListState;
        navigator.push([page] { return page; });
        mergeAnalytics(appData().mAnalytics, {arriving});
        const auto rows = page->findChildren<TapRow *>("analyticsRow");
        const QString shown = rows[row]->findChild<QLabel *>("rowTitle")->text();
        user_input::tap(rows[row]);
        auto *detail = qobject_cast<AnalyticsDetailState *>(navigator.top());
        QVERIFY(detail);
        QVERIFY2(shown.startsWith(detail->dateText + ' '), qPrintable(shown));
    }

    void screenshot()
    {
        QStringList lines;
        for (int i = 0; i < 60; ++i) {
            QString line = QString("202411%1|b;FPT;HPG;VNM;MWG;ACB|s;SSI|ts;%2")
                               .arg(1 + i % 28, 2, 10, QChar('0'))
                               .arg(200 + (i * 37) % 700);
            if (i % 11 == 5)
                line += "|ds";
            if (i % 7 == 3)
                line = QString("202412%1|b;VCB|s;SSI;HPG;FPT;VNM;MWG;ACB|ts;%2|mk")
                           .arg(1 + i % 28, 2, 10, QChar('0'))
                           .arg(850);
            lines << line;
        }
        appData().mAnalytics = lines;
        AnalyticsListState page;
        QVERIFY(saveScreenshot(page, "analytics_list"));
    }
};

QTEST_MAIN(TstAnalytics)
#include "tst_analytics.moc"
