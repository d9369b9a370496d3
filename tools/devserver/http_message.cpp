/*
 * Translates between raw HTTP/1.1 bytes and the request and response structs. parseHead can be
 * called again and again on a growing buffer and fills everything but the body, which the caller
 * cuts out by the returned length. serialize goes the other way and takes the length header from
 * the body itself.
 */
#include "tools/devserver/http_message.h"

#include <QJsonDocument>
#include <QList>

namespace devserver {

bool HttpRequest::isWebSocketUpgrade() const
{
    return header("upgrade").toLower() == "websocket";
}

QJsonObject HttpRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray HttpResponse::serialize() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += body;
    return out;
}

HttpResponse HttpResponse::text(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = body;
    return r;
}

std::optional<qsizetype> parseHead(const QByteArray &buf, HttpRequest &req)
{
    const qsizetype end = buf.indexOf("\r\n\r\n");
    // An incomplete head leaves req untouched.
    if (end < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = first.value(1);
    // The query is dropped: "/a?x=1" is matched as "/a".
    const qsizetype q = req.path.indexOf('?');
    if (q >= 0)
        req.path.truncate(q);
    req.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the first colon splits, so "Host: h:80" keeps "h:80". Lines without a name are
        // skipped, and a repeated header keeps its last value.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Adds the blank line: "GET / HTTP/1.1" ends at 14, giving 18.
    return end + 4;
}

} // namespace devserver
