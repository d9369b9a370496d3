#include "common/devserver.h"
#include "core/http_client.h"
#include "core/settings.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <QCoro/QCoroTask>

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
        QTcpServer silent; // accepts, then never says a word (not even a TLS greeting)
        QVERIFY(silent.listen(QHostAddress("127.0.0.1")));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (silent.hasPendingConnections())
                held.emplace_back(silent.nextPendingConnection());
        });
        const HttpReply reply = post(QString("127.0.0.1:%1").arg(silent.serverPort()), 300ms);
        QCOMPARE(reply.failure, HttpReply::Failure::TimedOut);
        QVERIFY(!reply.answered());
    }
};

QTEST_GUILESS_MAIN(TstConfigHttp)
#include "tst_config_http.moc"
