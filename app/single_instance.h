#pragma once
#include <QTcpServer>

// One desktop instance at a time: the running one holds a loopback port for its whole run.
inline constexpr quint16 kSingleInstancePort = 56789;
inline constexpr const char *kSecondInstanceLine = "only one app instance at time";

// false when the port is held already (another instance, or any other program)
bool holdSingleInstanceGuard(QTcpServer &guard);
