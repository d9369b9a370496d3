/*
 * Disconnects the stored signal connections and empties the list, so a second cancel does nothing.
 */
#include "service/feed_subscription.h"

#include <QObject>

void FeedSubscription::cancel()
{
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    connections.clear();
}
