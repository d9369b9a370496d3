/*
 * Runs a scripted TLS host on the event loop, each connection moving through the same stages:
 * bytes are gathered until a whole request is there, the current answer is copied into the
 * connection, and the reply goes out in pieces as the socket drains. Socket signals and a pause
 * timer keep calling the same functions, so these must cope with being entered at any stage.
 * Nothing moves unless the test lets the event loop run.
 */
#include "common/reply_host.h"

#include "core/settings.h"
#include "tools/devserver/cert_authority.h"

#include <QDir>
#include <QHostAddress>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// What a connection may have unsent at a time: a large body is written as the peer takes it.
constexpr qint64 kWriteAhead = 256 * 1024;

// Made by the first call that succeeds and then shared by the whole process; after a failure the
// next call tries again. Returns null on failure, and `error` may be null when the caller does not
// want the reason.
const devserver::CertAuthority *authority(QString *error)
{
    static QTemporaryDir dir;
    static devserver::CertAuthority certs;
    static bool made = false;
    if (!made) {
        made = dir.isValid()
               && certs.loadOrCreate(dir.path(), {QStringLiteral("localhost")},
                                     {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"),
                                      QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")});
        if (!made && error)
            *error = certs.error();
    }
    return made ? &certs : nullptr;
}

} // namespace

// Bytes leave in a fixed order: output, then afterPause, then the filler. An entry stays in
// mConnections until the host is destroyed, so handlers can keep its address even after its socket
// is gone.
struct ReplyHost::Connection
{
    QSslSocket *socket = nullptr;
    QByteArray input;
    QByteArray output;  // head and body still to write
    QByteArray afterPause; // the rest of the body, written once the pause is over
    int pauseMs = 0;
    qint64 fillLeft = 0;
    bool hold = false;
    bool answered = false;
};

ReplyHost::ReplyHost(QString address) : mAddress(std::move(address)) {}

ReplyHost::~ReplyHost()
{
    // Handlers are cut first, so that sockets closing during the teardown cannot call back into
    // this object.
    for (auto &connection : mConnections)
        if (connection->socket)
            connection->socket->disconnect();
    // The sockets are children of the server and die here, while the Connection entries their
    // handlers refer to still exist.
    mServer.reset();
}

bool ReplyHost::start()
{
    const devserver::CertAuthority *certs = authority(&mError);
    if (!certs)
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certs->serverCertificate());
    config.setPrivateKey(certs->serverKey());
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    mServer = std::make_unique<QSslServer>();
    mServer->setSslConfiguration(config);
    QObject::connect(mServer.get(), &QSslServer::pendingConnectionAvailable, mServer.get(), [this] {
        while (mServer->hasPendingConnections())
            serve(static_cast<QSslSocket *>(mServer->nextPendingConnection()));
    });
    // No port is given, so the system picks a free one; until then host() shows port 0.
    if (!mServer->listen(QHostAddress(mAddress))) {
        mError = mServer->errorString();
        return false;
    }
    return true;
}

QString ReplyHost::host() const
{
    return mAddress + QLatin1Char(':') + QString::number(mServer ? mServer->serverPort() : 0);
}

QString ReplyHost::caPath() const
{
    const devserver::CertAuthority *certs = authority(nullptr);
    return certs ? certs->caPath() : QString();
}

void ReplyHost::trustInProgramSettings() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(Settings::kGroup));
    settings.setValue(QStringLiteral("extraCaCertificates"), QStringList{caPath()});
}

QByteArray ReplyHost::head(int status, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

// The size is hexadecimal: 16 bytes get the size line "10". Empty input gives "0" and a blank
// line, which ends a chunked body.
QByteArray ReplyHost::chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

void ReplyHost::serve(QSslSocket *socket)
{
    mConnections.push_back(std::make_unique<Connection>());
    Connection *connection = mConnections.back().get();
    connection->socket = socket;
    socket->setParent(mServer.get());
    QObject::connect(socket, &QSslSocket::readyRead, socket,
                     [this, connection] { readRequest(*connection); });
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket,
                     [this, connection] { writeMore(*connection); });
    // This runs inside the socket's own signal, so its deletion waits for the event loop. The null
    // pointer makes later calls return at once.
    QObject::connect(socket, &QSslSocket::disconnected, socket, [connection] {
        connection->socket->deleteLater();
        connection->socket = nullptr;
    });
    // Bytes that came before readyRead was connected may raise no further signal, so they are read
    // now.
    readRequest(*connection);
}

void ReplyHost::readRequest(Connection &connection)
{
    if (!connection.socket || connection.answered)
        return;
    connection.input += connection.socket->readAll();
    const qsizetype end = connection.input.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = connection.input.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const qsizetype colon = lines[k].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[k].left(colon).trimmed().toLower(),
                                   lines[k].mid(colon + 1).trimmed());
    }
    // A missing length reads as 0. With the head ending at 60 and a length of 10, the answer waits
    // for 60 + 4 + 10 = 74 bytes, the 4 being the blank line's separator.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (connection.input.size() < end + 4 + length)
        return;
    request.body = connection.input.mid(end + 4, length);
    mRequests.append(request);
    connection.answered = true;
    connection.output = mAnswer.head + mAnswer.body;
    // pauseAt counts within the body, so a 40-byte head and pauseAt 3 send 43 bytes first. At or
    // past the body's end nothing is held back and no pause happens.
    if (mAnswer.pauseAt >= 0) {
        connection.afterPause = connection.output.mid(mAnswer.head.size() + mAnswer.pauseAt);
        connection.output.truncate(mAnswer.head.size() + mAnswer.pauseAt);
        connection.pauseMs = mAnswer.pauseMs;
    }
    connection.fillLeft = mAnswer.fill;
    connection.hold = mAnswer.hold;
    writeMore(connection);
}

void ReplyHost::writeMore(Connection &connection)
{
    QSslSocket *socket = connection.socket;
    if (!socket || !connection.answered)
        return;
    // Stops queuing at the limit; encryptedBytesWritten calls again once some bytes have left, so
    // a huge filler is never in memory as a whole.
    while (socket->encryptedBytesToWrite() + socket->bytesToWrite() < kWriteAhead) {
        if (!connection.output.isEmpty()) {
            socket->write(std::exchange(connection.output, {}));
        } else if (!connection.afterPause.isEmpty()) {
            // The exchange to -1 marks the timer as started, since drained bytes can bring control
            // here again during the pause. The socket is the timer's context, so the timer is
            // dropped with it.
            if (connection.pauseMs >= 0)
                QTimer::singleShot(std::exchange(connection.pauseMs, -1), socket, [this, &connection] {
                    connection.output = std::exchange(connection.afterPause, {});
                    writeMore(connection);
                });
            return;
        } else if (connection.fillLeft > 0) {
            // A fill of 150000 goes out as 65536, 65536 and 18928 bytes.
            const qint64 piece = std::min<qint64>(connection.fillLeft, 64 * 1024);
            socket->write(QByteArray(qsizetype(piece), 'x'));
            connection.fillLeft -= piece;
            mFilled += piece;
        } else {
            break;
        }
    }
    // Closing waits for both buffers to drain. afterPause needs no test: if it still holds bytes
    // here, the loop stopped at a full buffer.
    const bool written = connection.output.isEmpty() && connection.fillLeft == 0 &&
                         socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0;
    if (written && !connection.hold)
        socket->disconnectFromHost();
}
