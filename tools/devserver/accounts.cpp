/*
 * Keeps the development server's accounts, tokens, desktop links and topic lists in hash tables
 * and mirrors them in one JSON file. The constructor reads the file once; after that the tables
 * answer the lookups, and each changing method ends in save(), which rewrites the whole file. With
 * an empty file name nothing is read or written and the data lives in memory alone. ensureDemo()
 * has to run before demo() can be relied on to return an account.
 */
#include "tools/devserver/accounts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace devserver {
namespace {

QString randomText(int length, const char *alphabet)
{
    const int n = int(qstrlen(alphabet));
    QString s;
    for (int i = 0; i < length; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(n)]);
    return s;
}

} // namespace

Accounts::Accounts(QString file) : mFile(std::move(file))
{
    load();
}

// A missing or unreadable file, or one that is not JSON, leaves the tables empty, as parsing then
// yields an empty object.
void Accounts::load()
{
    QFile f(mFile);
    if (mFile.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &v : o.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject a = v.toObject();
        Account acc{qint64(a.value(QStringLiteral("id")).toDouble()), a.value(QStringLiteral("email")).toString(),
                    a.value(QStringLiteral("psw")).toString(), a.value(QStringLiteral("device")).toString()};
        mAccounts.insert(acc.id, acc);
        // The next id is not saved but worked out again: with accounts 1001 and 1005 it becomes
        // 1006.
        mNextId = std::max(mNextId, acc.id + 1);
    }
    const QJsonObject tokens = o.value(QStringLiteral("tokens")).toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        mTokens.insert(it.key(), qint64(it.value().toDouble()));
    const QJsonObject desktops = o.value(QStringLiteral("desktops")).toObject();
    for (auto it = desktops.begin(); it != desktops.end(); ++it)
        mDesktops.insert(it.key(), qint64(it.value().toDouble()));
    const QJsonObject topics = o.value(QStringLiteral("topics")).toObject();
    for (auto it = topics.begin(); it != topics.end(); ++it)
        mTopics.insert(it.key(), it.value().toString());
    mDemoId = qint64(o.value(QStringLiteral("demo")).toDouble());
    mDemoToken = o.value(QStringLiteral("demoToken")).toString();
}

void Accounts::save() const
{
    if (mFile.isEmpty())
        return;
    QJsonArray accounts;
    for (const Account &a : mAccounts)
        accounts.append(QJsonObject{{QStringLiteral("id"), double(a.id)},
                                    {QStringLiteral("email"), a.email},
                                    {QStringLiteral("psw"), a.password},
                                    {QStringLiteral("device"), a.deviceId}});
    QJsonObject tokens, desktops, topics;
    for (auto it = mTokens.begin(); it != mTokens.end(); ++it)
        tokens.insert(it.key(), double(it.value()));
    for (auto it = mDesktops.begin(); it != mDesktops.end(); ++it)
        desktops.insert(it.key(), double(it.value()));
    for (auto it = mTopics.begin(); it != mTopics.end(); ++it)
        topics.insert(it.key(), it.value());
    const QJsonObject o{{QStringLiteral("accounts"), accounts}, {QStringLiteral("tokens"), tokens},
                        {QStringLiteral("desktops"), desktops}, {QStringLiteral("topics"), topics},
                        {QStringLiteral("demo"), double(mDemoId)}, {QStringLiteral("demoToken"), mDemoToken}};
    // QSaveFile writes to a temporary file and replaces the old one at commit(), so a write cut
    // short leaves the previous data in place.
    QSaveFile f(mFile);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.commit();
    }
}

void Accounts::ensureDemo()
{
    // The stored demo account is reused only if both it and its token still exist; after remove()
    // has dropped them, a new one is made under a new id.
    if (mDemoId != 0 && mAccounts.contains(mDemoId) && mTokens.value(mDemoToken) == mDemoId)
        return;
    const Account a = create(QStringLiteral("demo@tarnwell.test"), QStringLiteral("demo1234"), QString());
    mDemoId = a.id;
    mDemoToken = issueToken(a.id);
    // issueToken() saved before mDemoToken was set, so one more save is needed to keep the new
    // token.
    save();
}

// The reference points into mAccounts and holds only until an account is added or removed; the
// static empty account stands in when there is no demo.
const Account &Accounts::demo() const
{
    static const Account none;
    const auto it = mAccounts.constFind(mDemoId);
    return it == mAccounts.cend() ? none : *it;
}

std::optional<Account> Accounts::byToken(const QString &token) const
{
    // A token holds only a user id, so the account is fetched in a second step, and a token
    // without an account gives nothing.
    const auto it = mTokens.constFind(token);
    if (token.isEmpty() || it == mTokens.cend())
        return std::nullopt;
    return byId(*it);
}

std::optional<Account> Accounts::byEmail(const QString &email) const
{
    for (const Account &a : mAccounts)
        if (!email.isEmpty() && a.email.compare(email, Qt::CaseInsensitive) == 0)
            return a;
    return std::nullopt;
}

std::optional<Account> Accounts::byDevice(const QString &deviceId) const
{
    for (const Account &a : mAccounts)
        if (!deviceId.isEmpty() && a.deviceId == deviceId)
            return a;
    return std::nullopt;
}

std::optional<Account> Accounts::byId(qint64 id) const
{
    const auto it = mAccounts.constFind(id);
    return it == mAccounts.cend() ? std::nullopt : std::optional<Account>(*it);
}

// Empty fields are filled in: id 1001 without an e-mail gets a name starting with guest1001, and a
// missing password gets ten random characters, with l, o, 0 and 1 left out of the alphabet.
Account Accounts::create(const QString &email, const QString &password, const QString &deviceId)
{
    Account a{mNextId++, email, password, deviceId};
    if (a.email.isEmpty())
        a.email = QStringLiteral("guest%1@tarnwell.test").arg(a.id);
    if (a.password.isEmpty())
        a.password = randomText(10, "abcdefghijkmnpqrstuvwxyz23456789");
    mAccounts.insert(a.id, a);
    save();
    return a;
}

QString Accounts::issueToken(qint64 userId)
{
    const QString token = randomText(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    mTokens.insert(token, userId);
    save();
    return token;
}

// Tokens and links go with the account, so neither leads to a deleted user; topics are kept by
// device and stay.
void Accounts::remove(qint64 userId)
{
    mAccounts.remove(userId);
    mTokens.removeIf([userId](const auto &it) { return it.value() == userId; });
    mDesktops.removeIf([userId](const auto &it) { return it.value() == userId; });
    save();
}

void Accounts::linkDesktop(const QString &desktopMd5, qint64 userId)
{
    mDesktops.insert(desktopMd5, userId);
    save();
}

std::optional<qint64> Accounts::desktopUser(const QString &desktopMd5) const
{
    const auto it = mDesktops.constFind(desktopMd5);
    return it == mDesktops.cend() ? std::nullopt : std::optional<qint64>(*it);
}

// The text is stored as it comes and replaces the device's earlier one; topics() returns an empty
// string for a device without any.
void Accounts::setTopics(const QString &deviceId, const QString &tokenTopics)
{
    mTopics.insert(deviceId, tokenTopics);
    save();
}

QString Accounts::topics(const QString &deviceId) const
{
    return mTopics.value(deviceId);
}

} // namespace devserver
