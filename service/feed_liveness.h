#pragma once
#include <QObject>

// Whether the prices on the screen are live. A connection closed because the server fell silent
// leaves every chart at its last prices, and the reconnect that follows opens a socket at once:
// until a connection brings a message or a pong again, the feed is stale and counts as not live
// to the eye, though a socket is open. A quiet market, whose pongs keep arriving, stays live.
class FeedLiveness : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Connected and not stale: what the charts show as a live feed.
    [[nodiscard]] bool isLive() const;
    [[nodiscard]] bool isStale() const { return mStale; }

    // The feed is being closed because nothing came from the server for too long.
    void markStale();
    // A message or a pong came on the current connection.
    void noteHeard();

Q_SIGNALS:
    // The feed froze or was heard again. An ordinary connect or close is not told here: the
    // views learn of those as they always have.
    void staleChanged(bool stale);

private:
    bool mStale = false;
};

// The one record of the run.
[[nodiscard]] FeedLiveness &feedLiveness();
