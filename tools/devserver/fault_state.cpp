#include "tools/devserver/fault_state.h"

#include <QStringList>

namespace devserver {
namespace {

bool onOff(const QString &word, bool &target)
{
    if (word == QLatin1String("on") || word == QLatin1String("1")) {
        target = true;
        return true;
    }
    if (word == QLatin1String("off") || word == QLatin1String("0")) {
        target = false;
        return true;
    }
    return false;
}

bool number(const QString &word, int &target)
{
    bool ok = false;
    const int v = word.toInt(&ok);
    if (ok && v >= 0)
        target = v;
    return ok && v >= 0;
}

} // namespace

QString FaultState::apply(const QString &command)
{
    const QStringList w = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = w.value(0);
    const QString a = w.value(1);
    const QString bad = QStringLiteral("error bad argument");
    if (verb == QLatin1String("refuse-upgrade"))
        return number(a, refuseUpgrade) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("refuse-http")) {
        int status = 0;
        if ((w.size() != 3 && w.size() != 4) || !number(w[2], status))
            return bad;
        // An optional host address limits the refusal to that host: "path@address".
        const QString key = w.size() == 4 ? a + QLatin1Char('@') + w[3] : a;
        if (status == 0)
            refuseHttp.remove(key);
        else
            refuseHttp.insert(key, status);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("untrusted"))
        return onOff(a, untrusted) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("ignore-update")) {
        bool on = true;
        if (a.isEmpty() || (w.size() > 2 && !onOff(w[2], on)))
            return bad;
        if (on)
            ignoreUpdate.insert(a);
        else
            ignoreUpdate.remove(a);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("damage-frames"))
        return onOff(a, damageFrames) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("raw-frames"))
        return onOff(a, rawFrames) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("download")) {
        static const QHash<QString, Download> modes{{QStringLiteral("normal"), Download::Normal},
                                                    {QStringLiteral("412"), Download::UpToDate},
                                                    {QStringLiteral("429"), Download::TooMany},
                                                    {QStringLiteral("drop"), Download::Drop},
                                                    {QStringLiteral("hang"), Download::Hang}};
        if (!modes.contains(a))
            return bad;
        // "download drop .m15": only the downloads whose name holds the text are dropped.
        if (a == QLatin1String("drop") && w.size() == 3) {
            dropDownloadsNamed = w[2];
            return QStringLiteral("ok");
        }
        download = modes.value(a);
        dropDownloadsNamed.clear();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("delay")) {
        // "delay /update 3000": the replies of that path only.
        if (a.startsWith(QLatin1Char('/'))) {
            int ms = 0;
            if (w.size() != 3 || !number(w[2], ms))
                return bad;
            delayPath.insert(a, ms);
            return QStringLiteral("ok");
        }
        return number(a, delayMs) ? QStringLiteral("ok") : bad;
    }
    if (verb == QLatin1String("pace")) {
        // "pace /download 1000 100 [stall-after [cut]]": that path's replies written 1000 bytes
        // every 100 ms, with stall-after nothing more after that many bytes of the body (with
        // cut the connection is closed there);
        // "pace /download off" ends it.
        if (!a.startsWith(QLatin1Char('/')))
            return bad;
        if (w.size() == 3 && w[2] == QLatin1String("off")) {
            pacePath.remove(a);
            return QStringLiteral("ok");
        }
        Pace pace;
        int stall = -1;
        pace.cut = w.size() == 6 && w[5] == QLatin1String("cut");
        if ((w.size() < 4 || w.size() > 6) || (w.size() == 6 && !pace.cut) ||
            !number(w[2], pace.pieceBytes) || pace.pieceBytes == 0 ||
            !number(w[3], pace.intervalMs) || (w.size() >= 5 && !number(w[4], stall)))
            return bad;
        pace.stallAfter = stall;
        pacePath.insert(a, pace);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("download-fill")) {
        // "download-fill 300000000": every download is a file of that many bytes (0: the real
        // files again), gzip-stored so that the body is as large as the file.
        bool ok = false;
        const qint64 bytes = a.toLongLong(&ok);
        if (!ok || bytes < 0)
            return bad;
        downloadFill = bytes;
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("reply-fill")) {
        // "reply-fill /getana 2097152 [LINE-CHARS]": that path's 200 replies are that many bytes,
        // the real reply followed by white space, or with LINE-CHARS a JSON string of lines of
        // that many characters; "/update" replies inflate to that many bytes of one-minute
        // records from the minute asked for on, stored uncompressed; "reply-fill /getana off"
        // ends it.
        if (!a.startsWith(QLatin1Char('/')) || w.size() < 3 || w.size() > 4)
            return bad;
        if (w[2] == QLatin1String("off")) {
            fillPath.remove(a);
            return QStringLiteral("ok");
        }
        bool ok = false;
        Fill fill;
        fill.bytes = w[2].toLongLong(&ok);
        if (!ok || fill.bytes < 2 || (w.size() == 4 && (!number(w[3], fill.lineChars) ||
                                                        fill.lineChars == 0)))
            return bad;
        fillPath.insert(a, fill);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("stream"))
        return number(a, streamPerSecond) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("refuse-anonymous"))
        return onOff(a, refuseAnonymous) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("no-live"))
        return onOff(a, noLive) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("freeze-feed"))
        return onOff(a, freezeFeed) ? QStringLiteral("ok") : bad;
    if (verb == QLatin1String("login-id")) {
        if (w.size() != 2)
            return bad;
        loginId = a == QLatin1String("off") ? QString() : a;
        return QStringLiteral("ok");
    }
    // "extra-adjustments LINE LINE ...": lines the server's adjustments do not make (the
    // lines hold no blank); without a line, none again.
    if (verb == QLatin1String("extra-adjustments")) {
        extraAdjustments = w.mid(1);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("reset")) {
        *this = FaultState();
        return QStringLiteral("ok");
    }
    return QString();
}

} // namespace devserver
