/*
 * Checks how received signal lines become trade series and stored lines, how batches of analytics
 * days are merged and trimmed, and from which date each kind is asked for again. The table tests
 * call the filing functions on local containers, so their rows do not affect each other. Two tests
 * go through the process-wide appData() instead: they set its directory and device id, pass data
 * to onData() or addAna(), and then look at the lists in memory, the files or the marks of the
 * open symbols. They clear what they filed, because later tests share the same object.
 */
#include "core/file_work.h"
#include "core/http_client.h"
#include "core/secure_file.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/signal_store.h"
#include "common/window_list.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <set>

// The signal and analytics stores: how signal series become trades, and how analytics days merge.
class TstStores : public QObject
{
    Q_OBJECT

    static QMap<QString, QString> aliases(const QString &text)
    {
        // "8=VN30F1M|H1|BUY;17=XAUUSD|D1|BUY" maps "8" and "17" to the text behind their '='. An
        // empty text gives an empty map, which leaves fileSignal() with its built-in table.
        QMap<QString, QString> map;
        for (const QString &pair : text.split(';', Qt::SkipEmptyParts))
            map.insert(pair.section('=', 0, 0), pair.section('=', 1));
        return map;
    }
    static QString dump(const TradeMap &trades)
    {
        // Series are printed in the map's own order and trades in the order of the series, without
        // sorting, because the tables check both orders. A trade without a result prints as
        // "open".
        QStringList out;
        for (const auto &[key, series] : trades) {
            QStringList items;
            for (const Trade &t : series)
                items << QString::number(t.mTime) + "=" + t.mProfitLoss.value_or("open");
            out << key + ":" + items.join(',');
        }
        return out.join(' ');
    }
    // The tables write "U" for an updated trade, so they do not depend on the value of
    // kSignalUpdated. In them "1" is a newly filed line and "0" an ignored one.
    static QString result(qint64 r) { return r == kSignalUpdated ? "U" : QString::number(r); }
    // Days of analytics, one line each, starting on a given day number.
    static QStringList days(int count, int first = 0)
    {
        // days(2, 5) gives the lines of 20200005 and 20200006. The numbers merely count up and
        // need not be calendar dates; what the merge asks for is eight digits.
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QString("%1|b;VNM;FPT|s;HPG|ts;%2").arg(20200000 + first + i).arg(first + i);
        return lines;
    }

private Q_SLOTS:
    // Signals from the feed and analytics days are stored for the next start as they come.
    void receivedSignalsAndAnalyticsAreStored()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AppData &app = appData();
        // Directory and device id stay the same from the writing to the reading back below.
        app.mDir = dir.path();
        app.mDeviceID = QStringLiteral("3f2a-91c0-device");
        app.mGenSignals.clear();
        app.mTrades.clear();
        app.mAnalytics.clear();
        // The text behind "siggen" is the signal line itself.
        app.onData(QStringLiteral("siggenUS30|D1|BUY|20260105-090000|N"));
        app.addAna({QStringLiteral("20240105|b;FPT|ds")});
        QCOMPARE(app.mGenSignals.size(), 1);
        QCOMPARE(app.mAnalytics.size(), 1);
        // The files are written in the background, so each is read only after it is no longer in
        // work. QTRY_VERIFY keeps the event loop running meanwhile.
        QTRY_VERIFY(!isFileInWork(dir.filePath("gensigs.md5")));
        QTRY_VERIFY(!isFileInWork(dir.filePath("analytics.md5")));
        QCOMPARE(readSecurely("gensigs.md5"), app.mGenSignals);
        QCOMPARE(readSecurely("analytics.md5"), app.mAnalytics);
        app.mGenSignals.clear();
        app.mTrades.clear();
        app.mAnalytics.clear();
        // The temporary directory is deleted when the function returns, so the shared path must
        // not go on pointing to it.
        app.mDir.reset();
    }

    void fileSignals_data()
    {
        QTest::addColumn<QString>("aliasText");
        QTest::addColumn<QStringList>("lines");
        // Results hold one entry per line, in order. The stored lines and trades are compared
        // once, after the last line.
        QTest::addColumn<QString>("results");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("trades");

        const QString open = "US30|D1|BUY|20260105-090000|N";
        const QString closed = "US30|D1|BUY|20260105-090000|+120.5";
        // The first line is filed (1) and its copy ignored (0). The closed line replaces the open
        // one and updates the trade (U), and its own copy is ignored again (0), so a single stored
        // line remains.
        QTest::newRow("open, duplicate, closed, closed again")
            << "" << QStringList{open, open, closed, closed} << "1 0 U 0" << QStringList{closed}
            << "US30|D1|BUY:20260105090000=+120.5";
        QTest::newRow("a closed trade takes another result")
            << "" << QStringList{open, closed, "US30|D1|BUY|20260105-090000|-3"} << "1 U U"
            << QStringList{closed} << "US30|D1|BUY:20260105090000=-3";
        QTest::newRow("a world code files without its leading 1 and is stored with it")
            << "" << QStringList{"1US30|D1|BUY|20260105-090000|N"} << "1"
            << QStringList{"1US30|D1|BUY|20260105-090000|N"} << "US30|D1|BUY:20260105090000=open";
        // "1US30" and "US30" lead to the same series, so the second line closes the trade of the
        // first. The stored line keeps the form in which it came.
        QTest::newRow("a closed line whose open form was stored otherwise still closes the trade")
            << "" << QStringList{"1US30|D1|BUY|20260105-090000|N", closed} << "1 U"
            << QStringList{"1US30|D1|BUY|20260105-090000|N"}
            << "US30|D1|BUY:20260105090000=+120.5";
        // The id 8 stands for code, timeframe and side together, so such a line has three fields
        // instead of five. It is stored in its short form.
        QTest::newRow("a key id of the built-in table")
            << "" << QStringList{"8|20260105-143000|N"} << "1" << QStringList{"8|20260105-143000|N"}
            << "VN30F1M|D1|BUY:20260105143000=open";
        // Without aliases 8 means the D1 series, as in the row above; the alias turns it into H1.
        QTest::newRow("a configured alias comes first")
            << "8=VN30F1M|H1|BUY;17=XAUUSD|D1|BUY"
            << QStringList{"8|20260105-143000|N", "17|20260105-143000|N"} << "1 1"
            << QStringList{"8|20260105-143000|N", "17|20260105-143000|N"}
            << "VN30F1M|H1|BUY:20260105143000=open XAUUSD|D1|BUY:20260105143000=open";
        // In order: an id found in no table, a missing side, a missing time, a letter O among the
        // digits, a colon in the time, and an empty line.
        QTest::newRow("malformed lines are ignored")
            << ""
            << QStringList{"99|20260105-143000|N", "US30|D1|20260105-090000|N",
                           "US30|D1|BUY|20260105|N", "US30|D1|BUY|2026O105-090000|N",
                           "US30|D1|BUY|20260105-09:00|N", ""}
            << "0 0 0 0 0 0" << QStringList{} << "";
        // A plain number conversion would accept a sign, so date and time must be checked as
        // digits.
        QTest::newRow("a signed date or time is malformed")
            << ""
            << QStringList{"US30|D1|BUY|+20260105-090000|N", "US30|D1|BUY|20260105-+90000|N",
                           "8|-20260105-143000|N"}
            << "0 0 0" << QStringList{} << "";
        // A trade's time is packed as date * 1000000 + time. 99999999999999 * 1000000 is about
        // 1e20, above the 9.2e18 that a qint64 holds, and the second line's time already is the
        // largest qint64, so adding any date overflows.
        QTest::newRow("a date or time too long to pack is malformed")
            << ""
            << QStringList{"US30|D1|BUY|99999999999999-090000|N",
                           "US30|D1|BUY|20260105-9223372036854775807|N"}
            << "0 0" << QStringList{} << "";
        // A map sorted by key would put AAA first; the filing order keeps ZZZ in front.
        QTest::newRow("series keep the order in which they were first filed")
            << ""
            << QStringList{"ZZZ|D1|BUY|20260105-090000|N", "AAA|D1|BUY|20260105-090000|N",
                           "ZZZ|D1|BUY|20260106-090000|N"}
            << "1 1 1"
            << QStringList{"ZZZ|D1|BUY|20260105-090000|N", "AAA|D1|BUY|20260105-090000|N",
                           "ZZZ|D1|BUY|20260106-090000|N"}
            << "ZZZ|D1|BUY:20260105090000=open,20260106090000=open "
               "AAA|D1|BUY:20260105090000=open";
        // The older trade goes to the end, so a series is not sorted by time and its last trade
        // need not be its newest. signalsDateFrom() is tested on such a series below.
        QTest::newRow("an older closed signal behind a newer open one is appended")
            << ""
            << QStringList{"GER30|m30|BUY|20260106-100000|N", "GER30|m30|BUY|20260105-100000|+8"}
            << "1 1"
            << QStringList{"GER30|m30|BUY|20260106-100000|N", "GER30|m30|BUY|20260105-100000|+8"}
            << "GER30|m30|BUY:20260106100000=open,20260105100000=+8";
        QTest::newRow("an older signal behind a newer closed one is stale")
            << ""
            << QStringList{"GER30|m30|BUY|20260106-100000|-2", "GER30|m30|BUY|20260105-100000|+8",
                           "GER30|m30|BUY|20260105-100000|N"}
            << "1 0 0" << QStringList{"GER30|m30|BUY|20260106-100000|-2"}
            << "GER30|m30|BUY:20260106100000=-2";
        // Together with the two rows above: an older signal is taken only if it is closed and the
        // last trade of its series is still open.
        QTest::newRow("an older open signal behind a newer open one is stale")
            << ""
            << QStringList{"GER30|m30|BUY|20260106-100000|N", "GER30|m30|BUY|20260105-100000|N"}
            << "1 0" << QStringList{"GER30|m30|BUY|20260106-100000|N"}
            << "GER30|m30|BUY:20260106100000=open";
    }
    void fileSignals()
    {
        QFETCH(QString, aliasText);
        QFETCH(QStringList, lines);
        SignalLines stored;
        TradeMap trades;
        QStringList results;
        // The stored lines and the trades are carried from line to line, since each result depends
        // on what was filed before.
        for (const QString &line : lines)
            results << result(fileSignal(stored, trades, aliases(aliasText), line));
        QTEST(results.join(' '), "results");
        QTEST(stored.lines(), "stored");
        QTEST(dump(trades), "trades");
    }

    // The index of the stored lines answers as a search through them would: after every
    // append, replacement and clearing, each text is found where a search finds its last copy,
    // and a text the lines no longer hold is not found. Few texts give many copies of each.
    void signalIndexAnswersAsASearch_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("texts");
        // The seeds are fixed so that a failing sequence can be repeated.
        QTest::newRow("many copies of three texts") << 11u << 3;
        QTest::newRow("some copies of eight") << 12u << 8;
        QTest::newRow("mostly single texts") << 13u << 60;
    }
    void signalIndexAnswersAsASearch()
    {
        QFETCH(quint32, seed);
        QFETCH(int, texts);
        QStringList pool;
        // The time grows by 100 for each text, from 90000 to 95900 for sixty of them, so the texts
        // of a pool are all different.
        for (int i = 0; i < texts; ++i)
            pool << QString("US30|m15|BUY|20260105-%1|N").arg(90000 + i * 100);
        std::mt19937 random(seed);
        // n must not be zero because of the modulo. The loop below therefore appends without a
        // pick when the store is empty.
        const auto pick = [&](qsizetype n) { return qsizetype(random() % quint32(n)); };
        SignalLines store;
        // The reference is the list's own linear search over lines(). The whole pool is asked each
        // time, including texts the store does not hold, so entries left behind in the index are
        // found too.
        const auto answersAsASearch = [&](const SignalLines &lines, const QString &step) {
            for (const QString &text : pool) {
                if (lines.contains(text) != lines.lines().contains(text) ||
                    lines.lastIndexOf(text) != lines.lines().lastIndexOf(text)) {
                    qWarning().noquote() << step << text << "index" << lines.lastIndexOf(text)
                                         << "search" << lines.lines().lastIndexOf(text);
                    return false;
                }
            }
            return true;
        };
        // Every 500th step clears the store. Of the others about one in three appends and the rest
        // replace, so the lines grow slowly and positions are rewritten many times.
        for (int step = 0; step < 1500; ++step) {
            const QString text = pool[pick(pool.size())];
            QString done;
            if (step % 500 == 499) {
                store.clear();
                done = "clear";
            } else if (store.isEmpty() || pick(3) == 0) {
                store.append(text);
                done = "append";
            } else {
                const qsizetype at = pick(store.size());
                // Now and then the line is put back as it is, or by a copy held elsewhere.
                store.replace(at, pick(8) == 0 ? store.at(at) : text);
                done = QString("replace %1").arg(at);
            }
            QVERIFY2(answersAsASearch(store, done), qPrintable(QString::number(step)));
        }
        // A store read back from its file answers the same.
        QVERIFY(answersAsASearch(SignalLines(store.lines()), "read back"));
    }

    void mergeAnalytics_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<QStringList>("expected");

        const QString day5 = "20260105|b;VNM|s;HPG|ts;120";
        const QString day5b = "20260105|b;VNM;FPT|s;HPG|ts;150|ds";
        const QString day6 = "20260106|b;MWG|s;|ts;-40|mk";
        // The first batch line has the date of the last stored day, so day5b takes the place of
        // day5 and day6 is appended.
        QTest::newRow("a new version of the newest day replaces it")
            << QStringList{day5} << QStringList{day5b, day6} << QStringList{day5b, day6};
        QTest::newRow("a batch starting on another day replaces nothing")
            << QStringList{day5} << QStringList{day6} << QStringList{day5, day6};
        // An empty text is a prefix of every line, so a mere prefix comparison would remove day5
        // here. The empty line itself is dropped.
        QTest::newRow("a first line without a date keeps the newest day")
            << QStringList{day5} << QStringList{"", day6} << QStringList{day5, day6};
        // "2026" is also how 20260105 begins; the whole date field has to match before the stored
        // day is replaced.
        QTest::newRow("a first line whose date only begins alike keeps the newest day")
            << QStringList{day5} << QStringList{"2026|b;VNM|ts;5", day6} << QStringList{day5, day6};
        // The first field of a day is its date yyyymmdd: a line without one is dropped alone (it
        // would be shown as a day and sent back as "date_from").
        QTest::newRow("a line whose date is not eight digits is dropped alone")
            << QStringList{day5}
            << QStringList{"-2024010|b;VNM|ts;5", "+2026010|b;VNM|ts;5", "202601070|b;VNM",
                           " 20260107|b;VNM", day6}
            << QStringList{day5, day6};
        // "20260106" has eight characters and goes, while "20260108|" has nine and stays, although
        // it carries nothing but its date.
        QTest::newRow("lines of 8 characters or fewer are dropped")
            << QStringList{} << QStringList{"20260106", "  20260107  ", "20260108|"}
            << QStringList{"20260108|"};
    }
    void mergeAnalytics()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, batch);
        ::mergeAnalytics(stored, batch);
        QTEST(stored, "expected");
    }

    void trimAnalytics_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("kept");
        QTest::newRow("800 stay") << 799 << 1 << 800;
        // The cut goes well below the limit: from 600 lines, another 200 days fit before the next
        // one.
        QTest::newRow("801 become the newest 600") << 800 << 1 << 600;
        QTest::newRow("a large batch") << 0 << 1000 << 600;
    }
    void trimAnalytics()
    {
        QFETCH(int, stored);
        QFETCH(int, added);
        QFETCH(int, kept);
        // The added days continue the numbering of the stored ones, so no day is replaced and the
        // sizes simply add up.
        QStringList lines = days(stored);
        ::mergeAnalytics(lines, days(added, stored));
        QCOMPARE(lines.size(), kept);
        // The newest day must survive, which shows that the cut takes lines from the front. For
        // 800 stored and 1 added it is day number 800, dated 20200800.
        QCOMPARE(lines.last(), days(1, stored + added - 1).first());
    }

    // Lines arrive as one JSON string; its escapes are resolved before the text is split, so an
    // escaped backslash or quote inside a line never cuts or garbles it.
    void replyLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isString");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two lines") << QByteArray("\"20260105|b;VNM\\n20260106|b;FPT\"") << true
                                   << QStringList{"20260105|b;VNM", "20260106|b;FPT"};
        // The body holds two backslashes and an n. Resolved, they are one backslash and an n,
        // which is not a line break; splitting before resolving would cut the line here.
        QTest::newRow("an escaped backslash before n stays in its line")
            << QByteArray("\"US30|D1|BUY|20260105-090000|a\\\\nb\"") << true
            << QStringList{"US30|D1|BUY|20260105-090000|a\\nb"};
        QTest::newRow("quotes and unicode escapes")
            << QByteArray("\"20260105|b;\\\"X\\\"|s;\\u0110\\u1ea0T\"") << true
            << QStringList{QString::fromUtf8("20260105|b;\"X\"|s;\u0110\u1ea0T")};
        // An empty string is a valid reply with one empty line, unlike the rows below, which give
        // no list at all.
        QTest::newRow("an empty string") << QByteArray("\"\"") << true << QStringList{""};
        QTest::newRow("not a string") << QByteArray("{\"a\":\"b\"}") << false << QStringList{};
        QTest::newRow("cut off") << QByteArray("\"20260105|b;VNM") << false << QStringList{};
    }
    void replyLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isString);
        HttpReply reply;
        reply.status = 200;
        reply.body = body;
        const auto lines = reply.jsonLines();
        // The result is tested for presence first, because the list may only be read when the body
        // was a complete JSON string.
        QCOMPARE(bool(lines), isString);
        if (lines)
            QTEST(*lines, "lines");
    }

    // A batch far beyond what the store keeps files only its newest days, and the charts mark
    // exactly the days the store holds: neither the store nor any window walks the rest.
    void aHugeBatchFilesWhatTheStoreKeeps_data()
    {
        // With the limits seen in trimAnalytics_data, 800 and 600: an empty store ends with 800
        // lines, 700 stored days plus 800 filed ones are cut to 600, and 100 plus 300 stay 400.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("batch");
        QTest::newRow("into an empty store") << 0 << 20000;
        QTest::newRow("onto stored days") << 700 << 5000;
        QTest::newRow("a batch the store takes whole") << 100 << 300;
    }
    void aHugeBatchFilesWhatTheStoreKeeps()
    {
        QFETCH(int, stored);
        QFETCH(int, batch);
        QTemporaryDir dir;
        AppData &app = appData();
        app.mDir = dir.path();
        app.mDeviceID = QStringLiteral("3f2a-91c0-device");
        WindowList windows;
        // Every line made by days() has VNM among its buys and HPG among its sells, so one symbol
        // shows the buy marks and the other the sell marks.
        windows.symbols = {std::make_shared<Symbol>("VNM"), std::make_shared<Symbol>("HPG")};
        marketState().windows = [&windows] { return &windows; };
        // The stored days are put in directly, past addAna(), so they leave no marks on the
        // symbols.
        app.mAnalytics = days(stored);
        app.addAna(days(batch, stored));
        // The function set above refers to the local window list. It is removed before the first
        // comparison, because a failing one returns at once and would leave a dangling reference
        // behind.
        marketState().windows = nullptr;

        // The newest kAnalyticsLines of the batch are filed; the store's own cut then applies.
        const int filed = stored + std::min<int>(batch, kAnalyticsLines);
        QCOMPARE(app.mAnalytics.size(), filed > kAnalyticsLines ? kAnalyticsKept : filed);
        QCOMPARE(app.mAnalytics.last(), days(1, stored + batch - 1).first());
        std::set<qint64> storedDays;
        for (const QString &line : std::as_const(app.mAnalytics))
            storedDays.insert(line.left(8).toLongLong());
        // Marks are expected for the days that came with the batch and are still in the store. In
        // the row 100 and 300 the store holds 400 days, but only 300 are marked.
        std::set<qint64> fromBatch;
        for (const QString &line : days(batch, stored))
            if (storedDays.count(line.left(8).toLongLong()))
                fromBatch.insert(line.left(8).toLongLong());
        const auto marked = [](const DateSet &dates) {
            return std::set<qint64>(dates.begin(), dates.end());
        };
        QCOMPARE(marked(windows.symbols.at(0)->mAnaBuy), fromBatch);
        QCOMPARE(marked(windows.symbols.at(1)->mAnaSell), fromBatch);
        app.mAnalytics.clear();
    }

    void dateFrom()
    {
        // Without stored days the date is 0, which asks for everything.
        QCOMPARE(analyticsDateFrom({}), 0);
        QCOMPARE(analyticsDateFrom(days(3)), 20200002);
        // A stored line whose date carries a sign asks for every day, not from a negative day.
        QCOMPARE(analyticsDateFrom({"-2024010|b;VNM|ts;5"}), 0);

        TradeMap trades;
        SignalLines stored;
        QCOMPARE(signalsDateFrom(trades, stored), 0);
        // US30 ends with its older closed trade of 20260103, filed behind the open one of
        // 20260110, and GER30 ends with 20260105. The larger of these two last dates is expected,
        // not 20260110.
        const QStringList lines = {"US30|D1|BUY|20260110-090000|N",
                                   "US30|D1|BUY|20260103-090000|+1",
                                   "GER30|D1|BUY|20260105-090000|N"};
        for (const QString &line : lines)
            fileSignal(stored, trades, {}, line);
        // The last trade of each series counts, not the newest one of all.
        QCOMPARE(signalsDateFrom(trades, stored), 20260105);
    }
};

QTEST_GUILESS_MAIN(TstStores)
#include "tst_stores.moc"
