/*
 * Turns the JSON commands of one WebSocket client into answers and live pushes. onText picks a
 * branch by the "cmd" field, and updates edit mSubs, the list that liveTick and streamLines walk
 * when they push bars. Answers to commands pass through later(), which applies the configured
 * delay, while pushes go out at once. Because a delayed answer can outlive the state it was made
 * in, the socket and the frozen flag are tested again at the moment of sending. The session ends
 * through deleteLater, and its destructor takes it off the server.
 */
#include "tools/devserver/feed_session.h"

#include "tools/devserver/dev_server.h"
#include "tools/devserver/universe.h"

#include <QAbstractSocket>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <cmath>

namespace devserver {

// The server is the QObject parent and the socket becomes a child of the session, so deleting the
// session deletes the socket too. The transport is only watched through a QPointer, which turns
// null when it goes.
FeedSession::FeedSession(QWebSocket *socket, QAbstractSocket *transport, DevServer &server,
                         Account account)
    : QObject(&server), mSocket(socket), mTransport(transport), mServer(server),
      mAccount(std::move(account))
{
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, &FeedSession::onText);
    connect(socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
}

FeedSession::~FeedSession()
{
    mServer.removeSession(this);
}

bool FeedSession::sendText(const QString &text)
{
    // Delayed answers end up here too, so a freeze or a lost socket during the delay silences them
    // without a check in each lambda.
    if (!mSocket || mFrozen)
        return false;
    mSocket->sendTextMessage(text);
    return true;
}

void FeedSession::freeze()
{
    if (mFrozen || !mSocket)
        return;
    mFrozen = true;
    // The WebSocket reads its transport on readyRead: without a receiver nothing the client
    // sends is read, so no ping is answered. A close of the transport is still seen.
    if (mTransport)
        QObject::disconnect(mTransport, &QIODevice::readyRead, nullptr, nullptr);
}

void FeedSession::close()
{
    if (mSocket)
        mSocket->abort();
    // Asked for here as well as on disconnected, since with the socket already gone no signal
    // would come. Repeated deleteLater calls are harmless.
    deleteLater();
}

// Runs f inside the caller when no delay is set, otherwise once from a timer. The session is the
// timer's context object, so f is not called after the session is destroyed and its lambdas may
// capture this. The delay is read now: changing the fault later leaves answers already waiting as
// they are.
void FeedSession::later(std::function<void()> f)
{
    const int delay = mServer.faults().delayMs;
    if (delay <= 0)
        return f();
    QTimer::singleShot(delay, this, std::move(f));
}

void FeedSession::onText(const QString &text)
{
    if (mFrozen)
        return;
    // Text that is not a JSON object gives an empty object and so an empty command name: it is
    // still recorded, but matches no branch.
    const QJsonObject cmd = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString name = cmd.value(QStringLiteral("cmd")).toString();
    mServer.record(QStringLiteral("ws ") + text);
    // A missing date_from reads as 0, which lies before any real date and so asks for everything.
    const int dateFrom = cmd.value(QStringLiteral("date_from")).toInt();
    const MarketSecs now = mServer.now();
    if (name == QLatin1String("updatev3"))
        return handleUpdate(cmd);
    if (name == QLatin1String("unsub")) {
        mSubs.removeAll(cmd.value(QStringLiteral("name")).toString());
        return;
    }
    if (name == QLatin1String("getana")) {
        // The lines are made when the command arrives, not when the delay ends, so they reflect
        // the clock at the request. With nothing new the client gets no answer.
        const QStringList lines = mServer.texts().analytics(dateFrom, now);
        if (!lines.isEmpty())
            later([this, lines] { sendText(QStringLiteral("ana") + lines.join(QLatin1Char('\n'))); });
        return;
    }
    if (name == QLatin1String("getsiggen")) {
        const QStringList lines = mServer.texts().signalLines(dateFrom, now);
        if (!lines.isEmpty())
            later([this, lines] { sendText(QStringLiteral("siggen") + lines.join(QLatin1Char('\n'))); });
        return;
    }
    if (name == QLatin1String("getdashboard")) {
        const QString d = mServer.texts().dashboard(now);
        // Strictly newer only: a client that already has the dashboard of that day hears nothing.
        if (MarketTexts::dashboardDate(d) > dateFrom)
            later([this, d] { sendText(d); });
        return;
    }
    if (name == QLatin1String("delacc"))
        return handleDeleteAccount(cmd);
}

void FeedSession::handleUpdate(const QJsonObject &cmd)
{
    const QString wire = cmd.value(QStringLiteral("name")).toString();
    const QString unsub = cmd.value(QStringLiteral("unsub")).toString();
    // Done before the checks below, so the old code is dropped even when the new one is ignored or
    // unknown. If both names are equal, the code moves to the end of the list.
    if (!unsub.isEmpty())
        mSubs.removeAll(unsub);
    // Leaves before subscribing: the client gets neither a frame nor an error, and this command
    // adds no live lines.
    if (mServer.faults().ignoreUpdate.contains(wire))
        return;
    const Instrument *inst = Universe::instance().findWire(wire);
    if (!inst)
        return later([this, wire] { sendText(QStringLiteral("error ") + wire + QStringLiteral(" 01")); });
    if (!mSubs.contains(wire))
        mSubs << wire;
    const qint64 date = qint64(cmd.value(QStringLiteral("date")).toDouble());
    const qint64 time = qint64(cmd.value(QStringLiteral("time")).toDouble());
    // Joins date and time into one number by shifting the date six digits: time 93000 fills the
    // last six as 093000. Missing fields count as 0.
    const QByteArray frame = mServer.barFrame(wire, date * 1000000 + time);
    later([this, frame] {
        // Binary frames do not pass through sendText, so its checks are repeated here for a freeze
        // or close during the delay.
        if (mSocket && !mFrozen)
            mSocket->sendBinaryMessage(frame);
    });
}

void FeedSession::handleDeleteAccount(const QJsonObject &cmd)
{
    const QString email = cmd.value(QStringLiteral("email")).toString();
    // Looked up afresh, as mAccount is the session's own member and the store may have changed
    // since sign-in. The account goes only if the given email matches the stored one, ignoring
    // case; otherwise nothing happens, and no answer is sent either way.
    const auto acc = mServer.accounts().byId(mAccount.id);
    if (acc && !email.isEmpty() && acc->email.compare(email, Qt::CaseInsensitive) == 0)
        mServer.accounts().remove(mAccount.id);
}

QString FeedSession::barLine(const Instrument &inst, qint64 dateTime, double o, double h, double l, double c,
                             qint64 v) const
{
    const qint64 date = dateTime / 1000000 % 1000000; // yymmdd
    const qint64 time = dateTime % 1000000;
    const int d = inst.decimals;
    // Date and time stand together without a separator, both padded, so 93000 is written 093000.
    // Each arg call fills the lowest markers still open, so the calls must keep this order.
    return QStringLiteral("%1%2;%3;%4;%5;%6;%7;%8")
        .arg(date, 6, 10, QLatin1Char('0'))
        .arg(time, 6, 10, QLatin1Char('0'))
        .arg(inst.wireCode())
        .arg(QString::number(o, 'f', d), QString::number(h, 'f', d), QString::number(l, 'f', d),
             QString::number(c, 'f', d))
        .arg(v);
}

QString FeedSession::depthMessage(const Instrument &inst, double price) const
{
    const bool future = inst.kind == Kind::IndexFuture;
    const double tick = future ? 0.1 : (inst.kind == Kind::Warrant ? 0.01 : 0.05);
    // Volumes derive from price and clock alone: the same price in the same second gives the same
    // book.
    const qint64 seed = qint64(price * 1000) ^ mServer.now();
    QStringList bidP, bidV, offP, offV;
    double totalBid = 0, totalOffer = 0;
    for (int i = 0; i < 3; ++i) {
        // Bids step down from the tick at or below the price, offers step up from above it. With
        // price 25.12 and tick 0.05 the quotient is 502.4: bids are 25.10, 25.05, 25.00 and offers
        // 25.20, 25.25, 25.30.
        const double bid = std::floor(price / tick - i) * tick;
        const double offer = std::ceil(price / tick + 1 + i) * tick;
        // With a seed of 0 or more, bids come in round lots from 100 to 9700 and offers from 100
        // to 8900. The differing shifts vary the levels.
        const qint64 bv = 100 * (1 + (seed >> (i * 3)) % 97);
        const qint64 ov = 100 * (1 + (seed >> (i * 5 + 1)) % 89);
        // The future's book is sent in thousands of points.
        const double scale = future ? 0.001 : 1.0;
        // Scaling turns a tick of 0.1 into 0.0001, so four decimals are needed to keep it: 1250.3
        // becomes 1.2503.
        const int dec = future ? 4 : 2;
        bidP << QString::number(bid * scale, 'f', dec);
        offP << QString::number(offer * scale, 'f', dec);
        bidV << QString::number(bv);
        offV << QString::number(ov);
        totalBid += double(bv) * 7.3;
        totalOffer += double(ov) * 6.1;
    }
    const QStringList fields = bidP + bidV + offP + offV;
    if (future)
        return inst.code + QLatin1Char('[') + fields.join(QLatin1Char('|'));
    return inst.code + QLatin1Char('{') + fields.join(QLatin1Char('|')) + QLatin1Char('|')
           + QString::number(totalBid / 10, 'f', 1) + QLatin1Char('|') + QString::number(totalOffer / 10, 'f', 1);
}

void FeedSession::liveTick()
{
    if (!mSocket || mFrozen || mServer.faults().noLive)
        return;
    const MarketSecs now = mServer.now();
    QStringList lines;
    QStringList depth;
    for (const QString &wire : std::as_const(mSubs)) {
        const Instrument *inst = Universe::instance().findWire(wire);
        if (!inst)
            continue;
        const GenBar b = mServer.generator().liveBar(*inst, now);
        if (b.volume <= 0)
            continue;
        lines << barLine(*inst, b.dateTime, b.open, b.high, b.low, b.close, b.volume);
        if (!inst->world && inst->kind != Kind::Index)
            depth << depthMessage(*inst, b.close);
    }
    // All bars share one message and go first; each order book follows as a message of its own.
    if (!lines.isEmpty())
        sendText(lines.join(QLatin1Char('\n')));
    for (const QString &d : std::as_const(depth))
        sendText(d);
}

void FeedSession::streamLines(int count)
{
    if (!mSocket || mFrozen || count <= 0)
        return;
    const auto &all = Universe::instance().all();
    const MarketSecs now = mServer.now();
    QStringList lines;
    // The bound on tries ends the loop when no code yields a bar: for count 100 it gives up after
    // 400.
    for (int i = 0, tries = 0; lines.size() < count && tries < 4 * count; ++tries, ++i) {
        // Without subscriptions the whole universe is walked. The cursor lives on between calls,
        // so with three codes and count 2 the first call takes codes 0 and 1, the next 2 and 0.
        const QString wire = mSubs.isEmpty() ? all[size_t(mStreamCursor) % all.size()].wireCode()
                                             : mSubs.at(mStreamCursor % int(mSubs.size()));
        ++mStreamCursor;
        const Instrument *inst = Universe::instance().findWire(wire);
        if (!inst)
            continue;
        // Outside trading hours the lines repeat the latest minute, so the
        // load stays the same at any time of the day.
        GenBar b = mServer.generator().liveBar(*inst, now);
        if (b.volume <= 0) {
            auto it = mStreamCache.find(wire);
            // The cached bar holds for one clock minute, so the four days of minute bars are
            // generated at most once per code and minute. An empty result is cached as well.
            if (it == mStreamCache.end() || it->first != now / 60) {
                const auto bars = mServer.generator().minuteBars(*inst, packDateTime(now - 4 * 86400), now);
                it = mStreamCache.insert(wire, {now / 60, bars.empty() ? GenBar{} : bars.back()});
            }
            b = it->second;
            if (b.volume <= 0)
                continue;
        }
        // Adding the try number makes repeats differ within a call: one code with volume 500 gives
        // 500, 501, 502.
        lines << barLine(*inst, b.dateTime, b.open, b.high, b.low, b.close, b.volume + i);
    }
    if (!lines.isEmpty())
        sendText(lines.join(QLatin1Char('\n')));
}

} // namespace devserver
