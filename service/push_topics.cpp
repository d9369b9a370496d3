/*
 * Fetches the device's push topics from the server into AppData::mTopics, subscribes them with the
 * push service and sends the list back. getTopics has to load the list first: until then useTopic,
 * removeTopic and retryFailedSubscription return false and sendSetTopicsCmd sends nothing. Adding
 * or removing a topic changes the list at once and leaves the push call to run as kept work;
 * storing the changed list on the server takes a separate sendSetTopicsCmd. Failed subscriptions
 * are remembered in one shared set, which the retry reads.
 */
#include "service/push_topics.h"

#include "platform/push_messaging.h"
#include "core/async.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "service/appdata.h"
#include "service/log.h"
#include "service/pending_work.h"
#include "service/sign_in.h"

#include <QSet>

#include <stdexcept>

namespace {

// Names shorter than this are no topics of ours (a damaged or foreign entry).
constexpr qsizetype kMinTopicLength = 6;

QByteArray getTopicsBody(const QString &deviceId)
{
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("mobile_device_id"), JsonNode::fromString(deviceId));
    return writeJson(body).toUtf8();
}

// Dereferences the push token and the topic list, so both must be set. Token T with the topics
// sig_aa and sig_bb gives "T|sig_aa;sig_bb".
QByteArray setTopicsBody(const QString &deviceId)
{
    const AppData &app = appData();
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("deviceid"), JsonNode::fromString(deviceId));
    body.insert(QStringLiteral("token_topics"),
                JsonNode::fromString(*app.mFirebaseToken + QLatin1Char('|') +
                                     app.mTopics->join(QLatin1Char(';'))));
    return writeJson(body).toUtf8();
}

} // namespace

TopicsReply readTopicsReply(const QString &text)
{
    // split returns one part even for an empty text, so first() has an element to look at; the
    // empty text then fails the size check and throws.
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.first().startsWith(QLatin1String("zero")))
        return {{}, true, false};
    if (parts.size() < 2)
        throw std::runtime_error("topics reply without a push token");
    TopicsReply reply;
    // The tokens are compared only when the reply has exactly two parts. A device without a token
    // counts as having an empty one, which differs from any token the server names.
    reply.staleToken = parts.size() == 2 &&
                       parts[0].trimmed() != appData().mFirebaseToken.value_or(QString()).trimmed();
    for (const QString &topic : parts[1].split(QLatin1Char(';'))) {
        if (topic.size() >= kMinTopicLength)
            reply.topics << topic;
    }
    return reply;
}

namespace {

// Listed topics whose last subscription failed, for the next save to try again.
QSet<QString> &failedSubscriptions()
{
    static QSet<QString> topics;
    return topics;
}

// A topic the push service refuses is logged and skipped: it must not keep the topics after it
// from being subscribed.
QCoro::Task<> subscribeAll(QStringList topics)
{
    for (const QString &topic : topics) {
        try {
            co_await PushMessaging::instance().subscribeToTopic(topic);
            failedSubscriptions().remove(topic);
        } catch (const std::exception &e) {
            qCWarning(lcService) << "push service refused topic" << topic << e.what();
            failedSubscriptions().insert(topic);
        }
    }
}

// Takes the topic by value because the coroutine runs on after useTopic has returned. The topic
// enters the failed set only when both attempts have thrown.
QCoro::Task<> subscribeTwice(QString topic)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await PushMessaging::instance().subscribeToTopic(topic);
            failedSubscriptions().remove(topic);
            co_return;
        } catch (const std::exception &e) {
            qCWarning(lcService) << "subscribing" << topic << "failed:" << e.what();
        }
    }
    failedSubscriptions().insert(topic);
}

// A refusal is not caught here: it reaches keepUntilDone, which logs it.
QCoro::Task<> unsubscribe(QString topic)
{
    co_await PushMessaging::instance().unsubscribeFromTopic(topic);
}

} // namespace

QCoro::Task<bool> getTopics(bool subscribe)
{
    AppData &app = appData();
    try {
        // A loaded list that is empty also counts as loaded, so no second request is made.
        if (app.mTopics)
            co_return false;
        const QString deviceId = co_await getDeviceId();
        const HttpReply reply =
            co_await postJson(app.mServerHost, QStringLiteral("/gettopics"),
                              getTopicsBody(deviceId), app.mToken, std::nullopt, {},
                              kTopicsReplyBytes);
        if (!reply.ok()) {
            qCInfo(lcService) << "topics request failed:" << reply.status << reply.errorText;
            co_return false;
        }
        const auto text = reply.jsonString();
        if (!text)
            throw std::runtime_error("topics reply is no JSON string");
        const TopicsReply topics = readTopicsReply(*text);
        if (app.mTopics) // loaded meanwhile by another call
            co_return false;
        app.mTopics = topics.topics;
        // A "zero" reply leaves nothing to send back. Otherwise a stale token alone is reason
        // enough, even when the caller did not ask to subscribe.
        if (!topics.zero && (subscribe || topics.staleToken))
            detach(sendSetTopicsCmd());
        // subscribeAll works on its own copy, since useTopic and removeTopic may change the list
        // while it waits.
        if (subscribe)
            co_await subscribeAll(*app.mTopics);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcService) << "loading the topics failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<> sendSetTopicsCmd()
{
    AppData &app = appData();
    const QString deviceId = co_await getDeviceId();
    // Checked after the wait for the device id, right before setTopicsBody dereferences both.
    if (!app.mFirebaseToken || !app.mTopics)
        co_return;
    const QByteArray body = setTopicsBody(deviceId);
    // The host is copied because mServerHost may move to another relay during the waits; the loop
    // below must skip the host that was really asked.
    const QString current = app.mServerHost;
    if ((co_await postJson(current, QStringLiteral("/settopics"), body, app.mToken, std::nullopt,
                           {}, kStatusReplyBytes))
            .ok())
        co_return;
    const QStringList relays = app.mRelayList;
    // The first host that accepts ends the loop. When all refuse, the caller is not told; only the
    // log shows it.
    for (const QString &host : relays) {
        if (host == current)
            continue;
        const HttpReply reply = co_await postJson(host, QStringLiteral("/settopics"), body,
                                                  app.mToken, std::nullopt, {}, kStatusReplyBytes);
        if (reply.ok())
            co_return;
        qCInfo(lcService) << "storing topics at" << host << "failed:" << reply.status
                       << reply.errorText;
    }
}

bool useTopic(const QString &topic)
{
    AppData &app = appData();
    if (app.mRules.isEmpty() || !app.mTopics || app.mTopics->contains(topic))
        return false;
    app.mTopics->append(topic);
    // True therefore means that the topic is listed, not that the push service has accepted it
    // yet.
    keepUntilDone(subscribeTwice(topic));
    return true;
}

bool removeTopic(const QString &topic)
{
    AppData &app = appData();
    if (topic.isEmpty() || !app.mTopics)
        return false;
    app.mTopics->removeAll(topic);
    failedSubscriptions().remove(topic);
    keepUntilDone(unsubscribe(topic));
    return true;
}

bool retryFailedSubscription(const QString &topic)
{
    const AppData &app = appData();
    // The list is checked as well, because a subscription still running when its topic was removed
    // can put that topic into the failed set afterwards.
    if (!failedSubscriptions().contains(topic) || !app.mTopics || !app.mTopics->contains(topic))
        return false;
    keepUntilDone(subscribeTwice(topic));
    return true;
}
