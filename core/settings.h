#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>

// Values of the program's own choosing, kept in one place. Each can be overridden in the
// preference store (group "server"), which is how the development server and the tests point
// the program at loopback hosts; otherwise the built-in default holds.
class Settings
{
public:
    static QString defaultHost();
    // A relay id r names the host relayHostPrefix() + r + relayHostSuffix().
    static QString relayHostPrefix();
    static QString relayHostSuffix();
    static QString relayHost(const QString &relayId);
    // The common domain of the server hosts, cut out of error texts shown to the user.
    static QString serviceDomain();
    // Certificate files trusted besides the system's, for a development server's own CA.
    static QStringList extraCaCertificates();
    static QString productWebSite();
    static QString storeLinkAndroid();
    static QString storeLinkIos();
    static QString supportEmail();
    static QString supportSkype();
    // The 17-character key of the desktop identifier scramble; it must match the server's.
    static QString posEncodeKey();
    // The three single-character replacements of the encrypted files' key text: one applied to
    // the device identifier, two to the joined text.
    static std::pair<QChar, QChar> deviceIdReplacement();
    static std::pair<QChar, QChar> keyTextReplacement1();
    static std::pair<QChar, QChar> keyTextReplacement2();
    // How long an HTTP call that names no limit of its own waits in silence (no byte of the
    // connection, the handshake or the reply) before it gives up.
    static std::chrono::milliseconds noAnswerTimeout();

    static constexpr const char *kGroup = "server";
};
