#pragma once

#include "tools/devserver/accounts.h"
#include "tools/devserver/bar_generator.h"

#include <QHash>
#include <functional>
#include <utility>

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebSocket;

namespace devserver {

class DevServer;
struct Instrument;

// One feed client: its subscriptions and what the server pushes to it.
class FeedSession : public QObject
{
    Q_OBJECT
public:
    FeedSession(QWebSocket *socket, DevServer &server, Account account);
    ~FeedSession() override;

    // The live round of one second: a bar line per subscribed code that
    // trades now, and the order book of the local ones.
    void liveTick();
    // count bar lines for the load tests, over the subscribed codes.
    void streamLines(int count);
    void sendText(const QString &text);
    void close();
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
    DevServer &mServer;
    Account mAccount;
    QStringList mSubs; // wire codes, in the order they were asked for
    int mStreamCursor = 0;
    QHash<QString, std::pair<qint64, GenBar>> mStreamCache; // latest bar per code, per minute
};

} // namespace devserver
