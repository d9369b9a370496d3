#include "core/http_client.h"

#include "core/log.h"
#include "core/readers/reply_lines.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

QNetworkAccessManager &network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// The errors of a connection that could not be made at all; a broken TLS handshake, a closed
// connection or a cut-off reply are other failures.
bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// The errors Qt gives a reply that came whole with a status of refusal (400 and above): the
// status's own error. Any other error of a reply with a status broke it off before its end.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

// Why a request was abandoned before its reply was whole, if it was. BodyDropped: the reply of
// another status than 200 outgrew what such a reply may hold; its status still counts.
enum class Abandoned { No, TimedOut, TooLarge, Refused, BodyDropped };

// A reply of another status than 200, whose body its caller only reports.
bool isRefusal(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() != 200;
}

// The most a reply's body may hold: a refusal's is small.
qint64 bodyLimit(const QNetworkReply &reply, qint64 maxBody)
{
    return isRefusal(reply) ? std::min(maxBody, kRefusalReplyBytes) : maxBody;
}

HttpReply readReply(QNetworkReply &reply, Abandoned abandoned, QByteArray held)
{
    HttpReply result;
    const bool timedOut = abandoned == Abandoned::TimedOut;
    if (abandoned == Abandoned::TooLarge) {
        result.errorText = QStringLiteral("reply too large");
        result.failure = HttpReply::Failure::TooLarge;
        return result;
    }
    if (abandoned == Abandoned::Refused) {
        result.errorText = QStringLiteral("reply refused by its reader");
        result.failure = HttpReply::Failure::Refused;
        return result;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    const bool dropped = abandoned == Abandoned::BodyDropped;
    if (status.isValid() && !timedOut && !dropped && error != QNetworkReply::NoError &&
        !(status.toInt() >= 400 && isStatusError(error))) {
        // Shorter than its length, a chunked body without its end, a connection that broke: a
        // part of a reply is no answer.
        result.errorText = QStringLiteral("reply cut short: ") + reply.errorString();
        result.failure = HttpReply::Failure::Cut;
        return result;
    }
    if (status.isValid() && !timedOut) {
        result.status = status.toInt();
        result.reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        result.contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString();
        if (!dropped) {
            result.body = std::move(held);
            result.body += reply.readAll();
        }
        return result;
    }
    result.errorText = timedOut ? QStringLiteral("no server response") : reply.errorString();
    result.failure = timedOut                          ? HttpReply::Failure::TimedOut
                     : isSocketError(reply.error())    ? HttpReply::Failure::Socket
                                                       : HttpReply::Failure::Other;
    return result;
}

} // namespace

QSslConfiguration serverSslConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    for (const QString &path : Settings::extraCaCertificates()) {
        const auto certificates = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certificates.isEmpty())
            qCWarning(lcCore) << "no CA certificate in" << path;
        config.addCaCertificates(certificates);
    }
    return config;
}

QString HttpReply::text() const
{
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        const QString charset = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

std::optional<QJsonObject> HttpReply::jsonObject() const
{
    QJsonParseError error{};
    QJsonDocument doc;
    if (isUtf8Body(*this))
        doc = QJsonDocument::fromJson(body, &error);
    // Bytes that are no UTF-8 read as U+FFFD, as text() makes them.
    if (!isUtf8Body(*this) || error.error == QJsonParseError::IllegalUTF8String)
        doc = QJsonDocument::fromJson(text().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QString> HttpReply::jsonString() const
{
    const auto string = isUtf8Body(*this) ? readJsonLines(body, false)
                                          : readJsonLines(text().toUtf8(), false);
    if (!string)
        return std::nullopt;
    return string->constFirst();
}

std::optional<QStringList> HttpReply::jsonLines() const { return replyLines(*this); }

namespace {

// Drops the body of a reply of another status than 200 that outgrew its limit, and the rest of
// the transfer: its status is all its caller reads of it.
void dropBody(QNetworkReply &reply, Abandoned &abandoned, QByteArray &held)
{
    if (abandoned != Abandoned::No)
        return;
    qCWarning(lcCore) << "body of a reply of status"
                      << reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                      << "over" << kRefusalReplyBytes << "bytes: dropped";
    abandoned = Abandoned::BodyDropped;
    held = QByteArray();
    reply.abort();
}

// A piece of a streamed body handed to its reader at a time (a piece of gzip can inflate to
// four megabytes, some 10 ms of the reader's work), the time one turn of the event loop
// may spend on them, and what the reply may hold unread meanwhile (the connection waits while it
// is full).
constexpr qint64 kSinkPiece = 4 * 1024;
constexpr qint64 kSinkSliceMs = 20;
constexpr qint64 kSinkBuffer = 1024 * 1024;

// Hands the body of a 200 reply to its reader as it arrives. The reader's work a piece is
// bounded (an inflated piece can be a thousand times its size), so a turn of the event loop
// takes a slice of time and leaves the rest for the next turn. A reply of another status is
// kept as usual.
class BodyPump : public std::enable_shared_from_this<BodyPump>
{
public:
    BodyPump(QNetworkReply *reply, BodySink sink, std::shared_ptr<Abandoned> abandoned,
             qint64 maxBody)
        : mReply(reply), mSink(std::move(sink)), mAbandoned(std::move(abandoned)),
          mMaxBody(maxBody)
    {
    }

    // Reads what has arrived, for at most a slice of time; the rest on a later turn. Pieces that
    // arrive while a turn is queued wait for it: each piece of the network comes as a posted
    // event of its own, and a slice for each would run them back to back.
    void arrived()
    {
        if (!mQueued)
            run();
    }
    void run()
    {
        mQueued = false;
        QElapsedTimer slice;
        slice.start();
        while (mReply && *mAbandoned == Abandoned::No && mReply->bytesAvailable() > 0) {
            if (slice.elapsed() >= kSinkSliceMs)
                return queue();
            const QByteArray piece = mReply->read(kSinkPiece);
            if (mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                if (mHeld.size() + piece.size() > bodyLimit(*mReply, mMaxBody))
                    return dropBody(*mReply, *mAbandoned, mHeld);
                mHeld += piece;
            } else if (!mSink(piece)) {
                *mAbandoned = Abandoned::Refused;
                mReply->abort();
            }
        }
    }
    [[nodiscard]] bool hasUnread() const
    {
        return mReply && *mAbandoned == Abandoned::No && mReply->bytesAvailable() > 0;
    }
    QByteArray takeHeld() { return std::exchange(mHeld, {}); }

private:
    // The next slice on a turn of its own: a timer, not a posted call (which would run before
    // the timers and paints still waiting, and a slice posted from a slice in the same pass).
    void queue()
    {
        if (mQueued || !mReply)
            return;
        mQueued = true;
        if (!mTurn) {
            mTurn = new QTimer(mReply);
            mTurn->setSingleShot(true);
            mTurn->setInterval(0);
            QObject::connect(mTurn, &QTimer::timeout, mTurn, [pump = weak_from_this()] {
                if (const auto self = pump.lock())
                    self->run();
            });
        }
        mTurn->start();
    }

    QPointer<QNetworkReply> mReply;
    QPointer<QTimer> mTurn; // owned by the reply
    BodySink mSink;
    std::shared_ptr<Abandoned> mAbandoned;
    qint64 mMaxBody;
    QByteArray mHeld;
    bool mQueued = false;
};

// Gives the request up once the connection has been silent for the limit: nothing of the TCP
// connect, the TLS handshake, the reply's head or its body for that long. A reply that is still
// arriving, however slowly, is an answer and is not cut.
void watchSilence(QNetworkReply *reply, std::chrono::milliseconds limit,
                  const std::shared_ptr<Abandoned> &abandoned)
{
    auto *silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(limit);
    QObject::connect(silence, &QTimer::timeout, reply, [reply, abandoned] {
        if (*abandoned == Abandoned::No)
            *abandoned = Abandoned::TimedOut;
        reply->abort();
    });
    const auto heard = [silence] { silence->start(); };
    QObject::connect(reply, &QNetworkReply::encrypted, silence, heard);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, silence, heard);
    QObject::connect(reply, &QNetworkReply::readyRead, silence, heard);
    QObject::connect(reply, &QNetworkReply::downloadProgress, silence, heard);
    silence->start();
}

// Takes the body into one buffer as it arrives, so that it never lies in the reply's own
// buffer and in a copy at once; room for all of it is made once its length is announced.
void holdAsItArrives(QNetworkReply *reply, const std::shared_ptr<QByteArray> &held, qint64 maxBody,
                     const std::shared_ptr<Abandoned> &abandoned)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, held, maxBody] {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > 0 && length <= bodyLimit(*reply, maxBody))
            held->reserve(qsizetype(length));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, held, maxBody, abandoned] {
        if (*abandoned != Abandoned::No)
            return;
        if (isRefusal(*reply) && held->size() + reply->bytesAvailable() > bodyLimit(*reply, maxBody))
            return dropBody(*reply, *abandoned, *held);
        held->append(reply->readAll());
    });
}

} // namespace

QCoro::Task<HttpReply> postJson(QString host, QString path, QByteArray body,
                                std::optional<QString> token,
                                std::optional<std::chrono::milliseconds> timeout,
                                std::function<void(qint64, qint64)> progress, qint64 maxBody,
                                BodySink sink)
{
    QNetworkRequest request(QUrl(QStringLiteral("https://") + host + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (token)
        request.setRawHeader("token", token->toUtf8());
    request.setSslConfiguration(serverSslConfiguration());
    // The service's servers never redirect: a redirect would carry the token and the body to
    // another host. Its status is the answer, a failure like any status but 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = network().post(request, body);
    auto abandoned = std::make_shared<Abandoned>(Abandoned::No);
    auto held = std::make_shared<QByteArray>();
    // What arrives is counted as it comes: past the limit the reply is dropped at once, before
    // the rest comes in.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, abandoned, held, maxBody, path](qint64 received, qint64 total) {
                         const qint64 limit = bodyLimit(*reply, maxBody);
                         if (isRefusal(*reply) && (received > limit || total > limit))
                             return dropBody(*reply, *abandoned, *held);
                         if (*abandoned == Abandoned::No && (received > maxBody || total > maxBody)) {
                             qCWarning(lcCore) << "reply of" << path << "over its limit of"
                                               << maxBody << "bytes: dropped";
                             *abandoned = Abandoned::TooLarge;
                             *held = QByteArray();
                             reply->abort();
                         }
                     });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    std::shared_ptr<BodyPump> pump;
    if (!sink)
        holdAsItArrives(reply, held, maxBody, abandoned);
    if (sink) {
        reply->setReadBufferSize(kSinkBuffer);
        pump = std::make_shared<BodyPump>(reply, std::move(sink), abandoned, maxBody);
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [weak = std::weak_ptr<BodyPump>(pump)] {
                             if (const auto self = weak.lock())
                                 self->arrived();
                         });
    }
    watchSilence(reply, timeout.value_or(Settings::noAnswerTimeout()), abandoned);
    co_await qCoro(reply.data()).waitForFinished();
    // What had arrived when the reply ended still goes to its reader, a slice a turn.
    while (pump && pump->hasUnread()) {
        pump->run();
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (!reply) {
        HttpReply gone;
        gone.failure = HttpReply::Failure::Other;
        gone.errorText = QStringLiteral("request abandoned");
        co_return gone;
    }
    HttpReply result = readReply(*reply, *abandoned, pump ? pump->takeHeld() : std::move(*held));
    reply->deleteLater();
    qCDebug(lcCore) << "POST" << host << path << "->" << result.status << result.errorText;
    co_return result;
}
