/*
 * Turns text to hex by xor with a repeating key and back again, and hands the token check to the
 * shared header. No state is kept, so the caller must give both directions the same key.
 */
#include "tools/devserver/sign_in_codec.h"

#include "core/anonymous_token.h"

namespace devserver {

QString posEncode(const QString &text, const QString &key)
{
    QString out;
    if (key.isEmpty())
        return out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort v = text.at(i).unicode() ^ key.at(i % key.size()).unicode();
        // 'A' (0x41) under key unit 'k' (0x6b) gives "2a"; zero padding keeps small results two
        // digits wide.
        out += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString posDecode(const QString &hex, const QString &key)
{
    QString out;
    if (key.isEmpty() || hex.size() % 2 != 0)
        return out;
    for (qsizetype i = 0; i < hex.size() / 2; ++i) {
        bool ok = false;
        const ushort v = hex.mid(i * 2, 2).toUShort(&ok, 16);
        if (!ok)
            return {};
        out += QChar(ushort(v ^ key.at(i % key.size()).unicode()));
    }
    return out;
}

bool isAnonymousToken(const QString &token)
{
    // The rule is the program's, in a header of Qt Core alone that both sides include.
    return anonymous_token::isValid(token);
}

} // namespace devserver
