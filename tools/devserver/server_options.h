#pragma once

#include <QString>
#include <QStringList>

namespace devserver {

// What the server is started with (command-line flags, see main.cpp).
struct ServerOptions
{
    QStringList hosts{QStringLiteral("127.0.0.1")}; // each address is a host of its own
    quint16 port = 0;                               // 0: pick a free one
    quint16 controlPort = 0;                        // 0: pick a free one
    QString dataDir = QStringLiteral("devserver-data");
    bool demo = false;
    QString now;             // yyyymmddhhmmss on the market clock; empty: the real time
    QString relayIds;        // the ids of the "relay" line; empty: last octets of the hosts
    QString posKey = QStringLiteral("tW7#qLm2!Zr9@xK4p"); // key of the scramble of sign-in fields
    bool strictSignIn = true; // refuse sign-in fields that do not decode with the key
    int minuteDays = 45;      // span of a downloaded one-minute file
    int historyDays = 740;    // span of a downloaded fifteen-minute file
    int zlibThreshold = 1024; // bar frames above this many bytes are compressed
    int liveIntervalMs = 1000;
    QString appConfFile;      // served configuration; empty: the built-in one
    quint64 seed = 20240101;
    QStringList controls;     // control commands applied at start
};

} // namespace devserver
