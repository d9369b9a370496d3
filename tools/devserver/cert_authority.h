#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace devserver {

// The server's own certificate authority and the certificates it signs. The
// program trusts the authority through its extra-CA setting, so nothing has
// to switch certificate checks off. A second, unrelated authority signs the
// "untrusted" certificate that tests use to provoke a failed handshake.
class CertAuthority
{
public:
    // Loads the authority and certificates kept in dir, or makes them when
    // missing or when they no longer cover the wanted names. Returns false
    // with a reason in error() when the folder cannot be used.
    bool loadOrCreate(const QString &dir, const QStringList &dnsNames, const QStringList &ipAddresses);

    [[nodiscard]] QString caPath() const { return mCaPath; }
    [[nodiscard]] QString error() const { return mError; }
    [[nodiscard]] const QSslCertificate &caCertificate() const { return mCa; }
    [[nodiscard]] const QSslCertificate &serverCertificate() const { return mServerCert; }
    [[nodiscard]] const QSslKey &serverKey() const { return mServerKey; }
    [[nodiscard]] const QSslCertificate &untrustedCertificate() const { return mUntrustedCert; }
    [[nodiscard]] const QSslKey &untrustedKey() const { return mUntrustedKey; }

private:
    bool readAll(const QString &dir);
    bool coversNames(const QStringList &dnsNames, const QStringList &ipAddresses) const;

    QString mCaPath;
    QString mError;
    QSslCertificate mCa;
    QSslCertificate mServerCert;
    QSslKey mServerKey;
    QSslCertificate mUntrustedCert;
    QSslKey mUntrustedKey;
};

} // namespace devserver
