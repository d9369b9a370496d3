/*
 * Exercises the watch list page through its widgets: tests set the shared app data and the
 * settings store, build a page, then read its rows by name or act on them with synthetic taps and
 * swipes. Results are checked in three places: the rows shown, the list in memory and the list
 * stored under "watchlist". Since the app data outlives each test, init() has to put lists,
 * dashboard, store and chart windows back to a known state first. Expected texts come from the
 * translation table, not from literals, so most checks do not depend on the wording.
 */
#include "core/preferences.h"
#include "service/site_dashboard.h"
#include "screens/page_title_bar.h"
#include "screens/watchlist.h"
#include "common/chart_desk.h"
#include "common/disk_hold.h"
#include "common/page_fixture.h"
#include "common/user_input.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include <memory>

using namespace chart_fixture;
using namespace page_fixture;

namespace {

ListRow *codeRow(const WatchListState &page, const QString &code)
{
    return shownRow(page, "code:" + code);
}

// Follows both lookups without a null check, so the code must have a row on the page and that row
// a "subtitle" label. A code with no note still has the label, with empty text.
QString subtitle(const WatchListState &page, const QString &code)
{
    return codeRow(page, code)->findChild<QLabel *>("subtitle")->text();
}

QString msg(const char *key)
{
    return allTranslations().text("msg", key);
}

// A finger that lands on the row and slides sideways by dx.
void swipe(ListRow *row, int dx)
{
    // The drag is built from a press, four moves and a release. With dx = -300 the moves land at
    // -75, -150, -225 and -300 from the centre, each 2 pixels lower, so the row sees a gradual
    // slide and not one jump.
    const QPoint from = row->rect().center();
    user_input::press(row, from);
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = from + QPointF(dx * step / 4.0, 2);
        // A move has no button of its own, hence NoButton, but the left button must be reported as
        // held for the event to count as a drag.
        QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(row, &move);
    }
    user_input::release(row, from + QPoint(dx, 2));
    // Carries out pending deleteLater() calls now, so a removed row is gone before the next check.
    // The row pointer may dangle after this, which is why callers look the row up again for each
    // swipe.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestWatchList : public QObject
{
    Q_OBJECT
    PageFixture mFixture;

private slots:
    void initTestCase() { mFixture.initTestCase(); }
    void init()
    {
        // Local and world codes are kept in separate lists. A code in neither, such as XYZW below,
        // counts as unknown.
        appData().mSymsName = {"AAA", "FPT", "HPG", "VNM"};
        appData().mFxSymsName = {"US30", "EURUSD"};
        appData().mDashboard.reset();
        appData().mWatchList.clear();
        QSettings().remove("watchlist");
        PageFixture::twoWindows();
    }
    void cleanup() { PageFixture::cleanup(); }

    void rows_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("rows");
        // An empty list shows only the hint for adding; the second hint, for removing, appears
        // once there is a code to remove.
        QTest::newRow("empty") << QStringList() << QStringList{"hint"};
        QTest::newRow("one code") << QStringList{"VNM"} << QStringList{"hint", "hint", "code:VNM"};
        QTest::newRow("in the order added")
            << QStringList{"VNM", "AAA", "US30"}
            << QStringList{"hint", "hint", "code:VNM", "code:AAA", "code:US30"};
    }
    void rows()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, rows);
        appData().mWatchList = list;
        WatchListState page;
        QCOMPARE(page.findChild<PageTitleBar *>()->title(), QString("Watchlist"));
        QCOMPARE(rowNames(page), rows);
        const QList<ListRow *> shown = shownRows(page);
        QCOMPARE(shown[0]->findChild<QLabel *>("title")->text(), msg("add_watchlist_item"));
        if (shown.size() > 1)
            QCOMPARE(shown[1]->findChild<QLabel *>("title")->text(), msg("remove_watchlist_item"));
    }

    void worldCodesGetNoAlerts()
    {
        appData().mWatchList = {"VNM", "US30"};
        WatchListState page;
        // Without a dashboard a local code has no note and no warning icon.
        QCOMPARE(subtitle(page, "VNM"), QString());
        QVERIFY(!codeRow(page, "VNM")->findChild<QLabel *>("icon"));
        QCOMPARE(subtitle(page, "US30"), msg("no_fx_alert"));
        QVERIFY(!codeRow(page, "US30")->findChild<QLabel *>("icon"));
    }

    // The warning icon follows the dashboard's note on the code; a world code shows the
    // "no alerts" text in place of its note, with or without the icon.
    void theDashboardNoteMarksTheRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("shown");
        // VNM stands in both groups of the dashboard text used below, so its note joins the two
        // texts in the order of the groups. US30 stands only in d1up, HPG and EURUSD in neither.
        const QString both = msg("d1up") + " | " + msg("highvol");
        QTest::newRow("local code with a note") << "VNM" << true << both;
        QTest::newRow("local code without a note") << "HPG" << false << QString();
        QTest::newRow("world code with a note") << "US30" << true << msg("no_fx_alert");
        QTest::newRow("world code without a note") << "EURUSD" << false << msg("no_fx_alert");
    }
    void theDashboardNoteMarksTheRow()
    {
        QFETCH(QString, code);
        QFETCH(bool, warning);
        QFETCH(QString, shown);
        appData().mDashboard =
            std::make_unique<SiteDashboard>("dashboard20240105|d1up:VNM,US30|highvol:FPT,VNM");
        appData().mWatchList = {code};
        WatchListState page;
        const ListRow *row = codeRow(page, code);
        QCOMPARE(bool(row->findChild<QLabel *>("icon")), warning);
        const QLabel *note = row->findChild<QLabel *>("subtitle");
        QCOMPARE(note->text(), shown);
        // The page is never shown here, so isVisible() would be false for any label.
        // isVisibleTo(row) asks whether the label would appear together with its row.
        QCOMPARE(note->isVisibleTo(row), !shown.isEmpty());
    }

    void aSwipeRemovesTheCodeForGood()
    {
        appData().mWatchList = {"VNM", "FPT"};
        // Seeds the store with both codes, so the empty list expected at the end cannot be what
        // was there from the start.
        QSettings().setValue("watchlist", appData().mWatchList);
        WatchListState page;
        // Fixes the width the slides are measured against: 60 of 400 pixels springs back, 300 in
        // either direction removes the row.
        page.resize(400, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A short slide springs back; the hints do not move at all.
        swipe(codeRow(page, "FPT"), 60);
        QCOMPARE(appData().mWatchList, (QStringList{"VNM", "FPT"}));
        QCOMPARE(codeRow(page, "FPT")->swipeOffset(), 0);
        swipe(shownRows(page).front(), -300);
        // Two hints and two codes: the long slide on a hint removed nothing.
        QCOMPARE(rowNames(page).size(), 4);

        swipe(codeRow(page, "FPT"), -300);
        QCOMPARE(appData().mWatchList, QStringList{"VNM"});
        QCOMPARE(rowNames(page), (QStringList{"hint", "hint", "code:VNM"}));
        // Slides the other way, and takes off the last code, so the hint for removing goes too.
        swipe(codeRow(page, "VNM"), 300);
        QCOMPARE(rowNames(page), QStringList{"hint"});
        // What the next start reads back.
        QTRY_VERIFY(QSettings().contains("watchlist"));
        QTRY_COMPARE(QSettings().value("watchlist").toStringList(), QStringList());
    }

    // The list is stored on the disk thread: while that thread waits for the disk, a swipe still
    // takes the code off at once, and the store's file is written only after.
    void aRemovalWaitsForNoDisk()
    {
        appData().mWatchList = {"VNM", "FPT"};
        QSettings().setValue("watchlist", appData().mWatchList);
        // Forces the seeded list into the file, so that the bytes read next are a settled starting
        // point.
        QSettings().sync();
        const auto onDisk = [] {
            QFile file(QSettings().fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = onDisk();
        WatchListState page;
        page.resize(400, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Held by pointer so the disk thread can be let go in mid-test; a check that fails earlier
        // lets it go as well, through the destructor.
        auto hold = std::make_unique<DiskHold>();
        swipe(codeRow(page, "FPT"), -300);
        QCOMPARE(rowNames(page), (QStringList{"hint", "hint", "code:VNM"}));
        // The new list can already be read through preferences while the file still has the old
        // bytes.
        QCOMPARE(preferences::value("watchlist").toStringList(), QStringList{"VNM"});
        // Gives a write that does not wait for the held thread time to show up in the file.
        QTest::qWait(50);
        QVERIFY2(onDisk() == before, "the store was written on the interface thread");
        hold.reset();
        QTRY_VERIFY(onDisk() != before);
        QCOMPARE(QSettings().value("watchlist").toStringList(), QStringList{"VNM"});
    }

    void aTapOpensOnlyACodeNoWindowShows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("front");
        QTest::addColumn<bool>("closes");
        // The window behind the front one shows AAA: nothing changes, the page closes.
        QTest::newRow("shown behind the front window") << "AAA"
                                                       << "HPG" << true;
        QTest::newRow("shown by the front window") << "HPG"
                                                   << "HPG" << true;
        QTest::newRow("shown by no window") << "VNM"
                                            << "VNM" << true;
        QTest::newRow("world code") << "US30"
                                    << "US30" << true;
        // A stored code the symbol lists no longer hold opens nothing.
        QTest::newRow("not in the lists") << "XYZW"
                                          << "HPG" << false;
    }
    void aTapOpensOnlyACodeNoWindowShows()
    {
        QFETCH(QString, code);
        QFETCH(QString, front);
        QFETCH(bool, closes);
        // Set directly, so even a code missing from the symbol lists gets a row to tap.
        appData().mWatchList = {code};
        WatchListState page;
        QSignalSpy closed(&page, &WatchListState::closeRequested);
        tap(codeRow(page, code));
        QCOMPARE(closed.size(), closes ? 1 : 0);
        // The last window in the list is the front one. A tap changes the symbol of that window at
        // most; the one behind keeps AAA in each case.
        const auto &windows = appData().mMdiController->windows;
        QCOMPARE(windows.back()->symbol->mName, front);
        QCOMPARE(windows.front()->symbol->mName, QString("AAA"));
    }

    void theHeaderMenuEditsWhatThePageShows()
    {
        // Drops the two windows made by init() before the desk brings its own chart.
        appData().mMdiController.reset();
        ChartDesk desk("HPG");
        appData().mWatchList = {"VNM"};
        const auto choose = [&] {
            // The menu is opened by a direct call with no press before it, so the tap position is
            // set by hand.
            desk.view()->lastTapDown = QPointF(40, 40);
            desk.view()->showPopupMenu();
            auto *menu = desk.view()->findChild<QMenu *>();
            QVERIFY(menu);
            // The menu may be deleted as it closes; the guarded pointer then turns null, and the
            // wait below accepts either a deleted or a hidden menu.
            const QPointer<QMenu> open(menu);
            QVERIFY(user_input::tapMenuEntry(menu, menu->actions().front()));
            QTRY_VERIFY(!open || !open->isVisible());
            // Clears away a menu waiting for deletion, so the next call's findChild() does not
            // pick up the old one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // The same first entry works as a toggle: this call adds HPG after VNM, the second one
        // takes it off again.
        choose();
        {
            WatchListState page;
            QCOMPARE(rowNames(page), (QStringList{"hint", "hint", "code:VNM", "code:HPG"}));
        }
        choose();
        WatchListState page;
        QCOMPARE(rowNames(page), (QStringList{"hint", "hint", "code:VNM"}));
        QTRY_COMPARE(QSettings().value("watchlist").toStringList(), QStringList{"VNM"});
    }

    void screenshot()
    {
        appData().mDashboard =
            std::make_unique<SiteDashboard>("dashboard20240105|d1up:VNM,US30|highvol:FPT,VNM");
        // One row for each look: two notes, none, a world code with and without the icon, and a
        // single note.
        appData().mWatchList = {"VNM", "HPG", "US30", "EURUSD", "FPT"};
        WatchListState page;
        page.resize(420, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(saveScreenshot(page, "watchlist.png"));
    }

    // The market dashboard has no page of its own: its notes stand under the watch list's codes.
    void dashboardNotesScreenshot()
    {
        AppData &app = appData();
        app.mTrades["VNM|D1|BUY"] = {Trade{20261214000000, std::nullopt}};
        app.mAnalytics = {"20261214|b;FPT;SSI|s;HPG|ts;640"};
        app.mDashboard = std::make_unique<SiteDashboard>(
            "dashboard20261214|d1up:VNM,HPG|highvol:VNM|breakdown:AAA");
        app.mWatchList = {"VNM", "HPG", "FPT", "AAA", "US30"};
        // init() resets the dashboard but not the trades or analytics, so they are cleared here,
        // also when a failed check returns early. The page is declared later and so is destroyed
        // before this runs.
        const auto clear = qScopeGuard([&app] {
            app.mTrades.clear();
            app.mAnalytics.clear();
            app.mDashboard.reset();
        });
        WatchListState page;
        // The parts of a note have a fixed order: an open trade or a buy or sell list entry first,
        // then the dashboard's groups. HPG, in the sell list and in d1up, shows the sell text
        // before the d1up text.
        QCOMPARE(subtitle(page, "VNM"), "BUY | " + msg("d1up") + " | " + msg("highvol"));
        QCOMPARE(subtitle(page, "HPG"), msg("sell_list_detail") + " | " + msg("d1up"));
        QCOMPARE(subtitle(page, "FPT"), msg("buy_list_detail"));
        QCOMPARE(subtitle(page, "AAA"), msg("breakdown"));
        page.resize(420, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(saveScreenshot(page, "market_dashboard.png"));
    }
};

QTEST_MAIN(TestWatchList)
#include "tst_watchlist.moc"
