#include "core/async.h"
#include "core/completion_handle.h"
#include "core/zlib_inflate.h"
#include "market/bar.h"
#include "market/feed_send.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "common/server_profile.h"
#include "common/silent_host.h"
#include "common/window_list.h"

#include <QCryptographicHash>
#include <QDate>
#include <QElapsedTimer>
#include <QSettings>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A feed relay of the test's own on 127.0.0.1, with the development server's certificate: it
// takes the upgrade, then sends one text message of `size` bytes at `bytesPerSecond`, and stops
// sending after `stallAfter` bytes when that is set. It reads what the client sends and answers
// nothing: the pong of a ping waits behind the message, as it does behind a large message on a
// slow link.
class SlowFeedServer : public QTcpServer
{
public:
    qint64 size = 0;
    qint64 bytesPerSecond = 20000;
    qint64 stallAfter = -1;
    qint64 sent = 0;

    SlowFeedServer(const QString &certDir)
    {
        QFile cert(certDir + QStringLiteral("/server.pem"));
        QFile key(certDir + QStringLiteral("/server.key"));
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            mCert = QSslCertificate(cert.readAll());
            mKey = QSslKey(key.readAll(), QSsl::Ec);
        }
        listen(QHostAddress(QStringLiteral("127.0.0.1")));
    }
    [[nodiscard]] bool ready() const { return isListening() && !mCert.isNull() && !mKey.isNull(); }
    [[nodiscard]] QString host() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(mCert);
        socket->setPrivateKey(mKey);
        QObject::connect(socket, &QSslSocket::readyRead, socket,
                         [this, socket] { onRead(socket); });
        socket->startServerEncryption();
    }

private:
    void onRead(QSslSocket *socket)
    {
        mRequest += socket->readAll();
        if (mUpgraded || !mRequest.contains("\r\n\r\n"))
            return; // the client's pings are read and left unanswered
        mUpgraded = true;
        QByteArray key;
        for (const QByteArray &line : mRequest.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
        QByteArray header(2, '\0');
        header[0] = char(0x81); // one text frame, the whole message
        header[1] = char(127);  // a 64-bit length follows
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((quint64(size) >> shift) & 0xff));
        socket->write(header);
        auto *pace = new QTimer(socket);
        constexpr int kStepMs = 50;
        QObject::connect(pace, &QTimer::timeout, socket, [this, socket, pace] {
            qint64 step = bytesPerSecond * kStepMs / 1000;
            step = std::min(step, size - sent);
            if (stallAfter >= 0)
                step = std::min(step, stallAfter - sent);
            if (step <= 0) {
                pace->stop();
                return;
            }
            socket->write(QByteArray(step, 'x'));
            sent += step;
        });
        pace->start(kStepMs);
    }

    QSslCertificate mCert;
    QSslKey mKey;
    QByteArray mRequest;
    bool mUpgraded = false;
};

} // namespace

// How the feed leaves a connection that does not serve: a relay that freezes, a handshake that
// gets no answer, a message that stops arriving; and what a close leaves behind.
class TstFeedFailover : public QObject
{
    Q_OBJECT

    QTemporaryDir mHome;
    DevServerFixture mServer{relayServer()};

    // Waits until the feed of this connect is through its handshake: the commands given before
    // it wait in the queue and go out then.
    static bool waitForHandshake(ServerProfile &profile)
    {
        profile.clearRecord();
        unsubCmd(QStringLiteral("ZZZ"));
        return QTest::qWaitFor([&] {
            return profile.feedCommands().contains(
                QStringLiteral(R"({"cmd":"unsub","name":"ZZZ"})"));
        });
    }

    void connectTo(const QString &host)
    {
        appData().mServerHost = host;
        detach(appData().logIn());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("HOME", mHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (mHome.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (mHome.path() + "/.local/share").toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    }

    void init() { appData().mTick = 1000; }

    void cleanup()
    {
        appData().logOut();
        marketState().windows = nullptr;
        feedTiming() = FeedTiming();
    }

    // A relay whose feed takes the upgrade and then falls silent is a failed connect each time:
    // the back-off grows and the next try goes to another relay host. The first pong of a
    // connection that works forgives the count.
    void aFreezingRelayIsLeft()
    {
        ServerProfile profile(mServer);
        feedTiming().ping = std::chrono::milliseconds(200);
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mRelayList = profile.relayHosts();
        QCOMPARE(mServer.control(QStringLiteral("freeze-feed on")), QStringLiteral("ok"));
        QString host = mServer.host(1);
        for (int failures = 1; failures <= 3; ++failures) {
            connectTo(host);
            QVERIFY(app.isFeedConnected());
            QTRY_VERIFY_WITH_TIMEOUT(!app.isFeedConnected(), 5000);
            QCOMPARE(app.mAuthenLoginCounter, qint64(failures));
            QVERIFY2(app.mServerHost != host, qPrintable(host));
            QVERIFY(app.mRelayList.contains(app.mServerHost));
            host = app.mServerHost;
        }
        QCOMPARE(mServer.control(QStringLiteral("freeze-feed off")), QStringLiteral("ok"));
        connectTo(host);
        QVERIFY(waitForHandshake(profile));
        QCOMPARE(app.mAuthenLoginCounter, qint64(3)); // a handshake alone proves nothing here
        QTRY_COMPARE(app.mAuthenLoginCounter, qint64(0));
        QVERIFY(app.isFeedConnected());
        QCOMPARE(app.mServerHost, host);
    }

    // A message that is still arriving is an answer, however long it takes; one that stops
    // arriving is silence like any other.
    void aSlowMessageIsNoSilence_data()
    {
        QTest::addColumn<qint64>("stallAfter");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("the feed's largest message at 20 kB/s") << qint64(-1) << true;
        QTest::newRow("a message that stops arriving") << qint64(60000) << false;
    }
    void aSlowMessageIsNoSilence()
    {
        QFETCH(qint64, stallAfter);
        QFETCH(bool, delivered);
        ServerProfile profile(mServer);
        SlowFeedServer relay(mServer.dataDir() + QStringLiteral("/certs"));
        QVERIFY(relay.ready());
        relay.size = kFeedMessageCap;
        relay.stallAfter = stallAfter;
        constexpr qint64 kPingMs = 1000;
        feedTiming().ping = std::chrono::milliseconds(kPingMs);
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mLastDataTick = 0;
        connectTo(relay.host());
        // 1 MiB at 20 kB/s: about 52 seconds, 26 silence limits.
        QTRY_VERIFY_WITH_TIMEOUT(app.mLastDataTick == app.mTick || !app.isFeedConnected(), 90000);
        QCOMPARE(app.mLastDataTick == app.mTick, delivered);
        QCOMPARE(app.isFeedConnected(), delivered);
        if (delivered)
            QCOMPARE(relay.sent, relay.size);
        else
            QCOMPARE(app.mAuthenLoginCounter, qint64(1));
    }

    // A relay that accepts the connection and never answers holds no feed for ever, also with no
    // chart window open: the handshake has the no-answer limit of the HTTP calls, and its end is
    // a failed connect (counted, and the next try goes to another relay host).
    void anUnansweredHandshakeIsAFailedConnect()
    {
        ServerProfile profile(mServer);
        constexpr int kNoAnswerMs = 400;
        QSettings().setValue(QStringLiteral("server/noAnswerTimeoutMs"), kNoAnswerMs);
        SilentHost silent;
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mRelayList = {silent.host(), mServer.host(2)};
        QElapsedTimer waited;
        waited.start();
        connectTo(silent.host());
        QVERIFY(app.isFeedConnected());
        QVERIFY(!app.mBusyAuthenLogin); // no chart window: the connect itself has ended
        QTRY_COMPARE(silent.accepted(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!app.isFeedConnected(), 10 * kNoAnswerMs);
        QVERIFY2(waited.elapsed() >= kNoAnswerMs, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(app.mAuthenLoginCounter, qint64(1));
        QCOMPARE(app.mServerHost, mServer.host(2));
        QVERIFY(!app.mToken.isEmpty());
    }

    // Whatever closes the feed, the history requests of that connection end with it, so that
    // the next connection asks every code again instead of a loop of the old one running on.
    void everyCloseEndsTheRequests_data()
    {
        QTest::addColumn<QString>("close"); // control command of the server that closes it
        QTest::newRow("the feed falls silent") << "freeze-feed on";
        QTest::newRow("the server closes it") << "close-all";
        QTest::newRow("a message beyond the cap")
            << QStringLiteral("send ") + QString(kFeedMessageCap + 16, QLatin1Char('x'));
    }
    void everyCloseEndsTheRequests()
    {
        QFETCH(QString, close);
        ServerProfile profile(mServer);
        feedTiming().ping = std::chrono::milliseconds(200);
        feedTiming().historyRetry = std::chrono::milliseconds(60000);
        QCOMPARE(mServer.control(QStringLiteral("ignore-update VNM")), QStringLiteral("ok"));
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        connectTo(mServer.host(1));
        QVERIFY(waitForHandshake(profile));
        WindowList windows;
        auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
        const qint64 today = QDate::currentDate().toString("yyyyMMdd").toLongLong();
        symbol->mT1Bars = {Bar(today, 90000, 10, 10.5, 9.5, 10.25, 100)};
        windows.symbols = {symbol};
        marketState().windows = [&windows] { return &windows; };
        startHistoryRequest(symbol);
        const std::shared_ptr<CompletionHandle> request = symbol->mUpdaterScheduler;
        QVERIFY(request);
        QVERIFY(!request->isCompleted());

        QVERIFY(mServer.control(close).startsWith(QLatin1String("ok")));
        QTRY_VERIFY_WITH_TIMEOUT(!app.isFeedConnected(), 5000);
        QVERIFY(request->isCompleted());
    }
};

QTEST_MAIN(TstFeedFailover)
#include "tst_feed_failover.moc"
