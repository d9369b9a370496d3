/*
 * Hands raw feed messages to the shared appData() object and checks what comes out: the snack bars
 * and message boxes under one home page, and the contents of the stores. That object and the page
 * live through the whole run, so init() clears part of the state before each row, and a test that
 * touches other fields sets or restores them itself. Two formatting functions are also called
 * directly, without a message. The tables of the data functions hold the limits: how many signals
 * are told, how old they may be, and how late a sign-out counts.
 */
#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/wall_clock.h"
#include "market/download.h"
#include "market/feed_send.h"
#include "service/appdata.h"
#include "service/feed_dispatch.h"
#include "service/feed_subscription.h"
#include "service/signal_store.h"
#include "service/site_dashboard.h"
#include "app/home_page.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

// The feed messages that reach the user and the stores, without instruments: signal texts, the
// analytics alert, the sign-out grace, the dashboard.
class TstFeedDispatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<MyHomePageState> mHome;
    // appData().mDir points into this directory, which is deleted together with the test object,
    // so a run leaves no files behind.
    QTemporaryDir mDir;

    // Expected texts are looked up rather than written out, so a reworded translation doesn't
    // break the tests. The data functions call this too; Qt Test runs them after initTestCase(),
    // when English is already loaded.
    static QString msg(const char *key)
    {
        return GlobalTranslations::instance().text(QStringLiteral("msg"), QLatin1String(key));
    }

    // Gives the texts of the snack bars now under the home page's window. A test compares the
    // whole list, so a surplus toast fails it as surely as a missing one.
    QStringList toasts() const
    {
        // The class is matched by name. One side is a QByteArray so that the characters are
        // compared; two plain char pointers would compare addresses.
        QStringList texts;
        for (const QLabel *label : mHome->window()->findChildren<QLabel *>())
            if (label->metaObject()->className() == QByteArray("SnackBar"))
                texts << label->text();
        return texts;
    }

    // Builds a signal line dated back from today, because signalToasts() runs on the real clock
    // and a fixed date would soon be too old. The minute is padded to two digits, 3 giving 03, and
    // makes the lines of one message differ.
    static QString signalLine(int daysAgo, int minute)
    {
        const QString date = QDate::currentDate().addDays(-daysAgo).toString("yyyyMMdd");
        return QStringLiteral("FPT|m30|BUY|%1-09%200|N").arg(date).arg(minute, 2, 10, QChar('0'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::English);
        // waitFor() blocks until the texts are loaded. This must come before any data function
        // runs, since their rows call msg().
        QCoro::waitFor(GlobalTranslations::instance().init(QStringLiteral("en")));
        appData().mDir = mDir.path();
        mHome = std::make_unique<MyHomePageState>();
        mHome->resize(400, 300);
        mHome->show();
    }

    // Runs before each data row, not just once per test function. Without the emptied stores a
    // signal from the row before would count as known, and the counts and toasts would change.
    void init()
    {
        AppData &app = appData();
        app.mGenSignals.clear();
        app.mTrades.clear();
        app.mSymHistory.clear();
        // The world codes for the tests. anaAlert() relies on them: its history of US30, GER30 and
        // FPT has one local code only because the first two are listed here.
        app.mFxSymsName = QStringList{"US30", "GER30"};
        app.mManualLogin = false;
        setMobileForTests(false);
        // Deleted at once instead of with deleteLater(), so that toasts() can't pick up a bar of
        // the previous row. The loop walks a list made beforehand, which the deletions don't
        // disturb.
        for (QLabel *label : mHome->findChildren<QLabel *>())
            if (label->metaObject()->className() == QByteArray("SnackBar"))
                delete label;
    }

    // A signal line has its fields parted by '|', and the message joins them with spaces. A D1
    // signal drops the time of day, so 20240105-093000 becomes 20240105. In the short form, 8 is
    // looked up and gives VN30F1M|D1|BUY with its bars kept, while X has no entry and stays as it
    // is.
    void sigToMsg_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("worldOption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("world code loses its 1, daily keeps the date")
            << "1US30|D1|BUY|20240105-093000|N" << false << true << "US30 D1 BUY 20240105";
        QTest::newRow("intraday keeps date and time")
            << "FPT|m30|BUY|20240105-093000|N" << false << true << "FPT m30 BUY 20240105-093000";
        QTest::newRow("a key id names its series")
            << "8|20240105-093000|N" << false << true << "VN30F1M|D1|BUY 20240105";
        QTest::newRow("three fields without an id")
            << "X|20240105-093000|N" << false << true << "X 20240105-093000";
        QTest::newRow("phone without world signals")
            << "1US30|D1|BUY|20240105-093000|N" << true << false << "";
        QTest::newRow("phone without world signals still tells local ones")
            << "FPT|m30|BUY|20240105-093000|N" << true << false << "FPT m30 BUY 20240105-093000";
    }
    void sigToMsg()
    {
        QFETCH(QString, line);
        QFETCH(bool, phone);
        QFETCH(bool, worldOption);
        QFETCH(QString, expected);
        // Both switches are set before the call, because the text depends on them as well as on
        // the line: the world signal gives an empty text on a phone with the option off.
        setMobileForTests(phone);
        appData().mSignalsNotiOption = worldOption;
        // The leading :: is needed, as the test method of the same name hides the free function
        // inside this class.
        QCOMPARE(::sigToMsg(line), expected);
        // init() doesn't reset this option, so it is put back here for the tests that follow.
        appData().mSignalsNotiOption = true;
    }

    // In 20240105|b;FPT|s;HPG|ds the lists b and s carry codes and ds stands alone. With VNM, FPT
    // and SSI in the history, FPT is named and HPG is not, yet the ds text still comes first. With
    // one local code in the history, as in the last row, that text is left out.
    void anaAlert_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("localCodes");
        QTest::newRow("distribution day and a followed code")
            << "20240105|b;FPT|s;HPG|ds" << QStringList{"VNM", "FPT", "SSI"}
            << msg("ds_detail") + "\n" + msg("ana_sym") + "FPT" << 3;
        QTest::newRow("market warning, codes of both lists in history order")
            << "20240105|b;HPG|s;FPT|mw" << QStringList{"FPT", "VNM", "HPG"}
            << msg("mk_detail") + "\n" + msg("ana_sym") + "FPT, HPG" << 3;
        QTest::newRow("a code is matched whole, not inside a longer one")
            << "20240105|b;VN30F1M|ts;350" << QStringList{"VN30", "FPT", "VNM"} << "" << 3;
        QTest::newRow("a world follower gets the codes only")
            << "20240105|b;1US30|ds" << QStringList{"US30", "GER30", "FPT"}
            << msg("ana_sym") + "US30" << 1;
    }
    void anaAlert()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, history);
        QFETCH(QString, expected);
        QFETCH(int, localCodes);
        // The world test is passed in as a function, so the split between local and world codes
        // can be checked through localCodes as well as through the text.
        const AnaAlert alert =
            ::anaAlert(line, history, [](const QString &code) { return isFx(code); });
        QCOMPARE(alert.text, expected);
        QCOMPARE(int(alert.localCodes), localCodes);
    }

    // The rows with 4 and 5 signals fix the limit: four are still counted in a toast, five bring
    // none. The signal of three days ago is too old at any hour of the run, since its day ended at
    // least 48 hours before.
    void signalToasts_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one fresh signal is told")
            << 1 << 0 << QStringList{"FPT m30 BUY " + signalLine(0, 0).section('|', 3, 3)};
        QTest::newRow("one signal of three days ago is not") << 1 << 3 << QStringList();
        QTest::newRow("three new signals are counted")
            << 3 << 0 << QStringList{msg("received_sig") + "3"};
        QTest::newRow("four new signals are counted")
            << 4 << 0 << QStringList{msg("received_sig") + "4"};
        QTest::newRow("exactly five new signals are not") << 5 << 0 << QStringList();
        QTest::newRow("six new signals are not") << 6 << 0 << QStringList();
    }
    void signalToasts()
    {
        QFETCH(int, lines);
        QFETCH(int, daysAgo);
        QFETCH(QStringList, expected);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << signalLine(daysAgo, i);
        // The prefix siggen is followed directly by the first line, with no separator; line breaks
        // part the others.
        appData().onData(QStringLiteral("siggen") + text.join('\n'));
        QCOMPARE(toasts(), expected);
        // Storing doesn't depend on telling: the rows that expect no toast still expect all their
        // lines in the store, in the order sent.
        QCOMPARE(appData().mGenSignals.lines(), text);
    }

    // One new signal is told while its day ended less than 36 hours ago.
    void signalFreshness_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("told");
        QTest::newRow("the same day") << QDateTime(QDate(2024, 1, 5), QTime(9, 40)) << true;
        // The day of the signal ends on 5 January at 23:59:59, and 36 hours later it is 7 January,
        // 11:59:59. One second earlier the signal is told; at that very second it no longer is.
        QTest::newRow("a second within the 36 hours")
            << QDateTime(QDate(2024, 1, 7), QTime(11, 59, 58)) << true;
        QTest::newRow("36 hours after the day's end")
            << QDateTime(QDate(2024, 1, 7), QTime(11, 59, 59)) << false;
    }
    void signalFreshness()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, told);
        // The clock needs a name to live until the end of the function. An unnamed temporary would
        // be destroyed before onData() is called.
        const ScopedWallClock clock(now);
        appData().onData(QStringLiteral("siggenFPT|m30|BUY|20240105-093000|N"));
        QCOMPARE(toasts(), told ? QStringList{"FPT m30 BUY 20240105-093000"} : QStringList());
        QCOMPARE(appData().mGenSignals.size(), 1);
    }

    // A resent analytics day (one line equal to the newest one stored) is ignored: without the
    // check every reconnect that replays it raises its alert again. A new day raises it.
    void repeatedAnalyticsLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<int>("stored");
        QTest::newRow("the newest stored line again") << "ana20240105|b;FPT|ds" << 0 << 2;
        QTest::newRow("a new day") << "ana20240108|b;FPT|ds" << 1 << 3;
    }
    void repeatedAnalyticsLine()
    {
        QFETCH(QString, message);
        QFETCH(int, alerts);
        QFETCH(int, stored);
        for (QMessageBox *box : mHome->window()->findChildren<QMessageBox *>())
            delete box; // a failed row before may have left its alert
        AppData &app = appData();
        // Two days are stored, the newest last. The repeated row matches the second one and leaves
        // the size at 2; the new day is appended and makes it 3.
        app.mAnalytics = QStringList{"20240104|b;VNM|mk", "20240105|b;FPT|ds"};
        app.mSymHistory = QStringList{"VNM", "FPT", "SSI"};
        app.onData(message);
        // Lets the event loop run, so that an alert opened from a queued call is up before the
        // count, and a wrong one has time to appear too.
        QTest::qWait(20);
        // Counts visible boxes only, since a closed box can still be a child of the window.
        const auto open = [this] {
            int n = 0;
            for (QMessageBox *box : mHome->window()->findChildren<QMessageBox *>())
                n += box->isVisible() ? 1 : 0;
            return n;
        };
        QCOMPARE(open(), alerts);
        QCOMPARE(app.mAnalytics.size(), stored);
        QCOMPARE(app.mAnalytics.last(), message.mid(3));
        for (QMessageBox *box : mHome->window()->findChildren<QMessageBox *>())
            box->close();
        // init() leaves the analytics alone, so they are emptied here.
        app.mAnalytics.clear();
    }

    // While downloads are held after a 429, a request shows how long the hold lasts; of a bar
    // file pair, only the one-minute file's request does, so one load shows it once.
    void rateLimitWaitText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one-minute file") << "VNM.gz" << true;
        QTest::newRow("fifteen-minute file") << "VNM.m15.gz" << false;
        QTest::newRow("world one-minute file") << "1US30.gz" << true;
        QTest::newRow("world fifteen-minute file") << "1US30.m15.gz" << false;
        QTest::newRow("symbol list") << "symlist.gz" << true;
    }
    void rateLimitWaitText()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        AppData &app = appData();
        // The request comes 30 ticks after the mark of the 429, while the hold still lasts.
        app.mTick = 130;
        app.mRateLimitTick = 100;
        const bool stored = QCoro::waitFor(downloadFile(QStringLiteral("data"), name));
        // Put back ahead of the checks, because a failing check leaves the function at once and
        // would keep the hold for later tests.
        app.mRateLimitTick = -60;
        QVERIFY(!stored);
        QCOMPARE(toasts(), shown ? QStringList{msg("wait") + " 30s"} : QStringList());
    }

    // One message adds no more signals than the stored file keeps, filed in their order; the
    // rest waits for a later request. Each line is filed by its text, not by a search of all.
    void aSignalMessageAddsABoundedBatch()
    {
        QStringList text;
        // The lines are one minute apart, so no two are equal: i = 75 gives 20260105-011500 and i
        // = 1500 gives 20260106-010000. The day has a single digit, which suffices up to i = 7199.
        for (int i = 0; i < kSignalBatchLines + 500; ++i)
            text << QStringLiteral("US30|m15|BUY|2026010%1-%2|N")
                        .arg(5 + i / 1440)
                        .arg(i % 1440 / 60 * 10000 + i % 60 * 100, 6, 10, QChar('0'));
        appData().onData(QStringLiteral("siggen") + text.join('\n'));
        QCOMPARE(appData().mGenSignals.lines(), text.mid(0, kSignalBatchLines));
        // Trades are filed under the first three fields of the line. These lines share them, so
        // one entry must hold the whole batch.
        QCOMPARE(appData().mTrades.find("US30|m15|BUY")->second.size(), size_t(kSignalBatchLines));
        // Filing the same message again adds nothing, and a result closes its trade.
        appData().onData(QStringLiteral("siggen") + text.join('\n'));
        // The 500 lines beyond the batch stay out on the second sending too.
        QCOMPARE(appData().mGenSignals.size(), kSignalBatchLines);
        QString closed = text.first();
        // Turns the ending |N into |+5. The changed line must take the place of the open one at
        // index 0, and a search for the old text must then find nothing.
        closed.replace(closed.size() - 1, 1, QStringLiteral("+5"));
        appData().onData(QStringLiteral("siggen") + closed);
        QCOMPARE(appData().mGenSignals.at(0), closed);
        QCOMPARE(appData().mGenSignals.lastIndexOf(closed), 0);
        QCOMPARE(appData().mGenSignals.lastIndexOf(text.first()), -1);
    }

    // Bar lines of codes that no window shows: each code is unsubscribed once, and a message of
    // countless codes sends a bounded number of commands.
    void unknownCodesAreUnsubscribedBounded_data()
    {
        QTest::addColumn<int>("codes");
        QTest::addColumn<int>("commands");
        // Three codes make six lines but three commands, so repeats are dropped. A thousand codes
        // make 2000 lines and stop at 64 commands.
        QTest::newRow("three codes, each twice") << 3 << 3;
        QTest::newRow("a thousand codes") << 1000 << 64;
    }
    void unknownCodesAreUnsubscribedBounded()
    {
        QFETCH(int, codes);
        QFETCH(int, commands);
        QStringList lines;
        for (int c = 0; c < codes; ++c)
            for (int second = 0; second < 2; ++second)
                lines << QStringLiteral("240105093%1;X%2;10;11;9;10;100").arg(second).arg(c);
        AppData &app = appData();
        // The socket is never opened; it and the empty subscription only give the application a
        // channel to work with, while the commands are caught by the sender below.
        app.mChannel.reset(new QWebSocket());
        app.mSubscription = FeedSubscription{};
        QStringList sent;
        // The lambda holds a reference to the local list, so the earlier sender must be back in
        // place before this function returns.
        const FeedSender before = setFeedSender([&sent](const QString &text) { sent << text; });
        app.onData(lines.join('\n'));
        setFeedSender(before);
        app.mSubscription.reset();
        app.mChannel.reset();
        QCOMPARE(sent.size(), commands);
        // As many different texts as commands means that no code was unsubscribed twice.
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()).size(), commands);
        QCOMPARE(sent.first(), QStringLiteral(R"({"cmd":"unsub","name":"X0"})"));
    }

    // A sign-out up to 15 ticks after the connect is taken for an old one and ignored. With the
    // connect at tick 100, tick 115 is still ignored and tick 116 signs out.
    void logoutGrace_data()
    {
        QTest::addColumn<qint64>("ticksSinceConnect");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("10 ticks after the connect: old") << qint64(10) << false;
        QTest::newRow("15 ticks after the connect: old") << qint64(15) << false;
        QTest::newRow("16 ticks after the connect: signs out") << qint64(16) << true;
    }
    void logoutGrace()
    {
        QFETCH(qint64, ticksSinceConnect);
        QFETCH(bool, signedOut);
        appData().mLoginTick = 100;
        appData().mTick = 100 + ticksSinceConnect;
        appData().onData(QStringLiteral("logout"));
        QCOMPARE(appData().mManualLogin, signedOut);
        // An ignored sign-out still counts as data received, so the tick of the last data moves in
        // all three rows.
        QCOMPARE(appData().mLastDataTick, appData().mTick);
        for (QMessageBox *box : mHome->window()->findChildren<QMessageBox *>())
            box->close();
    }

    void dashboard()
    {
        appData().onData(QStringLiteral("dashboard20240105|d1up;FPT,VNM|lowvol;HPG"));
        // Guards the next line, which reads through mDashboard. The date is kept as a plain
        // number, 20240105.
        QVERIFY(appData().mDashboard);
        QCOMPARE(appData().mDashboard->mDate, 20240105);
    }
};

QTEST_MAIN(TstFeedDispatch)
#include "tst_feed_dispatch.moc"
