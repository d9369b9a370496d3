/*
 * Follows one Symbol from received minutes to the commands it sends. Bars are merged into mT1Bars,
 * folded into mTnBars for the shown timeframe and saved in a file named after the code, from which
 * older history is read back. Each test gets a new Symbol from init(), which also points the
 * shared appData() to a temporary directory and collects outgoing feed texts in mSent; cleanup()
 * takes the sender and the connection away again. Where folding is tested, the expected list is
 * made by folding the whole run of minutes anew. The directory lasts for the whole run, so tests
 * that read a file write it themselves first.
 */
#include "core/completion_handle.h"
#include "core/wall_clock.h"
#include "market/adjustment.h"
#include "market/aggregation.h"
#include "market/feed_send.h"
#include "market/sym_info.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/site_dashboard.h"
#include "common/bar_samples.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Received bars, older history, the feed commands of a history request, the descriptive texts
// and the adjustment lines.
namespace {

constexpr int kDay = 20240105;

// Minute k becomes hour k / 60 and minute k % 60: k = 75 on 20240105 gives 20240105011500. More
// than 1440 minutes would give hours past 23. Each bar has volume 100.
std::vector<Bar> dayMinutes(int count, int date = kDay)
{
    std::vector<Bar> bars;
    for (int k = 0; k < count; ++k)
        bars.push_back(sampleBar(qint64(date) * 1000000 + (k / 60) * 10000 + (k % 60) * 100, 100));
    return bars;
}

// Minutes from "hhmm:volume" texts of kDay, or "dd.hhmm:volume:close" texts of days of
// January 2024.
std::vector<Bar> minuteBars(const QStringList &texts)
{
    // "0902:50" gives 20240105090200 with volume 50, and "04.2300:100:10" gives 20240104230000
    // with volume 100 and close 10. Without a dot the whole first section is the time.
    std::vector<Bar> out;
    for (const QString &text : texts) {
        const QString when = text.section(':', 0, 0);
        const qint64 date = when.contains('.') ? 20240100 + when.section('.', 0, 0).toInt() : kDay;
        Bar bar = sampleBar(date * 1000000 + when.section('.', -1).toInt() * 100,
                            text.section(':', 1, 1).toInt());
        // The close is optional. The high is raised along with it, so that a bar never closes
        // above its own high.
        if (const QString close = text.section(':', 2); !close.isEmpty()) {
            bar.mClose = close.toDouble();
            bar.mHigh = std::max(bar.mHigh, bar.mClose);
        }
        out.push_back(bar);
    }
    return out;
}

// The timeframe list that a run of minutes folds into.
std::vector<Bar> folded(const std::vector<Bar> &minutes, int tf, bool isFx = false)
{
    // Folding starts from an empty list and takes the minutes in order, which makes this the
    // reference for lists that were changed in place.
    std::vector<Bar> list;
    for (const Bar &b : minutes)
        addBar2TnBarList(b, tf, list, isFx);
    return list;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Truncating removes what an earlier test left under the same name. The file closes at the end
    // of the function, so the bytes are out before the symbol reads them.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TstSymbolBars : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    std::shared_ptr<Symbol> mSym;
    QStringList mSent;
    QWebSocket *mSocket = nullptr;

private Q_SLOTS:
    void init()
    {
        appData().mDir = mDir.path();
        // The list of world codes is emptied before the symbol is made, so ABC is an ordinary
        // code. The world row further down adds its name first and then makes a new symbol.
        appData().mFxSymsName.clear();
        // The tick is the clock against which the age of the market depth is measured.
        appData().mTick = 1000;
        mSym = std::make_shared<Symbol>("ABC");
        mSent.clear();
        setFeedSender([this](const QString &text) { mSent << text; });
    }
    void cleanup()
    {
        // The sender captures this test object, so it must not stay installed after the test.
        setFeedSender({});
        appData().mSubscription.reset();
        appData().mChannel.reset();
    }

    void newLaterMinuteIsFoldedAndSaved()
    {
        // 600 minutes run from 00:00 to 09:59, so the bar received below, at 10:00, is the next
        // minute and also opens a new five-minute bar.
        std::vector<Bar> bars = dayMinutes(600);
        writeFile(mDir.path() + "/ABC", serialize(bars));
        mSym->mT1Bars = bars;
        mSym->mTF = 5;
        for (const Bar &b : bars)
            addBar2TnBarList(b, 5, mSym->mTnBars, false);
        // A point other than the origin is set so that its reset by the new bar can be seen.
        mSym->setTapPoint({3, 4});
        const Bar next = sampleBar(qint64(kDay) * 1000000 + 100000, 7);
        QVERIFY(mSym->addBars({next}));
        QCOMPARE(mSym->mT1Bars.size(), std::size_t(601));
        QVERIFY(!mSym->mTnBars.empty());
        QCOMPARE(mSym->mTnBars.back().mDateTime, next.mDateTime);
        QCOMPARE(mSym->tapPoint(), QPointF());
        QFile file(mDir.path() + "/ABC");
        // A record takes 28 bytes, so 601 records mean that the file gained the one new bar.
        QCOMPARE(file.size(), qint64(601 * 28));
        // The same bar again changes nothing, not even the market depth.
        mSym->mMarketDepth->append(DepthRow{"1", "2", "3", "4"});
        // With the tick at 1000 this depth is far older than the limit tested in depthAge(). It
        // stays only because no bar changed.
        mSym->mDepthTick = 0;
        QVERIFY(!mSym->addBars({next}));
        QCOMPARE(mSym->mMarketDepth->size(), 1);
    }

    void fullerLastMinute_data()
    {
        QTest::addColumn<int>("tf");
        QTest::newRow("five minutes") << 5;
        QTest::newRow("one minute") << 1;
    }
    void fullerLastMinute()
    {
        QFETCH(int, tf);
        mSym->mTF = tf;
        mSym->mT1Bars = dayMinutes(10);
        if (tf != 1)
            for (const Bar &b : mSym->mT1Bars)
                addBar2TnBarList(b, tf, mSym->mTnBars, false);
        // At five minutes the last bar covers 00:05 to 00:09 with a volume of 500. The fuller
        // minute has to raise it to 550; adding its whole 150 would count the first 100 twice.
        const qint64 before = tf != 1 ? mSym->mTnBars.back().mVolume : 0;
        Bar fuller = mSym->mT1Bars.back();
        fuller.mVolume = 150;
        QVERIFY(mSym->addBars({fuller}, false));
        // The delta is the gain of the last minute, 150 - 100, not its new volume.
        QCOMPARE(mSym->mLastVolDelta, 50);
        if (tf != 1)
            QCOMPARE(mSym->mTnBars.back().mVolume, before + 50);
        else
            QVERIFY(mSym->mTnBars.empty());
    }

    // A merge that inserts or replaces a minute before the old last one folds every minute
    // into the timeframe list once: the list equals the folding of the one-minute list.
    void mergedMinutesFoldOnce_data()
    {
        // "hhmm:volume" per bar
        QTest::addColumn<int>("tf");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("received");
        // The minute 09:02 is missing from the held bars, so receiving it inserts it before the
        // last one.
        const QStringList gap{"0900:100", "0901:200", "0903:150"};
        QTest::newRow("a minute inserted before the last") << 5 << gap << QStringList{"0902:50"};
        QTest::newRow("inserted and a later minute in one batch")
            << 5 << gap << QStringList{"0902:50", "0904:70", "0905:80"};
        // 09:02 belongs to the first of three five-minute bars, so a bar in the middle of the list
        // has to change while the later ones stay.
        QTest::newRow("inserted into an earlier bar")
            << 5 << QStringList{"0900:100", "0901:100", "0905:100", "0906:100", "0911:100"}
            << QStringList{"0902:40"};
        // Only 09:01 differs, 260 instead of 200; the two equal minutes must not add their volume
        // again.
        QTest::newRow("an earlier minute replaced by a fuller one")
            << 5 << gap << QStringList{"0900:100", "0901:260", "0903:150"};
        // 09:30 goes into the first hour. 10:00 comes before 10:01, which had been the first
        // minute of the second hour.
        QTest::newRow("hourly") << 60 << QStringList{"0900:100", "0959:100", "1001:100"}
                                << QStringList{"0930:40", "1000:30"};
    }
    void mergedMinutesFoldOnce()
    {
        QFETCH(int, tf);
        QFETCH(QStringList, held);
        QFETCH(QStringList, received);
        mSym->mTF = tf;
        mSym->mT1Bars = minuteBars(held);
        mSym->mTnBars = folded(mSym->mT1Bars, tf);
        QVERIFY(mSym->addBars(minuteBars(received), false));
        // A minute folded twice shows up as extra volume. In the first row the bar of 09:00 must
        // come to 100 + 200 + 50 + 150 = 500.
        QCOMPARE(describeBars(mSym->mTnBars), describeBars(folded(mSym->mT1Bars, tf)));
    }

    // A minute inserted or replaced in a bar whose first minute memory no longer holds (the
    // one-minute list keeps only its last minutes, the timeframe list far more) is folded into
    // that bar at once: the list equals the folding of the whole history with the minute in it,
    // prices included. A minute earlier than a bar's first minute opens that bar.
    void insertedMinuteFoldsIntoItsBar_data()
    {
        // "dd.hhmm:volume:close" per bar, dd the day of January 2024
        QTest::addColumn<int>("tf");
        QTest::addColumn<bool>("world");
        QTest::addColumn<QStringList>("history");
        // Index of the first history minute still in mT1Bars. The minutes before it exist only as
        // part of the folded list.
        QTest::addColumn<int>("heldFrom");
        QTest::addColumn<QStringList>("received");
        const QStringList hours{"05.0800:100:10", "05.0805:100:11", "05.0810:100:12",
                                "05.0820:100:13", "05.0830:100:14"};
        // Memory begins at 08:10, so 08:00 and 08:05 are known only through the folded bar.
        // Rebuilding the bar from the held minutes would lose their volume of 200 and the true
        // open.
        QTest::newRow("H4, a minute inserted")
            << 240 << false << hours << 2 << QStringList{"05.0815:40:20"};
        QTest::newRow("H4, a minute inserted after the bar's last one")
            << 240 << false << QStringList{"05.0800:100:10", "05.0900:100:11", "05.1100:100:12",
                                           "05.1300:100:13"}
            << 1 << QStringList{"05.1130:40:20"};
        // 08:05 is the first minute held and grows from 100 to 260, so the bar may gain only 160.
        QTest::newRow("H4, a minute replaced by a fuller one")
            << 240 << false << hours << 1
            << QStringList{"05.0805:260:21", "05.0810:100:12", "05.0820:100:13"};
        // The history crosses midnight and a weekend: 5 January 2024 is a Friday and the 8th a
        // Monday.
        QTest::newRow("D1 of a world code")
            << 1440 << true
            << QStringList{"04.2300:100:10", "05.0000:100:11", "05.0400:100:12", "05.0900:100:13",
                           "05.1500:100:14", "08.0100:100:15"}
            << 3 << QStringList{"05.1200:40:20", "05.1600:30:22"};
        QTest::newRow("H1, earlier than its bar's first minute")
            << 60 << false
            << QStringList{"05.0800:100:10", "05.0830:100:11", "05.0850:100:12", "05.0915:100:13",
                           "05.0930:100:14"}
            << 2 << QStringList{"05.0905:40:20"};
        // One batch covers three cases: 09:15 goes in front of the bar's first minute, 09:26
        // behind its last one, and 09:31 starts a new bar.
        QTest::newRow("m15, earlier than its bar's first minute, with a later minute")
            << 15 << false
            << QStringList{"05.0900:100:10", "05.0910:100:11", "05.0920:100:12", "05.0925:100:13"}
            << 1 << QStringList{"05.0915:40:20", "05.0926:50:21", "05.0931:60:22"};
    }
    void insertedMinuteFoldsIntoItsBar()
    {
        QFETCH(int, tf);
        QFETCH(bool, world);
        QFETCH(QStringList, history);
        QFETCH(int, heldFrom);
        QFETCH(QStringList, received);
        // Prices are part of the text, so a wrong open or high is noticed even when the volume is
        // right. The seconds are cut off the time.
        const auto describe = [](const std::vector<Bar> &list) {
            QStringList parts;
            for (const Bar &b : list)
                parts << QString("%1 o%2 h%3 l%4 c%5 v%6")
                             .arg(b.mDateTime / 100)
                             .arg(b.mOpen)
                             .arg(b.mHigh)
                             .arg(b.mLow)
                             .arg(b.mClose)
                             .arg(b.mVolume);
            return parts.join(" | ");
        };
        if (world) {
            // The name must be known as a world code when the new symbol is asked isFx(); the
            // check below makes sure the row really tests that folding.
            appData().mFxSymsName << "US30";
            mSym = std::make_shared<Symbol>("US30");
        }
        QCOMPARE(mSym->isFx(), world);
        const std::vector<Bar> all = minuteBars(history);
        mSym->mTF = tf;
        mSym->mTnBars = folded(all, tf, world);
        mSym->mT1Bars.assign(all.begin() + heldFrom, all.end());
        // The reference has the received minutes merged into the full history, including the part
        // the symbol no longer holds as minutes.
        std::vector<Bar> whole = all;
        QVERIFY(mergeBars(whole, minuteBars(received)) >= 0);
        QVERIFY(mSym->addBars(minuteBars(received), false));
        QCOMPARE(describe(mSym->mTnBars), describe(folded(whole, tf, world)));
    }

    void pendingRequestKeepsVolumeDelta()
    {
        mSym->mT1Bars = dayMinutes(10);
        // A pending request is simulated. The volume still rises from 100 to 150 and addBars()
        // reports a change, but the delta remains 0.
        mSym->mUpdaterScheduler = CompletionHandle::create();
        Bar fuller = mSym->mT1Bars.back();
        fuller.mVolume = 150;
        QVERIFY(mSym->addBars({fuller}, false));
        QCOMPARE(mSym->mLastVolDelta, 0);
    }

    void listsAreCut_data()
    {
        QTest::addColumn<bool>("loadedMore");
        QTest::addColumn<int>("sizeAfter");
        QTest::newRow("live") << false << 600;
        QTest::newRow("after older history") << true << 1201;
    }
    void listsAreCut()
    {
        QFETCH(bool, loadedMore);
        QFETCH(int, sizeAfter);
        // The last of the 1201 minutes is taken off and received again, so it is addBars() that
        // brings the list to 1201.
        std::vector<Bar> bars = dayMinutes(1201);
        const Bar last = bars.back();
        bars.pop_back();
        mSym->mT1Bars = bars;
        mSym->mLoadedMore = loadedMore;
        QVERIFY(mSym->addBars({last}, false));
        // A live list of 1201 is cut to 600, while a list with older history loaded keeps
        // everything. The last time, checked next, shows that the cut takes the oldest bars.
        QCOMPARE(mSym->mT1Bars.size(), std::size_t(sizeAfter));
        QCOMPARE(mSym->mT1Bars.back().mDateTime, last.mDateTime);
    }

    void depthAge_data()
    {
        QTest::addColumn<qint64>("tick");
        QTest::addColumn<int>("rowsAfter");
        // The depth is stamped with tick 100 below: at 111 its age is 11 and it is cleared, at 110
        // it is 10 and it stays.
        QTest::newRow("11 ticks later") << qint64(111) << 0;
        QTest::newRow("10 ticks later") << qint64(110) << 1;
    }
    void depthAge()
    {
        QFETCH(qint64, tick);
        QFETCH(int, rowsAfter);
        mSym->mT1Bars = dayMinutes(3);
        mSym->mMarketDepth->append(DepthRow{"1", "2", "3", "4"});
        mSym->mDepthTick = 100;
        appData().mTick = tick;
        // The held minutes end at 00:02 and this one is 00:05. A bar that really is new is needed,
        // because an unchanged list leaves the depth alone.
        Bar next = sampleBar(qint64(kDay) * 1000000 + 500, 1);
        QVERIFY(mSym->addBars({next}, false));
        QCOMPARE(mSym->mMarketDepth->size(), rowsAfter);
    }

    void emptyListTakesNoBars()
    {
        // The call returns true although nothing was taken, so its result does not tell whether
        // bars were added.
        QVERIFY(mSym->addBars(dayMinutes(3), false));
        QVERIFY(mSym->mT1Bars.empty());
    }

    void olderHistory_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<int>("fileRecords");
        QTest::addColumn<int>("shown");
        // Only the sign is used: a positive value means that something older is loaded.
        QTest::addColumn<int>("expectedSize"); // -1: nothing loaded
        QTest::newRow("m5 of 600 bars") << 5 << 20000 << 600 << 1;
        QTest::newRow("m1 already at the start") << 1 << 600 << 600 << -1;
    }
    void olderHistory()
    {
        QFETCH(int, tf);
        QFETCH(int, fileRecords);
        QFETCH(int, shown);
        QFETCH(int, expectedSize);
        std::vector<Bar> all;
        // 20000 records need 20000 / 1200 + 1 = 17 days of 1200 minutes. These make 20400 bars,
        // and the resize below drops the surplus at the end.
        for (int d = 0; d < fileRecords / 1200 + 1; ++d) {
            std::vector<Bar> day = dayMinutes(1200, 20240101 + d);
            all.insert(all.end(), day.begin(), day.end());
        }
        all.resize(std::size_t(fileRecords));
        writeFile(mDir.path() + "/ABC", serialize(all));
        mSym->mTF = tf;
        std::vector<Bar> list;
        // For 600 shown m5 bars this is 20000 - 600 * 5 = 17000, so the list covers the last 3000
        // minutes. In the m1 row it is 0, and nothing older exists.
        const qint64 start = qint64(all.size()) - qint64(shown) * tf;
        for (std::size_t k = std::size_t(start); k < all.size(); ++k)
            addBar2TnBarList(all[k], tf, list, false);
        (tf == 1 ? mSym->mT1Bars : mSym->mTnBars) = list;
        mSym->mDrawBarIdx = 0;
        const qint64 firstShown = list.front().mDateTime;
        // Loading adds up to 600 bars of the shown timeframe, here 600 + 600 = 1200, for which the
        // last 6000 minutes of the file are needed.
        const std::size_t wantedBars = list.size() + 600;
        const bool loaded = QCoro::waitFor(mSym->loadMoreData());
        // The flag is set even when the file had nothing older to give, so this check stands
        // before the early return.
        QVERIFY(mSym->mLoadedMore);
        QCOMPARE(loaded, expectedSize > 0);
        if (expectedSize < 0)
            return;
        const std::vector<Bar> &after = mSym->getDrawBars();
        std::vector<Bar> expected;
        for (std::size_t k = all.size() - wantedBars * tf; k < all.size(); ++k)
            addBar2TnBarList(all[k], tf, expected, false);
        QCOMPARE(after.size(), expected.size());
        QCOMPARE(after.front().mDateTime, expected.front().mDateTime);
        // The view must not jump: the draw index moves with the bars put in front, from 0 to 599,
        // and the bar that was first on screen is now at 600.
        QCOMPARE(after.at(std::size_t(mSym->mDrawBarIdx) + 1).mDateTime, firstShown);
    }

    void olderHistoryNeedsWholeRecords()
    {
        // 1000 bytes are 35 records of 28 bytes with 20 left over, so the whole file is refused
        // and the held bars stay.
        writeFile(mDir.path() + "/ABC", QByteArray(1000, '\x01'));
        mSym->mT1Bars = dayMinutes(5);
        QVERIFY(!QCoro::waitFor(mSym->loadMoreData()));
        QCOMPARE(mSym->mT1Bars.size(), std::size_t(5));
    }

    void referenceDay_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<qint64>("reference");
        QTest::newRow("Wednesday") << QDate(2024, 1, 10) << qint64(20240110);
        // A Monday refers back to the Friday before it, as Saturday and Sunday do.
        QTest::newRow("Monday") << QDate(2024, 1, 8) << qint64(20240105);
        QTest::newRow("Sunday") << QDate(2024, 1, 7) << qint64(20240105);
        QTest::newRow("Saturday") << QDate(2024, 1, 6) << qint64(20240105);
    }
    void referenceDay()
    {
        QFETCH(QDate, today);
        QFETCH(qint64, reference);
        QCOMPARE(Symbol::referenceDay(today), reference);
    }

    void historyCommandTexts_data()
    {
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds dropped")
            << qint64(20240105142959)
            << R"({"cmd":"updatev3","name":"1EURUSD","date":20240105,"time":142900,"unsub":"VNM"})";
        // The time is sent as a number, so 09:05 becomes 90500 without its leading zero.
        QTest::newRow("morning")
            << qint64(20240105090500)
            << R"({"cmd":"updatev3","name":"1EURUSD","date":20240105,"time":90500,"unsub":"VNM"})";
    }
    void historyCommandTexts()
    {
        QFETCH(qint64, last);
        QFETCH(QString, text);
        QCOMPARE(Symbol::historyCommand("1EURUSD", last, "VNM"), text);
    }

    // The first request of a connection asks for the extras once; later ones only for bars.
    void firstRequestSendsExtrasOnce()
    {
        // The socket is never opened. Its presence and the subscription are enough for commands to
        // go out, and these end in the sender set by init().
        appData().mChannel.reset(new QWebSocket);
        appData().mSubscription = FeedSubscription{};
        appData().mAnalytics.clear();
        appData().mGenSignals.clear();
        appData().mDashboard.reset();
        // A fixed Wednesday keeps the refresh of Mondays out of this test.
        const ScopedWallClock wednesday(QDateTime(QDate(2024, 1, 10), QTime(10, 0)));
        mSym->mT1Bars = {sampleBar(20240110093512)};
        QCoro::waitFor(mSym->sendHistoryCmd("", true));
        QCOMPARE(mSent.size(), 4);
        QVERIFY(mSent[0].startsWith(R"({"cmd":"updatev3","name":"ABC",)"));
        QVERIFY(mSent[0].contains(R"("time":93500)"));
        // The order of the extras is part of the check. Each asks from date 0, since nothing is
        // held yet.
        QCOMPARE(mSent.mid(1), (QStringList{R"({"cmd":"getana","date_from":0})",
                                            R"({"cmd":"getsiggen","date_from":0})",
                                            R"({"cmd":"getdashboard","date_from":0})"}));
        mSent.clear();
        QCoro::waitFor(mSym->sendHistoryCmd("", false));
        QCOMPARE(mSent.size(), 1);
    }

    // The first request of a Monday asks for every signal again, once that Monday: the date is
    // kept in memory and in the preferences, so a later connect (or a restart) the same day asks
    // from the latest trade again. Other days always ask from the latest trade.
    void signalsAskedFromOnTheDay_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<qint64>("refreshedBefore"); // the stored date of the last refresh
        QTest::addColumn<qint64>("dateFrom");
        QTest::addColumn<qint64>("refreshedAfter");
        QTest::newRow("Monday, first request") << QDate(2024, 1, 8) << qint64(20240101)
                                               << qint64(0) << qint64(20240108);
        QTest::newRow("Monday, never refreshed") << QDate(2024, 1, 8) << qint64(0) << qint64(0)
                                                 << qint64(20240108);
        QTest::newRow("Monday, refreshed already") << QDate(2024, 1, 8) << qint64(20240108)
                                                   << qint64(20240103) << qint64(20240108);
        // A missed Monday is not made up for on another day, and the stored date stays as it was.
        QTest::newRow("Tuesday after a Monday without a connect")
            << QDate(2024, 1, 9) << qint64(20240101) << qint64(20240103) << qint64(20240101);
        QTest::newRow("Sunday") << QDate(2024, 1, 7) << qint64(20240101) << qint64(20240103)
                                << qint64(20240101);
        QTest::newRow("Friday") << QDate(2024, 1, 5) << qint64(20240101) << qint64(20240103)
                                << qint64(20240101);
    }
    void signalsAskedFromOnTheDay()
    {
        QFETCH(QDate, today);
        QFETCH(qint64, refreshedBefore);
        QFETCH(qint64, dateFrom);
        QFETCH(qint64, refreshedAfter);
        QStandardPaths::setTestModeEnabled(true);
        AppData &app = appData();
        app.mChannel.reset(new QWebSocket);
        app.mSubscription = FeedSubscription{};
        app.mGenSignals.clear();
        app.mTrades.clear();
        // The two series end on 20240102 and 20240103. The later date is the one expected whenever
        // the signals are not refreshed in full.
        QCOMPARE(app.addGenSignal("FPT|D1|BUY|20240102-093000|+2"), qint64(1));
        QCOMPARE(app.addGenSignal("FPT|D1|SELL|20240103-093000|N"), qint64(1));
        // The date is set in memory and in the preferences, so the row starts from the same state
        // in both places.
        app.mLastRefreshAnaSiggen = refreshedBefore;
        QSettings().setValue("lastRefreshAnaSiggen", refreshedBefore);
        // Afternoon, so that the local date is the same in every time zone of the machine.
        const ScopedWallClock clock(QDateTime(today, QTime(12, 0)));
        // For 8 January this gives 20240108093512. The qint64 factor is needed because the product
        // does not fit an int.
        mSym->mT1Bars = {sampleBar((today.year() * 10000 + today.month() * 100 + today.day()) *
                                       qint64(1000000) + 93512)};
        QCoro::waitFor(mSym->sendHistoryCmd("", true));
        QCOMPARE(mSent.size(), 4);
        // Index 2 is the signals request, behind the bars and the analytics.
        QCOMPARE(mSent[2], QString(R"({"cmd":"getsiggen","date_from":%1})").arg(dateFrom));
        QCOMPARE(app.mLastRefreshAnaSiggen, refreshedAfter);
        // The preferences may be written a little later than the value in memory, so they are
        // polled.
        QTRY_COMPARE(QSettings().value("lastRefreshAnaSiggen").toLongLong(), refreshedAfter);
        // A second connect the same day asks from the latest trade.
        mSent.clear();
        // This holds for the Monday rows too, because the first request has set the refresh date
        // to that day.
        QCoro::waitFor(mSym->sendHistoryCmd("", true));
        QCOMPARE(mSent.size(), 4);
        QCOMPARE(mSent[2], QString(R"({"cmd":"getsiggen","date_from":20240103})"));
        app.mGenSignals.clear();
        app.mTrades.clear();
    }

    void disconnectedFeedCompletesTheRequest()
    {
        mSym->mT1Bars = dayMinutes(3);
        // No connection exists here, so no reply could ever complete the handle. The request has
        // to do it itself, or whoever waits for it would wait on.
        mSym->mUpdaterScheduler = CompletionHandle::create();
        QCoro::waitFor(mSym->sendHistoryCmd("", true));
        QVERIFY(mSym->mUpdaterScheduler->isCompleted());
        QVERIFY(mSent.isEmpty());
    }

    void symInfoLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("fullName");
        QTest::newRow("five fields") << "ABC, Alpha Inc ,Alpha,Sub,x" << "Alpha Inc";
        // With six fields the extra comma is taken as part of the full name. The two pieces are
        // joined without it, "Alpha" and " Inc" giving "Alpha Inc".
        QTest::newRow("comma in the full name") << "ABC,Alpha, Inc,Alpha,Sub,x" << "Alpha Inc";
        QTest::newRow("seven fields") << "ABC,a,b,c,d,e,f" << "";
        // The code has to match as a whole; "ABCD" only begins like "ABC".
        QTest::newRow("other code") << "ABCD,Alpha,Alpha,Sub,x" << "";
    }
    void symInfoLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, fullName);
        // The wanted line is second, behind one that ends in a carriage return and line feed, so
        // the search has to go past another code.
        writeFile(mDir.path() + "/syminfo", ("XYZ,a,b,c,d\r\n" + line + "\n").toUtf8());
        QCoro::waitFor(mSym->getSymInfo());
        QCOMPARE(mSym->mFullName, fullName);
        if (!fullName.isEmpty()) {
            QCOMPARE(mSym->mShortName, QString("Alpha"));
            QCOMPARE(mSym->mExtraInfo, QString("x"));
        }
    }

    void adjustmentLines()
    {
        AppData &app = appData();
        app.mSymAdjInfo.clear();
        app.mYmdAdj = 0;
        app.m_yyyymmddAdjInfoUpdate = 0;
        // DEF has two prices and gets their mean, (30 + 31) / 2 = 30.5. 1XYZ is filed without its
        // leading 1, and BAD has three fields and is dropped. The older line does not overwrite
        // ABC, and neither the line with a day alone nor the one with "x" for a day moves the
        // stored day.
        loadAdjInfo({"20240110;ABC,20.5;DEF,30,x,31;1XYZ,12.3;BAD,1,2", "20240105;ABC,9",
                     "20240120", "x;ABC,1"});
        QCOMPARE(app.mSymAdjInfo.at("ABC").mRefPrice, 20.5);
        QCOMPARE(app.mSymAdjInfo.at("ABC").mDate, 20240110);
        QCOMPARE(app.mSymAdjInfo.at("DEF").mRefPrice, 30.5);
        QCOMPARE(app.mSymAdjInfo.at("XYZ").mRefPrice, 12.3);
        QVERIFY(!app.mSymAdjInfo.count("BAD"));
        QCOMPARE(app.mYmdAdj, 20240110);
        QCOMPARE(app.m_yyyymmddAdjInfoUpdate, 20240110);
    }

    // A reference price scales every stored bar before its date: one that is not a positive
    // price below the ceiling of a bar's prices is no adjustment, and a day that is not eight
    // digits is no day.
    void adjustmentLinesWithBadNumbers_data()
    {
        QTest::addColumn<QString>("line");
        // A text such as "nan" converts to a number without an error, and it fails every
        // comparison, so a check for values below zero would let it pass.
        QTest::newRow("nan") << "20240110;ABC,nan";
        QTest::newRow("inf") << "20240110;ABC,inf";
        // One bad price spoils the pair: the entry is dropped instead of falling back on the 20.
        QTest::newRow("one of two prices -inf") << "20240110;ABC,20,x,-inf";
        QTest::newRow("zero") << "20240110;ABC,0";
        QTest::newRow("negative") << "20240110;ABC,-3";
        QTest::newRow("thirty digits") << "20240110;ABC,123456789012345678901234567890";
        // The ceiling itself is already excluded.
        QTest::newRow("at the ceiling of a bar's prices") << "20240110;ABC,10000000";
        QTest::newRow("one of two prices 1e30") << "20240110;ABC,20,x,1e30";
        QTest::newRow("signed day") << "+20240110;ABC,20";
        QTest::newRow("day with blanks") << " 20240110;ABC,20";
        QTest::newRow("day of nine digits") << "202401101;ABC,20";
    }
    void adjustmentLinesWithBadNumbers()
    {
        QFETCH(QString, line);
        AppData &app = appData();
        app.mSymAdjInfo.clear();
        app.mYmdAdj = 0;
        app.m_yyyymmddAdjInfoUpdate = 0;
        loadAdjInfo({line});
        QVERIFY(!app.mSymAdjInfo.count("ABC"));
    }

    void adjustmentDue_data()
    {
        QTest::addColumn<qint64>("marker");
        QTest::addColumn<qint64>("day");
        QTest::addColumn<int>("hhmm");
        QTest::addColumn<bool>("due");
        // With the marker one day back the lines are due from 08:50 on; a minute earlier they are
        // not.
        QTest::newRow("yesterday's marker at 08:49") << qint64(20240109) << qint64(20240110) << 849 << false;
        QTest::newRow("yesterday's marker at 08:50") << qint64(20240109) << qint64(20240110) << 850 << true;
        // Once the marker is today's, the hour no longer matters.
        QTest::newRow("today's marker") << qint64(20240110) << qint64(20240110) << 1500 << false;
        QTest::newRow("first of the month") << qint64(20240229) << qint64(20240301) << 800 << true;
    }
    void adjustmentDue()
    {
        QFETCH(qint64, marker);
        QFETCH(qint64, day);
        QFETCH(int, hhmm);
        QFETCH(bool, due);
        QCOMPARE(isAdjInfoDue(marker, day, hhmm), due);
    }

    void adjustmentDayOfWeekends()
    {
        // Saturday and Sunday give the Friday before. Monday gives itself, unlike
        // Symbol::referenceDay(), which returns the Friday for a Monday as well.
        QCOMPARE(adjustmentDay(QDate(2024, 1, 6)), 20240105);
        QCOMPARE(adjustmentDay(QDate(2024, 1, 7)), 20240105);
        QCOMPARE(adjustmentDay(QDate(2024, 1, 8)), 20240108);
    }
};

QTEST_GUILESS_MAIN(TstSymbolBars)
#include "tst_symbol_bars.moc"
