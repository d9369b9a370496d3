// The live-feed session: connecting with the token, the keep-alive, the outgoing queue, the
// reaction to a failed or closed socket, the relay switch and the history loops of a connect.
#include "platform/connectivity.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/settings.h"
#include "core/user_feedback.h"
#include "core/zlib_inflate.h"
#include "market/adjustment.h"
#include "market/feed_send.h"
#include "market/symbol.h"
#include "market/symbol_window.h"
#include "service/appdata.h"
#include "service/feed_liveness.h"
#include "service/feed_session.h"
#include "service/log.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <map>

namespace {

constexpr int kErrorToastMs = 5000;
constexpr int kWaitToastMs = 3000;
constexpr qint64 kDesktopTokenGraceTicks = 60;
constexpr qint64 kSilentTicksBeforeResend = 19;
constexpr qint64 kGiveUpAttempt = 5;
constexpr int kAdjustmentCalls = 8;
constexpr std::chrono::milliseconds kBarsPoll{100};

// The state of the current feed socket beside the socket itself. Handlers compare their socket
// with it, so a socket that was replaced never acts on the state of its successor.
struct Connection
{
    QWebSocket *socket = nullptr;
    // Counts every socket opened in the run. A connect that waits keeps its number: a socket
    // opened later may come to sit at the address of the one it opened.
    quint64 number = 0;
    FeedbackContext context;   // the screen context of the connect that opened it
    bool opening = false;      // inside QWebSocket::open: an error now fails at once
    bool established = false;  // the handshake completed
    bool sslErrorsSeen = false;
    QStringList queue; // commands given before the handshake completed
    std::unique_ptr<QTimer> ping;
    // Since the last sign of life from the server: a message, the pong of a ping, or the bytes
    // of a message still arriving. Before the handshake completes: since the socket opened, or
    // since the last bytes of the server's answer.
    QElapsedTimer heard;
    // Its own time-out may close the feed, which drops this state: deleted later.
    std::unique_ptr<QTimer, DeleteLater> silence;
};

// A relay that takes the upgrade and then falls silent completes every handshake. Once a
// connection was closed for silence, a handshake alone no longer counts as a success (it would
// reset the back-off at every try); the first message or pong of a connection does.
bool &lastCloseWasSilence()
{
    static bool silent = false;
    return silent;
}

Connection &current()
{
    static Connection connection;
    return connection;
}

bool isCurrentSocket(const QWebSocket *socket)
{
    return socket && socket == current().socket && socket == appData().mChannel.get();
}

// Every close of the feed starts a new generation of the busy flag: a connect that ends after
// its feed was closed (and maybe reopened by another connect) leaves the flag alone.
quint64 &busyGeneration()
{
    static quint64 generation = 0;
    return generation;
}

class BusyGuard
{
public:
    BusyGuard() : mGeneration(++busyGeneration()) { appData().mBusyAuthenLogin = true; }
    ~BusyGuard()
    {
        if (mGeneration == busyGeneration())
            appData().mBusyAuthenLogin = false;
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    quint64 mGeneration;
};

void homeToast(const QString &text, int durationMs = 4000)
{
    if (HomeHost *home = appData().mHomeState.get())
        home->showToast(text, durationMs);
}

void refreshHome()
{
    if (HomeHost *home = appData().mHomeState.get())
        home->refresh();
}

// Completes the open history request of every window and clears its status line.
void endPendingRequests()
{
    for (const std::shared_ptr<Symbol> &symbol : appData().symbols()) {
        if (!symbol->mUpdaterScheduler || symbol->mUpdaterScheduler->isCompleted())
            continue;
        symbol->mUpdaterScheduler->complete(true);
        if (SymbolWindow *window = symbol->mWindow) {
            window->statusText.clear();
            refreshChartWindow(window);
        }
    }
}

// Phones keep the account in the secure store; its writes are best effort.
QCoro::Task<> storeSecurely(QString key, QString value)
{
    if (!co_await SecureStore::instance().write(key, value))
        qCWarning(lcService) << "secure store refused" << key;
}

void dropToken(FeedbackContext context)
{
    AppData &app = appData();
    app.mToken.clear();
    if (isMobile())
        detach(storeSecurely(QStringLiteral("api_token"), QString()));
    homeToast(msgText("authen_required"));
    if (!isMobile())
        detach(app.authenDesktop(context));
}

// A refused upgrade and a failed TLS handshake are taken alike: just after a desktop sign-in the
// new token may not have reached this host yet, so the user waits while another host is tried;
// later the token counts as refused and the device signs in again.
void onHandshakeFailure(FeedbackContext context)
{
    AppData &app = appData();
    if (app.mTick - app.mDesktopTokenTick <= kDesktopTokenGraceTicks) {
        homeToast(msgText("wait"), kWaitToastMs);
        switchRelayHost();
    } else {
        dropToken(context);
    }
    app.mBusyAuthenLogin = false;
}

void onFeedError(QWebSocket *socket, QAbstractSocket::SocketError error)
{
    if (!isCurrentSocket(socket))
        return;
    Connection &conn = current();
    const bool atOnce = conn.opening;
    const bool established = conn.established;
    const FeedbackContext context = conn.context;
    const FeedFailure failure = classifyFeedFailure(error, socket->state(), conn.sslErrorsSeen);
    const QString text = withoutServiceDomain(socket->errorString());
    qCInfo(lcService) << "feed error" << error << text;
    appData().logOut();
    // A connection that never completed its handshake is a failed connect: the main timer's
    // back-off counts it.
    if (!established)
        ++appData().mAuthenLoginCounter;
    if (atOnce) {
        if (context)
            showToast(context, text, kErrorToastMs);
        switchRelayHost();
        return;
    }
    if (context)
        showToast(context, text, kErrorToastMs);
    if (failure != FeedFailure::Other)
        onHandshakeFailure(context);
}

// A connection that never became usable (its handshake did not complete in time, or it fell
// silent) is a failed connect: the main timer's back-off counts it, and the next try goes to
// another relay host, since this one may be the one that froze.
void failConnection()
{
    appData().logOut();
    ++appData().mAuthenLoginCounter;
    switchRelayHost();
}

void onFeedDone(QWebSocket *socket)
{
    if (!isCurrentSocket(socket))
        return;
    if (!current().established) {
        // A connection that fails before its handshake reports its error after this; let the
        // error handler see it, and close here only when no error follows.
        QTimer::singleShot(0, socket, [socket] {
            if (isCurrentSocket(socket))
                onFeedError(socket, socket->error());
        });
        return;
    }
    appData().logOut();
}

// Bytes from the server: a message that is still arriving is an answer, though the socket hands
// it on only once it is whole and the pong waits behind it.
void noteBytes(const QWebSocket *socket)
{
    if (!isCurrentSocket(socket))
        return;
    current().heard.start();
}

// A whole message or a pong: the connection is in use.
void noteHeard(const QWebSocket *socket)
{
    if (!isCurrentSocket(socket))
        return;
    current().heard.start();
    feedLiveness().noteHeard();
    if (std::exchange(lastCloseWasSilence(), false))
        appData().mAuthenLoginCounter = 0;
}

qint64 silenceLimitMs(const Connection &conn)
{
    // The socket has no handshake time-out of its own: the handshake gets the no-answer limit
    // of the HTTP calls.
    if (!conn.established)
        return qint64(Settings::noAnswerTimeout().count());
    return 2 * qint64(feedTiming().ping.count());
}

// A path that died without a close (a frozen relay, a changed network, a machine that slept)
// leaves the socket open for as long as TCP keeps trying. Two ping intervals without a pong or
// any message close it, so that the main timer connects again and the history requests fill
// the gap; a handshake that gets no answer within the no-answer limit ends the same way.
void watchSilence(QWebSocket *socket)
{
    if (!isCurrentSocket(socket))
        return;
    Connection &conn = current();
    const qint64 left = silenceLimitMs(conn) - conn.heard.elapsed();
    if (left > 0) {
        conn.silence->start(int(left));
        return;
    }
    if (conn.established) {
        qCInfo(lcService) << "feed silent for" << conn.heard.elapsed() << "ms: closed";
        lastCloseWasSilence() = true;
        feedLiveness().markStale();
    } else {
        qCInfo(lcService) << "feed handshake unanswered for" << conn.heard.elapsed() << "ms";
    }
    failConnection();
}

void startSilenceWatch(QWebSocket *socket)
{
    Connection &conn = current();
    conn.heard.start();
    if (conn.silence)
        conn.silence->stop();
    conn.silence.reset(new QTimer());
    conn.silence->setSingleShot(true);
    QObject::connect(conn.silence.get(), &QTimer::timeout, socket,
                     [socket] { watchSilence(socket); });
    watchSilence(socket);
}

void onFeedConnected(QWebSocket *socket)
{
    if (!isCurrentSocket(socket))
        return;
    Connection &conn = current();
    conn.established = true;
    if (!lastCloseWasSilence())
        appData().mAuthenLoginCounter = 0;
    for (const QString &text : std::exchange(conn.queue, {}))
        socket->sendTextMessage(text);
    conn.ping = std::make_unique<QTimer>();
    QObject::connect(conn.ping.get(), &QTimer::timeout, socket, [socket] {
        if (isCurrentSocket(socket))
            socket->ping();
    });
    conn.ping->start(feedTiming().ping);
    // After a freeze the prices count as live again only once the server is heard: ask at once
    // rather than a ping interval later.
    if (feedLiveness().isStale())
        socket->ping();
    startSilenceWatch(socket);
}

FeedSubscription listen(QWebSocket *socket)
{
    FeedSubscription subscription;
    auto &c = subscription.connections;
    c.push_back(QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [socket](const QString &text) {
                                     noteHeard(socket);
                                     appData().onData(text);
                                 }));
    c.push_back(QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                 [socket](const QByteArray &frame) {
                                     noteHeard(socket);
                                     appData().onData(frame);
                                 }));
    c.push_back(
        QObject::connect(socket, &QWebSocket::pong, socket, [socket] { noteHeard(socket); }));
    c.push_back(QObject::connect(socket, &QWebSocket::connected, socket,
                                 [socket] { onFeedConnected(socket); }));
    c.push_back(QObject::connect(socket, &QWebSocket::disconnected, socket,
                                 [socket] { onFeedDone(socket); }));
    c.push_back(QObject::connect(socket, &QWebSocket::sslErrors, socket, [socket] {
        if (isCurrentSocket(socket))
            current().sslErrorsSeen = true;
    }));
    c.push_back(QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [socket](QAbstractSocket::SocketError error) { onFeedError(socket, error); }));
    return subscription;
}

QNetworkRequest feedRequest()
{
    QNetworkRequest request(
        QUrl(QStringLiteral("wss://") + appData().mServerHost + QStringLiteral("/ws")));
    request.setRawHeader("token", appData().mToken.toUtf8());
    return request;
}

quint64 &lastConnectionNumber()
{
    static quint64 number = 0;
    return number;
}

// Opens the socket and its listener; the handshake goes on after this returns. The result is
// the number of the new connection.
quint64 openChannel(FeedbackContext context)
{
    AppData &app = appData();
    auto *socket = new QWebSocket();
    socket->setSslConfiguration(serverSslConfiguration());
    // A larger message is refused before it fills memory (the socket then closes, and the main
    // timer reconnects).
    socket->setMaxAllowedIncomingMessageSize(quint64(kFeedMessageCap));
    socket->setMaxAllowedIncomingFrameSize(quint64(kFeedMessageCap));
    app.mChannel.reset(socket);
    current() = Connection();
    current().socket = socket;
    current().number = ++lastConnectionNumber();
    current().context = context;
    app.mSubscription = listen(socket);
    current().opening = true;
    socket->open(feedRequest());
    if (!isCurrentSocket(socket)) // it failed at once
        return current().number;
    current().opening = false;
    // The socket reads its transport as bytes arrive, but reports a message only once it is
    // whole: the transport's own signal tells that a large message is on its way.
    if (auto *transport = socket->findChild<QAbstractSocket *>())
        app.mSubscription->connections.push_back(QObject::connect(
            transport, &QIODevice::readyRead, socket, [socket] { noteBytes(socket); }));
    startSilenceWatch(socket);
    return current().number;
}

bool stillOpen(quint64 connection)
{
    return appData().isFeedConnected() && current().number == connection &&
           isCurrentSocket(appData().mChannel.get());
}

QCoro::Task<> updateAdjustments()
{
    for (int call = 0; call < kAdjustmentCalls; ++call)
        if (co_await updateAdjInfo())
            co_return;
}

bool allWindowsHaveBars()
{
    for (const auto &symbol : appData().symbols())
        if (symbol->mT1Bars.empty())
            return false;
    return true;
}

// A code that never gets bars must not hold the connect for ever.
QCoro::Task<> waitForBars(quint64 connection)
{
    const auto deadline = std::chrono::steady_clock::now() + feedTiming().barsWait;
    while (stillOpen(connection) && !allWindowsHaveBars() &&
           std::chrono::steady_clock::now() < deadline) {
        refreshHome();
        co_await QCoro::sleepFor(kBarsPoll);
    }
}

// The action of a connect's history loop for one instrument. The first command of the
// connect's loops carries the first-request flag.
PeriodicAction loginHistoryAction(std::weak_ptr<Symbol> weakSymbol,
                                  std::shared_ptr<bool> firstRequest,
                                  std::shared_ptr<std::weak_ptr<CompletionHandle>> handle)
{
    return [=](qint64 attempt) -> QCoro::Task<> {
        const std::shared_ptr<Symbol> symbol = weakSymbol.lock();
        const std::shared_ptr<CompletionHandle> own = handle->lock();
        if (!symbol) { // its window has closed
            if (own)
                own->complete(true);
            co_return;
        }
        AppData &app = appData();
        if (attempt >= kGiveUpAttempt) {
            if (own)
                own->complete(true);
            app.logOut();
            refreshHome();
            co_return;
        }
        if (attempt >= 1 && app.mTick - app.mLastDataTick < kSilentTicksBeforeResend)
            co_return;
        const bool first = std::exchange(*firstRequest, false);
        detach(symbol->sendHistoryCmd(QString(), first));
    };
}

void startHistoryLoops()
{
    auto firstRequest = std::make_shared<bool>(true);
    std::map<QString, std::shared_ptr<CompletionHandle>> loops;
    for (const std::shared_ptr<Symbol> &symbol : appData().symbols()) {
        // Without bars there is nothing to ask for: such a loop would send nothing, take the
        // connect's first request and close the feed at its give-up. Its window loads again
        // and starts its own request once it has bars.
        if (symbol->mT1Bars.empty())
            continue;
        if (const auto loop = loops.find(symbol->mName); loop != loops.end()) {
            // A later window of the code waits on the same request; without any handle it
            // would never take the code's bar lines.
            if (!symbol->mUpdaterScheduler)
                symbol->mUpdaterScheduler = loop->second;
            continue;
        }
        if (symbol->mUpdaterScheduler && !symbol->mUpdaterScheduler->isCompleted())
            continue;
        auto handle = std::make_shared<std::weak_ptr<CompletionHandle>>();
        symbol->mUpdaterScheduler =
            periodic(feedTiming().historyRetry, loginHistoryAction(symbol, firstRequest, handle));
        *handle = symbol->mUpdaterScheduler;
        loops.emplace(symbol->mName, symbol->mUpdaterScheduler);
    }
}

bool hasWindows()
{
    const WindowDirectory *windows = appData().mMdiController.view();
    return windows && windows->hasWindows();
}

// A download that got no answer has just moved the current host: the feed follows it at once.
[[maybe_unused]] const bool feedRestarterInstalled = [] {
    setFeedRestarter([] {
        appData().logOut();
        detach(appData().logIn());
    });
    return true;
}();

} // namespace

FeedFailure classifyFeedFailure(QAbstractSocket::SocketError error,
                                QAbstractSocket::SocketState stateAtError, bool sslErrorsSeen)
{
    if (sslErrorsSeen || error == QAbstractSocket::SslHandshakeFailedError)
        return FeedFailure::TlsHandshake;
    // A refused TCP connection reports the same error, but only after its socket has gone
    // back to the unconnected state; a refused upgrade finds the connection still up.
    if (error == QAbstractSocket::ConnectionRefusedError &&
        stateAtError != QAbstractSocket::UnconnectedState)
        return FeedFailure::UpgradeRefused;
    return FeedFailure::Other;
}

bool sendOnFeed(const QString &text)
{
    AppData &app = appData();
    if (!app.isFeedConnected() || !isCurrentSocket(app.mChannel.get()))
        return false;
    if (!current().established) {
        current().queue.append(text);
        return true;
    }
    app.mChannel->sendTextMessage(text);
    return true;
}

void switchRelayHost()
{
    AppData &app = appData();
    QStringList others;
    for (const QString &host : std::as_const(app.mRelayList))
        if (host != app.mServerHost)
            others.append(host);
    if (others.isEmpty())
        return;
    app.mServerHost = others.at(QRandomGenerator::global()->bounded(others.size()));
    qCDebug(lcService) << "server host now" << app.mServerHost;
}

QString withoutServiceDomain(QString text)
{
    const QString domain = QLatin1Char('.') + Settings::serviceDomain();
    if (domain.size() > 1) {
        const qsizetype at = text.indexOf(domain);
        if (at >= 0)
            text.remove(at, domain.size());
    }
    return text;
}

void unsubCmd(const QString &wireCode)
{
    AppData &app = appData();
    if (!app.isFeedConnected())
        return;
    JsonNode command = JsonNode::object();
    command.insert(QStringLiteral("cmd"), JsonNode::fromString(QStringLiteral("unsub")));
    command.insert(QStringLiteral("name"), JsonNode::fromString(wireCode));
    sendFeedText(writeJson(command));
    app.mSymLevels.erase(wireCode.startsWith(QLatin1Char('1')) ? wireCode.mid(1) : wireCode);
}

void startHistoryRequest(const std::shared_ptr<Symbol> &symbol)
{
    auto handle = std::make_shared<std::weak_ptr<CompletionHandle>>();
    symbol->mUpdaterScheduler =
        periodic(feedTiming().historyRetry,
                 loginHistoryAction(symbol, std::make_shared<bool>(false), handle));
    *handle = symbol->mUpdaterScheduler;
}

void AppData::logOut()
{
    if (mSubscription) {
        mSubscription->cancel();
        mSubscription.reset();
    }
    if (mChannel) {
        current() = Connection();
        mChannel->close();
        mChannel.reset();
        // The requests of the closed connection end with it: the next connection asks every
        // code again instead of a loop of this one running on over it.
        endPendingRequests();
    }
    mBusyAuthenLogin = false;
    ++busyGeneration();
}

QCoro::Task<> AppData::logIn(FeedbackContext context)
{
    if (mBusyAuthenLogin || mMustUpgrade || isFeedConnected() || mToken.isEmpty())
        co_return;
    if (context) {
        if (!Connectivity::instance().isOnline())
            co_return;
        mNetworking = true;
    }
    const BusyGuard busy;
    mLastDataTick = 0;
    const quint64 connection = openChannel(context);
    if (!stillOpen(connection) || !hasWindows())
        co_return;
    mManualLogin = false;
    if (isMobile())
        co_await storeSecurely(QStringLiteral("manualLogin"), QStringLiteral("0"));
    if (!stillOpen(connection))
        co_return;
    mNetworking = true;
    mLoginTick = mLastDataTick = mTick;
    co_await updateAdjustments();
    co_await waitForBars(connection);
    if (stillOpen(connection))
        startHistoryLoops();
}

QCoro::Task<> AppData::forceLogOut()
{
    logOut();
    if (isMobile()) {
        try {
            co_await storeSecurely(QStringLiteral("manualLogin"), QStringLiteral("1"));
        } catch (const std::exception &e) {
            qCWarning(lcService) << "manualLogin not stored:" << e.what();
        }
    }
    mManualLogin = true;
    HomeHost *home = mHomeState.get();
    co_await ackAlert(home ? home->page() : nullptr, translated("caption", "warning"),
                      msgText("logout"));
    refreshHome();
}
