/*
 * Keeps a small certificate authority on disk with OpenSSL and loads the results as Qt objects.
 * loadOrCreate first tries the files in the folder; if they parse, the server certificate is not
 * about to expire and it covers the wanted names, nothing is written. Otherwise it reuses or makes
 * the authority, signs a new server certificate and a second one under a throwaway authority,
 * writes six files and reads them back. The members are filled from the files in both cases, so
 * the accessors should be used only after loadOrCreate has returned true.
 */
#include "tools/devserver/cert_authority.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace devserver {
namespace {

// Deleters that tie the OpenSSL objects to unique_ptr, so the early returns below release them.
struct PkeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct X509Free { void operator()(X509 *c) const { X509_free(c); } };
struct BioFree { void operator()(BIO *b) const { BIO_free(b); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

constexpr int kValidDays = 3650;

// readAll parses the key files as QSsl::Ec, so the key type made here and the one named there have
// to change together.
Pkey makeKey()
{
    return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Parses the value from OpenSSL's configuration text form, for example "critical,CA:TRUE", and
// gives false when it cannot be parsed. The context names issuer and subject because some values,
// such as the "hash" key identifier, are computed from a certificate.
bool addExtension(X509 *cert, X509 *issuer, int nid, const QByteArray &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so ext is freed whether or not adding it worked.
    X509_EXTENSION_free(ext);
    return ok;
}

// Builds an unsigned certificate. Callers add the extensions and sign last, because the signature
// covers everything set before it.
Cert makeCert(EVP_PKEY *key, const QByteArray &commonName, X509 *issuer)
{
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit random serial number positive in its signed encoding.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting one day in the past lets a client whose clock runs a little behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * kValidDays);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Tarnwell development"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName.constData()), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, so this has to follow the subject
    // entries above.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    return cert;
}

bool sign(X509 *cert, EVP_PKEY *key)
{
    return X509_sign(cert, key, EVP_sha256()) > 0;
}

Cert makeAuthority(EVP_PKEY *key, const QByteArray &commonName)
{
    Cert ca = makeCert(key, commonName, nullptr);
    if (!addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        || !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") || !sign(ca.get(), key))
        return nullptr;
    return ca;
}

QByteArray subjectAltNames(const QStringList &dnsNames, const QStringList &ipAddresses)
{
    QStringList parts;
    for (const QString &n : dnsNames)
        parts << QStringLiteral("DNS:") + n;
    for (const QString &a : ipAddresses)
        parts << QStringLiteral("IP:") + a;
    return parts.join(QLatin1Char(',')).toLatin1();
}

Cert makeLeaf(EVP_PKEY *key, X509 *ca, EVP_PKEY *caKey, const QStringList &dnsNames, const QStringList &ipAddresses)
{
    Cert cert = makeCert(key, "localhost", ca);
    if (!addExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE")
        || !addExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment")
        || !addExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth")
        || !addExtension(cert.get(), ca, NID_subject_alt_name, subjectAltNames(dnsNames, ipAddresses))
        || !sign(cert.get(), caKey))
        return nullptr;
    return cert;
}

QByteArray certPem(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char *data = nullptr;
    // data points into memory owned by the BIO; the returned QByteArray copies it before bio is
    // freed.
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(len));
}

QByteArray keyPem(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(len));
}

bool writeFile(const QString &path, const QByteArray &data, bool secret)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the old file in place and makes commit return false.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    if (secret)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.commit();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The members are overwritten even when the result is false. The expiry test asks for more than
// one day left, so a server certificate is renewed before it runs out.
bool CertAuthority::readAll(const QString &dir)
{
    const QDir d(dir);
    mCa = QSslCertificate(readFile(d.filePath(QStringLiteral("ca.pem"))));
    mServerCert = QSslCertificate(readFile(d.filePath(QStringLiteral("server.pem"))));
    mServerKey = QSslKey(readFile(d.filePath(QStringLiteral("server.key"))), QSsl::Ec);
    mUntrustedCert = QSslCertificate(readFile(d.filePath(QStringLiteral("untrusted.pem"))));
    mUntrustedKey = QSslKey(readFile(d.filePath(QStringLiteral("untrusted.key"))), QSsl::Ec);
    return !mCa.isNull() && !mServerCert.isNull() && !mServerKey.isNull() && !mUntrustedCert.isNull()
           && !mUntrustedKey.isNull() && mServerCert.expiryDate() > QDateTime::currentDateTimeUtc().addDays(1);
}

bool CertAuthority::coversNames(const QStringList &dnsNames, const QStringList &ipAddresses) const
{
    const auto alt = mServerCert.subjectAlternativeNames();
    const QStringList dns = alt.values(QSsl::DnsEntry);
    const QStringList ips = alt.values(QSsl::IpAddressEntry);
    for (const QString &n : dnsNames)
        if (!dns.contains(n))
            return false;
    // Qt reports addresses in its normal form, so the wanted one goes through QHostAddress before
    // the text comparison.
    for (const QString &a : ipAddresses)
        if (!ips.contains(QHostAddress(a).toString()))
            return false;
    return true;
}

bool CertAuthority::loadOrCreate(const QString &dir, const QStringList &dnsNames, const QStringList &ipAddresses)
{
    if (!QDir().mkpath(dir)) {
        mError = QStringLiteral("cannot create ") + dir;
        return false;
    }
    const QDir d(dir);
    mCaPath = d.absoluteFilePath(QStringLiteral("ca.pem"));
    if (readAll(dir) && coversNames(dnsNames, ipAddresses))
        return true;

    // Keep an existing authority so that profiles which already trust it go
    // on working; only the server certificate is renewed for new names.
    Pkey caKey;
    Cert ca;
    {
        const QByteArray caPem = readFile(d.filePath(QStringLiteral("ca.pem")));
        const QByteArray caKeyPem = readFile(d.filePath(QStringLiteral("ca.key")));
        Bio cb(BIO_new_mem_buf(caPem.constData(), int(caPem.size())));
        Bio kb(BIO_new_mem_buf(caKeyPem.constData(), int(caKeyPem.size())));
        ca.reset(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
        caKey.reset(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
        // A certificate without its matching key cannot sign, so a missing, damaged or mismatched
        // pair is replaced as a whole.
        if (!ca || !caKey || X509_check_private_key(ca.get(), caKey.get()) != 1) {
            caKey = makeKey();
            ca = caKey ? makeAuthority(caKey.get(), "Tarnwell development CA") : nullptr;
        }
    }
    Pkey serverKey = makeKey();
    // This second authority lives only in memory: its key and certificate are never saved, only
    // the leaf it signs.
    Pkey rogueCaKey = makeKey();
    Pkey rogueKey = makeKey();
    if (!ca || !serverKey || !rogueCaKey || !rogueKey) {
        mError = QStringLiteral("cannot make keys");
        return false;
    }
    Cert server = makeLeaf(serverKey.get(), ca.get(), caKey.get(), dnsNames, ipAddresses);
    Cert rogueCa = makeAuthority(rogueCaKey.get(), "Untrusted test CA");
    Cert rogue = rogueCa ? makeLeaf(rogueKey.get(), rogueCa.get(), rogueCaKey.get(), dnsNames, ipAddresses) : nullptr;
    if (!server || !rogue) {
        mError = QStringLiteral("cannot sign certificates");
        return false;
    }
    const bool written = writeFile(d.filePath(QStringLiteral("ca.pem")), certPem(ca.get()), false)
                         && writeFile(d.filePath(QStringLiteral("ca.key")), keyPem(caKey.get()), true)
                         && writeFile(d.filePath(QStringLiteral("server.pem")), certPem(server.get()), false)
                         && writeFile(d.filePath(QStringLiteral("server.key")), keyPem(serverKey.get()), true)
                         && writeFile(d.filePath(QStringLiteral("untrusted.pem")), certPem(rogue.get()), false)
                         && writeFile(d.filePath(QStringLiteral("untrusted.key")), keyPem(rogueKey.get()), true);
    // Reading back fills the members and also proves that Qt can parse what OpenSSL wrote.
    if (!written || !readAll(dir)) {
        mError = QStringLiteral("cannot write certificates to ") + dir;
        return false;
    }
    return true;
}

} // namespace devserver
