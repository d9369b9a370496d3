/*
 * Answers each setting from the preference store, or with its built-in default when the store has
 * no such key. The getters go through value(), directly or by way of text() and replacement(), and
 * nothing is cached, so each call looks in the store again. Three of them check what they get and
 * put the default in place of an unusable value.
 */
#include "core/settings.h"

#include "core/log.h"

#include <QSettings>

namespace {

QVariant value(const char *key, const QVariant &fallback)
{
    QSettings store;
    store.beginGroup(QLatin1String(Settings::kGroup));
    return store.value(QLatin1String(key), fallback);
}

QString text(const char *key, const char *fallback)
{
    return value(key, QString::fromUtf8(fallback)).toString();
}

// A replacement is stored as two characters: from, then to.
std::pair<QChar, QChar> replacement(const char *key, const char *fallback)
{
    QString pair = text(key, fallback);
    // The two at() calls below need exactly two characters. The fallback is not checked again, so
    // a default must have that length: "ab" turns each a into b.
    if (pair.size() != 2) {
        qCWarning(lcCore) << "ignoring malformed setting" << key;
        pair = QString::fromUtf8(fallback);
    }
    return {pair.at(0), pair.at(1)};
}

} // namespace

QString Settings::defaultHost()
{
    return text("defaultHost", "app.tarnwell.net");
}

QString Settings::relayHostPrefix()
{
    return text("relayHostPrefix", "r");
}

QString Settings::relayHostSuffix()
{
    return text("relayHostSuffix", ".tarnwell.net");
}

QString Settings::relayHost(const QString &relayId)
{
    // With the prefix "r", the id "7" gives "r7" followed by the suffix.
    return relayHostPrefix() + relayId + relayHostSuffix();
}

QString Settings::serviceDomain()
{
    return text("serviceDomain", "tarnwell.net");
}

QStringList Settings::extraCaCertificates()
{
    return value("extraCaCertificates", QStringList()).toStringList();
}

QString Settings::productWebSite()
{
    return text("productWebSite", "https://tarnwell.net");
}

QString Settings::storeLinkAndroid()
{
    return text("storeLinkAndroid", "https://play.google.com/store/apps/details?id=net.tarnwell.app");
}

QString Settings::storeLinkIos()
{
    return text("storeLinkIos", "https://apps.apple.com/app/tarnwell/id1600000000");
}

QString Settings::supportEmail()
{
    return text("supportEmail", "support@tarnwell.net");
}

QString Settings::supportSkype()
{
    return text("supportSkype", "live:tarnwell.support");
}

QString Settings::posEncodeKey()
{
    const QString key = text("posEncodeKey", "tW7#qLm2!Zr9@xK4p");
    // The fallback of text() covers only a missing key; a stored empty value comes through as it
    // is and is replaced here.
    return key.isEmpty() ? QStringLiteral("tW7#qLm2!Zr9@xK4p") : key;
}

std::pair<QChar, QChar> Settings::deviceIdReplacement()
{
    // This pair and the two below go into the key that keyFor builds. Another value can change
    // that key, and readSecurely removes files that no longer decipher.
    return replacement("deviceIdReplacement", "-k");
}

std::pair<QChar, QChar> Settings::keyTextReplacement1()
{
    return replacement("keyTextReplacement1", ".q");
}

std::pair<QChar, QChar> Settings::keyTextReplacement2()
{
    return replacement("keyTextReplacement2", "5z");
}

std::chrono::milliseconds Settings::noAnswerTimeout()
{
    // Long enough for a sign-in over a poor mobile link, short enough that a server that
    // accepted and then hung does not hold the sign-in (and with it every connect) for long.
    const qint64 ms = value("noAnswerTimeoutMs", 30000).toLongLong();
    // Text that is no number converts to 0 and so, like a negative value, gives 30 seconds.
    return std::chrono::milliseconds(ms > 0 ? ms : 30000);
}
