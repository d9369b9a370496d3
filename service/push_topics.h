#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// The push topics of this device, kept with the server so that it can address the device and
// hand the list back on another start: the signal topics and the user's alert topics.

// Loads the topic list from the server once per run; with `subscribe` every topic is subscribed
// with the push service and the list is sent back with the current push token. True when this
// call loaded the list.
QCoro::Task<bool> getTopics(bool subscribe = false);
// Stores the device's push token and topics on the server, trying the relay hosts when the
// current host refuses.
QCoro::Task<> sendSetTopicsCmd();
// Adds a topic to the loaded list and subscribes it; false when it is known already, or no list
// or no alert rules are loaded.
bool useTopic(const QString &topic);
// Removes a topic from the loaded list and unsubscribes it (also when it was not listed).
bool removeTopic(const QString &topic);
// A listed topic whose subscription the push service refused stays listed, so that the server
// keeps it; this subscribes it once more. False when its last subscription did not fail.
bool retryFailedSubscription(const QString &topic);

// The text of a "/gettopics" reply: no topics ("zero..."), or the push token the server holds,
// "|" and the topics separated by ";" (those shorter than six characters dropped). Throws
// std::runtime_error for a reply of neither form.
struct TopicsReply
{
    QStringList topics;
    bool zero = false;       // the server holds no topics for the device
    bool staleToken = false; // the server holds another push token for the device
};
[[nodiscard]] TopicsReply readTopicsReply(const QString &text);
