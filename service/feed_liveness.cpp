#include "service/feed_liveness.h"

#include "service/appdata.h"
#include "service/log.h"

bool FeedLiveness::isLive() const
{
    return !mStale && appData().isFeedConnected();
}

void FeedLiveness::markStale()
{
    if (!mStale)
        qCInfo(lcService) << "feed stale until the server is heard again";
    mStale = true;
    update();
}

void FeedLiveness::noteHeard()
{
    if (mStale)
        qCInfo(lcService) << "feed heard again";
    mStale = false;
    update();
}

void FeedLiveness::update()
{
    const bool live = isLive();
    if (live == mShownLive)
        return;
    mShownLive = live;
    Q_EMIT liveChanged(live);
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
