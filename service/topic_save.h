#pragma once
#include <QList>
#include <QString>

#include <optional>

// Applies the notifications screen's choices when it closes: the signal topics follow the two
// signal options, the alert topics follow the cards (in card order; none for a card that makes no
// topic), what the device no longer wants is unsubscribed, and a changed list goes to the server.
// Starts the push and server calls without waiting for them. True when the list changed.
bool saveTopics(const QList<std::optional<QString>> &cardTopics);
