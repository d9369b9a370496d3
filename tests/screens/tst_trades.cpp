// The signal trades screen: which trades it lists, in which order and with which texts, and
// what a tap on a trade hands to the front chart window.
#include "platform/url_opener.h"
#include "core/async.h"
#include "core/file_work.h"
#include "service/signal_store.h"
#include "screens/tap_row.h"
#include "screens/trade_rows.h"
#include "screens/trades.h"
#include "common/screen_fixture.h"
#include "common/user_input.h"

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace screen_fixture;

namespace {

// A store filed from signal lines as the feed delivers them.
TradeMap storeOf(const QStringList &lines)
{
    // One store of lines serves the whole loop, so each line is filed with the earlier ones known.
    // Only the trades are returned.
    SignalLines stored;
    TradeMap trades;
    for (const QString &line : lines)
        fileSignal(stored, trades, {}, line);
    return trades;
}

// An empty result leaves the separator at the end, so a trade without a result reads like "US30 D1
// / 2026-12-10 UTC / ".
QStringList texts(const std::vector<TradeRow> &rows)
{
    QStringList out;
    for (const TradeRow &row : rows)
        out << row.what + " / " + row.when + " / " + row.result;
    return out;
}

// The object names and texts of a tab's rows, top to bottom.
QStringList tabRows(TradesListState &page, bool world)
{
    // Direct children come in the order they were added to the parent, which is what the
    // comparisons rely on. The layout is a child too but no widget, so the cast skips it. A label
    // adds its own text, while a row adds that of its inner series label.
    QStringList out;
    QWidget *content = page.scroll(world)->widget();
    for (QObject *child : content->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        QString name = widget->objectName();
        if (auto *label = qobject_cast<QLabel *>(widget))
            name += ":" + label->text();
        else if (auto *text = widget->findChild<QLabel *>("seriesText"))
            name += ":" + text->text();
        out << name;
    }
    return out;
}

// Decides the tab of a trade: codes in this list belong to the world tab, others such as FPT to
// the local one.
const QStringList kWorld = {"US30", "SPX500", "GER30"};

// The row of a series in a tab, found by the key its text starts with.
QWidget *seriesRow(TradesListState &page, bool world, const QString &key)
{
    // The text is the key, a space and the count, as in "US30|D1|BUY (2) ". Matching the space as
    // well keeps a key from finding a longer one that merely starts with it.
    for (QWidget *row : page.scroll(world)->widget()->findChildren<QWidget *>("seriesRow"))
        if (const auto *text = row->findChild<QLabel *>("seriesText");
            text && text->text().startsWith(key + ' '))
            return row;
    return nullptr;
}

} // namespace

class TstTrades : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useEnglishTexts(); }
    // No chart window exists after this; a test that needs one makes it with frontWindow() before
    // it calls the page.
    void init()
    {
        appData().mTrades.clear();
        appData().mFxSymsName = kWorld;
        appData().mMdiController.reset();
    }

    // The cut-off is the UTC date eight days back, at hour and minute zero but with the present
    // seconds. In the second row 03:10:05 on the 16th at UTC+7 is 20:10:05 on the 15th in UTC,
    // which gives the 7th and 000005. In the third, eight days before March 3 is February 23.
    void cutOffKeepsThePresentSecond_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("cutOff");
        QTest::newRow("afternoon UTC")
            << QDateTime(QDate(2026, 12, 15), QTime(14, 37, 25), Qt::UTC) << 20261207000025LL;
        QTest::newRow("local clock ahead of UTC, across the date line")
            << QDateTime(QDate(2026, 12, 16), QTime(3, 10, 5), QTimeZone(7 * 3600))
            << 20261207000005LL;
        QTest::newRow("across a month")
            << QDateTime(QDate(2026, 3, 3), QTime(0, 0, 59), Qt::UTC) << 20260223000059LL;
    }
    void cutOffKeepsThePresentSecond()
    {
        QFETCH(QDateTime, now);
        QTEST(recentCutOff(now), "cutOff");
    }

    // The leading 1 of a line is not part of the code, so "1US30" is filed as US30. A last field
    // of N means no result yet. The cut-off is inclusive: 20261207000025 stays and 20261206235959
    // goes.
    void recentTradesFromSignalLines()
    {
        const TradeMap trades = storeOf({
            "1US30|D1|BUY|20261206-235959|+5", // a second before the cut-off
            "1US30|D1|BUY|20261207-000025|-2", // at the cut-off
            "1US30|D1|BUY|20261210-000000|N", "GER30|m30|BUY|20261208-093000|+1",
            "FPT|D1|BUY|20261209-000000|N",   // local: not in the world tab
            "1US30|D1|BUY|20261211-256000|N", // no clock time
            "SPX500|D1|BUY|2026121-090000|N", // too few digits: no calendar date
        });
        // Rows of different series are merged newest first, which puts the GER30 trade between the
        // two of US30. Times of 000000 and 000025 show the date alone, while 093000 adds 09:30.
        const QStringList world = texts(recentRows(trades, true, 20261207000025LL, kWorld));
        QCOMPARE(world, (QStringList{"US30 D1 / 2026-12-10 UTC / ",
                                     "GER30 m30 / 2026-12-08 – 09:30 UTC / P/L +1",
                                     "US30 D1 / 2026-12-07 UTC / P/L -2"}));
        const QStringList local = texts(recentRows(trades, false, 20261207000025LL, kWorld));
        QCOMPARE(local, (QStringList{"FPT D1 / 2026-12-09 VN / "}));
    }

    // The walk goes from the end of a series to its start and counts on ascending times. Here it
    // takes 20261210, meets 20261101 and stops, so 20261209 is not listed although it is within
    // the cut-off. A series filed out of order would lose rows this way.
    void theWalkStopsAtTheFirstOlderTrade()
    {
        TradeMap trades;
        trades["US30|D1|BUY"] = {{20261209000000, std::nullopt},
                                 {20261101000000, std::nullopt},
                                 {20261210000000, std::nullopt}};
        QCOMPARE(texts(recentRows(trades, true, 20261207000000LL, kWorld)),
                 (QStringList{"US30 D1 / 2026-12-10 UTC / "}));
    }

    void aTradeOfNoCalendarTimeOrKeyWithoutCodeIsSkipped()
    {
        TradeMap trades;
        // Month 13 is no date, but as a number it is above the cut-off. It stands last and is met
        // first, so it must be skipped without ending the walk, or the valid trade before it would
        // be lost.
        trades["US30|D1|BUY"] = {{20261208000000, std::nullopt}, {20261399000000, std::nullopt}};
        trades["|D1|BUY"] = {{20261208000000, std::nullopt}};
        trades["US30|D1"] = {{20261208000000, std::nullopt}};
        // The key with an empty code must not fall into the local tab just because its code is
        // missing from the world list.
        QCOMPARE(texts(recentRows(trades, false, 20261201000000LL, kWorld)), QStringList{});
        QCOMPARE(texts(recentRows(trades, true, 20261201000000LL, kWorld)),
                 (QStringList{"US30 D1 / 2026-12-08 UTC / "}));
        QCOMPARE(texts(seriesRows(trades, "US30|D1|BUY", kWorld)),
                 (QStringList{"US30 / 2026-12-08 UTC / "}));
    }

    // Keys ahead of the first short key keep their place and the rest is sorted from there on.
    // US30 stays first, then FPT, GER30 and ACB become ACB, FPT, GER30.
    void seriesOrderSortsFromTheFirstShortKey()
    {
        TradeMap trades;
        for (const char *key : {"US30|D1|BUY", "FPT|D1|BUY", "GER30|m30|BUY", "ACB|D1|BUY"})
            trades[key].push_back({20260105090000, std::nullopt});
        QCOMPARE(seriesOrder(trades),
                 (QStringList{"US30|D1|BUY", "ACB|D1|BUY", "FPT|D1|BUY", "GER30|m30|BUY"}));
        // None of these keys is short, so the order of insertion remains. Indexing alone creates
        // each series, which shows that one without trades is ordered too.
        TradeMap longFirst;
        for (const char *key : {"SPX500|D1|BUY", "GER30|m30|BUY", "US30|D1|BUY"})
            longFirst[key];
        QCOMPARE(seriesOrder(longFirst),
                 (QStringList{"SPX500|D1|BUY", "GER30|m30|BUY", "US30|D1|BUY"}));
    }

    void seriesRowsNeedExactlyThreeParts()
    {
        TradeMap trades;
        trades["US30|D1|BUY|X"] = {{20260105090000, std::nullopt}};
        trades["US30|H1|SELL"] = {{20260105090000, QString("+3")}, {20260106103000, std::nullopt}};
        QVERIFY(seriesRows(trades, "US30|D1|BUY|X", kWorld).empty());
        // The key of four parts gives no series rows but still counts here: one trade from it and
        // two from the H1 series make 3.
        QCOMPARE(texts(recentRows(trades, true, 20260101000000LL, kWorld)).size(), 3);
        const auto rows = seriesRows(trades, "US30|H1|SELL", kWorld);
        QCOMPARE(texts(rows), (QStringList{"US30 / 2026-01-06 – 10:30 UTC / ",
                                           "US30 / 2026-01-05 – 09:00 UTC / P/L +3"}));
        // The newest trade comes first, so index 0 is the one of January 6 without a result. A
        // signal made from a row starts out not ready; the tests of showTrade() below find it
        // ready after the jump.
        QCOMPARE(signalToShow(rows[0].trade).mKind, SigInfo::kWarning);
        QCOMPARE(*signalToShow(rows[0].trade).mTF, QString("H1"));
        QVERIFY(!signalToShow(rows[0].trade).mReady);
    }

    // Exactly three rows in either tab means that neither a series nor the note about new trades
    // slips in when nothing is stored.
    void anEmptyStoreShowsTheLinkAndTheNote()
    {
        TradesListState page;
        for (const bool world : {true, false}) {
            const QStringList rows = tabRows(page, world);
            QCOMPARE(rows.size(), 3);
            QCOMPARE(rows[0], QString("faqLink"));
            QCOMPARE(rows[1], QString("divider2"));
            QCOMPARE(rows[2], "noSignals:" + allTranslations().text("msg", "no_gensigs"));
        }
        QVERIFY(saveScreenshot(page, "trades_empty"));
    }

    void tabsListTheirSeriesAndExpandOne()
    {
        // The page compares trades with the real clock, so a fixed date would grow too old.
        // Yesterday is always within the eight days, while the trades of 2025 are older and raise
        // no note about new trades.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString recent = now.addDays(-1).toString("yyyyMMdd") + "-093000";
        appData().mTrades =
            storeOf({"1US30|D1|BUY|20250105-090000|+120.5", "1US30|D1|BUY|" + recent + "|N",
                     "FPT|D1|BUY|20250106-000000|-1.2", "GER30|m30|BUY|20250106-103000|+3"});
        TradesListState page;
        QStringList world = tabRows(page, true);
        QCOMPARE(world.count("newTrades:" + allTranslations().text("msg", "new_trades")), 1);
        QVERIFY(world.contains("seriesRow:US30|D1|BUY (2) "));
        QVERIFY(world.contains("seriesRow:GER30|m30|BUY (1) "));
        QVERIFY(!world.contains("seriesRow:FPT|D1|BUY (1) "));
        const QStringList local = tabRows(page, false);
        QVERIFY(!local.join(' ').contains("newTrades"));
        // The first two rows are the link and its divider, as in the empty tab, so the series
        // start at index 2.
        QCOMPARE(local.mid(2), (QStringList{"seriesRow:FPT|D1|BUY (1) ", "divider1"}));

        QWidget *us30 = seriesRow(page, true, "US30|D1|BUY");
        QVERIFY(us30);
        user_input::tap(us30);
        QCOMPARE(page.openKeyWorld, std::optional<QString>("US30|D1|BUY"));
        auto *expanded = page.scroll(true)->widget()->findChild<QWidget *>("seriesTrades");
        QVERIFY(expanded);
        QCOMPARE(expanded->findChildren<TapRow *>("tradeRow").size(), 2);
        QVERIFY(saveScreenshot(page, "trades_world"));
        user_input::tapTab(page.tabs(), 1);
        QCOMPARE(page.tabs()->currentIndex(), 1);
        QVERIFY(saveScreenshot(page, "trades_local"));
        user_input::tapTab(page.tabs(), 0);
        // The row is looked up again so that the test does not depend on the widget outliving the
        // first tap.
        us30 = seriesRow(page, true, "US30|D1|BUY");
        QVERIFY(us30);
        user_input::tap(us30); // a second tap on the open series closes it
        QVERIFY(!page.openKeyWorld);
        QVERIFY(!page.scroll(true)->widget()->findChild<QWidget *>("seriesTrades"));
    }

    void aSidewaysSwipeSwitchesTabsWithoutATap()
    {
        appData().mTrades = storeOf({"1US30|D1|BUY|20250105-090000|+1"});
        TradesListState page;
        // The press below lands at x 300, so the page needs a real size and an exposed window for
        // the row to be wide enough.
        page.resize(420, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *row = page.scroll(true)->widget()->findChild<TapRow *>("seriesRow");
        QVERIFY(row);
        // Moving 200 pixels to the left and only 4 down counts as a swipe: the next tab is shown
        // and the series under the finger stays closed. The way back starts on a different kind of
        // row, the link of the local tab.
        user_input::press(row, QPoint(300, 10));
        user_input::release(row, QPoint(100, 14));
        QCOMPARE(page.tabs()->currentIndex(), 1);
        QVERIFY(!page.openKeyWorld);
        auto *local = page.scroll(false)->widget()->findChild<QWidget *>("faqLink");
        user_input::press(local, QPoint(50, 5));
        user_input::release(local, QPoint(250, 8));
        QCOMPARE(page.tabs()->currentIndex(), 0);
        // A press and release at one point still opens the series, so the swipe has left no state
        // behind that blocks a tap.
        user_input::tap(row, QPoint(30, 10));
        QCOMPARE(page.openKeyWorld, std::optional<QString>("US30|D1|BUY"));
    }

    void aTapShowsTheTradeOnTheFrontWindowAndClosesOnce()
    {
        ChartWindow *window = frontWindow("VN30F1M", "D1");
        TradesListState page;
        QSignalSpy closed(&page, &TradesListState::closeRequested);
        const Trade trade{20260105090000, std::nullopt};
        // showTrade() is a coroutine. Waiting for it runs the event loop until the code, the
        // timeframe and the signal have reached the window.
        QCoro::waitFor(page.showTrade("GER30", "m30", "SELL", trade));
        QCOMPARE(window->symbol->mName, QString("GER30"));
        QCOMPARE(window->setting.tf, QString("m30"));
        QVERIFY(window->symbol->mSigToShow);
        QCOMPARE(window->symbol->mSigToShow->mTime, 20260105090000LL);
        QCOMPARE(window->symbol->mSigToShow->mKind, SigInfo::kWarning);
        QVERIFY(window->symbol->mSigToShow->mReady);
        QCOMPARE(closed.size(), 1);
        // A second tap after the jump closes nothing more and hands over nothing.
        QCoro::waitFor(page.showTrade("US30", "D1", "BUY", trade));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(window->symbol->mName, QString("GER30"));
    }

    // The same instrument object must remain, so the pointer is compared and not just the code.
    // Only the timeframe goes from D1 to H1, and the signal is still handed over.
    void aTapOnTheShownCodeOnlySwitchesTheTimeframe()
    {
        ChartWindow *window = frontWindow("US30", "D1");
        const auto instrument = window->symbol;
        TradesListState page;
        QCoro::waitFor(page.showTrade("US30", "H1", "BUY", {20260105090000, QString("+2")}));
        QCOMPARE(window->symbol, instrument);
        QCOMPARE(window->setting.tf, QString("H1"));
        QCOMPARE(window->symbol->mSigToShow->mKind, SigInfo::kBuy);
        QVERIFY(window->symbol->mSigToShow->mReady);
    }

    // The trader switches the front window to another code while its older bars are still being
    // read for the tapped trade: the signal belongs to the code it was tapped for, so the
    // window neither keeps nor gets it, even back on that code, and the page still closes.
    void aCodeSwitchedMeanwhileDropsTheSignal_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("another code") << QStringList{"GER30"};
        QTest::newRow("another code and back") << QStringList{"GER30", "US30"};
    }
    void aCodeSwitchedMeanwhileDropsTheSignal()
    {
        QFETCH(QStringList, switches);
        QTemporaryDir docs;
        appData().mDir = docs.path();
        // The bars file is empty and named after the code. It has to be the very path that the
        // FileWork below holds.
        QFile bars(docs.filePath("US30"));
        QVERIFY(bars.open(QIODevice::WriteOnly));
        bars.close();
        ChartWindow *window = frontWindow("US30", "D1");
        TradesListState page;
        QSignalSpy closed(&page, &TradesListState::closeRequested);
        // The file is being replaced: the read of older bars waits for it.
        auto replacing = std::make_unique<FileWork>(docs.filePath("US30"));
        QCoro::Task<> tap = page.showTrade("US30", "H1", "BUY", {20260105090000, std::nullopt});
        // These two checks prove that the switch comes in the middle: the call is suspended on the
        // held file, and the signal is already on the instrument for US30.
        QVERIFY(!tap.isReady());
        QVERIFY(window->symbol->mSigToShow);
        // The switches are started without waiting for them, because the file is still held at
        // this point.
        for (const QString &code : switches)
            detach(window->setSymbol(code));
        // Dropping the hold lets the read go on. It must come after the switches, otherwise the
        // jump could finish first and nothing would have changed meanwhile.
        replacing.reset();
        QCoro::waitFor(std::move(tap));
        QCOMPARE(window->symbol->mName, switches.last());
        QVERIFY(!window->symbol->mSigToShow);
        QCOMPARE(closed.size(), 1);
        // The directory is deleted with the local object at the end of the test and init() does
        // not reset this path, so it is cleared here.
        appData().mDir.reset();
    }

    void theFaqLinksOpenTheProductSite()
    {
        auto opener = std::make_unique<FakeUrlOpener>();
        // The pointer is taken before ownership moves to UrlOpener, since the local one is empty
        // afterwards. It stays valid as long as the fake is the installed instance.
        auto *links = &opener->opened;
        UrlOpener::setInstance(std::move(opener));
        TradesListState page;
        page.launchFAQ(true);
        page.launchFAQ(false);
        QCOMPARE(links->size(), 2);
        // Only the end of the path is compared, so the test does not depend on the host. The two
        // values of the flag lead to different pages.
        QVERIFY(links->at(0).path().endsWith("/blog/trade-signals-faq"));
        QVERIFY(links->at(1).path().endsWith("/blog/tn-hiu-cc-cu-hi-thng-gp"));
    }
};

// Supplies main() for the test class. The moc file is included below it because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstTrades)
#include "tst_trades.moc"
