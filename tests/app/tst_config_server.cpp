/*
 * Runs the app's configuration load against a local fixture server and checks what ends up in the
 * shared appData() state and in the profile's files. The usual path is to create a ServerProfile,
 * seed app state or stored files, run the load to its end with finish(), and then compare the
 * state, the files or the hosts asked. A load that raises a message box cannot be waited for that
 * way, because the box has to be closed while the coroutine is suspended; those tests start the
 * load, close the alert and then wait. Links that the load opens go to a URL handler, which
 * collects them in a list emptied before each test.
 */
#include "platform/icmp_probe.h"
#include "platform/platform.h"
#include "core/secure_file.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "app/shell_services.h"
#include "common/server_profile.h"
#include "common/user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QTcpServer>
#include <QUrl>
#include <QtTest>

// The configuration against the local server: the refresh with its relay fall-back, version lines
// that prompt, and the stored signals that come with a parse.
class TstConfigServer : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};
    // Read as "a link was opened" or "none was", so an entry left from an earlier row would
    // falsify the next one.
    QStringList mOpened;

    // Listens without naming a port, so the system picks a free one, and hands out that port after
    // the listener has gone. A connection there is refused at the socket, which is a different
    // failure from an HTTP error status.
    static QString closedHost()
    {
        QTcpServer probe;
        probe.listen(QHostAddress(QStringLiteral("127.0.0.1")));
        return QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()); // closed when probe goes
    }
    // Closes the first alert of that name once it shows; false when none showed.
    static bool closeAlert(const QString &name, const QString &button = {})
    {
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor([&] {
            // The caller has no pointer to the box, so it is looked up by object name among the
            // top-level widgets. Hidden ones are passed over, since a box may exist before it
            // shows.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == name && w->isVisible())
                    box = qobject_cast<QMessageBox *>(w);
            }
            return box != nullptr;
        });
        // The result of the wait is discarded above; a box that is still null after the timeout
        // says the same.
        if (!box)
            return false;
        // Without a button name the box ends with result 0 and no button is clicked. With one, the
        // tap goes through the button, so whatever is tied to that choice runs.
        if (button.isEmpty())
            box->done(0);
        else
            user_input::tap(box->findChild<QAbstractButton *>(button));
        return true;
    }

public Q_SLOTS:
    // QDesktopServices calls the handler by name through the meta-object, so it must stay a slot
    // taking one QUrl. QtTest looks for its test functions among the private slots, hence the
    // separate section.
    void openUrl(const QUrl &url) { mOpened << url.toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        installShellServices();
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        QDesktopServices::setUrlHandler("https", this, "openUrl");
    }
    // The handler refers to this object, so it has to be unset before the object is destroyed.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("https"); }
    void init() { mOpened.clear(); }

    void refresh_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("unreachable"); // the current host refuses connections
        QTest::addColumn<qint64>("storedDate");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("hostAfter"); // 0: unchanged
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<bool>("taken");

        // Dates are integers read as year, month and day, so the larger number is the newer one:
        // 20200101 lies behind the served configuration and 99991231 ahead of it.
        const qint64 old = 20200101, future = 99991231;
        QTest::newRow("the current host answers")
            << QStringList{} << false << old << QStringList{"127.0.0.1"} << 0 << true << true;
        QTest::newRow("nothing newer: no relay is asked")
            << QStringList{} << false << future << QStringList{"127.0.0.1"} << 0 << true << false;
        // The search ends at the first relay with a newer configuration: host 1 fails with 500,
        // host 2 delivers, and hosts 3 and 4 do not appear among those asked.
        QTest::newRow("a failing current host: the first relay that answers becomes current")
            << QStringList{"refuse-http /getappconf 500 127.0.0.1"} << false << old
            << QStringList{"127.0.0.1", "127.0.0.2"} << 2 << true << true;
        QTest::newRow("a failing relay is passed over")
            << QStringList{"refuse-http /getappconf 503 127.0.0.1",
                           "refuse-http /getappconf 500 127.0.0.2"}
            << false << old << QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"} << 3 << true
            << true;
        // An answer with nothing newer does not end the search. Host 1 fails, hosts 2 to 4 are
        // asked in turn, none beats 99991231, and the current host stays although it failed.
        QTest::newRow("relays with nothing newer keep the host")
            << QStringList{"refuse-http /getappconf 500 127.0.0.1"} << false << future
            << QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"} << 0 << true
            << false;
        // 401 and 400 count against the token, not the host: the token is cleared and no relay is
        // asked. The 500 rows above keep the token and move on.
        QTest::newRow("401 drops the token")
            << QStringList{"refuse-http /getappconf 401 127.0.0.1"} << false << old
            << QStringList{"127.0.0.1"} << 0 << false << false;
        QTest::newRow("400 drops the token")
            << QStringList{"refuse-http /getappconf 400 127.0.0.1"} << false << old
            << QStringList{"127.0.0.1"} << 0 << false << false;
        // The refused connection reaches no server, so a single entry in the asked list would mean
        // that a relay had been tried.
        QTest::newRow("a socket error asks no relay")
            << QStringList{} << true << old << QStringList{} << 0 << true << false;
    }
    void refresh()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, unreachable);
        QFETCH(qint64, storedDate);
        QFETCH(int, hostAfter);
        ServerProfile profile(mServer);
        for (const QString &fault : faults)
            QCOMPARE(mServer.control(fault), QStringLiteral("ok"));
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mRelayList = profile.relayHosts();
        app.mRules.insert("RSI(14)", {"RSI_30"}); // a stored configuration is parsed already
        app.mAppConfDate = storedDate;
        // Kept aside because the load may rewrite mServerHost; rows with hostAfter 0 are compared
        // with this value.
        const QString before = unreachable ? closedHost() : mServer.host(1);
        app.mServerHost = before;

        QVERIFY(finish(loadAppConf(nullptr)));

        QTEST(profile.asked("/getappconf"), "asked");
        QCOMPARE(app.mServerHost, hostAfter ? mServer.host(hostAfter) : before);
        QTEST(!app.mToken.isEmpty(), "tokenKept");
        QFETCH(bool, taken);
        // The test writes no such file itself, so its presence shows that the load stored what it
        // fetched.
        QCOMPARE(QFile::exists(profile.docDir() + "/appv2.conf.md5"), taken);
        if (taken) {
            QVERIFY(app.mAppConfDate > storedDate);
            // One rule group was put in by hand above, so a second one proves that the new
            // configuration was parsed into memory as well as stored.
            QVERIFY(app.mRules.size() > 1);
            QCOMPARE(app.mRelayList, profile.relayHosts());
        }
    }

    // The rows are measured against the package version 1.0.9 that the test sets. As text,
    // "1.0.10" would sort before "1.0.9"; part by part, 10 is greater than 9, so the first row
    // prompts.
    void versionLines_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("alert");  // the alert that shows, "" none
        QTest::addColumn<bool>("opened");    // the store link was opened
        QTest::addColumn<bool>("mustUpgrade");
        QTest::newRow("a newer minimum requires the upgrade")
            << "min_version:1.0.10" << "ackAlert" << true << true;
        // The lines act in order: 9.0.0 sets the flag and shows the alert, then 1.0.0, which is
        // not above 1.0.9, leaves the flag false.
        QTest::newRow("a newer minimum, then an equal current version, clears it again")
            << "min_version:9.0.0\ncur_version:1.0.0" << "ackAlert" << true << false;
        QTest::newRow("a newer current version offers the update")
            << "cur_version:1.1.0" << "ackAlertUpdate" << true << false;
        // The minimum equals the package version, which is the boundary below the first row: equal
        // is new enough.
        QTest::newRow("numbers compare as numbers: 1.0.9 is older than 1.0.10")
            << "min_version:1.0.9" << "" << false << false;
        QTest::newRow("a malformed version prompts for nothing")
            << "min_version:2.0" << "" << false << false;
        QTest::newRow("another platform's line is a series name, not a version")
            << "min_version_android:9.0.0" << "" << false << false;
    }
    void versionLines()
    {
        QFETCH(QString, lines);
        QFETCH(QString, alert);
        ServerProfile profile(mServer);
        AppData &app = appData();
        app.mPackageVersion = QStringLiteral("1.0.9");
        // The date stands on the first line, Topic: opens a group, and the rule below belongs to
        // it. The row's own lines come last, after a complete group.
        writeSecurely({"20261201\nTopic:RSI(14)\nRSI_30\n" + lines}, "appv2.conf.md5");

        // The result lives on the heap and the coroutine gets its own pointer to it as a
        // parameter, which is kept in the coroutine frame. If a failed check leaves the test
        // early, a late finish still writes to live memory. A lambda capture would not serve,
        // since the closure ends with the statement that calls it.
        auto done = std::make_shared<std::optional<bool>>();
        auto run = [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await loadAppConfFromFile(nullptr);
        }(done);
        Q_UNUSED(run)
        if (!alert.isEmpty())
            QVERIFY(closeAlert(alert, alert == "ackAlertUpdate" ? "updateNow" : ""));
        // Closing the alert merely lets the coroutine go on, so the state is read after the load
        // has delivered its result.
        QTRY_VERIFY(done->has_value());
        QCOMPARE(**done, true);
        QTEST(!mOpened.isEmpty(), "opened");
        QTEST(app.mMustUpgrade, "mustUpgrade");
        QVERIFY(app.mRules.value("RSI(14)").size() >= 1);
    }

    void updateLaterOpensNothing()
    {
        ServerProfile profile(mServer);
        appData().mPackageVersion = QStringLiteral("1.0.0");
        writeSecurely({"20261201\nTopic:RSI(14)\nRSI_30\ncur_version:1.2.0"}, "appv2.conf.md5");
        auto task = loadAppConfFromFile(nullptr);
        Q_UNUSED(task)
        QVERIFY(closeAlert("ackAlertUpdate", "updateLater"));
        // Nothing signals that a link was not opened, so the event loop gets some time in which a
        // wrong one would turn up.
        QTest::qWait(50);
        QVERIFY(mOpened.isEmpty());
    }

    // A stored signal file past 3000 lines is filed whole, then dropped, so that the next write
    // stores what memory holds.
    void storedSignals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("kept");
        QTest::newRow("3000 lines stay") << 3000 << true;
        QTest::newRow("3001 lines are filed and the file dropped") << 3001 << false;
    }
    void storedSignals()
    {
        QFETCH(int, count);
        ServerProfile profile(mServer);
        QStringList lines;
        // The counter makes each line distinct, from 20100000 to 20102999 for 3000 lines, so the
        // count below cannot be upset by equal entries. It is not a calendar: 20100032 occurs too.
        for (int i = 0; i < count; ++i)
            lines << QString("US30|D1|BUY|%1-090000|N").arg(20100000 + i);
        writeSecurely(lines, "gensigs.md5");
        writeSecurely({"20261201\nTopic:RSI(14)\nRSI_30"}, "appv2.conf.md5");
        appData().mToken.clear(); // parse and file only, no request

        QVERIFY(finish(loadAppConf(nullptr)));

        // Both rows expect the full count in memory; at 3001 the file goes, not the signals.
        QCOMPARE(appData().mGenSignals.size(), count);
        QTEST(QFile::exists(profile.docDir() + "/gensigs.md5"), "kept");
    }

    // A stored configuration that deciphers whole but holds no alert rules is as useless as a
    // damaged one: the shipped one takes its place, and the stored signals are filed with it.
    void ruleLessConfigurationReplaced_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("relays, versions and signal keys only")
            << "20261205\nrelay:1,2\ncur_version:1.0.0\ntrade_key:17-VNM|D1|BUY";
        QTest::newRow("the date alone") << "20261205";
        QTest::newRow("a topic line too short to open a group") << "20261205\nTopic:ab\nRSI_30";
    }
    void ruleLessConfigurationReplaced()
    {
        QFETCH(QString, stored);
        ServerProfile profile(mServer);
        writeSecurely({"US30|D1|BUY|20260105-090000|N"}, "gensigs.md5");
        writeSecurely({stored}, "appv2.conf.md5");
        // The expected text is read from the resources, so the test follows the shipped
        // configuration when that changes.
        QFile shippedFile(":/assets/appv2.conf");
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        const QString shipped = QString::fromUtf8(shippedFile.readAll());

        QVERIFY(finish(loadAppConf(nullptr)));

        // The file on disk must be replaced too, or the next load would meet the same useless text
        // again.
        QCOMPARE(readSecurely("appv2.conf.md5"), shipped.split('\n'));
        QCOMPARE(appData().mAppConfDate, shipped.section('\n', 0, 0).toLongLong());
        QVERIFY(appData().mRules.contains("Price"));
        QCOMPARE(appData().mRelayList, profile.relayHosts());
        QCOMPARE(appData().mGenSignals.size(), 1);
    }

    // A stored configuration that cannot be deciphered whole (a disk fault, a sync tool, a profile
    // of another device) gives way to the shipped one at once: its alert rules are what lets the
    // main timer reconnect the feed.
    void damagedConfigurationRestored_data()
    {
        // Zero and above are byte counts. Negative values are codes worked out in the test, where
        // the file's length is known: -2 keeps half, -3 drops the last byte, and -1 keeps the
        // length but alters one bit.
        QTest::addColumn<int>("keep"); // bytes of the stored file kept; -1: bad padding
        QTest::newRow("cut to half") << -2;
        QTest::newRow("emptied") << 0;
        QTest::newRow("one block left") << 16;
        QTest::newRow("one byte short") << -3;
        QTest::newRow("bad padding") << -1;
    }
    void damagedConfigurationRestored()
    {
        QFETCH(int, keep);
        ServerProfile profile(mServer);
        const QString stored = profile.docDir() + "/appv2.conf.md5";
        writeSecurely({"20261205\nTopic:Stored(1)\nStored_1\nStored_2"}, "appv2.conf.md5");
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray cipher = f.readAll();
        // The same QFile is opened again for writing below, and open() fails on a file that is
        // still open.
        f.close();
        // Flipping one bit of the last byte leaves the length as it was, so the size gives no hint
        // of the damage.
        if (keep == -1)
            cipher[cipher.size() - 1] = char(cipher.back() ^ 0x40);
        else
            cipher.truncate(keep == -2 ? cipher.size() / 2 : keep == -3 ? cipher.size() - 1 : keep);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cipher);
        f.close();
        QFile shippedFile(":/assets/appv2.conf");
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        const QString shipped = QString::fromUtf8(shippedFile.readAll());

        // The value is compared, not just its presence: an optional that holds false would still
        // pass QVERIFY.
        QCOMPARE(finish(loadAppConfFromFile(nullptr)), std::optional<bool>(true));
        QCOMPARE(readSecurely("appv2.conf.md5"), shipped.split('\n'));
        QCOMPARE(appData().mAppConfDate, shipped.section('\n', 0, 0).toLongLong());
        QVERIFY(appData().mRules.contains("Price"));
        // A cut file may decipher in part, so this makes sure that no readable remains were mixed
        // into the shipped rules.
        QVERIFY(!appData().mRules.contains("Stored(1)"));
        QCOMPARE(appData().mRelayList, profile.relayHosts());
    }

    // A relay id is one host label: an id that could name another host (or a path, a port, a
    // user) is dropped, so neither a request nor the token ever goes there.
    void unsafeRelayIdsDropped()
    {
        ServerProfile profile(mServer);
        // Of the seven ids, the plain 2 alone survives. Several begin with a good digit, so an id
        // cut at its first bad character would show up as host 1, 3 or 4, or as host 2 twice.
        writeSecurely({"20261201\nrelay:2,x.evil.example/,3#,4@evil,1/x,2?,2 3\nTopic:RSI(14)\nRSI_30"},
                      "appv2.conf.md5");
        QCOMPARE(finish(loadAppConfFromFile(nullptr)), std::optional<bool>(true));
        QCOMPARE(appData().mRelayList, QStringList{mServer.host(2)});
    }

    void relayProbePicksTheFastest()
    {
        ServerProfile profile(mServer);
        setMobileForTests(true);
        // Host 3 has the shortest round trip, 20 against 60 and 80, and is neither first nor last
        // in the relay line, so its choice cannot come from position.
        profile.probe().roundTrips = {{"127.0.0.2", 80}, {"127.0.0.3", 20}, {"127.0.0.4", 60}};
        writeSecurely({"20261201\nrelay:1,2,3,4\nTopic:RSI(14)\nRSI_30"}, "appv2.conf.md5");
        QCOMPARE(finish(loadAppConfFromFile(nullptr)), std::optional<bool>(true));
        QCOMPARE(appData().mServerHost, mServer.host(3));
        // The same relay list again probes nothing.
        appData().mServerHost = mServer.host(1);
        QCOMPARE(finish(loadAppConfFromFile(nullptr)), std::optional<bool>(true));
        // A second probe would have picked host 3 again, so host 1 staying in place shows that
        // none ran.
        QCOMPARE(appData().mServerHost, mServer.host(1));
    }
};

QTEST_MAIN(TstConfigServer)
#include "tst_config_server.moc"
