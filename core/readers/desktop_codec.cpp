/*
 * Encodes text as lowercase hexadecimal, either reversibly with the key from Settings or as an MD5
 * digest.
 */
#include "core/readers/desktop_codec.h"

#include "core/settings.h"

#include <QCryptographicHash>

QString posEncode(const QString &text)
{
    const QString key = Settings::posEncodeKey();
    QString result;
    result.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The key must not be empty, because the position is taken modulo its size.
        const uint mixed = text.at(i).unicode() ^ key.at(i % key.size()).unicode();
        result += QStringLiteral("%1").arg(mixed, 2, 16, QLatin1Char('0'));
    }
    return result;
}

QString generateMd5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
