#pragma once

#include "tools/devserver/accounts.h"
#include "tools/devserver/bar_generator.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <utility>

class QAbstractSocket;
class QWebSocket;

namespace devserver {

class DevServer;
struct Instrument;

// One feed client: its subscriptions and what the server pushes to it.
class FeedSession : public QObject
{
    Q_OBJECT
public:
    // transport: the TLS socket the WebSocket runs on (not owned).
    FeedSession(QWebSocket *socket, QAbstractSocket *transport, DevServer &server,
                Account account);
    ~FeedSession() override;

    // The live round of one second: a bar line per subscribed code that
    // trades now, and the order book of the local ones.
    void liveTick();
    // count bar lines for the load tests, over the subscribed codes.
    void streamLines(int count);
    // False when nothing was sent (the socket is gone or frozen).
    bool sendText(const QString &text);
    void close();
    // The connection plays a path that died without a close: the socket stays open, but from
    // now on the session sends nothing and reads nothing, not even a ping, until it closes.
    void freeze();
    [[nodiscard]] qint64 userId() const { return mAccount.id; }
    [[nodiscard]] QStringList subscriptions() const { return mSubs; }

private:
    void onText(const QString &text);
    void handleUpdate(const QJsonObject &cmd);
    void handleDeleteAccount(const QJsonObject &cmd);
    void later(std::function<void()> f);
    [[nodiscard]] QString barLine(const Instrument &inst, qint64 dateTime, double o, double h, double l, double c,
                                  qint64 v) const;
    [[nodiscard]] QString depthMessage(const Instrument &inst, double price) const;

    QPointer<QWebSocket> mSocket;
    QPointer<QAbstractSocket> mTransport;
    DevServer &mServer;
    Account mAccount;
    QStringList mSubs; // wire codes, in the order they were asked for
    int mStreamCursor = 0;
    bool mFrozen = false;
    QHash<QString, std::pair<qint64, GenBar>> mStreamCache; // latest bar per code, per minute
};

} // namespace devserver
