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
    bool mPeeking = true;
    bool mBusy = false;
};

} // namespace devserver
