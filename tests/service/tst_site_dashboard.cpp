// The market dashboard: its date and formations, the file that keeps it, the watch list's note
// of a code, and the feed's handling of a text without a date.
#include "core/all_translations.h"
#include "core/file_work.h"
#include "service/appdata.h"
#include "service/site_dashboard.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An entry prints as its key and codes, as in "d1up=AAA,BBB". A formation holding one empty code
// prints as "w1down=", so it differs from an absent formation, which prints nothing.
QString dump(const SiteDashboard &board)
{
    QStringList parts;
    for (auto it = board.mFormations.cbegin(); it != board.mFormations.cend(); ++it)
        parts << it.key() + "=" + it.value().join(',');
    return parts.join(' ');
}

// Expected notes are built from the loaded translation instead of fixed wording, so a changed text
// breaks no row. It needs the translations that initTestCase() loads.
QString msg(const char *key)
{
    return allTranslations().text("msg", key);
}

} // namespace

class TstSiteDashboard : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

    // The file once the disk thread has done with it.
    QString storedText() const
    {
        const QString path = mDir.filePath("market_info");
        // The wait runs the event loop until the path is no longer in work; reading earlier could
        // return the previous content. On a timeout the marker text makes the caller's comparison
        // fail with a visible reason.
        if (!QTest::qWaitFor([&] { return !isFileInWork(path); }))
            return QStringLiteral("(still in work)");
        QFile file(path);
        // A file that cannot be opened gives a null string, which compares equal to an empty one.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void store(const QString &text) const
    {
        QFile file(mDir.filePath("market_info"));
        // QVERIFY leaves only this helper when it fails; the failure is recorded, but the calling
        // function runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // appData() is shared by the whole process. Its directory has to be set before a board is
        // built, because building one can already write the file.
        appData().mDir = mDir.path();
        QCoro::waitFor(allTranslations().init("en"));
    }
    void init()
    {
        // The tests fill these shared containers and leave them filled, so they are emptied before
        // every row.
        appData().mTrades.clear();
        appData().mAnalytics.clear();
        appData().mDashboard.reset();
        // The older text of 1 January lets a test tell a rejected message, which leaves it in
        // place, from a stored one.
        store("dashboard20240101|d1up:OLD");
    }

    // The "stored" column tells whether the text should replace the file written by init(). A text
    // can give a date and formations and still not be stored.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("date");
        QTest::addColumn<QString>("formations");
        QTest::addColumn<bool>("stored");

        QTest::newRow("dated, two formations") << "dashboard20240105|d1up:AAA,BBB|highvol:CCC"
                                               << 20240105LL << "d1up=AAA,BBB highvol=CCC" << true;
        QTest::newRow("a separator and nothing gives one empty code")
            << "dashboard20240105|w1down:" << 20240105LL << "w1down=" << true;
        // The row covers more than its name says: "xyz" after the eight digits is ignored, ';'
        // separates a key from its codes as ':' does, and the key "other" is not taken up.
        QTest::newRow("a later part of a key replaces the earlier")
            << "dashboard20240105xyz|lowvol;A|lowvol;B,C|other:D" << 20240105LL << "lowvol=B,C"
            << true;
        QTest::newRow("letters for the date") << "dashboardABCDEFGH|d1up:AAA" << 0LL << "" << false;
        // With seven digits the eighth character of the date would be the '|'.
        QTest::newRow("too few digits") << "dashboard2024010|d1up:AAA" << 0LL << "" << false;
        // "+2024010" fills eight characters and a plain number conversion would accept it, so the
        // characters themselves have to be digits.
        QTest::newRow("a sign in the date") << "dashboard+2024010|d1up:AAA" << 0LL << "" << false;
        QTest::newRow("too short") << "dashboard2024" << 0LL << "" << false;
        // What was read before the faulty part remains, here the date and d1up. The breakdown part
        // behind it is not read, and the text is not stored.
        QTest::newRow("a key without its separator ends the parse")
            << "dashboard20240105|d1up:AAA|breakout|breakdown:X" << 20240105LL << "d1up=AAA"
            << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, stored);
        // The constructor parses the text and also starts the storing, so storedText() below needs
        // no further call.
        const SiteDashboard board(text);
        QTEST(board.mDate, "date");
        QTEST(dump(board), "formations");
        // The list of keys is complete even for a text that was rejected.
        QCOMPARE(board.mFormationKeys.size(), 8);
        QCOMPARE(storedText(), stored ? text : QString("dashboard20240101|d1up:OLD"));
    }

    void aFeedTextWithoutDateKeepsTheDashboardHeld()
    {
        appData().onData(QString("dashboard20240105|d1up:AAA"));
        QVERIFY(appData().mDashboard);
        QCOMPARE(appData().mDashboard->mDate, 20240105LL);
        // A letter O stands where the month's first digit belongs, so the text has no date. The
        // board of 5 January and its file must both survive it.
        appData().onData(QString("dashboard2024O106|d1up:ZZZ"));
        QCOMPARE(appData().mDashboard->mDate, 20240105LL);
        QCOMPARE(appData().mDashboard->mFormations.value("d1up"), QStringList{"AAA"});
        QCOMPARE(storedText(), QString("dashboard20240105|d1up:AAA"));
        // A later text with a valid date still replaces the board, so a rejected text does not
        // block the ones after it.
        appData().onData(QString("dashboard20240108|d1down:BBB"));
        QCOMPARE(appData().mDashboard->mDate, 20240108LL);
    }

    void notes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("note");
        QTest::newRow("daily buy on the date and two formations")
            << "AAA"
            << "BUY | " + msg("d1up") + " | " + msg("highvol");
        QTest::newRow("a buy on another day: the analytics and formations")
            << "BBB" << msg("buy_list_detail") + " | " + msg("d1up");
        // The buy and sell texts follow each other without the " | " that separates the other
        // parts of a note.
        QTest::newRow("in both lists of the newest day")
            << "CCC" << msg("buy_list_detail") + msg("sell_list_detail");
        QTest::newRow("a formation only") << "DDD" << msg("breakdown");
        // EEE is only in the analytics of 20240104. The last analytics line is that of 20240105,
        // so the older day adds nothing.
        QTest::newRow("nothing") << "EEE"
                                 << "";
    }
    void notes()
    {
        QFETCH(QString, code);
        AppData &app = appData();
        // AAA's second trade falls on the board's date, 20240105, while BBB's only trade is a day
        // older. That is why only AAA's note begins with BUY.
        app.mTrades["AAA|D1|BUY"] = {{20240101093000, QString("+1")},
                                     {20240105093000, std::nullopt}};
        app.mTrades["BBB|D1|BUY"] = {{20240104093000, std::nullopt}};
        app.mAnalytics = {"20240104|b;EEE|s;", "20240105|b;BBB;CCC|s;CCC|ts;400"};
        // AAAB in the breakdown part checks that codes are compared whole: AAA's note must not
        // list the breakdown.
        const SiteDashboard board("dashboard20240105|d1up:AAA,BBB|highvol:AAA|breakdown:DDD,AAAB");
        QTEST(board.getSymbolFormations(code), "note");
    }

    // A note lists its formations in the fixed order of the keys, whatever the order of the
    // message's parts (neither that nor the keys' alphabetical order).
    void notesFollowTheFormationOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys"); // the formations of the note, in its order
        // In alphabetical order these would be breakout, d1up, lowvol, so a note built in sorted
        // order would fail.
        const QStringList three = {"d1up", "lowvol", "breakout"};
        QTest::newRow("parts in key order")
            << "dashboard20240105|d1up:AAA|lowvol:AAA|breakout:AAA" << three;
        QTest::newRow("parts reversed")
            << "dashboard20240105|breakout:AAA|lowvol:AAA|d1up:AAA" << three;
        QTest::newRow("parts alphabetical")
            << "dashboard20240105|breakout:AAA|d1up:AAA|lowvol:AAA" << three;
        QTest::newRow("parts mixed") << "dashboard20240105|lowvol:AAA|breakout:AAA|d1up:AAA"
                                     << three;
        // Every pair of neighbouring keys in its place: the ups before the downs, daily before
        // weekly, high volume before low, the break-out before the break-down.
        const QStringList all = {"d1up",    "d1down", "w1up",     "w1down",
                                 "highvol", "lowvol", "breakout", "breakdown"};
        QStringList reversed, alphabetical;
        for (const QString &key : all)
            reversed.prepend(key + ":AAA");
        alphabetical = reversed;
        alphabetical.sort();
        QTest::newRow("all eight, parts reversed")
            << "dashboard20240105|" + reversed.join('|') << all;
        QTest::newRow("all eight, parts alphabetical")
            << "dashboard20240105|" + alphabetical.join('|') << all;
        QTest::newRow("the downs and the break-down only")
            << "dashboard20240105|breakdown:AAA|w1down:AAA|d1down:AAA"
            << QStringList{"d1down", "w1down", "breakdown"};
    }
    void notesFollowTheFormationOrder()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QStringList names;
        // The byte array made by toLatin1() lives until the end of the statement, long enough for
        // msg() to read the key.
        for (const QString &key : keys)
            names << msg(key.toLatin1().constData());
        QCOMPARE(SiteDashboard(text).getSymbolFormations("AAA"), names.join(" | "));
    }

    void noTradesNoAnalyticsNoFormationsGiveNothing()
    {
        // The text has a date but no parts, and init() has emptied the trades and analytics, so no
        // source is left for a note.
        QCOMPARE(SiteDashboard("dashboard20240105").getSymbolFormations("AAA"), QString());
    }
};

QTEST_MAIN(TstSiteDashboard)
#include "tst_site_dashboard.moc"
