/*
 * Turns push messages into a banner or a chart change. Messages from the two signals and the one
 * that started the program all pass through payloadOf() into messageHandler(), which waits until
 * the home page is ready, then reads the title as a code and a timeframe and hands them to
 * openChart(). The work runs in detached coroutines, so those that touch members after a wait
 * check a QPointer to this object first.
 */
#include "app/push_messages.h"

#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "core/async.h"
#include "core/preferences.h"
#include "core/safe_code.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "app/home_page.h"
#include "app/log.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

constexpr auto kReadyPoll = std::chrono::milliseconds(200);
constexpr const char *kTokenKey = "firebase_token";

// The title and body: at the top of the payload, else under "notification", else under "data".
std::pair<QString, QString> titleAndBody(const QVariantMap &data)
{
    // The first level that has a "title" key wins, even if its text is empty, and the body comes
    // from that same level. A title in the message's own data therefore hides the one payloadOf()
    // puts under "notification".
    for (const QVariantMap &level :
         {data, data.value(QStringLiteral("notification")).toMap(),
          data.value(QStringLiteral("data")).toMap()}) {
        if (level.contains(QStringLiteral("title")))
            return {level.value(QStringLiteral("title")).toString(),
                    level.value(QStringLiteral("body")).toString()};
    }
    return {QString(), data.value(QStringLiteral("body")).toString()};
}

// A title word names a chart only when it is a code the program knows and may use as a file name.
bool isKnownCode(const QString &code)
{
    const AppData &app = appData();
    return isSafeCode(code) && (app.mSymsName.contains(code) || app.mFxSymsName.contains(code));
}

} // namespace

PushMessages::PushMessages(MyHomePageState *home, std::function<bool()> timerRuns)
    : QObject(home), mHome(home), mTimerRuns(std::move(timerRuns))
{
}

QVariantMap PushMessages::payloadOf(const PushMessage &message)
{
    QVariantMap payload = message.data;
    // The insert replaces a "notification" entry already in the data; when both texts are empty,
    // such an entry stays as it came.
    if (!message.title.isEmpty() || !message.body.isEmpty()) {
        payload.insert(QStringLiteral("notification"),
                       QVariantMap{{QStringLiteral("title"), message.title},
                                   {QStringLiteral("body"), message.body}});
    }
    return payload;
}

void PushMessages::firebaseCloudMessaging_Listeners()
{
    if (!isMobile())
        return;
    PushMessaging &push = PushMessaging::instance();
    if (operatingSystemName() == QLatin1String("ios"))
        detach(push.requestPermission());
    detach(takeToken());
    // The token is asked for on every call, but connecting the signals a second time would handle
    // each message twice.
    if (mListening)
        return;
    mListening = true;
    connect(&push, &PushMessaging::messageReceived, this, [this](const PushMessage &message) {
        detach(messageHandler(payloadOf(message), true));
    });
    connect(&push, &PushMessaging::messageOpened, this, [this](const PushMessage &message) {
        detach(messageHandler(payloadOf(message)));
    });
    detach(openInitialMessage());
}

QCoro::Task<> PushMessages::takeToken()
{
    const std::optional<QString> token = co_await PushMessaging::instance().token();
    // Without a token the stored one stays, and the topic is left for a later start.
    if (!token || token->isEmpty())
        co_return;
    appData().mFirebaseToken = *token;
    const QString key = QLatin1String(kTokenKey);
    const preferences::Reader prefs;
    if (!prefs.contains(key)) {
        // The device's first token: the general topic is subscribed once, on this start only.
        detach(PushMessaging::instance().subscribeToTopic(QStringLiteral("news")));
        preferences::set(key, *token);
    } else if (prefs.value(key).toString() != *token) {
        preferences::set(key, *token);
    }
}

QCoro::Task<> PushMessages::openInitialMessage()
{
    QPointer<PushMessages> self(this);
    const auto message = co_await PushMessaging::instance().initialMessage();
    // The home page, and this with it, may have gone while the platform answered.
    if (self && message)
        co_await messageHandler(payloadOf(*message));
}

bool PushMessages::ready() const
{
    const AppData &app = appData();
    return mTimerRuns() && app.mMdiController && !app.mMdiController->windows.empty();
}

QCoro::Task<> PushMessages::messageHandler(QVariantMap data, bool foreground)
{
    QPointer<PushMessages> self(this);
    // Polls every 200 ms with no time limit. This object can be destroyed during a sleep, so self
    // is tested before ready() reads any member.
    while (self && !ready())
        co_await QCoro::sleepFor(kReadyPoll);
    if (!self || !mHome)
        co_return;
    const auto [title, body] = titleAndBody(data);
    if (foreground || title.isEmpty()) {
        mHome->showBanner(body);
        co_return;
    }
    // "ABC m5 up" gives the code "ABC" and the timeframe "m5", and further words are ignored.
    // Empty parts are kept, so a second space after "ABC" would make words[1] empty.
    const QStringList words = title.split(QLatin1Char(' '));
    if (words.size() < 2 || !getTF(words[1])) {
        qCInfo(lcApp) << "push message names no chart:" << title;
        co_return;
    }
    if (!isKnownCode(words[0])) {
        qCInfo(lcApp) << "push message names an unknown code:" << words[0];
        co_return;
    }
    co_await openChart(words[0], words[1]);
}

QCoro::Task<> PushMessages::openChart(QString code, QString tf)
{
    // The last symbol in the list counts as the front chart; if there is none, or it has no
    // window, the message changes nothing.
    const auto symbols = appData().symbols();
    if (symbols.empty() || !symbols.back()->mWindow)
        co_return;
    QPointer<ChartWindow> front = qobject_cast<ChartWindow *>(symbols.back()->mWindow.data());
    // The chart already shows this code, so only its timeframe changes and no symbol is loaded.
    if (symbols.back()->mName == code) {
        front->setTF(tf);
        if (mHome)
            mHome->refresh();
        co_return;
    }
    // The new code loads directly in the message's timeframe.
    front->setting.tf = tf;
    co_await front->setSymbol(code);
}
