#pragma once
// A TLS host of a test's own on a loopback address that answers every request with the reply it
// is told to give, written as it stands: a body shorter than its length, a chunked body that
// never ends, a redirect to another host, a refusal with a body of hundreds of megabytes. It
// writes what it is given and then closes the connection (or, with hold, keeps it open and
// silent), and it keeps the requests it heard.
//
//   ReplyHost host;                              // or ReplyHost host("127.0.0.2");
//   QVERIFY2(host.start(), qPrintable(host.errorString()));
//   host.trustInProgramSettings();               // the program trusts the hosts' authority
//   host.answer(ReplyHost::head(200, {{"Content-Length", "10"}}), "cut");
//   app.mServerHost = host.host();               // "127.0.0.1:PORT"
//   host.requests();                             // what arrived, in order
//
// Every host of a process signs with one authority, whose certificate covers 127.0.0.1 to
// 127.0.0.4, so one trusted authority serves them all.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QSslServer;
class QSslSocket;

class ReplyHost
{
public:
    struct Answer
    {
        QByteArray head; // status line and headers, with the blank line that ends them
        QByteArray body;
        qint64 fill = 0;    // bytes of filler written after the body
        bool hold = false;  // keep the connection open, silent, once it is written
        qint64 pauseAt = -1; // bytes of the body after which the host waits pauseMs
        int pauseMs = 0;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit ReplyHost(QString address = QStringLiteral("127.0.0.1"));
    ~ReplyHost();
    ReplyHost(const ReplyHost &) = delete;
    ReplyHost &operator=(const ReplyHost &) = delete;

    bool start();
    [[nodiscard]] QString errorString() const { return mError; }
    [[nodiscard]] QString host() const; // "ADDRESS:PORT"
    [[nodiscard]] QString caPath() const;
    void trustInProgramSettings() const;

    // The reply to every request from now on.
    void answer(Answer answer) { mAnswer = std::move(answer); }
    void answer(QByteArray head, QByteArray body = {}, qint64 fill = 0)
    {
        answer(Answer{std::move(head), std::move(body), fill, false, -1, 0});
    }
    [[nodiscard]] const QList<Request> &requests() const { return mRequests; }
    // The bytes of filler written so far, over all connections.
    [[nodiscard]] qint64 filled() const { return mFilled; }

    // A status line and headers (with the end of the head).
    static QByteArray head(int status, const QList<std::pair<QByteArray, QByteArray>> &headers);
    // A chunk of a chunked body.
    static QByteArray chunk(const QByteArray &bytes);

private:
    struct Connection;
    void serve(QSslSocket *socket);
    void readRequest(Connection &connection);
    void writeMore(Connection &connection);

    QString mAddress;
    QString mError;
    std::unique_ptr<QSslServer> mServer;
    Answer mAnswer;
    QList<Request> mRequests;
    qint64 mFilled = 0;
    std::vector<std::unique_ptr<Connection>> mConnections;
};
