#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The answer to one POST to the market-data server. A reply with any status counts as answered;
// otherwise the failure says whether the connection could not be made at all (a socket error),
// whether no answer came in time, whether the answer outgrew what the call takes, whether the
// reader of a streamed body refused it, or what else went wrong.
struct HttpReply
{
    enum class Failure { None, Socket, TimedOut, TooLarge, Refused, Other };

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
    // The body decoded as a JSON object; nullopt for anything else.
    [[nodiscard]] std::optional<QJsonObject> jsonObject() const;
    // The body decoded as one JSON string (escapes resolved); nullopt for anything else. Replies
    // that carry lines or topics arrive this way.
    [[nodiscard]] std::optional<QString> jsonString() const;
    // The lines of a reply that carries them as one JSON string; nullopt when it is no string.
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
// given, hears the bytes received and the total (-1 while unknown) as the reply arrives. A reply
// body longer than maxBody (by its announced length or by what has arrived) is abandoned as it
// comes, so a server cannot make the program hold more: the failure is TooLarge.
//
// With a sink, the body of a 200 reply is not held: each piece goes to the sink as it arrives (a
// reply of another status is kept in body as usual). The sink returning false refuses the body
// and drops the transfer (Refused). A reply that ends answered after its pieces were heard may
// still be cut short: the sink's own reader tells a whole body from a part.
using BodySink = std::function<bool(QByteArrayView)>;
inline constexpr qint64 kMaxReplyBytes = 64LL << 20; // far above any answer of the JSON calls
QCoro::Task<HttpReply> postJson(QString host, QString path, QByteArray body,
                                std::optional<QString> token = std::nullopt,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                std::function<void(qint64, qint64)> progress = {},
                                qint64 maxBody = kMaxReplyBytes, BodySink sink = {});
