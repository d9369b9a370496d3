#include "core/http_client.h"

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

    static HttpReply post(const QString &host, std::optional<std::chrono::milliseconds> timeout)
    {
        auto reply = std::make_shared<std::optional<HttpReply>>();
        auto task = [](QString h, std::optional<std::chrono::milliseconds> t,
                       std::shared_ptr<std::optional<HttpReply>> out) -> QCoro::Task<> {
            *out = co_await postJson(h, "/getappconf", "{\"date\":1}", QString("tok"), t);
        }(host, timeout, reply);
        Q_UNUSED(task)
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), 10000); }();
        return reply->value_or(HttpReply{});
    }

private Q_SLOTS:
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
