/*
 * Passes each non-empty line received over loopback to DevServer::control and writes the answer
 * back, ended by a newline.
 */
#include "tools/devserver/control_server.h"

#include "tools/devserver/dev_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace devserver {

ControlServer::ControlServer(DevServer &server) : QTcpServer(&server), mServer(server) {}

bool ControlServer::start(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

void ControlServer::incomingConnection(qintptr fd)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // One readyRead can bring several commands or part of one; an unfinished line stays
        // buffered until its newline arrives.
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            if (!line.isEmpty())
                socket->write(mServer.control(line).toUtf8() + '\n');
        }
    });
}

} // namespace devserver
