// Push messages on phones: the device token, the first topic, and what a message does.
#include "core/home_page.h"

#include "chart/chart_window.h"
#include "chart/mdi_controller.h"
#include "core/appdata.h"
#include "core/async.h"
#include "core/log.h"
#include "market/safe_code.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/push_messaging.h"

#include <QSettings>
#include <QTimer>
#include <QCoro/QCoroTimer>

namespace {

struct TitleAndBody
{
    QString title;
    QString body;
};

// The title and body stand at the top of the payload, else under "notification", else under
// "data".
TitleAndBody findTitleAndBody(const QVariantMap &data)
{
    for (const QVariantMap &map : {data, data.value(QStringLiteral("notification")).toMap(),
                                   data.value(QStringLiteral("data")).toMap()}) {
        if (map.contains(QStringLiteral("title")))
            return {map.value(QStringLiteral("title")).toString(),
                    map.value(QStringLiteral("body")).toString()};
    }
    return {QString(), data.value(QStringLiteral("body")).toString()};
}

QCoro::Task<> storeToken(std::optional<QString> token)
{
    if (!token || token->isEmpty())
        co_return;
    appData().mFirebaseToken = *token;
    QSettings prefs;
    const QString key = QStringLiteral("firebase_token");
    if (prefs.contains(key)) {
        if (prefs.value(key).toString() != *token)
            prefs.setValue(key, *token);
        co_return;
    }
    // The device's first token: it starts with the news.
    detach(PushMessaging::instance().subscribeToTopic(QStringLiteral("news")));
    prefs.setValue(key, *token);
}

bool pushListenersAttached = false;

} // namespace

QCoro::Task<> MyHomePageState::firebaseCloudMessaging_Listeners()
{
    if (!isMobile())
        co_return;
    PushMessaging &push = PushMessaging::instance();
    if (operatingSystemName() == QLatin1String("ios"))
        detach(push.requestPermission());
    auto askToken = [](PushMessaging *service) -> QCoro::Task<> {
        co_await storeToken(co_await service->token());
    };
    detach(askToken(&push));
    if (pushListenersAttached)
        co_return;
    pushListenersAttached = true;
    connect(&push, &PushMessaging::messageReceived, this,
            [this](const PushMessage &message) { detach(messageHandler(message.data, true)); });
    connect(&push, &PushMessaging::messageOpened, this,
            [this](const PushMessage &message) { detach(messageHandler(message.data, false)); });
}

QCoro::Task<> MyHomePageState::messageHandler(QVariantMap data, bool foreground)
{
    QPointer<MyHomePageState> self(this);
    // A message that arrives during start-up waits for the home page to be ready.
    while (!(timer && appData().mMdiController && !appData().mMdiController->windows.empty())) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(200);
        co_await wait;
        if (!self)
            co_return;
    }
    const TitleAndBody message = findTitleAndBody(data);
    if (foreground || message.title.isEmpty()) {
        showBanner(message.body);
        co_return;
    }
    const QStringList words = message.title.split(QLatin1Char(' '));
    if (words.size() < 2 || !getTF(words[1]))
        co_return;
    const QString code = words[0];
    // The title comes from outside: only a code this program lists may open a chart.
    if (!isSafeCode(code) ||
        !(appData().mSymsName.contains(code) || appData().mFxSymsName.contains(code)))
        co_return;
    const auto symbols = appData().symbols();
    if (symbols.empty() || !symbols.back()->mWindow)
        co_return;
    QPointer<ChartWindow> window = symbols.back()->mWindow;
    if (symbols.back()->mName == code) {
        window->setTF(words[1]);
        refresh();
        co_return;
    }
    window->setting.tf = words[1];
    co_await window->setSymbol(code);
}
