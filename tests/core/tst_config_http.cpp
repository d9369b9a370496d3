#include "core/http_client.h"
#include "core/settings.h"
#include "common/devserver.h"
#include "common/silent_host.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

// How the request helper tells the failures apart that the configuration fall-back treats
// differently: a connection that cannot be made at all, and a server that never answers.
class TstConfigHttp : public QObject
{
    Q_OBJECT

    static HttpReply post(const QString &host, std::optional<std::chrono::milliseconds> timeout,
                          qint64 maxBody = kMaxReplyBytes, const QString &token = "tok")
    {
        auto reply = std::make_shared<std::optional<HttpReply>>();
        auto task = [](QString h, std::optional<std::chrono::milliseconds> t, qint64 m, QString k,
                       std::shared_ptr<std::optional<HttpReply>> out) -> QCoro::Task<> {
            *out = co_await postJson(h, "/getappconf", "{\"date\":1}", k, t, {}, m);
        }(host, timeout, maxBody, token, reply);
        Q_UNUSED(task)
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), 10000); }();
        return reply->value_or(HttpReply{});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_config_http"));
    }

    // A reply is held only up to the call's limit: one byte over it is dropped as too large
    // (not taken for a server that did not answer), a body of exactly the limit arrives whole.
    void replyOverTheLimitIsDropped_data()
    {
        QTest::addColumn<qint64>("slack");
        QTest::addColumn<bool>("whole");
        QTest::newRow("one byte over") << qint64(-1) << false;
        QTest::newRow("half of it") << qint64(-2) << false;
        QTest::newRow("exactly the limit") << qint64(0) << true;
        QTest::newRow("under the limit") << qint64(1000) << true;
    }
    void replyOverTheLimitIsDropped()
    {
        QFETCH(qint64, slack);
        QFETCH(bool, whole);
        DevServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        server.trustInProgramSettings();
        const HttpReply full = post(server.host(), 10000ms, kMaxReplyBytes, server.demoToken());
        QVERIFY2(full.ok(), qPrintable(full.errorText));
        const qint64 size = full.body.size();
        QVERIFY(size > 100);
        const qint64 limit = slack == -2 ? size / 2 : size + slack;
        const HttpReply reply = post(server.host(), 10000ms, limit, server.demoToken());
        if (whole) {
            QVERIFY2(reply.ok(), qPrintable(reply.errorText));
            QCOMPARE(reply.body, full.body);
        } else {
            QCOMPARE(reply.failure, HttpReply::Failure::TooLarge);
            QVERIFY(!reply.answered());
            QVERIFY(reply.body.isEmpty());
        }
    }

    void refusedConnectionIsASocketError()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress("127.0.0.1")));
        const quint16 port = probe.serverPort();
        probe.close(); // nothing listens there now
        const HttpReply reply = post(QString("127.0.0.1:%1").arg(port), 2000ms);
        QCOMPARE(reply.failure, HttpReply::Failure::Socket);
        QVERIFY(!reply.answered());
    }

    void silentServerTimesOut()
    {
        SilentHost silent;
        const HttpReply reply = post(silent.host(), 300ms);
        QCOMPARE(reply.failure, HttpReply::Failure::TimedOut);
        QVERIFY(!reply.answered());
        QCOMPARE(silent.accepted(), 1);
    }

    // A call that names no time-out still ends: the client's own limit of silence holds for the
    // connect and the TLS handshake too.
    void callWithoutATimeOutEnds()
    {
        QSettings().setValue(QStringLiteral("server/noAnswerTimeoutMs"), 300);
        SilentHost silent;
        QElapsedTimer clock;
        clock.start();
        const HttpReply reply = post(silent.host(), std::nullopt);
        QCOMPARE(reply.failure, HttpReply::Failure::TimedOut);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QSettings().remove(QStringLiteral("server/noAnswerTimeoutMs"));
    }

    // The limit counts silence, not the whole transfer: a reply that keeps arriving, however
    // long it takes in all, is an answer, and one that stops coming mid-body is given up.
    void slowReplyIsAnAnswer_data()
    {
        QTest::addColumn<bool>("stalls");
        QTest::newRow("bytes trickle in for several times the limit") << false;
        QTest::newRow("the body stops halfway") << true;
    }
    void slowReplyIsAnAnswer()
    {
        QFETCH(bool, stalls);
        DevServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        server.trustInProgramSettings();
        const HttpReply full = post(server.host(), 10000ms, kMaxReplyBytes, server.demoToken());
        QVERIFY2(full.ok(), qPrintable(full.errorText));
        // Pieces every 40 ms under a limit of 250 ms of silence: the reply takes well over the
        // limit in all.
        const qsizetype piece = std::max<qsizetype>(16, full.body.size() / 20);
        const QString pace = QStringLiteral("pace /getappconf %1 40").arg(piece) +
                             (stalls ? QStringLiteral(" %1").arg(full.body.size() / 2) : QString());
        QCOMPARE(server.control(pace), QStringLiteral("ok"));
        QElapsedTimer clock;
        clock.start();
        const HttpReply reply = post(server.host(), 250ms, kMaxReplyBytes, server.demoToken());
        if (stalls) {
            QCOMPARE(reply.failure, HttpReply::Failure::TimedOut);
            QVERIFY(reply.body.isEmpty());
        } else {
            QVERIFY2(reply.ok(), qPrintable(reply.errorText));
            QCOMPARE(reply.body, full.body);
            QVERIFY2(clock.elapsed() > 500, qPrintable(QString::number(clock.elapsed())));
        }
    }
};

QTEST_GUILESS_MAIN(TstConfigHttp)
#include "tst_config_http.moc"
