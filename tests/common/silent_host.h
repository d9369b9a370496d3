#pragma once
// A host on 127.0.0.1 that accepts every connection and then never says a word, not even a TLS
// greeting: the server that hung, or the relay that froze, which every call must give up on.
//
//   SilentHost silent;
//   app.mServerHost = silent.host(); // "127.0.0.1:PORT"
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

class SilentHost
{
public:
    SilentHost()
    {
        mServer.listen(QHostAddress(QStringLiteral("127.0.0.1")));
        QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] {
            while (mServer.hasPendingConnections())
                mHeld.emplace_back(mServer.nextPendingConnection());
        });
    }
    [[nodiscard]] QString host() const
    {
        return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort());
    }
    // How many connections it has accepted (and holds).
    [[nodiscard]] int accepted() const { return int(mHeld.size()); }

private:
    QTcpServer mServer;
    std::vector<std::unique_ptr<QTcpSocket>> mHeld;
};
