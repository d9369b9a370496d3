#include "core/all_translations.h"
#include "core/async.h"
#include "core/home_host.h"
#include "core/settings.h"
#include "core/zlib_inflate.h"
#include "service/appdata.h"
#include "service/feed_liveness.h"
#include "service/feed_session.h"
#include "common/devserver.h"

#include <QSettings>
#include <QTcpServer>
#include <QtTest>

namespace {

// The home page as far as the feed reaches it: the toasts it is asked to show.
class ToastRecorder : public QObject, public HomeHost
{
public:
    QStringList toasts;

    double homeTopInset() const override { return kDefaultTopInset; }
    QWidget *page() override { return nullptr; }
    bool isCurrent() const override { return true; }
    void showToast(const QString &text, int) override { toasts << text; }
    void showBanner(const QString &) override {}
    void refresh() override {}
    QCoro::Task<> writeSettings() override { co_return; }
    QCoro::Task<> parseSymListData() override { co_return; }
    QCoro::Task<> getSymListInfo() override { co_return; }
};

} // namespace

// The feed session against the development server over TLS on loopback: the token header, the
// queue before the handshake, the three ways a connect can fail and the keep-alive.
class TstFeedSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> mServer;
    ToastRecorder mHome;

    static void resetFeed()
    {
        AppData &app = appData();
        app.logOut();
        app.mToken.clear();
        app.mAuthenLoginCounter = 0;
        app.mBusyAuthenLogin = false;
        app.mTick = 1000;
        app.mDesktopTokenTick = -1000;
        app.mRelayList.clear();
    }

    void connectTo(const QString &host)
    {
        appData().mServerHost = host;
        detach(appData().logIn());
    }

    // A loopback port that nothing listens on.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QStringList received()
    {
        const QString answer = mServer->control(QStringLiteral("received"));
        const auto doc = QJsonDocument::fromJson(answer.mid(3).toUtf8());
        QStringList lines;
        for (const QJsonValue &line : doc.array())
            lines << line.toString();
        return lines;
    }

    // Connects with a ping every pingMs, after earlier failed connects, until the server is
    // heard (the counter is cleared then).
    void connectHeard(qint64 pingMs)
    {
        feedTiming().ping = std::chrono::milliseconds(pingMs);
        appData().mToken = mServer->demoToken();
        appData().mAuthenLoginCounter = 3;
        connectTo(mServer->host());
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_feed_session"));
        DevServerFixture::Options options;
        options.relays = true;
        mServer = std::make_unique<DevServerFixture>(options);
        QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
        QSettings store;
        store.beginGroup(QLatin1String(Settings::kGroup));
        store.setValue(QStringLiteral("extraCaCertificates"), QStringList{mServer->caPath()});
    }

    void init()
    {
        resetFeed();
        mServer->control(QStringLiteral("reset"));
        mServer->control(QStringLiteral("clear"));
        mHome.toasts.clear();
        appData().mHomeState = &mHome;
    }

    void cleanup()
    {
        appData().mHomeState = nullptr;
        feedTiming() = FeedTiming();
    }

    void cleanupTestCase()
    {
        resetFeed();
        QSettings().clear();
    }

    void noTokenNoConnect()
    {
        detach(appData().logIn(QPointer<QWidget>(new QWidget)));
        QVERIFY(!appData().isFeedConnected());
        QVERIFY(!appData().mBusyAuthenLogin);
    }

    // A connect is counted as a success only once its handshake completed.
    void handshakeResetsFailureCount()
    {
        appData().mToken = mServer->demoToken();
        appData().mAuthenLoginCounter = 7;
        connectTo(mServer->host());
        QVERIFY(appData().isFeedConnected());
        QCOMPARE(appData().mAuthenLoginCounter, 7);
        QVERIFY(!appData().mBusyAuthenLogin); // no chart window: the connect ends at once
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0);
    }

    // A command given before the handshake completes is not lost.
    void commandsWaitForHandshake()
    {
        appData().mToken = mServer->demoToken();
        appData().mSymLevels[QStringLiteral("US30")] = nullptr;
        connectTo(mServer->host());
        unsubCmd(QStringLiteral("1US30"));
        QVERIFY(!appData().mSymLevels.count(QStringLiteral("US30")));
        QTRY_VERIFY(received().contains(QStringLiteral(R"(ws {"cmd":"unsub","name":"1US30"})")));
    }

    void unsubWhileDisconnected()
    {
        appData().mSymLevels[QStringLiteral("US30")] = nullptr;
        unsubCmd(QStringLiteral("1US30"));
        QVERIFY(appData().mSymLevels.count(QStringLiteral("US30")));
        appData().mSymLevels.clear();
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");   // control command, "" for none
        QTest::addColumn<bool>("closedHost"); // connect to a port nobody listens on
        QTest::addColumn<qint64>("ticksSinceDesktopToken");
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<bool>("hostSwitched");
        QTest::addColumn<QString>("toast"); // key of the "msg" text shown, "" for none

        QTest::newRow("refused upgrade long after a desktop sign-in drops the token")
            << "refuse-upgrade 401" << false << qint64(61) << false << false << "authen_required";
        QTest::newRow("refused upgrade within 60 ticks of a desktop sign-in switches the host")
            << "refuse-upgrade 401" << false << qint64(60) << true << true << "wait";
        QTest::newRow("failed TLS handshake long after a desktop sign-in drops the token")
            << "untrusted on" << false << qint64(61) << false << false << "authen_required";
        QTest::newRow("failed TLS handshake within 60 ticks of a desktop sign-in switches the host")
            << "untrusted on" << false << qint64(60) << true << true << "wait";
        QTest::newRow("refused connection keeps token and host")
            << "" << true << qint64(61) << true << false << "";
    }

    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, closedHost);
        QFETCH(qint64, ticksSinceDesktopToken);
        QFETCH(bool, tokenKept);
        QFETCH(bool, hostSwitched);
        QFETCH(QString, toast);
        if (!fault.isEmpty())
            QVERIFY(mServer->control(fault).startsWith(QLatin1String("ok")));
        AppData &app = appData();
        app.mToken = mServer->demoToken();
        app.mDesktopTokenTick = app.mTick - ticksSinceDesktopToken;
        app.mRelayList = mServer->hosts();
        const QString host =
            closedHost ? QStringLiteral("127.0.0.1:%1").arg(closedPort()) : mServer->host();
        connectTo(host);
        QTRY_VERIFY(!app.isFeedConnected());
        QCOMPARE(app.mAuthenLoginCounter, 1); // it never got through the handshake
        QVERIFY(!app.mBusyAuthenLogin);
        QCOMPARE(!app.mToken.isEmpty(), tokenKept);
        QCOMPARE(app.mServerHost != host, hostSwitched);
        if (hostSwitched)
            QVERIFY(app.mRelayList.contains(app.mServerHost));
        const QStringList shown =
            toast.isEmpty()
                ? QStringList()
                : QStringList{GlobalTranslations::instance().text(QStringLiteral("msg"), toast)};
        QCOMPARE(mHome.toasts, shown);
    }

    void relaySwitch_data()
    {
        QTest::addColumn<QStringList>("relays");
        QTest::addColumn<QStringList>("allowed");
        QTest::newRow("other hosts only") << QStringList{"a", "b", "c"} << QStringList{"b", "c"};
        QTest::newRow("only the current host") << QStringList{"a"} << QStringList{"a"};
        QTest::newRow("no relays") << QStringList() << QStringList{"a"};
    }

    void relaySwitch()
    {
        QFETCH(QStringList, relays);
        QFETCH(QStringList, allowed);
        appData().mRelayList = relays;
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            appData().mServerHost = QStringLiteral("a");
            switchRelayHost();
            seen.insert(appData().mServerHost);
        }
        QCOMPARE(seen, QSet<QString>(allowed.begin(), allowed.end()));
    }

    // A replaced socket's late close must not close its successor.
    void replacedSocketIsIgnored()
    {
        appData().mToken = mServer->demoToken();
        appData().mAuthenLoginCounter = 3;
        connectTo(mServer->host());
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0);
        appData().logOut();
        appData().mAuthenLoginCounter = 3;
        connectTo(mServer->host());
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0);
        QTest::qWait(50); // let the first socket's close come in
        QVERIFY(appData().isFeedConnected());
    }

    // No feed message is larger than its cap: a larger one is refused before it fills memory,
    // and the feed closes (the main timer connects again).
    void anOversizedMessageClosesTheFeed_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("a message of the cap") << kFeedMessageCap - 16 << true;
        QTest::newRow("a message beyond the cap") << kFeedMessageCap + 16 << false;
    }
    void anOversizedMessageClosesTheFeed()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, staysOpen);
        appData().mToken = mServer->demoToken();
        connectTo(mServer->host());
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0);
        // The server counts a session from its first command.
        unsubCmd(QStringLiteral("ZZZ"));
        QTRY_VERIFY(received().contains(QStringLiteral(R"(ws {"cmd":"unsub","name":"ZZZ"})")));
        appData().mLastDataTick = 0;
        const QString answer = mServer->control(QStringLiteral("send ") + QString(size, QLatin1Char('x')));
        QVERIFY2(answer.startsWith(QLatin1String("ok 1")), qPrintable(answer));
        if (staysOpen) {
            QTRY_COMPARE(appData().mLastDataTick, appData().mTick);
            QVERIFY(appData().isFeedConnected());
        } else {
            QTRY_VERIFY(!appData().isFeedConnected());
            QCOMPARE(appData().mLastDataTick, 0);
        }
    }

    // A server that sends nothing but answers the pings keeps the feed; one whose connection
    // froze (nothing answered, nothing sent) is closed after two ping intervals and counts as a
    // failed connect until a later connection is heard from.
    void keepAlive_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("silent server answering pings") << false;
        QTest::newRow("frozen connection") << true;
    }
    void keepAlive()
    {
        QFETCH(bool, frozen);
        constexpr qint64 kPingMs = 250;
        connectHeard(kPingMs);
        if (QTest::currentTestFailed())
            return;
        if (frozen)
            QCOMPARE(mServer->control(QStringLiteral("freeze-feed on")), QStringLiteral("ok"));
        QElapsedTimer silent;
        silent.start();
        if (!frozen) {
            QTest::qWait(int(6 * kPingMs));
            QVERIFY(appData().isFeedConnected());
            return;
        }
        // Two intervals at most after the last pong; a third one covers a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), int(10 * kPingMs));
        QVERIFY2(silent.elapsed() < 3 * kPingMs, qPrintable(QString::number(silent.elapsed())));
        QVERIFY(!appData().mBusyAuthenLogin);
        QCOMPARE(appData().mAuthenLoginCounter, 1);
        QVERIFY(!appData().mToken.isEmpty());
        QVERIFY(mHome.toasts.isEmpty());
        QCOMPARE(mServer->control(QStringLiteral("freeze-feed off")), QStringLiteral("ok"));
        connectTo(mServer->host());
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0); // at the first pong
    }

    // Prices frozen by a silent server must not pass for a quiet market: from the silence close
    // the feed is not live, also over a new connection that has brought nothing yet, until that
    // connection is heard. The first ping of such a connection goes out at once, so a healthy
    // server's pong ends the stale state long before a ping interval. A server's own close is
    // no freeze: the next connection counts as live from its start.
    void staleUntilHeard_data()
    {
        QTest::addColumn<bool>("silenceClose");
        QTest::newRow("closed for silence") << true;
        QTest::newRow("closed by the server") << false;
    }
    void staleUntilHeard()
    {
        QFETCH(bool, silenceClose);
        constexpr qint64 kPingMs = 250;
        connectHeard(kPingMs);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(appData().isFeedLive()); // after an earlier freeze, with the first pong
        QSignalSpy changes(&feedLiveness(), &FeedLiveness::staleChanged);
        if (silenceClose) {
            QCOMPARE(mServer->control(QStringLiteral("freeze-feed on")), QStringLiteral("ok"));
            QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), int(10 * kPingMs));
        } else {
            mServer->control(QStringLiteral("close-all"));
            QTRY_VERIFY(!appData().isFeedConnected());
        }
        QCOMPARE(changes.size(), silenceClose ? 1 : 0);
        if (silenceClose)
            QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(appData().isFeedLive(), false);
        changes.clear();

        if (silenceClose) {
            // A new connection to the frozen server: open, but nothing comes over it.
            connectTo(mServer->host());
            QVERIFY(appData().isFeedConnected());
            QTest::qWait(int(kPingMs));
            QVERIFY(!appData().isFeedLive());
            QTRY_VERIFY_WITH_TIMEOUT(!appData().isFeedConnected(), int(10 * kPingMs));
            QVERIFY(changes.isEmpty());
            QCOMPARE(mServer->control(QStringLiteral("freeze-feed off")), QStringLiteral("ok"));
        }
        // The recovery: no request is open, so only a pong can be heard, and the next regular
        // ping is far off.
        feedTiming().ping = std::chrono::seconds(30);
        connectTo(mServer->host());
        QVERIFY(appData().isFeedConnected());
        QCOMPARE(appData().isFeedLive(), !silenceClose);
        QTRY_VERIFY_WITH_TIMEOUT(appData().isFeedLive(), 2000);
        QCOMPARE(changes.size(), silenceClose ? 1 : 0);
        if (silenceClose)
            QCOMPARE(changes.at(0).at(0).toBool(), false);
        QVERIFY(!feedLiveness().isStale());
    }

    void serverCloseEndsTheFeed()
    {
        appData().mToken = mServer->demoToken();
        appData().mAuthenLoginCounter = 3;
        connectTo(mServer->host());
        QTRY_COMPARE(appData().mAuthenLoginCounter, 0);
        mServer->control(QStringLiteral("close-all"));
        QTRY_VERIFY(!appData().isFeedConnected());
        QCOMPARE(appData().mAuthenLoginCounter, 0);
        QVERIFY(!appData().mToken.isEmpty());
    }
};

QTEST_MAIN(TstFeedSession)
#include "tst_feed_session.moc"
