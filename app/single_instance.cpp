#include "app/single_instance.h"

#include <QTcpSocket>

bool holdSingleInstanceGuard(QTcpServer &guard)
{
    if (!guard.listen(QHostAddress::LocalHost, kSingleInstancePort))
        return false;
    // A knock on the port from a second instance needs no answer.
    QObject::connect(&guard, &QTcpServer::newConnection, &guard, [&guard] {
        while (QTcpSocket *knock = guard.nextPendingConnection())
            knock->deleteLater();
    });
    return true;
}
