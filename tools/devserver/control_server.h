#pragma once

#include <QTcpServer>

namespace devserver {

class DevServer;

// Plain-text control on loopback for tests: one command per line, one
// answer line per command ("ok ..." or "error ...").
class ControlServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit ControlServer(DevServer &server);
    bool start(quint16 port);

protected:
    void incomingConnection(qintptr fd) override;

private:
    DevServer &mServer;
};

} // namespace devserver
