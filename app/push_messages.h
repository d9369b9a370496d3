#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class MyHomePageState;
struct PushMessage;

// Push messages on phones: the set-up with the device token and the first topic, and the
// handling of every message. A message that arrives in the foreground becomes a banner; a message
// the user tapped opens its symbol and timeframe in the front chart window. Desktops receive none.
// The home page owns one and tells it whether its main timer runs.
class PushMessages : public QObject
{
    Q_OBJECT
public:
    PushMessages(MyHomePageState *home, std::function<bool()> timerRuns);

    // Asks for the device token (and on iOS the permission); attaches the listeners once.
    void firebaseCloudMessaging_Listeners();
    // Handles one message payload once the home page is ready (timer running, a window open).
    QCoro::Task<> messageHandler(QVariantMap data, bool foreground = false);

    // The payload of a message as the handler reads it: the data, with title and body.
    [[nodiscard]] static QVariantMap payloadOf(const PushMessage &message);

private:
    QCoro::Task<> takeToken();
    QCoro::Task<> openInitialMessage();
    [[nodiscard]] bool ready() const;
    QCoro::Task<> openChart(QString code, QString tf);

    QPointer<MyHomePageState> mHome;
    std::function<bool()> mTimerRuns;
    bool mListening = false;
};
