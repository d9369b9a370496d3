/*
 * Supplies the push service that the slot creates on first use, and a scripted one for tests. The
 * default answers at once with no token, no permission and no start message, and accepts topic
 * calls without effect. The fake works from its public fields, so a test sets them before the
 * call.
 */
#include "platform/push_messaging.h"

#include <QCoro/QCoroTimer>

#include <stdexcept>

std::unique_ptr<PushMessaging> PushMessaging::createDefault()
{
    return std::make_unique<NoPushMessaging>();
}

QCoro::Task<std::optional<QString>> NoPushMessaging::token()
{
    co_return std::nullopt;
}

QCoro::Task<bool> NoPushMessaging::requestPermission()
{
    co_return false;
}

QCoro::Task<> NoPushMessaging::subscribeToTopic(QString)
{
    co_return;
}

QCoro::Task<> NoPushMessaging::unsubscribeFromTopic(QString)
{
    co_return;
}

QCoro::Task<std::optional<PushMessage>> NoPushMessaging::initialMessage()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FakePushMessaging::token()
{
    co_return std::optional<QString>(fakeToken); // a copy: co_return of a field moves it
}

QCoro::Task<bool> FakePushMessaging::requestPermission()
{
    co_return permission;
}

QCoro::Task<> FakePushMessaging::subscribeToTopic(QString topic)
{
    // Logged before the refusal check, so a refused topic appears in calls but not in subscribed.
    calls << QStringLiteral("subscribe ") + topic;
    if (refused.contains(topic))
        throw std::runtime_error("topic refused by the push service");
    if (!subscribed.contains(topic))
        subscribed.append(topic);
    co_return;
}

QCoro::Task<> FakePushMessaging::unsubscribeFromTopic(QString topic)
{
    calls << QStringLiteral("unsubscribe ") + topic;
    subscribed.removeAll(topic);
    co_return;
}

QCoro::Task<std::optional<PushMessage>> FakePushMessaging::initialMessage()
{
    if (startMessageDelay.count() > 0)
        co_await QCoro::sleepFor(startMessageDelay);
    // The field is emptied as it is read, after any delay, so a second call finds no message.
    co_return std::exchange(startMessage, std::nullopt);
}
