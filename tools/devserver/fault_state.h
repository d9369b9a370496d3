#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace devserver {

// The faults that tests switch on, by flag at start or through the control
// interface while the server runs.
struct FaultState
{
    enum class Download { Normal, UpToDate, TooMany, Drop, Hang };

    int refuseUpgrade = 0;             // status for every feed upgrade; 0: accept valid tokens
    QHash<QString, int> refuseHttp;    // path ("*" for all), or path@host address -> status
    bool untrusted = false;            // new handshakes show a certificate of an unknown authority
    QSet<QString> ignoreUpdate;        // wire codes whose "updatev3" stays unanswered
    bool damageFrames = false;         // bar frames lose their tail
    bool rawFrames = false;            // never compress bar frames
    Download download = Download::Normal;
    QString dropDownloadsNamed;        // downloads whose name holds this text are dropped
    int delayMs = 0;                   // every HTTP reply and feed answer waits this long
    QHash<QString, int> delayPath;     // replies of one HTTP path wait this long instead
    struct Pace
    {
        int pieceBytes = 0;
        int intervalMs = 0;
        qint64 stallAfter = -1; // body bytes after which nothing more is written; -1: all
        bool cut = false;       // after stallAfter the connection is closed, not kept silent
    };
    QHash<QString, Pace> pacePath;     // replies of one HTTP path written a piece at a time
    qint64 downloadFill = 0;           // every download a gzip file of this many bytes, stored uncompressed
    struct Fill
    {
        qint64 bytes = 0;  // the size of the path's 200 replies ("/update": of the inflated records)
        int lineChars = 0; // 0: the real reply padded with JSON white space; else a JSON string of
                           // lines of this many characters
    };
    QHash<QString, Fill> fillPath;     // 200 replies of one HTTP path made as large as asked
    int streamPerSecond = 0;           // extra bar lines per second per feed client
    bool refuseAnonymous = false;      // "/login" without e-mail gets 401
    bool noLive = false;               // no live bar lines or depth
    bool freezeFeed = false;           // feed connections, open or new, send and read nothing
    QString loginId;                   // JSON text of the "id" of "/login" replies; "": the account's
    QStringList extraAdjustments;      // lines "/getadj" replies carry after its own

    // Applies one command ("refuse-upgrade 401", "download 429", ...).
    // Returns "" when the command is not a fault command, "ok" or an error.
    QString apply(const QString &command);
    // How long the reply of an HTTP path waits.
    [[nodiscard]] int delayFor(const QString &path) const { return delayPath.value(path, delayMs); }
};

} // namespace devserver
