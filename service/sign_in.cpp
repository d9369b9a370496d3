/*
 * Signs the account in at a server host and prepares what the feed needs before logIn is started.
 * authenV8 makes up to three attempts through authenTo, which posts the login and hands a good
 * reply to completeSignIn for the token, topics, account, configuration and first pulls;
 * authenDesktop is the shorter way for a user id that is already known. The state is shared
 * through AppData: a token in mToken keeps authenV8 from starting, and mBusyAuthenLogin is up
 * during each attempt. Errors are thrown inside an attempt and end in its catch, which shows them
 * if there is a context.
 */
#include "service/sign_in.h"

#include "platform/connectivity.h"
#include "platform/device_id.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/page_navigator.h"
#include "core/preferences.h"
#include "core/readers/app_conf_text.h"
#include "core/readers/desktop_codec.h"
#include "core/settings.h"
#include "core/user_feedback.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "service/feed_session.h"
#include "service/log.h"
#include "service/push_topics.h"


#include <stdexcept>
#include <utility>

namespace {

constexpr int kErrorToastMs = 5000;

// A connect or sign-in is in progress for exactly as long as this lives.
class BusyAuthenLogin
{
public:
    BusyAuthenLogin() { appData().mBusyAuthenLogin = true; }
    ~BusyAuthenLogin() { appData().mBusyAuthenLogin = false; }
    BusyAuthenLogin(const BusyAuthenLogin &) = delete;
    BusyAuthenLogin &operator=(const BusyAuthenLogin &) = delete;
};

void toast(const FeedbackContext &context, const QString &message, int ms = 4000)
{
    if (context)
        showToast(context, message, ms);
}

QString statusText(const HttpReply &reply)
{
    return QString::number(reply.status) + QLatin1Char(' ') + reply.reason;
}

// Email a, device id d and mPsw p are joined to "a|d|p", which goes through posEncode into the
// desktop_id field.
QByteArray loginBody(const QString &deviceId)
{
    const AppData &app = appData();
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("email"), JsonNode::fromString(app.mEmail));
    body.insert(QStringLiteral("mobile_device_id"), JsonNode::fromString(deviceId));
    const QString signIn = app.mEmail + QLatin1Char('|') + deviceId + QLatin1Char('|') + app.mPsw;
    body.insert(QStringLiteral("desktop_id"), JsonNode::fromString(posEncode(signIn)));
    return writeJson(body).toUtf8();
}

// The mac field is no hardware address: it holds the first 12 characters of the device id's hash,
// passed through posEncode.
QByteArray desktopLoginBody(const QString &deviceId, qint64 userId)
{
    const QString md5 = generateMd5(deviceId);
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("desktop_id"), JsonNode::fromString(md5));
    body.insert(QStringLiteral("mac"), JsonNode::fromString(posEncode(md5.left(12))));
    body.insert(QStringLiteral("id"), JsonNode::fromInt(userId));
    return writeJson(body).toUtf8();
}

QJsonObject replyObject(const HttpReply &reply)
{
    const auto object = reply.jsonObject();
    if (!object)
        throw std::runtime_error("unreadable sign-in reply");
    return *object;
}

} // namespace

// The account id of a sign-in reply, read from the reply's own text: a decoder that turns numbers
// into doubles rounds ids past 2^53, and a double past 2^63 has no 64-bit value at all. Only a
// whole number without fraction or exponent that fits in 64 bits is an id (also when the server
// sends it as text); an account id is never negative.
QString userIdOf(const HttpReply &reply)
{
    const auto root = parseJson(QString::fromUtf8(reply.body));
    const JsonNode *id = root && root->isObject() ? root->find(u"id") : nullptr;
    // The value stays empty for any other JSON type. The number 42 and the text "42" give the same
    // id, while "+42" is turned away before parseDecimal sees it.
    std::optional<qint64> value;
    if (id && id->isInt())
        value = id->toInt();
    else if (id && id->isString() && !id->toString().startsWith(QLatin1Char('+')))
        value = parseDecimal(id->toString());
    // Zero passes; -1 throws, just like a missing id.
    if (!value || *value < 0)
        throw std::runtime_error("malformed sign-in reply: the account id is not a whole number");
    return QString::number(*value);
}

namespace {

// The id a desktop signed in with is the one to try at the next start, whichever way the
// sign-in came (the page's done, or the poll while the page was open or gone).
void keepDesktopUserId(const QString &userId)
{
    preferences::set(QStringLiteral("userId"), userId);
    appData().mToSaveSetting = true;
}

// The account on a phone, one entry after the other, each written before the next.
QCoro::Task<> storeAccount()
{
    const AppData &app = appData();
    // The values are copied before the first write, so a change of the account during the waits
    // cannot mix two accounts. The third entry has the email itself as its key, which files the
    // provider per account.
    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("email"), app.mEmail},
        {QStringLiteral("userId"), app.mUserId},
        {app.mEmail, app.mProvider.value_or(QString())},
        {QStringLiteral("psw"), app.mPsw},
        {QStringLiteral("displayName"), app.mDisplayName},
        {QStringLiteral("photoUrl"), app.mPhotoUrl},
        {QStringLiteral("manualLogin"), app.mManualLogin ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("api_token"), app.mToken},
    };
    for (const auto &[key, value] : entries) {
        // A refused write stops the loop with the earlier entries already stored; the exception
        // travels through completeSignIn to the catch in authenTo.
        if (!co_await SecureStore::instance().write(key, value))
            throw std::runtime_error("the secure store refused a write");
    }
}

// What a successful "/login" sets up before the feed may connect; returns the failed pulls.
QCoro::Task<qint64> completeSignIn(const HttpReply &answer, FeedbackContext context,
                                   QString provider)
{
    // Both are read before anything is kept: a malformed reply changes nothing.
    const QJsonObject reply = replyObject(answer);
    const QString userId = userIdOf(answer);
    AppData &app = appData();
    // The counter is reset as soon as the reply has proved readable, before the later steps, which
    // can still throw and count as a failure again.
    app.mAuthenLoginCounter = 0;
    app.mToken = reply.value(QLatin1String("token")).toString();
    app.mUserId = userId;
    // getTopics also returns false when the list is loaded already; the repeat then returns
    // without a request.
    if (!co_await getTopics(true))
        co_await getTopics(true);
    app.mProvider = provider;
    // Without an email the server's reply supplies the account, and the provider passed in is
    // replaced: a psw of one character is itself the provider, a longer or empty one gives "E".
    if (app.mEmail.isEmpty()) {
        app.mEmail = reply.value(QLatin1String("email")).toString();
        app.mPsw = reply.value(QLatin1String("psw")).toString();
        app.mProvider = app.mPsw.size() == 1 ? app.mPsw : QStringLiteral("E");
    }
    // Comes after the block above because storeAccount copies the email, provider and mPsw set
    // there.
    if (isMobile())
        co_await storeAccount();
    co_await loadAppConf(context);
    if (app.mHomeState && !app.mHomeState->isCurrent()) {
        if (PageNavigator *navigator = navigatorKey())
            navigator->pop(); // the account screen that asked for the sign-in
    }
    co_return co_await appData().pullAnaSiggen();
}

} // namespace

QCoro::Task<> AppData::authenV8(FeedbackContext context, QString provider, AccountState *state)
{
    try {
        if (!mToken.isEmpty() || mMustUpgrade)
            co_return;
        if (!Connectivity::instance().isOnline()) {
            co_await ackAlert(context, translated("caption", "error"),
                              translated("msg", "no_connection"));
            co_return;
        }
        if (isFeedConnected())
            co_return;
        const QString defaultHost = Settings::defaultHost();
        // The default host is tried twice. An attempt whose login worked but whose pulls failed
        // also returns false, so the login is posted again.
        if (co_await authenTo(defaultHost, context, provider, state))
            co_return;
        if (co_await authenTo(defaultHost, context, provider, state))
            co_return;
        // The third attempt goes to another relay host. If the current host already differs from
        // the default one, it is used as it is.
        if (mServerHost == defaultHost)
            switchRelayHost();
        co_await authenTo(mServerHost, context, provider, state);
    } catch (const std::exception &e) {
        qCWarning(lcService) << "sign-in failed:" << e.what();
    }
}

QCoro::Task<bool> AppData::authenTo(QString host, FeedbackContext context, QString provider,
                                    AccountState *state)
{
    bool failed = false;
    qint64 failedPulls = 0;
    {
        // Lives only in this block, so the flag is down again before logIn is started below.
        BusyAuthenLogin busy;
        try {
            const QString deviceId = co_await getDeviceId();
            const HttpReply reply =
                co_await postJson(host, QStringLiteral("/login"), loginBody(deviceId), std::nullopt,
                                  std::nullopt, {}, kSignInReplyBytes);
            // Thrown so that a request without an answer takes the same way as any other error,
            // with its text shown by the catch.
            if (!reply.answered())
                throw std::runtime_error(reply.errorText.toStdString());
            if (reply.status == 200) {
                failedPulls = co_await completeSignIn(reply, context, provider);
            } else if (reply.status == 401 && mEmail.isEmpty()) {
                qCInfo(lcService) << "anonymous sign-in refused";
                // failed stays false here, so logIn is started all the same and authenV8 tries no
                // further host.
                mAnonymousRejected = true;
            } else {
                ++mAuthenLoginCounter;
                // A status other than 200 is shown only when the caller passed a state, whereas
                // the errors caught below are shown whenever there is a context.
                if (state)
                    toast(context, statusText(reply), kErrorToastMs);
                failed = true;
            }
        } catch (const std::exception &e) {
            ++mAuthenLoginCounter;
            toast(context, QString::fromStdString(e.what()), kErrorToastMs);
            failed = true;
        }
    }
    if (failed || failedPulls > 0)
        co_return false;
    // Detached, so true says that the sign-in is done, not that the feed is connected. Without a
    // state logIn gets an empty context.
    detach(logIn(state ? context : FeedbackContext()));
    co_return true;
}

QCoro::Task<> AppData::authenDesktop(FeedbackContext context)
{
    if (isFeedConnected() || mMustUpgrade || mUserId.isEmpty())
        co_return;
    const QString deviceId = co_await getDeviceId();
    if (deviceId.isEmpty()) {
        toast(context, QStringLiteral("error 005, please contact support"));
        co_return;
    }
    bool succeeded = false;
    {
        BusyAuthenLogin busy;
        try {
            const auto userId = parseDecimal(mUserId);
            // Thrown inside the try, so a malformed id is reported like a failed request and also
            // leads to the host switch at the end.
            if (!userId)
                throw std::runtime_error("the user id is not a number");
            const HttpReply reply = co_await postJson(
                mServerHost, QStringLiteral("/desktoplogin"), desktopLoginBody(deviceId, *userId),
                std::nullopt, std::nullopt, {}, kSignInReplyBytes);
            if (!reply.answered())
                throw std::runtime_error(reply.errorText.toStdString());
            if (reply.status == 200) {
                mToken = replyObject(reply).value(QLatin1String("token")).toString();
                // toString gives an empty text when the token is missing or is no string, so both
                // cases end here.
                if (mToken.isEmpty())
                    throw std::runtime_error("no token in the reply");
                mDesktopTokenTick = mTick;
                keepDesktopUserId(mUserId);
                // With a token the symbol lists can be brought up to date.
                if (!isMobile() && mHomeState)
                    detach(mHomeState->getSymListInfo());
                // Both pulls must succeed; a single failure leaves the new token in place but
                // still moves on to another host.
                succeeded = co_await pullAnaSiggen() == 0;
            } else {
                toast(context, statusText(reply));
            }
        } catch (const std::exception &e) {
            toast(context, mServerHost + QLatin1Char(':') + QString::fromStdString(e.what()));
        }
    }
    // Any failure above ends in the host switch. The next call reads mServerHost afresh and so
    // asks the new host.
    if (succeeded)
        detach(logIn());
    else
        switchRelayHost();
}
