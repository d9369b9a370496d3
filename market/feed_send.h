#pragma once
#include <QString>

#include <functional>

// Sends one command text on the live feed (AppData::mChannel). Every command of the client goes
// out through here, so a test can record them without a server.
void sendFeedText(const QString &text);

using FeedSender = std::function<void(const QString &text)>;
// Replaces the way commands leave (an empty sender restores the socket); gives the previous one.
FeedSender setFeedSender(FeedSender sender);

// Closes the feed and opens it again at once (a download that got no answer has just moved the
// current host). Calls AppData::logOut and AppData::logIn through the restarter that the feed
// session installs, so that this folder does not need the session to be linked.
void restartFeed();
using FeedRestarter = std::function<void()>;
FeedRestarter setFeedRestarter(FeedRestarter restarter);
