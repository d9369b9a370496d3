#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>

#include <optional>

namespace devserver {

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    [[nodiscard]] bool isWebSocketUpgrade() const;
    // The body as a JSON object; empty when it is not one.
    [[nodiscard]] QJsonObject json() const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    bool close = false;

    [[nodiscard]] QByteArray serialize() const;
    static HttpResponse text(int status, const QByteArray &body);
};

// Head of a request in buf: its length up to and including the blank line,
// or nullopt while incomplete. Fills method, path and headers.
std::optional<qsizetype> parseHead(const QByteArray &buf, HttpRequest &req);

[[nodiscard]] QByteArray reasonPhrase(int status);

} // namespace devserver
