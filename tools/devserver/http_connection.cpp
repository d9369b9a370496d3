/*
 * Serves one TLS socket in two stages. Until the first request head is complete the bytes are only
 * peeked at, so an upgrade can leave with its stream intact; after that they move into mBuf and
 * are cut into requests. mBusy keeps a single request with the handler at a time, and finishing
 * its reply clears the flag and resumes with whatever is buffered. The object goes through
 * deleteLater, so a running callback can still return into it.
 */
#include "tools/devserver/http_connection.h"

#include <QTimer>

namespace devserver {
namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

} // namespace

HttpConnection::HttpConnection(QSslSocket *socket, RequestHandler onRequest, RequestHandler onUpgrade,
                               QObject *parent)
    : QObject(parent), mSocket(socket), mOnRequest(std::move(onRequest)), mOnUpgrade(std::move(onUpgrade))
{
    connect(socket, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    // Covers a socket that fails without a disconnected signal; an error while still connected
    // leaves the ending to that signal.
    connect(socket, &QSslSocket::errorOccurred, this, [this] {
        if (mSocket && mSocket->state() != QAbstractSocket::ConnectedState)
            deleteLater();
    });
    socket->setParent(this);
}

void HttpConnection::onReadyRead()
{
    if (!mSocket)
        return;
    if (mPeeking && !peekUpgrade())
        return;
    mBuf += mSocket->readAll();
    processBuffer();
}

// Returns true when the connection goes on as plain HTTP.
bool HttpConnection::peekUpgrade()
{
    const QByteArray head = mSocket->peek(std::min<qint64>(mSocket->bytesAvailable(), kMaxHead));
    HttpRequest req;
    if (!parseHead(head, req)) {
        // A full peek window without a blank line can never become a valid head, so waiting longer
        // is pointless.
        if (head.size() >= kMaxHead)
            drop();
        return false;
    }
    // Only the first head is tested for an upgrade; later requests on this connection go straight
    // to the request handler.
    mPeeking = false;
    if (!req.isWebSocketUpgrade())
        return true;
    mOnUpgrade(this, req);
    return false;
}

void HttpConnection::processBuffer()
{
    while (!mBusy && mSocket) {
        HttpRequest req;
        const auto headLen = parseHead(mBuf, req);
        if (!headLen) {
            if (mBuf.size() > kMaxHead)
                drop();
            return;
        }
        const qsizetype bodyLen = req.header("content-length").toLongLong();
        if (bodyLen < 0 || bodyLen > kMaxBody)
            return reply(HttpResponse::text(413, "too large"));
        // Waits for the whole body and parses the head again on the next arrival. With a head of
        // 120 bytes and a body of 30, nothing happens below 150 bytes; anything beyond stays for
        // the next request.
        if (mBuf.size() < *headLen + bodyLen)
            return;
        req.body = mBuf.mid(*headLen, bodyLen);
        // The request leaves the buffer before the handler runs, because a handler that replies at
        // once re-enters this method through reply().
        mBuf.remove(0, *headLen + bodyLen);
        mBusy = true;
        mOnRequest(this, req);
    }
}

void HttpConnection::reply(const HttpResponse &response)
{
    if (!mSocket)
        return;
    mSocket->write(response.serialize());
    mBusy = false;
    if (response.close)
        mSocket->disconnectFromHost();
    else
        processBuffer();
}

void HttpConnection::replyPaced(const HttpResponse &response, int pieceBytes, int intervalMs,
                                qint64 stallAfter, bool cut)
{
    if (!mSocket)
        return;
    const QByteArray whole = response.serialize();
    // serialize() puts the body last, so the rest is the head. With a head of 90 bytes and
    // stallAfter 10, the first 100 bytes are kept.
    const qsizetype head = whole.size() - response.body.size();
    mPaced = stallAfter >= 0 ? whole.left(head + stallAfter) : whole;
    // A limit at or beyond the body's end is no stall: the reply then finishes normally.
    const bool stalls = stallAfter >= 0 && stallAfter < response.body.size();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, pieceBytes, stalls, cut, close = response.close] {
        if (!mSocket)
            return timer->deleteLater();
        mSocket->write(mPaced.left(pieceBytes));
        mPaced.remove(0, std::min<qsizetype>(pieceBytes, mPaced.size()));
        if (!mPaced.isEmpty())
            return;
        timer->deleteLater();
        if (stalls && cut)
            return mSocket->disconnectFromHost();
        // mBusy stays set, so later requests are buffered but never handled.
        if (stalls)
            return; // the rest never comes: the connection stays open and says nothing more
        mBusy = false;
        if (close)
            mSocket->disconnectFromHost();
        else
            processBuffer();
    });
    timer->start(intervalMs);
}

void HttpConnection::drop()
{
    if (mSocket)
        mSocket->abort();
    deleteLater();
}

QSslSocket *HttpConnection::release()
{
    QSslSocket *s = mSocket;
    if (s) {
        // Without this the old handlers would still read the new owner's bytes, and without
        // clearing the parent the socket would be deleted with this object. The caller owns the
        // result, which is null if the socket is gone.
        s->disconnect(this);
        s->setParent(nullptr);
    }
    mSocket = nullptr;
    deleteLater();
    return s;
}

} // namespace devserver
