#pragma once
#include <QString>

// Drops a code (in its wire form) from the feed subscription; nothing while the feed is
// disconnected.
void dropFromFeed(const QString &wireName);
