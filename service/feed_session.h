#pragma once
#include "market/feed_send.h"

#include <QAbstractSocket>
#include <QString>

#include <memory>

class Symbol;

// Sends one command text on the feed. Before the handshake has completed the text waits in the
// connection's queue (a socket drops what it is given earlier); false when there is no feed.
bool sendOnFeed(const QString &text);

// Starts a history retry loop for one instrument as a connect does, without the first-request
// flag: for an instrument that needs its history again while the feed stays up.
void startHistoryRequest(const std::shared_ptr<Symbol> &symbol);

// Moves the current host to another host of the relay list, chosen at random; the current host
// stays when the list holds no other.
void switchRelayHost();

// The error text of a socket as the user sees it: the first "." + service domain cut out.
[[nodiscard]] QString withoutServiceDomain(QString text);

// Sends "unsub" for a wire code when the feed is connected and drops the levels of that code.
void unsubCmd(const QString &wireCode);

// Why a feed socket failed. A refused upgrade is the server answering the upgrade request
// without switching protocols (so the connection and its TLS were up); a TLS handshake failure
// never got that far; everything else is another failure.
enum class FeedFailure { UpgradeRefused, TlsHandshake, Other };
[[nodiscard]] FeedFailure classifyFeedFailure(QAbstractSocket::SocketError error,
                                              QAbstractSocket::SocketState stateAtError,
                                              bool sslErrorsSeen);
