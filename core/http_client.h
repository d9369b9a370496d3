#pragma once
#include "core/zlib_inflate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The answer to one POST to the market-data server. A whole reply with any status counts as
// answered; otherwise the failure says whether the connection could not be made at all (a socket
// error), whether no answer came in time, whether the answer outgrew what the call takes, whether
// the reader of a streamed body refused it, whether the reply broke off before its end (shorter
// than its length, a chunked body without its end, a connection error after the head), or what
// else went wrong.
struct HttpReply
{
    enum class Failure { None, Socket, TimedOut, TooLarge, Refused, Cut, Other };

    int status = 0;
    QString reason;
    QByteArray body;
    QString contentType;
    Failure failure = Failure::None;
    QString errorText;

    [[nodiscard]] bool answered() const { return failure == Failure::None; }
    [[nodiscard]] bool ok() const { return answered() && status == 200; }
    [[nodiscard]] bool refusedToken() const { return answered() && (status == 400 || status == 401); }
    // The body as text in the character set its content type names (UTF-8 otherwise).
    [[nodiscard]] QString text() const;
    // The body decoded as a JSON object; nullopt for anything else. A UTF-8 body is decoded as
    // it stands, without a text copy first.
    [[nodiscard]] std::optional<QJsonObject> jsonObject() const;
    // The body decoded as one JSON string (escapes resolved); nullopt for anything else. Replies
    // that carry lines or topics arrive this way.
    [[nodiscard]] std::optional<QString> jsonString() const;
    // The lines of a reply that carries them as one JSON string; nullopt when it is no string.
    // They are read from the body in one pass, with no whole copy of the string between.
    [[nodiscard]] std::optional<QStringList> jsonLines() const;
};

// What every connection to the market-data server trusts, the feed's socket too: the system's CAs
// and the extra CA certificates of the settings. Certificate errors are never ignored.
[[nodiscard]] QSslConfiguration serverSslConfiguration();

// POSTs a JSON body to "https://" + host + path, with the header "token" when one is given, and
// waits for the reply. The time-out counts silence, not the whole transfer: once nothing has come
// for that long (the connect and the TLS handshake included) the request is abandoned as
// unanswered; without one the call takes Settings::noAnswerTimeout(), so every call ends. The server's certificate is checked against the system's CAs and the extra CA
// certificates of the settings. Bodies are never logged: some carry credentials. progress, when
// given, hears the bytes received and the total (-1 while unknown) as the reply arrives. The body
// is taken into one buffer as it arrives (it never lies in the reply and in a copy at once). A
// reply body longer than maxBody (by its announced length or by what has arrived) is abandoned
// as it comes, with a warning, so a server cannot make the program hold more: the failure is
// TooLarge. Each caller names the limit of its kind of reply.
//
// With a sink, the body of a 200 reply is not held: each piece goes to the sink as it arrives (a
// reply of another status is kept in body as usual). The sink returning false refuses the body
// and drops the transfer (Refused). A reply that broke off after its pieces were heard is Cut:
// what the sink took is a part, to be dropped.
//
// No redirect is followed: a 3xx is answered with its status. The body of a reply of another
// status than 200 is held up to kRefusalReplyBytes only.
using BodySink = std::function<bool(QByteArrayView)>;

// What each kind of reply may hold. Each is sized from what the reply carries, with room, so
// that an honest reply is never refused, while a hostile one costs at most a few tens of
// megabytes: a reply read whole costs a few times its size (its body and the lines or the
// object read from it; a body of one-character lines holds twenty times its size in them).
// A reply read for its status and at most a short message: pairing a desktop, deleting the
// account, storing the topics.
inline constexpr qint64 kStatusReplyBytes = 64 * 1024;
// The body of a reply of any status but 200, which every caller only reports: past this (or the
// call's own limit, when it is smaller) it is dropped as it comes, the rest of the transfer too,
// and the reply answers with its status and no body.
inline constexpr qint64 kRefusalReplyBytes = 64 * 1024;
// A sign-in: a token, an account id, an e-mail address and a password.
inline constexpr qint64 kSignInReplyBytes = 64 * 1024;
// The topics of a device: its push token and a topic name of a few dozen characters for each
// alert the user set and each signal list.
inline constexpr qint64 kTopicsReplyBytes = 256 * 1024;
// A configuration: relay hosts, versions, signal keys and the alert rules (the shipped one is
// 1.4 KB).
inline constexpr qint64 kAppConfReplyBytes = 1024 * 1024;
// The price adjustments since a date, all the server holds when the device holds none: one line
// a trading day naming the codes adjusted on it.
inline constexpr qint64 kAdjustmentReplyBytes = 2 * 1024 * 1024;
// The signals or the analytics since a date, all the server holds when the device holds none:
// the feed answers the same requests in one message of at most 1 MiB (kFeedMessageCap), which the
// escaped line breaks of a reply make a few per cent longer.
inline constexpr qint64 kLinesReplyBytes = 2 * 1024 * 1024;
// The largest of them, for a call that names none.
inline constexpr qint64 kMaxReplyBytes = kLinesReplyBytes;
// A history fetch: a zlib stream of its records at their cap (kHistoryReplyCap), with what
// deflate adds to bytes it cannot shrink (5 bytes a block of 64 KiB) and zlib's header and
// trailer.
inline constexpr qint64 kHistoryReplyBytes = kHistoryReplyCap + kHistoryReplyCap / 1000 + 1024;

QCoro::Task<HttpReply> postJson(QString host, QString path, QByteArray body,
                                std::optional<QString> token = std::nullopt,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                std::function<void(qint64, qint64)> progress = {},
                                qint64 maxBody = kMaxReplyBytes, BodySink sink = {});
