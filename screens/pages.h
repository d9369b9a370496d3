#pragma once
#include <QWidget>

// Opens a full page over the home page through the navigator; the page is deleted when it
// closes, so a caller that must wait for it awaits its destroyed() signal. Null when there is
// no navigator.
QWidget *openDesktopApp();
QWidget *openAccount();
QWidget *openTradesList();
QWidget *openAnalyticsList();
// The detail page of the analytics line counted from the newest; fromFeed marks the page that
// the feed's alert opens.
QWidget *openAnalyticsDetail(int index, bool fromFeed);
QWidget *openAbout();
QWidget *openNotifications();
