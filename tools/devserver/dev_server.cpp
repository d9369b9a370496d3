/*
 * Runs the development server: HTTP endpoints and a WebSocket feed share one TLS port on each
 * configured host. A listener wraps an accepted socket in an HttpConnection, which calls back into
 * onRequest for plain requests or onUpgrade for the feed; an upgraded socket moves on to the
 * WebSocket server and ends up in a FeedSession. Answers come from generated bars and texts, the
 * account store and one adjustable market clock. The fault switches, set through control, are
 * consulted along these paths to refuse, delay, damage or enlarge what is sent. start has to
 * succeed before anything is served.
 */
#include "tools/devserver/dev_server.h"

#include "tools/devserver/compression.h"
#include "tools/devserver/feed_session.h"
#include "tools/devserver/http_connection.h"
#include "tools/devserver/sign_in_codec.h"
#include "tools/devserver/universe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace devserver {

// Accepts TCP connections and starts TLS with the certificate that the
// fault switches currently ask for.
class DevServer::TlsListener : public QTcpServer
{
public:
    explicit TlsListener(DevServer &server) : mServer(server) {}

protected:
    // The certificate is picked for each connection, so changing the fault switch affects the next
    // handshake and leaves open connections alone.
    void incomingConnection(qintptr fd) override
    {
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            return;
        }
        const bool rogue = mServer.mFaults.untrusted;
        socket->setLocalCertificate(rogue ? mServer.mCerts.untrustedCertificate()
                                          : mServer.mCerts.serverCertificate());
        socket->setPrivateKey(rogue ? mServer.mCerts.untrustedKey() : mServer.mCerts.serverKey());
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // The HTTP handler is attached before encryption starts, so it is in place when the
        // handshake begins to report events.
        mServer.onIncoming(socket);
        socket->startServerEncryption();
    }

private:
    DevServer &mServer;
};

namespace {

// Seven hours in seconds, 25200: added to UTC, it gives the market's wall time counted as if it
// were UTC.
constexpr qint64 kMarketOffset = 7 * 3600;

// The first character cannot be a dot and slashes do not match at all, so names such as ".." or
// "a/b" fail. A name has at most 41 characters before its end.
bool isSafeName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,40}$"));
    return re.match(name).hasMatch();
}

HttpResponse jsonReply(const QJsonObject &o)
{
    HttpResponse r;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

// A reply body of the size a fill asks for: the real one followed by white space (it reads as
// the same reply), or a JSON string of lines of the fill's length.
QByteArray filledBody(const QByteArray &body, const FaultState::Fill &fill)
{
    // A body that is already longer than the fill stays whole, since the padding count is held at
    // zero or more.
    if (fill.lineChars == 0)
        return body + QByteArray(std::max<qint64>(0, fill.bytes - body.size()), ' ');
    // The line ends in the two characters backslash and n, which is how a line break is written
    // inside a JSON string.
    const QByteArray line = QByteArray(fill.lineChars, 'a') + "\\n";
    QByteArray out;
    out.reserve(fill.bytes);
    out += '"';
    // One byte is kept back for the closing quote. With lineChars 3 and bytes 14, a line takes 5
    // bytes: two lines bring out from 1 to 11, a third would not fit, then 2 filler characters and
    // the quote make exactly 14.
    while (out.size() + line.size() + 1 <= fill.bytes)
        out += line;
    out += QByteArray(fill.bytes - 1 - out.size(), 'a');
    out += '"';
    return out;
}

// One-minute records from the minute after `from` on, of plain valid bars, as many as fit in
// `bytes`.
QByteArray fillRecords(qint64 from, qint64 bytes)
{
    // The count rounds down: 100 bytes give 100 / 28 = 3 bars.
    std::vector<GenBar> bars(std::size_t(bytes / 28));
    // Integer division cuts the time to the start of its minute, and the loop adds 60 before use:
    // from 09:15:30 the first bar is 09:16:00.
    MarketSecs t = unpackDateTime(from) / 60 * 60;
    for (GenBar &bar : bars) {
        t += 60;
        bar = GenBar{packDateTime(t), 10.0, 10.5, 9.5, 10.25, 100};
    }
    return BarGenerator::serialize(bars);
}

HttpResponse bytesReply(const QByteArray &body)
{
    HttpResponse r;
    r.contentType = "application/octet-stream";
    r.body = body;
    return r;
}

// Packs a date into decimal digits, so packed dates sort in time order: 5 March 2024 gives
// 20240000 + 300 + 5 = 20240305.
int yyyymmdd(QDate d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

} // namespace

// Members are initialised in the order of their declaration, so mOptions has to be declared before
// the members that read it here; the parameter has been moved from by then.
DevServer::DevServer(ServerOptions options, QObject *parent)
    : QObject(parent),
      mOptions(std::move(options)),
      mGen(mOptions.seed),
      mTexts(mGen, mOptions.seed),
      mAccounts(QDir(mOptions.dataDir).filePath(QStringLiteral("accounts.json")))
{
}

DevServer::~DevServer()
{
    // A copy is walked, so a session that takes itself off mSessions meanwhile would not disturb
    // the loop.
    const auto sessions = mSessions;
    for (FeedSession *s : sessions)
        s->disconnect();
    mSessions.clear();
}

MarketSecs DevServer::now() const
{
    if (mFrozenAt)
        return *mFrozenAt;
    return QDateTime::currentSecsSinceEpoch() + kMarketOffset + mClockOffset;
}

// Stores the distance to the real clock, so time runs on from t: with real market time 12:00 and t
// at 09:00 the offset is -10800, and five minutes later now() gives 09:05. A frozen clock moves to
// t and stays there.
void DevServer::setNow(MarketSecs t)
{
    if (mFrozenAt)
        mFrozenAt = t;
    mClockOffset = t - (QDateTime::currentSecsSinceEpoch() + kMarketOffset);
}

// Certificates, accounts, clock and start-up commands are prepared before listenAll, so the first
// connection already meets the requested state. On false, error text is in mError.
bool DevServer::start()
{
    if (!QDir().mkpath(mOptions.dataDir)) {
        mError = QStringLiteral("cannot create the data folder ") + mOptions.dataDir;
        return false;
    }
    // The certificate names these four loopback addresses whatever the hosts are, so switching
    // between them does not force a new certificate. Other hosts are added as IP entries and must
    // therefore be addresses.
    QStringList ips{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"),
                    QStringLiteral("127.0.0.4")};
    for (const QString &h : std::as_const(mOptions.hosts))
        if (!ips.contains(h))
            ips << h;
    if (!mCerts.loadOrCreate(QDir(mOptions.dataDir).filePath(QStringLiteral("certs")), {QStringLiteral("localhost")},
                             ips)) {
        mError = mCerts.error();
        return false;
    }
    mAccounts.ensureDemo();
    // The clock is set before the start-up commands run, so a freeze among them holds the
    // requested time and not the real one. unpackDateTime giving 0 counts as unreadable input.
    if (!mOptions.now.isEmpty()) {
        const MarketSecs t = unpackDateTime(mOptions.now.toLongLong());
        if (t == 0) {
            mError = QStringLiteral("bad --now ") + mOptions.now;
            return false;
        }
        setNow(t);
    }
    for (const QString &c : std::as_const(mOptions.controls)) {
        const QString answer = control(c);
        if (!answer.startsWith(QLatin1String("ok"))) {
            mError = QStringLiteral("control '%1': %2").arg(c, answer);
            return false;
        }
    }
    // TLS is already handled by TlsListener, hence NonSecureMode. This server does not listen
    // itself; it gets its sockets from onUpgrade.
    mWsServer = new QWebSocketServer(QStringLiteral("tarnwell-devserver"), QWebSocketServer::NonSecureMode, this);
    connect(mWsServer, &QWebSocketServer::newConnection, this, &DevServer::onWebSocket);
    if (!listenAll())
        return false;
    connect(&mLiveTimer, &QTimer::timeout, this, [this] {
        for (FeedSession *s : std::as_const(mSessions))
            s->liveTick();
    });
    // The interval is held at 10 ms or more, so a zero or negative option cannot make the timer
    // fire without pause.
    mLiveTimer.start(std::max(10, mOptions.liveIntervalMs));
    connect(&mStreamTimer, &QTimer::timeout, this, [this] {
        // Ten rounds a second; the remainder of N / 10 goes to the first rounds.
        static int round = 0;
        const int n = mFaults.streamPerSecond;
        // For 25 lines a second, n / 10 is 2 and the remainder 5: rounds 0 to 4 send 3 lines and
        // rounds 5 to 9 send 2, which makes 15 + 10 = 25.
        const int count = n / 10 + ((round % 10) < n % 10 ? 1 : 0);
        ++round;
        for (FeedSession *s : std::as_const(mSessions))
            s->streamLines(count);
    });
    mStreamTimer.start(100);
    return true;
}

// All hosts have to share one port number. With port 0 the system picks a port for the first host
// and the others must take the same one, which may be in use there, so the whole set is tried up
// to 20 times.
bool DevServer::listenAll()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Destroys the listeners of a failed attempt, which releases their ports before the next
        // one.
        mListeners.clear();
        quint16 port = mOptions.port;
        bool ok = true;
        for (const QString &h : std::as_const(mOptions.hosts)) {
            auto l = std::make_unique<TlsListener>(*this);
            if (!l->listen(QHostAddress(h), port)) {
                mError = QStringLiteral("cannot listen on %1:%2: %3").arg(h).arg(port).arg(l->errorString());
                ok = false;
                break;
            }
            port = l->serverPort();
            mListeners.push_back(std::move(l));
        }
        if (ok) {
            mPort = port;
            return true;
        }
        // A fixed port gives the caller an immediate failure; only a system-chosen port can differ
        // on another attempt.
        if (mOptions.port != 0)
            return false;
    }
    return false;
}

void DevServer::onIncoming(QSslSocket *socket)
{
    auto *conn = new HttpConnection(
        socket, [this](HttpConnection *c, const HttpRequest &r) { onRequest(c, r); },
        [this](HttpConnection *c, const HttpRequest &r) { onUpgrade(c, r); }, this);
    // Null entries are cleared whenever a connection arrives, so the list does not keep growing
    // with them.
    mConnections.removeAll(nullptr);
    mConnections << conn;
}

// The address part of the request's Host header: which of the loopback hosts was asked.
QString DevServer::hostAddress(const HttpRequest &req)
{
    return QString::fromLatin1(req.header("host")).section(QLatin1Char(':'), 0, 0);
}

void DevServer::record(const QString &what)
{
    mRecord << what;
    // The oldest entries go in blocks: at 5001 entries 1000 are removed and 4001 stay. The
    // "received" command therefore shows recent traffic, not necessarily everything.
    if (mRecord.size() > 5000)
        mRecord.remove(0, 1000);
}

void DevServer::onRequest(HttpConnection *conn, const HttpRequest &req)
{
    // Recorded before routing, so requests that are refused, dropped or left hanging appear in the
    // record too.
    record(QStringLiteral("http ") + QString::fromUtf8(req.path) + QLatin1Char(' ') + QString::fromUtf8(req.body)
           + QStringLiteral(" @") + hostAddress(req));
    bool hang = false;
    bool drop = false;
    // The answer is worked out on arrival; a delay below holds back only the sending, so changes
    // to accounts take effect at once and the content carries the arrival time.
    HttpResponse resp = route(req, hang, drop);
    // Leaving without a reply keeps the client waiting on an open connection.
    if (hang)
        return;
    const auto fill = mFaults.fillPath.constFind(QString::fromUtf8(req.path));
    // Error replies keep their own text. The update endpoint is left out because update() already
    // builds its filled body from bar records, and padding would spoil that.
    if (fill != mFaults.fillPath.cend() && resp.status == 200 && req.path != "/update")
        resp.body = filledBody(resp.body, *fill);
    // The reply may be sent by a timer, after the connection has gone; the QPointer is null by
    // then.
    QPointer<HttpConnection> c(conn);
    const auto pace = mFaults.pacePath.value(QString::fromUtf8(req.path));
    const auto send = [c, resp, drop, pace] {
        if (!c)
            return;
        // Dropping wins over pacing, and both wait for the same delay as a normal reply.
        if (drop)
            c->drop();
        else if (pace.pieceBytes > 0)
            c->replyPaced(resp, pace.pieceBytes, pace.intervalMs, pace.stallAfter, pace.cut);
        else
            c->reply(resp);
    };
    const int delay = mFaults.delayFor(QString::fromUtf8(req.path));
    if (delay > 0)
        QTimer::singleShot(delay, conn, send);
    else
        send();
}

// The order of the checks matters: test refusals come first, then the sign-in endpoints that hand
// out tokens, then the one download with its own token rule, and after that everything needs an
// account's token.
HttpResponse DevServer::route(const HttpRequest &req, bool &hang, bool &drop)
{
    const QString path = QString::fromUtf8(req.path);
    const QString onHost = path + QLatin1Char('@') + hostAddress(req);
    const int refused = mFaults.refuseHttp.value(
        onHost, mFaults.refuseHttp.value(path, mFaults.refuseHttp.value(QStringLiteral("*"))));
    if (refused)
        return HttpResponse::text(refused, "refused by the test");
    if (req.method == "GET" && path == QLatin1String("/"))
        return HttpResponse::text(200, "tarnwell-devserver");
    if (req.method != "POST")
        return HttpResponse::text(405, "POST only");
    const QJsonObject body = req.json();
    if (path == QLatin1String("/login"))
        return login(body);
    if (path == QLatin1String("/desktoplogin"))
        return desktopLogin(body);
    if (path == QLatin1String("/downloadeod")) {
        if (!isAnonymousToken(QString::fromLatin1(req.header("token"))))
            return HttpResponse::text(401, "bad request token");
        return download(req, body, true, hang, drop);
    }
    // The account found here is also the one that linking and deleting act on, so those handlers
    // do not take an account id from the body.
    const auto acc = mAccounts.byToken(QString::fromLatin1(req.header("token")));
    if (!acc)
        return HttpResponse::text(401, "invalid token");
    const int dateFrom = body.value(QStringLiteral("date_from")).toInt();
    if (path == QLatin1String("/download"))
        return download(req, body, false, hang, drop);
    if (path == QLatin1String("/update"))
        return update(body);
    if (path == QLatin1String("/getappconf"))
        return appConf(body);
    if (path == QLatin1String("/getana"))
        return lines(mTexts.analytics(dateFrom, now()));
    if (path == QLatin1String("/getsiggen"))
        return lines(mTexts.signalLines(dateFrom, now()));
    // Lines added through the fault switches follow the generated ones.
    if (path == QLatin1String("/getadj"))
        return lines(mTexts.adjustments(dateFrom, now()) + mFaults.extraAdjustments);
    if (path == QLatin1String("/gettopics"))
        return getTopics(body);
    if (path == QLatin1String("/settopics"))
        return setTopics(body);
    if (path == QLatin1String("/setdesktopid"))
        return setDesktopId(*acc, body);
    if (path == QLatin1String("/delacc"))
        return deleteAccount(*acc, body);
    return HttpResponse::text(404, "no such endpoint");
}

HttpResponse DevServer::login(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    const QString device = body.value(QStringLiteral("mobile_device_id")).toString();
    // The decoded field has the form email|device|password, and its first two parts must repeat
    // the plain fields before the password is used.
    const QStringList signIn = posDecode(body.value(QStringLiteral("desktop_id")).toString(), mOptions.posKey)
                                   .split(QLatin1Char('|'));
    const bool decoded = signIn.size() >= 3 && signIn[0] == email && signIn[1] == device;
    if (mOptions.strictSignIn && !decoded)
        return HttpResponse::text(400, "sign-in fields do not decode");
    // The password may itself contain the separator, so everything after the second part is joined
    // again: "e|d|p|q" gives "p|q".
    const QString password = decoded ? signIn.mid(2).join(QLatin1Char('|')) : QString();
    std::optional<Account> acc;
    if (email.isEmpty()) {
        if (mFaults.refuseAnonymous)
            return HttpResponse::text(401, "anonymous sign-in refused");
        // Signing in without an e-mail reuses the device's guest account. If the device belongs to
        // a named account instead, a new guest is made.
        acc = mAccounts.byDevice(device);
        if (!acc || !acc->email.startsWith(QLatin1String("guest")))
            acc = mAccounts.create(QString(), QString(), device);
    } else {
        acc = mAccounts.byEmail(email);
        if (acc && decoded && acc->password != password)
            return HttpResponse::text(401, "wrong e-mail or password");
        // An unknown e-mail creates the account on the spot, so there is no separate registration
        // step.
        if (!acc)
            acc = mAccounts.create(email, password, device);
    }
    HttpResponse reply = jsonReply({{QStringLiteral("token"), mAccounts.issueToken(acc->id)},
                                    {QStringLiteral("id"), QString::number(acc->id)},
                                    {QStringLiteral("email"), acc->email},
                                    {QStringLiteral("psw"), acc->password}});
    // The id goes out as a JSON number, written from the integer itself (never through a double).
    const QString idText = mFaults.loginId.isEmpty() ? QString::number(acc->id) : mFaults.loginId;
    // The search text relies on compact JSON without spaces: for account 42, "id":"42" becomes
    // "id":42. A loginId from the fault switches replaces only the number sent, not the account
    // the token belongs to.
    reply.body.replace("\"id\":\"" + QByteArray::number(acc->id) + '"', "\"id\":" + idText.toUtf8());
    return reply;
}

HttpResponse DevServer::desktopLogin(const QJsonObject &body)
{
    const QString desktop = body.value(QStringLiteral("desktop_id")).toString();
    const QString mac = body.value(QStringLiteral("mac")).toString();
    const qint64 id = qint64(body.value(QStringLiteral("id")).toDouble());
    if (desktop.size() != 32)
        return HttpResponse::text(400, "bad desktop id");
    // In strict mode mac has to equal the encoded first 12 characters of the desktop id.
    if (mOptions.strictSignIn && mac != posEncode(desktop.left(12), mOptions.posKey))
        return HttpResponse::text(400, "bad desktop signature");
    std::optional<qint64> user = mAccounts.desktopUser(desktop);
    // With the demo option, a desktop that has no link yet is tied to the demo account at its
    // first sign-in. A desktop linked elsewhere keeps its link.
    if (!user && mOptions.demo && id == mAccounts.demo().id) {
        mAccounts.linkDesktop(desktop, id);
        user = id;
    }
    // A link alone is not enough: it must name the requested id, and that account must still
    // exist.
    if (!user || *user != id || !mAccounts.byId(id))
        return HttpResponse::text(401, "desktop not linked");
    return jsonReply({{QStringLiteral("token"), mAccounts.issueToken(id)}});
}

// An empty result means there is no such file, which download turns into a 404.
QByteArray DevServer::fileBytes(const QString &dir, const QString &name) const
{
    const Universe &u = Universe::instance();
    if (dir.isEmpty() && name == QLatin1String("symlist.gz"))
        return gzipCompress(u.symListText());
    if (dir.isEmpty() && name == QLatin1String("syminfo.gz"))
        return gzipCompress(u.symInfoText());
    if (dir != QLatin1String("data"))
        return {};
    // The longer ending is tested first because ".m15.gz" also ends in ".gz". The code is what
    // remains after 7 or 3 characters are cut: "ABC.m15.gz" and "ABC.gz" both give "ABC".
    const bool m15 = name.endsWith(QLatin1String(".m15.gz"));
    if (!m15 && !name.endsWith(QLatin1String(".gz")))
        return {};
    const Instrument *inst = u.findWire(name.chopped(m15 ? 7 : 3));
    if (!inst)
        return {};
    const MarketSecs t = now();
    const auto cached = mFileCache.constFind(name);
    // An entry holds for one market minute, so repeated requests within it get identical bytes
    // even though the running bar moves on. Setting the clock to another minute makes the entry
    // stale too.
    if (cached != mFileCache.cend() && cached->first == t / 60)
        return cached->second;
    // The cache is emptied as a whole once it exceeds 64 files, which bounds its size without
    // tracking use.
    if (mFileCache.size() > 64)
        mFileCache.clear();
    // t already includes the market offset, so reading it as UTC gives the market's calendar date.
    const QDate first = QDateTime::fromSecsSinceEpoch(t, Qt::UTC).date().addDays(
        -(m15 ? mOptions.historyDays : mOptions.minuteDays));
    // Midnight of the first day in packed form: 20240305 becomes 20240305000000.
    const qint64 from = qint64(yyyymmdd(first)) * 1000000;
    const auto bars = m15 ? mGen.fifteenMinuteBars(*inst, from, t) : mGen.minuteBars(*inst, from, t);
    const QByteArray bytes = gzipCompress(BarGenerator::serialize(bars));
    mFileCache.insert(name, {t / 60, bytes});
    return bytes;
}

// The fault switches are checked before the name, so they apply even to files that do not exist.
// hang and drop tell onRequest to ignore the returned response.
HttpResponse DevServer::download(const HttpRequest &, const QJsonObject &body, bool, bool &hang, bool &drop)
{
    switch (mFaults.download) {
    case FaultState::Download::UpToDate: return HttpResponse::text(412, "up to date");
    case FaultState::Download::TooMany: return HttpResponse::text(429, "too many downloads");
    case FaultState::Download::Drop: drop = true; return {};
    case FaultState::Download::Hang: hang = true; return {};
    case FaultState::Download::Normal: break;
    }
    if (mFaults.downloadFill > 0) {
        // The filled body is kept until another size is asked for, so repeated downloads do not
        // build it again.
        if (mFillSize != mFaults.downloadFill) {
            mFill = gzipStore(QByteArray(mFaults.downloadFill, '\x01'));
            mFillSize = mFaults.downloadFill;
        }
        return bytesReply(mFill);
    }
    const QString dir = body.value(QStringLiteral("dir")).toString();
    const QString name = body.value(QStringLiteral("name")).toString();
    if (!mFaults.dropDownloadsNamed.isEmpty() && name.contains(mFaults.dropDownloadsNamed)) {
        drop = true;
        return {};
    }
    if (!isSafeName(name))
        return HttpResponse::text(400, "bad file name");
    const QByteArray bytes = fileBytes(dir, name);
    if (bytes.isEmpty())
        return HttpResponse::text(404, "no such file");
    // Files outside a folder are skipped when the client's size equals the current one; this works
    // because equal content compresses to equal bytes. A "fresh" key in the request, whatever its
    // value, forces the download.
    const qint64 minSize = qint64(body.value(QStringLiteral("min_size")).toDouble());
    if (dir.isEmpty() && minSize == bytes.size() && !body.contains(QStringLiteral("fresh")))
        return HttpResponse::text(412, "up to date");
    return bytesReply(bytes);
}

HttpResponse DevServer::update(const QJsonObject &body)
{
    const Instrument *inst = Universe::instance().findWire(body.value(QStringLiteral("name")).toString());
    if (!inst)
        return HttpResponse::text(404, "unknown code");
    const qint64 date = qint64(body.value(QStringLiteral("date")).toDouble());
    const qint64 time = qint64(body.value(QStringLiteral("time")).toDouble());
    const auto fill = mFaults.fillPath.constFind(QStringLiteral("/update"));
    if (fill != mFaults.fillPath.cend())
        return bytesReply(zlibStore(fillRecords(date * 1000000 + time, fill->bytes)));
    // Date and time join into one packed value: 20240305 and 91500 give 20240305091500.
    const auto bars = mGen.minuteBars(*inst, date * 1000000 + time, now());
    // No bars means a truly empty body; compressing nothing would still send a zlib header and
    // trailer.
    return bytesReply(bars.empty() ? QByteArray() : zlibCompress(BarGenerator::serialize(bars)));
}

// Builds one feed message: the code, a line break, then the bar records. An unknown code still
// gets a frame, with no records after the line break.
QByteArray DevServer::barFrame(const QString &wireCode, qint64 fromDateTime) const
{
    const Instrument *inst = Universe::instance().findWire(wireCode);
    const MarketSecs t = now();
    // A request from nothing, or from far back, gets the last days only: the
    // program fetches longer gaps over HTTP before it asks the feed.
    const qint64 floor = packDateTime(t - 5 * 86400) / 1000000 * 1000000;
    // Packed times compare in time order, so the later start wins. The floor is midnight five days
    // back: on 10 March 2024 a request from 0 starts at 20240305000000.
    const qint64 from = std::max(fromDateTime, floor);
    const auto bars = inst ? mGen.minuteBars(*inst, from, t) : std::vector<GenBar>();
    QByteArray frame = wireCode.toLatin1() + '\n' + BarGenerator::serialize(bars);
    // The threshold is compared with the raw size, code line included; a frame of exactly that
    // size stays raw.
    const bool compress = !mFaults.rawFrames && frame.size() > mOptions.zlibThreshold;
    if (compress)
        frame = zlibCompress(frame);
    // Half a zlib stream cannot be inflated to its end. A raw frame with bars loses 5 bytes, less
    // than one record, so its last record is incomplete.
    if (mFaults.damageFrames)
        frame.chop(compress ? frame.size() / 2 : 5);
    return frame;
}

HttpResponse DevServer::lines(const QStringList &l)
{
    HttpResponse r;
    r.body = jsonLines(l);
    return r;
}

QString DevServer::relayIds() const
{
    if (!mOptions.relayIds.isEmpty())
        return mOptions.relayIds;
    QStringList ids;
    for (const QString &h : mOptions.hosts)
        ids << h.section(QLatin1Char('.'), -1);
    return ids.join(QLatin1Char(','));
}

int DevServer::appConfDate() const
{
    return yyyymmdd(QDateTime::fromSecsSinceEpoch(now(), Qt::UTC).date());
}

QString DevServer::appConfText() const
{
    QFile f(mOptions.appConfFile);
    if (mOptions.appConfFile.isEmpty() || !f.open(QIODevice::ReadOnly))
        return MarketTexts::appConf(appConfDate(), relayIds());
    // The shipped configuration, dated today and naming this server's relays.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    bool relay = false;
    for (QString &l : lines) {
        // Whatever relays the file lists are replaced, so clients are pointed at the hosts of this
        // server.
        if (l.trimmed().startsWith(QLatin1String("relay"))) {
            l = QStringLiteral("relay:") + relayIds();
            relay = true;
        }
    }
    if (!lines.isEmpty())
        lines[0] = QString::number(appConfDate());
    // Splitting even an empty file gives one element, so position 1, right after the date line, is
    // valid for the insertion.
    if (!relay)
        lines.insert(1, QStringLiteral("relay:") + relayIds());
    return lines.join(QLatin1Char('\n'));
}

HttpResponse DevServer::appConf(const QJsonObject &body)
{
    const qint64 date = qint64(body.value(QStringLiteral("date")).toDouble());
    QJsonObject o;
    // The text goes out only when today's market date is later than the client's: 20240305 against
    // 20240304 sends it, an equal date does not. A missing date reads as 0 and gets the text.
    if (appConfDate() > date)
        o.insert(QStringLiteral("app_conf"), appConfText());
    if (mDesktopTip)
        o.insert(QStringLiteral("dsk"), 1);
    return jsonReply(o);
}

HttpResponse DevServer::getTopics(const QJsonObject &body)
{
    // Topics are looked up by device, not by account. The key here is mobile_device_id, while
    // setTopics reads the same kind of value from deviceid.
    const QString stored = mAccounts.topics(body.value(QStringLiteral("mobile_device_id")).toString());
    // A device with nothing stored gets the word "zero" rather than an empty line.
    return lines({stored.isEmpty() ? QStringLiteral("zero") : stored});
}

HttpResponse DevServer::setTopics(const QJsonObject &body)
{
    const QString device = body.value(QStringLiteral("deviceid")).toString();
    const QString topics = body.value(QStringLiteral("token_topics")).toString();
    if (device.isEmpty() || !topics.contains(QLatin1Char('|')))
        return HttpResponse::text(400, "bad topics");
    mAccounts.setTopics(device, topics);
    return HttpResponse::text(200, "stored");
}

HttpResponse DevServer::setDesktopId(const Account &acc, const QJsonObject &body)
{
    static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
    const QString desktop = body.value(QStringLiteral("desktop_id")).toString();
    if (!md5.match(desktop).hasMatch())
        return HttpResponse::text(400, "This QR code does not name a desktop.");
    // This link is what desktopLogin later looks up, so a desktop can sign in as the account that
    // linked it.
    mAccounts.linkDesktop(desktop, acc.id);
    return HttpResponse::text(200, "linked");
}

HttpResponse DevServer::deleteAccount(const Account &acc, const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString();
    // The token already identifies the account; the e-mail acts as a confirmation and may differ
    // in letter case.
    if (email.compare(acc.email, Qt::CaseInsensitive) != 0)
        return HttpResponse::text(400, "The e-mail address does not match the account.");
    mAccounts.remove(acc.id);
    return HttpResponse::text(200, "deleted");
}

void DevServer::onUpgrade(HttpConnection *conn, const HttpRequest &req)
{
    record(QStringLiteral("upgrade ") + QString::fromUtf8(req.path));
    // A refusal closes the connection, so the client has to connect again to make another attempt.
    auto refuse = [conn](int status, const QByteArray &why) {
        HttpResponse r = HttpResponse::text(status, why);
        r.close = true;
        conn->reply(r);
    };
    if (req.path != "/ws")
        return refuse(404, "no such endpoint");
    if (mFaults.refuseUpgrade)
        return refuse(mFaults.refuseUpgrade, "refused by the test");
    if (!mAccounts.byToken(QString::fromLatin1(req.header("token"))))
        return refuse(401, "invalid token");
    QSslSocket *socket = conn->release();
    // The socket is made a direct child of this object because transportOf searches the direct
    // children for it later.
    socket->setParent(this);
    mWsServer->handleConnection(socket);
}

void DevServer::onWebSocket()
{
    while (QWebSocket *ws = mWsServer->nextPendingConnection()) {
        // onUpgrade only tested the token; here it is resolved again to get the account, which may
        // have been deleted during the handshake.
        const auto acc = mAccounts.byToken(QString::fromLatin1(ws->request().rawHeader("token")));
        if (!acc) {
            ws->abort();
            ws->deleteLater();
            continue;
        }
        auto *session = new FeedSession(ws, transportOf(*ws), *this, *acc);
        // Sessions opened while the freeze is on start frozen, matching what control does to those
        // already open.
        if (mFaults.freezeFeed)
            session->freeze();
        mSessions << session;
    }
}

// The TLS socket that onUpgrade handed to the WebSocket server for this connection.
QSslSocket *DevServer::transportOf(const QWebSocket &ws) const
{
    // Compares both ends, address and port, since a peer port alone could repeat across client
    // addresses or local hosts. The result is null when no child socket matches.
    for (QSslSocket *socket : findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly))
        if (socket->peerPort() == ws.peerPort() && socket->peerAddress() == ws.peerAddress() &&
            socket->localPort() == ws.localPort() && socket->localAddress() == ws.localAddress())
            return socket;
    return nullptr;
}

void DevServer::removeSession(FeedSession *s)
{
    mSessions.removeAll(s);
}

void DevServer::forEachSession(const std::function<void(FeedSession &)> &f)
{
    // The copy lets the callback close a session, which may call removeSession, without upsetting
    // this loop.
    const auto sessions = mSessions;
    for (FeedSession *s : sessions)
        f(*s);
}

QString DevServer::control(const QString &command)
{
    // The fault switches see each command first; an empty answer means the command is not theirs
    // and the verbs below are tried.
    const QString faultAnswer = mFaults.apply(command);
    if (!faultAnswer.isEmpty()) {
        // Runs after any fault command while the freeze is set, not just the one that set it, so
        // freeze is called again on frozen sessions.
        if (mFaults.freezeFeed)
            forEachSession([](FeedSession &s) { s.freeze(); });
        return faultAnswer;
    }
    const QString line = command.trimmed();
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("ping"))
        return QStringLiteral("ok");
    if (verb == QLatin1String("close-all")) {
        forEachSession([](FeedSession &s) { s.close(); });
        for (const auto &c : std::as_const(mConnections))
            if (c)
                c->drop();
        mConnections.clear();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("logout") || verb == QLatin1String("send")) {
        QString text = verb == QLatin1String("logout") ? QStringLiteral("logout") : rest;
        // A command is a single line, so a line break inside the message is typed as backslash and
        // n and turned into a real one here.
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        int n = 0;
        // The answer counts the sessions whose sendText reported success, not all open sessions.
        forEachSession([&](FeedSession &s) { n += s.sendText(text) ? 1 : 0; });
        return QStringLiteral("ok %1").arg(n);
    }
    if (verb == QLatin1String("tick")) {
        forEachSession([](FeedSession &s) { s.liveTick(); });
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("clock")) {
        // Without an argument the command only reports the time. With one it also moves a frozen
        // clock, which stays frozen.
        if (!rest.isEmpty()) {
            const MarketSecs t = unpackDateTime(rest.toLongLong());
            if (t == 0)
                return QStringLiteral("error bad time");
            setNow(t);
        }
        return QStringLiteral("ok %1").arg(packDateTime(now()));
    }
    if (verb == QLatin1String("dsk")) {
        if (rest != QLatin1String("on") && rest != QLatin1String("off"))
            return QStringLiteral("error bad argument");
        mDesktopTip = rest == QLatin1String("on");
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("freeze")) {
        mFrozenAt = now();
        return QStringLiteral("ok %1").arg(packDateTime(now()));
    }
    if (verb == QLatin1String("unfreeze")) {
        // The time is read before the freeze is lifted and set again afterwards, so the clock runs
        // on from the frozen moment instead of jumping ahead by the time spent frozen.
        const MarketSecs t = now();
        mFrozenAt.reset();
        setNow(t);
        return QStringLiteral("ok %1").arg(packDateTime(now()));
    }
    if (verb == QLatin1String("token")) {
        const qint64 id = rest.isEmpty() ? mAccounts.demo().id : rest.toLongLong();
        if (!mAccounts.byId(id))
            return QStringLiteral("error no such account");
        return QStringLiteral("ok ") + mAccounts.issueToken(id);
    }
    if (verb == QLatin1String("link")) {
        const QString md5 = rest.section(QLatin1Char(' '), 0, 0);
        const qint64 id = rest.section(QLatin1Char(' '), 1, 1).toLongLong();
        if (md5.size() != 32 || !mAccounts.byId(id))
            return QStringLiteral("error bad link");
        mAccounts.linkDesktop(md5, id);
        return QStringLiteral("ok");
    }
    // Compact JSON escapes line breaks inside recorded request bodies, which keeps the answer on
    // one line.
    if (verb == QLatin1String("received"))
        return QStringLiteral("ok ")
               + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(mRecord)).toJson(QJsonDocument::Compact));
    if (verb == QLatin1String("clear")) {
        mRecord.clear();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("sessions")) {
        // Gives one inner array per session, so a session without subscriptions still shows as an
        // empty array.
        QJsonArray a;
        forEachSession([&](FeedSession &s) { a.append(QJsonArray::fromStringList(s.subscriptions())); });
        return QStringLiteral("ok ") + QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
    }
    if (verb == QLatin1String("stop")) {
        // Quitting waits for the next turn of the event loop, so this call can return its answer
        // to the caller first.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command");
}

} // namespace devserver
