#pragma once

#include "tools/devserver/http_message.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <functional>

namespace devserver {

// One TLS connection: reads HTTP/1.1 requests one after the other and
// hands each to the server; a WebSocket upgrade is handed over untouched
// (its bytes are only peeked at) so that the WebSocket server can read it.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using RequestHandler = std::function<void(HttpConnection *, const HttpRequest &)>;

    HttpConnection(QSslSocket *socket, RequestHandler onRequest, RequestHandler onUpgrade, QObject *parent);

    void reply(const HttpResponse &response);
    // The same reply written a few bytes at a time, one piece every intervalMs; with stallAfter
    // at or above 0 the writing stops for good after that many bytes of the body (the
    // connection stays open and silent, or with cut is closed).
    void replyPaced(const HttpResponse &response, int pieceBytes, int intervalMs, qint64 stallAfter,
                    bool cut);
    // Closes without an answer.
    void drop();
    // Gives the socket away (to the WebSocket server); this object goes.
    QSslSocket *release();
    [[nodiscard]] QSslSocket *socket() const { return mSocket; }

private:
    void onReadyRead();
    bool peekUpgrade();
    void processBuffer();

    QPointer<QSslSocket> mSocket;
    RequestHandler mOnRequest;
    RequestHandler mOnUpgrade;
    QByteArray mBuf;
    QByteArray mPaced; // what a paced reply has still to write
    bool mPeeking = true;
    bool mBusy = false;
};

} // namespace devserver
