#pragma once
#include <QString>

#include <chrono>
#include <functional>

// Sends one command text on the live feed (AppData::mChannel). Every command of the client goes
// out through here, so a test can record them without a server; the feed session installs the
// way onto its socket.
void sendFeedText(const QString &text);

using FeedSender = std::function<void(const QString &text)>;
// Replaces the way commands leave (an empty sender restores the socket); gives the previous one.
FeedSender setFeedSender(FeedSender sender);

// The feed session's way onto its socket: false when the feed is closed and the text dropped.
using FeedChannelSender = std::function<bool(const QString &text)>;
void setFeedChannelSender(FeedChannelSender sender);

// Closes the feed and opens it again at once (a download that got no answer has just moved the
// current host). Calls AppData::logOut and AppData::logIn through the restarter that the feed
// session installs, so that this folder does not need the session to be linked.
void restartFeed();
using FeedRestarter = std::function<void()>;
FeedRestarter setFeedRestarter(FeedRestarter restarter);

// The intervals of the live-feed session. The program keeps the defaults; tests shorten them
// so that a retry loop or a keep-alive can be watched without waiting for real seconds.
struct FeedTiming
{
    std::chrono::milliseconds historyRetry{20000};  // between calls of a history retry loop
    std::chrono::milliseconds ping{20000};          // keep-alive
    std::chrono::milliseconds barsWait{15000};      // longest wait of a connect for bars
    std::chrono::milliseconds updateTimeout{15000}; // a history fetch over HTTP ("/update")
    std::chrono::milliseconds adjustmentTimeout{30000}; // the adjustment fetch ("/getadj")
};
[[nodiscard]] FeedTiming &feedTiming();
