/*
 * Holds the replaceable functions that carry commands and restarts out, each in a function-local
 * static that starts empty. A command goes to the sender if one is set, otherwise to the channel;
 * a text that neither takes is logged and dropped, not queued.
 */
#include "market/feed_send.h"

#include "market/log.h"

namespace {

FeedSender &currentSender()
{
    static FeedSender sender;
    return sender;
}

FeedChannelSender &channelSender()
{
    static FeedChannelSender sender;
    return sender;
}

} // namespace

void sendFeedText(const QString &text)
{
    if (const FeedSender &sender = currentSender()) {
        sender(text);
        return;
    }
    // Calling an empty std::function throws, so the channel is tested before it is tried.
    const FeedChannelSender &channel = channelSender();
    if (!channel || !channel(text))
        qCInfo(lcMarket) << "feed closed, dropped" << text;
}

FeedSender setFeedSender(FeedSender sender)
{
    return std::exchange(currentSender(), std::move(sender));
}

void setFeedChannelSender(FeedChannelSender sender)
{
    channelSender() = std::move(sender);
}

namespace {

FeedRestarter &currentRestarter()
{
    static FeedRestarter restarter;
    return restarter;
}

} // namespace

void restartFeed()
{
    if (const FeedRestarter &restarter = currentRestarter())
        restarter();
    else
        qCInfo(lcMarket) << "no feed session to restart";
}

FeedRestarter setFeedRestarter(FeedRestarter restarter)
{
    // As above, the old function is handed back so that a caller can restore it.
    return std::exchange(currentRestarter(), std::move(restarter));
}

FeedTiming &feedTiming()
{
    static FeedTiming timing;
    return timing;
}
