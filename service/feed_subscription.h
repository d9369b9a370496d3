#pragma once
#include <QMetaObject>

#include <vector>

// The listener on the feed socket: the signal connections that hand its messages, its close and
// its errors on. Cancelling it stops every one of them.
struct FeedSubscription
{
    std::vector<QMetaObject::Connection> connections;

    void cancel();
};
