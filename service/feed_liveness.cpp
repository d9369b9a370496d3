/*
 * Keeps one stale flag for the whole run and emits staleChanged only when that flag flips, so
 * repeated marks or messages stay silent; isLive also needs appData to report a connected feed.
 */
#include "service/feed_liveness.h"

#include "service/appdata.h"
#include "service/log.h"

bool FeedLiveness::isLive() const
{
    return !mStale && appData().isFeedConnected();
}

void FeedLiveness::markStale()
{
    if (mStale)
        return;
    qCInfo(lcService) << "feed stale until the server is heard again";
    mStale = true;
    Q_EMIT staleChanged(true);
}

void FeedLiveness::noteHeard()
{
    if (!mStale)
        return;
    qCInfo(lcService) << "feed heard again";
    mStale = false;
    Q_EMIT staleChanged(false);
}

FeedLiveness &feedLiveness()
{
    static FeedLiveness liveness;
    return liveness;
}

bool AppData::isFeedLive() const
{
    return feedLiveness().isLive();
}
