#pragma once
#include "platform/platform_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

struct PushMessage
{
    QString title;
    QString body;
    QVariantMap data;
};

// Push messages by topic. Desktops have no push service: no token, nothing arrives.
class PushMessaging : public QObject, public PlatformService<PushMessaging>
{
    Q_OBJECT
public:
    static std::unique_ptr<PushMessaging> createDefault();

    virtual QCoro::Task<std::optional<QString>> token() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<> subscribeToTopic(QString topic) = 0;
    virtual QCoro::Task<> unsubscribeFromTopic(QString topic) = 0;
    // The message whose notification started the program, if any.
    virtual QCoro::Task<std::optional<PushMessage>> initialMessage() = 0;

Q_SIGNALS:
    void messageReceived(const PushMessage &message); // while the program is in front
    void messageOpened(const PushMessage &message);   // the user tapped a notification
};

class NoPushMessaging : public PushMessaging
{
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> token() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> subscribeToTopic(QString topic) override;
    QCoro::Task<> unsubscribeFromTopic(QString topic) override;
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;
};

// A push service that tests drive: they set the token and deliver or open messages.
class FakePushMessaging : public PushMessaging
{
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> token() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> subscribeToTopic(QString topic) override;
    QCoro::Task<> unsubscribeFromTopic(QString topic) override;
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;

    std::optional<QString> fakeToken;
    bool permission = true;
    QStringList subscribed;
    // Every call in order, as "subscribe " or "unsubscribe " + the topic, refused ones included.
    QStringList calls;
    // Topics whose subscription fails.
    QStringList refused;
    std::optional<PushMessage> startMessage;
    // How long the platform takes to give the start message.
    std::chrono::milliseconds startMessageDelay{0};
};
