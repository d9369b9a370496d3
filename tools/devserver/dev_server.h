#pragma once

#include "tools/devserver/accounts.h"
#include "tools/devserver/bar_generator.h"
#include "tools/devserver/cert_authority.h"
#include "tools/devserver/fault_state.h"
#include "tools/devserver/http_message.h"
#include "tools/devserver/market_texts.h"
#include "tools/devserver/server_options.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QWebSocket;
class QWebSocketServer;
class QSslSocket;

namespace devserver {

class HttpConnection;
class FeedSession;

// The market-data server: HTTPS and the feed WebSocket on one port per
// host, with the fault switches of FaultState.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(ServerOptions options, QObject *parent = nullptr);
    ~DevServer() override;

    // Makes certificates, binds every host; false with error() on failure.
    bool start();
    [[nodiscard]] QString error() const { return mError; }
    [[nodiscard]] quint16 port() const { return mPort; }
    [[nodiscard]] QString caPath() const { return mCerts.caPath(); }
    [[nodiscard]] const ServerOptions &options() const { return mOptions; }

    [[nodiscard]] MarketSecs now() const;
    void setNow(MarketSecs t);
    [[nodiscard]] const BarGenerator &generator() const { return mGen; }
    [[nodiscard]] const MarketTexts &texts() const { return mTexts; }
    [[nodiscard]] FaultState &faults() { return mFaults; }
    [[nodiscard]] Accounts &accounts() { return mAccounts; }

    // Control interface: applies one command line, returns the answer line.
    QString control(const QString &command);
    static QString hostAddress(const HttpRequest &req);
    // Every request path and feed command received since the last "clear"; requests end in
    // " @" and the address of the host asked.
    void record(const QString &what);

    // The bar frame that answers "updatev3" (compressed when large).
    [[nodiscard]] QByteArray barFrame(const QString &wireCode, qint64 fromDateTime) const;
    [[nodiscard]] QString relayIds() const;
    [[nodiscard]] int appConfDate() const;
    [[nodiscard]] QString appConfText() const;
    void removeSession(FeedSession *s);
    void forEachSession(const std::function<void(FeedSession &)> &f);

private:
    class TlsListener;
    void onIncoming(QSslSocket *socket);
    void onRequest(HttpConnection *conn, const HttpRequest &req);
    void onUpgrade(HttpConnection *conn, const HttpRequest &req);
    void onWebSocket();
    [[nodiscard]] QSslSocket *transportOf(const QWebSocket &ws) const;
    HttpResponse route(const HttpRequest &req, bool &hang, bool &drop);
    bool listenAll();

    // HTTP endpoints, each given the decoded body.
    HttpResponse login(const QJsonObject &body);
    HttpResponse desktopLogin(const QJsonObject &body);
    HttpResponse download(const HttpRequest &req, const QJsonObject &body, bool anonymous, bool &hang, bool &drop);
    HttpResponse update(const QJsonObject &body);
    HttpResponse appConf(const QJsonObject &body);
    HttpResponse lines(const QStringList &lines);
    HttpResponse getTopics(const QJsonObject &body);
    HttpResponse setTopics(const QJsonObject &body);
    HttpResponse setDesktopId(const Account &acc, const QJsonObject &body);
    HttpResponse deleteAccount(const Account &acc, const QJsonObject &body);
    [[nodiscard]] QByteArray fileBytes(const QString &dir, const QString &name) const;

    ServerOptions mOptions;
    QString mError;
    quint16 mPort = 0;
    CertAuthority mCerts;
    BarGenerator mGen;
    MarketTexts mTexts;
    FaultState mFaults;
    QByteArray mFill;     // the file of the download-fill fault, made once per size
    qint64 mFillSize = 0;
    Accounts mAccounts;
    qint64 mClockOffset = 0;
    // Served files by name, with the market minute they were made in: a
    // chart that asks again within the minute gets them without rework.
    mutable QHash<QString, std::pair<qint64, QByteArray>> mFileCache;
    bool mDesktopTip = false; // "/getappconf" replies carry "dsk"
    std::optional<MarketSecs> mFrozenAt; // the clock stands still here when set
    std::vector<std::unique_ptr<QTcpServer>> mListeners;
    QWebSocketServer *mWsServer = nullptr;
    QList<QPointer<HttpConnection>> mConnections;
    QList<FeedSession *> mSessions;
    QStringList mRecord;
    QTimer mLiveTimer;
    QTimer mStreamTimer;
};

} // namespace devserver
